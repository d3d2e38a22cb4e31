#pragma once
// Small DDS files built in memory for the tests.

#include <cstdint>
#include <vector>

#include "dds/dds.hpp"

namespace dds_fixtures {

using namespace vessik::dds;

// A DX10 texture whose data bytes count up, so misplaced offsets show.
inline Dds dx10(DxgiFormat format, std::uint32_t width, std::uint32_t height,
                std::uint32_t mips = 1, bool cubemap = false, std::uint32_t array_size = 1) {
    TextureDesc desc{format, width, height, mips, array_size, cubemap};
    Dds probe;
    probe.dx10 = Dx10Header{format, kResourceDimensionTexture2D, 0, array_size, 0};
    probe.header.width = width;
    probe.header.height = height;
    probe.header.flags = DDSD_MIPMAPCOUNT;
    probe.header.mip_map_count = mips;
    if (cubemap) probe.header.caps2 = DDSCAPS2_CUBEMAP;
    const std::uint64_t size = *probe.layer_size() * probe.layers();
    std::vector<std::uint8_t> data(size);
    for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<std::uint8_t>(i * 7);
    return *make_dx10_dds(desc, std::move(data));
}

// A file without the DX10 header: 32-bit RGB with the given channel masks.
inline Dds legacy_rgba(std::uint32_t r, std::uint32_t g, std::uint32_t b, std::uint32_t a,
                       std::uint32_t width = 2, std::uint32_t height = 2) {
    Dds dds;
    dds.header.flags = DDSD_CAPS | DDSD_HEIGHT | DDSD_WIDTH | DDSD_PIXELFORMAT | DDSD_PITCH;
    dds.header.width = width;
    dds.header.height = height;
    dds.header.pitch_or_linear_size = 4 * width;
    dds.header.pixel_format.flags = DDPF_RGB | (a ? DDPF_ALPHAPIXELS : 0);
    dds.header.pixel_format.rgb_bit_count = 32;
    dds.header.pixel_format.r_bit_mask = r;
    dds.header.pixel_format.g_bit_mask = g;
    dds.header.pixel_format.b_bit_mask = b;
    dds.header.pixel_format.a_bit_mask = a;
    dds.header.caps = DDSCAPS_TEXTURE;
    dds.data.assign(4 * width * height, 0x80);
    return dds;
}

// A legacy block-compressed file named by its FourCC.
inline Dds legacy_four_cc(std::uint32_t code, std::uint32_t block_bytes, std::uint32_t width = 4,
                          std::uint32_t height = 4) {
    Dds dds;
    dds.header.flags = DDSD_CAPS | DDSD_HEIGHT | DDSD_WIDTH | DDSD_PIXELFORMAT | DDSD_LINEARSIZE;
    dds.header.width = width;
    dds.header.height = height;
    dds.header.pixel_format.flags = DDPF_FOURCC;
    dds.header.pixel_format.four_cc = code;
    dds.header.caps = DDSCAPS_TEXTURE;
    dds.data.assign(std::size_t{block_bytes} * ((width + 3) / 4) * ((height + 3) / 4), 0x11);
    return dds;
}

}  // namespace dds_fixtures
