#include "dds/dxgi_format.hpp"

namespace vessik::dds {

std::string dxgi_format_name(DxgiFormat format) {
    switch (format) {
        case DxgiFormat::UNKNOWN: return "UNKNOWN";
        case DxgiFormat::R32G32B32A32_TYPELESS: return "R32G32B32A32_TYPELESS";
        case DxgiFormat::R32G32B32A32_FLOAT: return "R32G32B32A32_FLOAT";
        case DxgiFormat::R32G32B32A32_UINT: return "R32G32B32A32_UINT";
        case DxgiFormat::R32G32B32A32_SINT: return "R32G32B32A32_SINT";
        case DxgiFormat::R32G32B32_TYPELESS: return "R32G32B32_TYPELESS";
        case DxgiFormat::R32G32B32_FLOAT: return "R32G32B32_FLOAT";
        case DxgiFormat::R32G32B32_UINT: return "R32G32B32_UINT";
        case DxgiFormat::R32G32B32_SINT: return "R32G32B32_SINT";
        case DxgiFormat::R16G16B16A16_TYPELESS: return "R16G16B16A16_TYPELESS";
        case DxgiFormat::R16G16B16A16_FLOAT: return "R16G16B16A16_FLOAT";
        case DxgiFormat::R16G16B16A16_UNORM: return "R16G16B16A16_UNORM";
        case DxgiFormat::R16G16B16A16_UINT: return "R16G16B16A16_UINT";
        case DxgiFormat::R16G16B16A16_SNORM: return "R16G16B16A16_SNORM";
        case DxgiFormat::R16G16B16A16_SINT: return "R16G16B16A16_SINT";
        case DxgiFormat::R32G32_TYPELESS: return "R32G32_TYPELESS";
        case DxgiFormat::R32G32_FLOAT: return "R32G32_FLOAT";
        case DxgiFormat::R32G32_UINT: return "R32G32_UINT";
        case DxgiFormat::R32G32_SINT: return "R32G32_SINT";
        case DxgiFormat::R32G8X24_TYPELESS: return "R32G8X24_TYPELESS";
        case DxgiFormat::D32_FLOAT_S8X24_UINT: return "D32_FLOAT_S8X24_UINT";
        case DxgiFormat::R32_FLOAT_X8X24_TYPELESS: return "R32_FLOAT_X8X24_TYPELESS";
        case DxgiFormat::X32_TYPELESS_G8X24_UINT: return "X32_TYPELESS_G8X24_UINT";
        case DxgiFormat::R10G10B10A2_TYPELESS: return "R10G10B10A2_TYPELESS";
        case DxgiFormat::R10G10B10A2_UNORM: return "R10G10B10A2_UNORM";
        case DxgiFormat::R10G10B10A2_UINT: return "R10G10B10A2_UINT";
        case DxgiFormat::R11G11B10_FLOAT: return "R11G11B10_FLOAT";
        case DxgiFormat::R8G8B8A8_TYPELESS: return "R8G8B8A8_TYPELESS";
        case DxgiFormat::R8G8B8A8_UNORM: return "R8G8B8A8_UNORM";
        case DxgiFormat::R8G8B8A8_UNORM_SRGB: return "R8G8B8A8_UNORM_SRGB";
        case DxgiFormat::R8G8B8A8_UINT: return "R8G8B8A8_UINT";
        case DxgiFormat::R8G8B8A8_SNORM: return "R8G8B8A8_SNORM";
        case DxgiFormat::R8G8B8A8_SINT: return "R8G8B8A8_SINT";
        case DxgiFormat::R16G16_TYPELESS: return "R16G16_TYPELESS";
        case DxgiFormat::R16G16_FLOAT: return "R16G16_FLOAT";
        case DxgiFormat::R16G16_UNORM: return "R16G16_UNORM";
        case DxgiFormat::R16G16_UINT: return "R16G16_UINT";
        case DxgiFormat::R16G16_SNORM: return "R16G16_SNORM";
        case DxgiFormat::R16G16_SINT: return "R16G16_SINT";
        case DxgiFormat::R32_TYPELESS: return "R32_TYPELESS";
        case DxgiFormat::D32_FLOAT: return "D32_FLOAT";
        case DxgiFormat::R32_FLOAT: return "R32_FLOAT";
        case DxgiFormat::R32_UINT: return "R32_UINT";
        case DxgiFormat::R32_SINT: return "R32_SINT";
        case DxgiFormat::R24G8_TYPELESS: return "R24G8_TYPELESS";
        case DxgiFormat::D24_UNORM_S8_UINT: return "D24_UNORM_S8_UINT";
        case DxgiFormat::R24_UNORM_X8_TYPELESS: return "R24_UNORM_X8_TYPELESS";
        case DxgiFormat::X24_TYPELESS_G8_UINT: return "X24_TYPELESS_G8_UINT";
        case DxgiFormat::R8G8_TYPELESS: return "R8G8_TYPELESS";
        case DxgiFormat::R8G8_UNORM: return "R8G8_UNORM";
        case DxgiFormat::R8G8_UINT: return "R8G8_UINT";
        case DxgiFormat::R8G8_SNORM: return "R8G8_SNORM";
        case DxgiFormat::R8G8_SINT: return "R8G8_SINT";
        case DxgiFormat::R16_TYPELESS: return "R16_TYPELESS";
        case DxgiFormat::R16_FLOAT: return "R16_FLOAT";
        case DxgiFormat::D16_UNORM: return "D16_UNORM";
        case DxgiFormat::R16_UNORM: return "R16_UNORM";
        case DxgiFormat::R16_UINT: return "R16_UINT";
        case DxgiFormat::R16_SNORM: return "R16_SNORM";
        case DxgiFormat::R16_SINT: return "R16_SINT";
        case DxgiFormat::R8_TYPELESS: return "R8_TYPELESS";
        case DxgiFormat::R8_UNORM: return "R8_UNORM";
        case DxgiFormat::R8_UINT: return "R8_UINT";
        case DxgiFormat::R8_SNORM: return "R8_SNORM";
        case DxgiFormat::R8_SINT: return "R8_SINT";
        case DxgiFormat::A8_UNORM: return "A8_UNORM";
        case DxgiFormat::R1_UNORM: return "R1_UNORM";
        case DxgiFormat::R9G9B9E5_SHAREDEXP: return "R9G9B9E5_SHAREDEXP";
        case DxgiFormat::R8G8_B8G8_UNORM: return "R8G8_B8G8_UNORM";
        case DxgiFormat::G8R8_G8B8_UNORM: return "G8R8_G8B8_UNORM";
        case DxgiFormat::BC1_TYPELESS: return "BC1_TYPELESS";
        case DxgiFormat::BC1_UNORM: return "BC1_UNORM";
        case DxgiFormat::BC1_UNORM_SRGB: return "BC1_UNORM_SRGB";
        case DxgiFormat::BC2_TYPELESS: return "BC2_TYPELESS";
        case DxgiFormat::BC2_UNORM: return "BC2_UNORM";
        case DxgiFormat::BC2_UNORM_SRGB: return "BC2_UNORM_SRGB";
        case DxgiFormat::BC3_TYPELESS: return "BC3_TYPELESS";
        case DxgiFormat::BC3_UNORM: return "BC3_UNORM";
        case DxgiFormat::BC3_UNORM_SRGB: return "BC3_UNORM_SRGB";
        case DxgiFormat::BC4_TYPELESS: return "BC4_TYPELESS";
        case DxgiFormat::BC4_UNORM: return "BC4_UNORM";
        case DxgiFormat::BC4_SNORM: return "BC4_SNORM";
        case DxgiFormat::BC5_TYPELESS: return "BC5_TYPELESS";
        case DxgiFormat::BC5_UNORM: return "BC5_UNORM";
        case DxgiFormat::BC5_SNORM: return "BC5_SNORM";
        case DxgiFormat::B5G6R5_UNORM: return "B5G6R5_UNORM";
        case DxgiFormat::B5G5R5A1_UNORM: return "B5G5R5A1_UNORM";
        case DxgiFormat::B8G8R8A8_UNORM: return "B8G8R8A8_UNORM";
        case DxgiFormat::B8G8R8X8_UNORM: return "B8G8R8X8_UNORM";
        case DxgiFormat::R10G10B10_XR_BIAS_A2_UNORM: return "R10G10B10_XR_BIAS_A2_UNORM";
        case DxgiFormat::B8G8R8A8_TYPELESS: return "B8G8R8A8_TYPELESS";
        case DxgiFormat::B8G8R8A8_UNORM_SRGB: return "B8G8R8A8_UNORM_SRGB";
        case DxgiFormat::B8G8R8X8_TYPELESS: return "B8G8R8X8_TYPELESS";
        case DxgiFormat::B8G8R8X8_UNORM_SRGB: return "B8G8R8X8_UNORM_SRGB";
        case DxgiFormat::BC6H_TYPELESS: return "BC6H_TYPELESS";
        case DxgiFormat::BC6H_UF16: return "BC6H_UF16";
        case DxgiFormat::BC6H_SF16: return "BC6H_SF16";
        case DxgiFormat::BC7_TYPELESS: return "BC7_TYPELESS";
        case DxgiFormat::BC7_UNORM: return "BC7_UNORM";
        case DxgiFormat::BC7_UNORM_SRGB: return "BC7_UNORM_SRGB";
        case DxgiFormat::AYUV: return "AYUV";
        case DxgiFormat::Y410: return "Y410";
        case DxgiFormat::Y416: return "Y416";
        case DxgiFormat::NV12: return "NV12";
        case DxgiFormat::P010: return "P010";
        case DxgiFormat::P016: return "P016";
        case DxgiFormat::OPAQUE_420: return "OPAQUE_420";
        case DxgiFormat::YUY2: return "YUY2";
        case DxgiFormat::Y210: return "Y210";
        case DxgiFormat::Y216: return "Y216";
        case DxgiFormat::NV11: return "NV11";
        case DxgiFormat::AI44: return "AI44";
        case DxgiFormat::IA44: return "IA44";
        case DxgiFormat::P8: return "P8";
        case DxgiFormat::A8P8: return "A8P8";
        case DxgiFormat::B4G4R4A4_UNORM: return "B4G4R4A4_UNORM";
        case DxgiFormat::P208: return "P208";
        case DxgiFormat::V208: return "V208";
        case DxgiFormat::V408: return "V408";
    }
    return "DXGI format " + std::to_string(static_cast<std::uint32_t>(format));
}

std::optional<StorageLayout> dxgi_storage(DxgiFormat format) {
    const auto v = static_cast<std::uint32_t>(format);
    auto bits = [](std::uint32_t b) { return StorageLayout{false, 0, b}; };
    auto blocks = [](std::uint32_t bytes) { return StorageLayout{true, bytes, 0}; };
    switch (format) {
        case DxgiFormat::BC1_TYPELESS:
        case DxgiFormat::BC1_UNORM:
        case DxgiFormat::BC1_UNORM_SRGB:
        case DxgiFormat::BC4_TYPELESS:
        case DxgiFormat::BC4_UNORM:
        case DxgiFormat::BC4_SNORM: return blocks(8);
        case DxgiFormat::BC2_TYPELESS:
        case DxgiFormat::BC2_UNORM:
        case DxgiFormat::BC2_UNORM_SRGB:
        case DxgiFormat::BC3_TYPELESS:
        case DxgiFormat::BC3_UNORM:
        case DxgiFormat::BC3_UNORM_SRGB:
        case DxgiFormat::BC5_TYPELESS:
        case DxgiFormat::BC5_UNORM:
        case DxgiFormat::BC5_SNORM:
        case DxgiFormat::BC6H_TYPELESS:
        case DxgiFormat::BC6H_UF16:
        case DxgiFormat::BC6H_SF16:
        case DxgiFormat::BC7_TYPELESS:
        case DxgiFormat::BC7_UNORM:
        case DxgiFormat::BC7_UNORM_SRGB: return blocks(16);
        case DxgiFormat::R9G9B9E5_SHAREDEXP: return bits(32);
        case DxgiFormat::B5G6R5_UNORM:
        case DxgiFormat::B5G5R5A1_UNORM:
        case DxgiFormat::B4G4R4A4_UNORM: return bits(16);
        default: break;
    }
    // The plain formats are numbered in runs of equal size.
    if (v >= 1 && v <= 4) return bits(128);
    if (v >= 5 && v <= 8) return bits(96);
    if (v >= 9 && v <= 22) return bits(64);
    if (v >= 23 && v <= 47) return bits(32);
    if (v >= 48 && v <= 59) return bits(16);
    if (v >= 60 && v <= 65) return bits(8);
    if (v >= 87 && v <= 93) return bits(32);
    return std::nullopt;
}

}  // namespace vessik::dds
