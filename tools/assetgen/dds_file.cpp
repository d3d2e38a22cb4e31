#include "tools/assetgen/dds_file.hpp"

#include <algorithm>
#include <cstring>

#include "record/record.hpp"
#include "tools/assetgen/bc7.hpp"
#include "tools/assetgen/squish_codec.hpp"

namespace qnr::assetgen {
namespace {

constexpr std::uint32_t kMagic = 0x20534444;  // "DDS "
constexpr std::uint32_t kHeaderSize = 124;
constexpr std::uint32_t kPixelFormatSize = 32;
constexpr std::uint32_t kFourCcDx10 = 0x30315844;  // "DX10"

// Header flags.
constexpr std::uint32_t kFlagCaps = 0x1, kFlagHeight = 0x2, kFlagWidth = 0x4,
                        kFlagPixelFormat = 0x1000, kFlagMipCount = 0x20000,
                        kFlagLinearSize = 0x80000, kFlagPitch = 0x8;
constexpr std::uint32_t kPfFourCc = 0x4;
constexpr std::uint32_t kCapsComplex = 0x8, kCapsTexture = 0x1000, kCapsMipmap = 0x400000;
constexpr std::uint32_t kCaps2Cubemap = 0x200, kCaps2AllFaces = 0xFC00;
constexpr std::uint32_t kDimensionTexture2D = 3;
constexpr std::uint32_t kMiscTextureCube = 0x4;

}  // namespace

const char* dxgi_name(DxgiFormat format) {
    switch (format) {
        case DxgiFormat::R8_UNORM: return "R8_UNORM";
        case DxgiFormat::BC1_UNORM: return "BC1_UNORM";
        case DxgiFormat::BC1_UNORM_SRGB: return "BC1_UNORM_SRGB";
        case DxgiFormat::BC4_UNORM: return "BC4_UNORM";
        case DxgiFormat::BC7_UNORM: return "BC7_UNORM";
        case DxgiFormat::BC7_UNORM_SRGB: return "BC7_UNORM_SRGB";
    }
    return "unknown";
}

bool dxgi_is_block(DxgiFormat format) { return format != DxgiFormat::R8_UNORM; }

std::size_t dxgi_unit_bytes(DxgiFormat format) {
    switch (format) {
        case DxgiFormat::R8_UNORM: return 1;
        case DxgiFormat::BC1_UNORM:
        case DxgiFormat::BC1_UNORM_SRGB:
        case DxgiFormat::BC4_UNORM: return 8;
        case DxgiFormat::BC7_UNORM:
        case DxgiFormat::BC7_UNORM_SRGB: return 16;
    }
    return 0;
}

std::size_t level_bytes(DxgiFormat format, int width, int height) {
    if (!dxgi_is_block(format)) {
        return static_cast<std::size_t>(width) * height * dxgi_unit_bytes(format);
    }
    return static_cast<std::size_t>((width + 3) / 4) * ((height + 3) / 4) *
           dxgi_unit_bytes(format);
}

std::vector<std::uint8_t> write_dds(const EncodedTexture& t) {
    std::vector<std::uint8_t> out;
    vessik::record::Writer w(out);
    const bool block = dxgi_is_block(t.format);
    w.u32(kMagic);
    w.u32(kHeaderSize);
    w.u32(kFlagCaps | kFlagHeight | kFlagWidth | kFlagPixelFormat | kFlagMipCount |
          (block ? kFlagLinearSize : kFlagPitch));
    w.u32(static_cast<std::uint32_t>(t.height));
    w.u32(static_cast<std::uint32_t>(t.width));
    w.u32(block ? static_cast<std::uint32_t>(level_bytes(t.format, t.width, t.height))
                : static_cast<std::uint32_t>(t.width * dxgi_unit_bytes(t.format)));
    w.u32(0);  // depth: a 2D texture
    w.u32(static_cast<std::uint32_t>(t.mip_count));
    for (int i = 0; i < 11; ++i) w.u32(0);
    // Pixel format: only says "look at the DX10 header".
    w.u32(kPixelFormatSize);
    w.u32(kPfFourCc);
    w.u32(kFourCcDx10);
    for (int i = 0; i < 5; ++i) w.u32(0);
    std::uint32_t caps = kCapsTexture;
    if (t.mip_count > 1) caps |= kCapsComplex | kCapsMipmap;
    if (t.cube) caps |= kCapsComplex;
    w.u32(caps);
    w.u32(t.cube ? kCaps2Cubemap | kCaps2AllFaces : 0);
    for (int i = 0; i < 3; ++i) w.u32(0);  // caps3, caps4, reserved2
    // DX10 header. For a cube map the array size counts cubes, so one cube
    // holds the six faces that follow.
    w.u32(static_cast<std::uint32_t>(t.format));
    w.u32(kDimensionTexture2D);
    w.u32(t.cube ? kMiscTextureCube : 0);
    w.u32(t.cube ? static_cast<std::uint32_t>(t.layers.size() / 6)
                 : static_cast<std::uint32_t>(t.layers.size()));
    w.u32(0);  // alpha mode unknown
    for (const auto& layer : t.layers)
        for (const auto& level : layer) w.bytes(level.data(), level.size());
    return out;
}

Result<EncodedTexture> read_dds(std::span<const std::uint8_t> file) {
    vessik::record::Reader r(file);
    if (r.u32() != kMagic) return fail("not a DDS file");
    if (r.u32() != kHeaderSize) return fail("unexpected DDS header size");
    r.u32();  // flags
    EncodedTexture t;
    t.height = static_cast<int>(r.u32());
    t.width = static_cast<int>(r.u32());
    r.u32();  // pitch or linear size
    r.u32();  // depth
    t.mip_count = std::max(1, static_cast<int>(r.u32()));
    for (int i = 0; i < 11; ++i) r.u32();
    if (r.u32() != kPixelFormatSize) return fail("unexpected DDS pixel format size");
    r.u32();
    if (r.u32() != kFourCcDx10) return fail("DDS file without a DX10 header");
    for (int i = 0; i < 5; ++i) r.u32();
    r.u32();
    t.cube = (r.u32() & kCaps2Cubemap) != 0;
    for (int i = 0; i < 3; ++i) r.u32();
    t.format = static_cast<DxgiFormat>(r.u32());
    if (dxgi_unit_bytes(t.format) == 0) return fail("DXGI format not written by this tool");
    r.u32();
    r.u32();
    std::uint32_t array_size = r.u32();
    r.u32();
    if (!r.ok()) return fail("DDS header cut short");
    if (t.width <= 0 || t.height <= 0 || t.width > 16384 || t.height > 16384 ||
        t.mip_count > 15 || array_size == 0 || array_size > 64) {
        return fail("DDS header out of range");
    }
    std::size_t layer_count = array_size * (t.cube ? 6u : 1u);
    for (std::size_t l = 0; l < layer_count; ++l) {
        auto& layer = t.layers.emplace_back();
        for (int m = 0; m < t.mip_count; ++m) {
            int w = std::max(1, t.width >> m), h = std::max(1, t.height >> m);
            auto bytes = r.view(level_bytes(t.format, w, h));
            if (!r.ok()) return fail("DDS data cut short");
            layer.emplace_back(bytes.begin(), bytes.end());
        }
    }
    return t;
}

Result<Image> decode_level(DxgiFormat format, std::span<const std::uint8_t> data, int width,
                           int height) {
    switch (format) {
        case DxgiFormat::BC1_UNORM:
        case DxgiFormat::BC1_UNORM_SRGB: return decode_bc1(data, width, height);
        case DxgiFormat::BC4_UNORM: return decode_bc4(data, width, height);
        case DxgiFormat::BC7_UNORM:
        case DxgiFormat::BC7_UNORM_SRGB: return decode_bc7(data, width, height);
        case DxgiFormat::R8_UNORM: {
            if (data.size() < static_cast<std::size_t>(width) * height) {
                return fail("R8 data too short");
            }
            Image out(width, height);
            for (std::size_t i = 0; i < out.pixels.size(); ++i) {
                out.pixels[i] = Rgba8{data[i], data[i], data[i], 255};
            }
            return out;
        }
    }
    return fail("unknown format");
}

}  // namespace qnr::assetgen
