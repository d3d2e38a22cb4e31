/*
 * dx10 finds its data size by asking a probe Dds, which has only the size-deciding header fields
 * set, for layer size times layer count. It then passes the description and the counting-up bytes
 * to make_dx10_dds. legacy_rgba and legacy_four_cc fill the header fields directly for files
 * without the DX10 header, either uncompressed 32-bit or FourCC block-compressed, and use one
 * constant byte throughout the data.
 */
#pragma once
// Small DDS files built in memory for the tests.

#include <cstdint>
#include <vector>

#include "dds/dds.hpp"

namespace qnr::test {

// A DX10 texture whose data bytes count up, so misplaced offsets show.
inline vessik::dds::Dds dx10(vessik::dds::DxgiFormat format, std::uint32_t width,
                             std::uint32_t height, std::uint32_t mips = 1, bool cubemap = false,
                             std::uint32_t array_size = 1) {
    // TextureDesc takes format, width, height, mip count, array size and cube-map flag, in that
    // order.
    vessik::dds::TextureDesc desc{format, width, height, mips, array_size, cubemap};
    // The probe lets the library's own layer_size and layers give the byte count that
    // make_dx10_dds checks the data against.
    vessik::dds::Dds probe;
    probe.dx10 =
        vessik::dds::Dx10Header{format, vessik::dds::kResourceDimensionTexture2D, 0, array_size, 0};
    probe.header.width = width;
    probe.header.height = height;
    // Without this flag, mip_map_count is not counted and the probe would size a single level.
    probe.header.flags = vessik::dds::DDSD_MIPMAPCOUNT;
    probe.header.mip_map_count = mips;
    if (cubemap) probe.header.caps2 = vessik::dds::DDSCAPS2_CUBEMAP;
    // For example, a 16 x 16 BC1 cube with 5 levels gives 184 bytes per layer times 6 layers, or
    // 1104 bytes.
    const std::uint64_t size = *probe.layer_size() * probe.layers();
    std::vector<std::uint8_t> data(size);
    // Multiplying by 7 and keeping the low byte gives 0, 7, 14, … 252, 3, …, so neighbouring
    // offsets hold different values.
    for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<std::uint8_t>(i * 7);
    // The data size comes from the same fields as desc, so make_dx10_dds is expected to accept it.
    return *vessik::dds::make_dx10_dds(desc, std::move(data));
}

// A file without the DX10 header: 32-bit RGB with the given channel masks.
inline vessik::dds::Dds legacy_rgba(std::uint32_t r, std::uint32_t g, std::uint32_t b,
                                    std::uint32_t a, std::uint32_t width = 2,
                                    std::uint32_t height = 2) {
    vessik::dds::Dds dds;
    dds.header.flags = vessik::dds::DDSD_CAPS | vessik::dds::DDSD_HEIGHT | vessik::dds::DDSD_WIDTH |
                       vessik::dds::DDSD_PIXELFORMAT | vessik::dds::DDSD_PITCH;
    dds.header.width = width;
    dds.header.height = height;
    // The pitch is the bytes per row: four bytes for each pixel.
    dds.header.pitch_or_linear_size = 4 * width;
    // The alpha flag is set only when an alpha mask is given.
    dds.header.pixel_format.flags = vessik::dds::DDPF_RGB | (a ? vessik::dds::DDPF_ALPHAPIXELS : 0);
    dds.header.pixel_format.rgb_bit_count = 32;
    dds.header.pixel_format.r_bit_mask = r;
    dds.header.pixel_format.g_bit_mask = g;
    dds.header.pixel_format.b_bit_mask = b;
    dds.header.pixel_format.a_bit_mask = a;
    dds.header.caps = vessik::dds::DDSCAPS_TEXTURE;
    dds.data.assign(4 * width * height, 0x80);
    return dds;
}

// A legacy block-compressed file named by its FourCC.
inline vessik::dds::Dds legacy_four_cc(std::uint32_t code, std::uint32_t block_bytes,
                                       std::uint32_t width = 4, std::uint32_t height = 4) {
    vessik::dds::Dds dds;
    dds.header.flags = vessik::dds::DDSD_CAPS | vessik::dds::DDSD_HEIGHT | vessik::dds::DDSD_WIDTH |
                       vessik::dds::DDSD_PIXELFORMAT | vessik::dds::DDSD_LINEARSIZE;
    dds.header.width = width;
    dds.header.height = height;
    dds.header.pixel_format.flags = vessik::dds::DDPF_FOURCC;
    dds.header.pixel_format.four_cc = code;
    dds.header.caps = vessik::dds::DDSCAPS_TEXTURE;
    // Each block covers 4 x 4 pixels, rounded up; for example, 5 x 5 pixels with 8-byte blocks
    // gives 8 × 2 × 2 = 32 bytes.
    dds.data.assign(std::size_t{block_bytes} * ((width + 3) / 4) * ((height + 3) / 4), 0x11);
    return dds;
}

}  // namespace qnr::test
