#pragma once
// DXGI formats as they appear in the DX10 extension header of a DDS file, with
// their numeric values, names and storage sizes. Only storage is described
// here; which formats the renderer accepts lives in format_match.

#include <cstdint>
#include <optional>
#include <string>

// Every format the DX10 header may name, in ascending value order:
// X(name, value, bits per pixel, bytes per 4x4 block). A plain format has its
// bits per pixel, a block-compressed one its block size; both are 0 where the
// storage is sub-sampled or planar (video formats, packed 4:2:2, one bit per
// pixel), whose sizes this reader does not compute.
#define VESSIK_DXGI_FORMATS(X)               \
    X(UNKNOWN, 0, 0, 0)                      \
    X(R32G32B32A32_TYPELESS, 1, 128, 0)      \
    X(R32G32B32A32_FLOAT, 2, 128, 0)         \
    X(R32G32B32A32_UINT, 3, 128, 0)          \
    X(R32G32B32A32_SINT, 4, 128, 0)          \
    X(R32G32B32_TYPELESS, 5, 96, 0)          \
    X(R32G32B32_FLOAT, 6, 96, 0)             \
    X(R32G32B32_UINT, 7, 96, 0)              \
    X(R32G32B32_SINT, 8, 96, 0)              \
    X(R16G16B16A16_TYPELESS, 9, 64, 0)       \
    X(R16G16B16A16_FLOAT, 10, 64, 0)         \
    X(R16G16B16A16_UNORM, 11, 64, 0)         \
    X(R16G16B16A16_UINT, 12, 64, 0)          \
    X(R16G16B16A16_SNORM, 13, 64, 0)         \
    X(R16G16B16A16_SINT, 14, 64, 0)          \
    X(R32G32_TYPELESS, 15, 64, 0)            \
    X(R32G32_FLOAT, 16, 64, 0)               \
    X(R32G32_UINT, 17, 64, 0)                \
    X(R32G32_SINT, 18, 64, 0)                \
    X(R32G8X24_TYPELESS, 19, 64, 0)          \
    X(D32_FLOAT_S8X24_UINT, 20, 64, 0)       \
    X(R32_FLOAT_X8X24_TYPELESS, 21, 64, 0)   \
    X(X32_TYPELESS_G8X24_UINT, 22, 64, 0)    \
    X(R10G10B10A2_TYPELESS, 23, 32, 0)       \
    X(R10G10B10A2_UNORM, 24, 32, 0)          \
    X(R10G10B10A2_UINT, 25, 32, 0)           \
    X(R11G11B10_FLOAT, 26, 32, 0)            \
    X(R8G8B8A8_TYPELESS, 27, 32, 0)          \
    X(R8G8B8A8_UNORM, 28, 32, 0)             \
    X(R8G8B8A8_UNORM_SRGB, 29, 32, 0)        \
    X(R8G8B8A8_UINT, 30, 32, 0)              \
    X(R8G8B8A8_SNORM, 31, 32, 0)             \
    X(R8G8B8A8_SINT, 32, 32, 0)              \
    X(R16G16_TYPELESS, 33, 32, 0)            \
    X(R16G16_FLOAT, 34, 32, 0)               \
    X(R16G16_UNORM, 35, 32, 0)               \
    X(R16G16_UINT, 36, 32, 0)                \
    X(R16G16_SNORM, 37, 32, 0)               \
    X(R16G16_SINT, 38, 32, 0)                \
    X(R32_TYPELESS, 39, 32, 0)               \
    X(D32_FLOAT, 40, 32, 0)                  \
    X(R32_FLOAT, 41, 32, 0)                  \
    X(R32_UINT, 42, 32, 0)                   \
    X(R32_SINT, 43, 32, 0)                   \
    X(R24G8_TYPELESS, 44, 32, 0)             \
    X(D24_UNORM_S8_UINT, 45, 32, 0)          \
    X(R24_UNORM_X8_TYPELESS, 46, 32, 0)      \
    X(X24_TYPELESS_G8_UINT, 47, 32, 0)       \
    X(R8G8_TYPELESS, 48, 16, 0)              \
    X(R8G8_UNORM, 49, 16, 0)                 \
    X(R8G8_UINT, 50, 16, 0)                  \
    X(R8G8_SNORM, 51, 16, 0)                 \
    X(R8G8_SINT, 52, 16, 0)                  \
    X(R16_TYPELESS, 53, 16, 0)               \
    X(R16_FLOAT, 54, 16, 0)                  \
    X(D16_UNORM, 55, 16, 0)                  \
    X(R16_UNORM, 56, 16, 0)                  \
    X(R16_UINT, 57, 16, 0)                   \
    X(R16_SNORM, 58, 16, 0)                  \
    X(R16_SINT, 59, 16, 0)                   \
    X(R8_TYPELESS, 60, 8, 0)                 \
    X(R8_UNORM, 61, 8, 0)                    \
    X(R8_UINT, 62, 8, 0)                     \
    X(R8_SNORM, 63, 8, 0)                    \
    X(R8_SINT, 64, 8, 0)                     \
    X(A8_UNORM, 65, 8, 0)                    \
    X(R1_UNORM, 66, 0, 0)                    \
    X(R9G9B9E5_SHAREDEXP, 67, 32, 0)         \
    X(R8G8_B8G8_UNORM, 68, 0, 0)             \
    X(G8R8_G8B8_UNORM, 69, 0, 0)             \
    X(BC1_TYPELESS, 70, 0, 8)                \
    X(BC1_UNORM, 71, 0, 8)                   \
    X(BC1_UNORM_SRGB, 72, 0, 8)              \
    X(BC2_TYPELESS, 73, 0, 16)               \
    X(BC2_UNORM, 74, 0, 16)                  \
    X(BC2_UNORM_SRGB, 75, 0, 16)             \
    X(BC3_TYPELESS, 76, 0, 16)               \
    X(BC3_UNORM, 77, 0, 16)                  \
    X(BC3_UNORM_SRGB, 78, 0, 16)             \
    X(BC4_TYPELESS, 79, 0, 8)                \
    X(BC4_UNORM, 80, 0, 8)                   \
    X(BC4_SNORM, 81, 0, 8)                   \
    X(BC5_TYPELESS, 82, 0, 16)               \
    X(BC5_UNORM, 83, 0, 16)                  \
    X(BC5_SNORM, 84, 0, 16)                  \
    X(B5G6R5_UNORM, 85, 16, 0)               \
    X(B5G5R5A1_UNORM, 86, 16, 0)             \
    X(B8G8R8A8_UNORM, 87, 32, 0)             \
    X(B8G8R8X8_UNORM, 88, 32, 0)             \
    X(R10G10B10_XR_BIAS_A2_UNORM, 89, 32, 0) \
    X(B8G8R8A8_TYPELESS, 90, 32, 0)          \
    X(B8G8R8A8_UNORM_SRGB, 91, 32, 0)        \
    X(B8G8R8X8_TYPELESS, 92, 32, 0)          \
    X(B8G8R8X8_UNORM_SRGB, 93, 32, 0)        \
    X(BC6H_TYPELESS, 94, 0, 16)              \
    X(BC6H_UF16, 95, 0, 16)                  \
    X(BC6H_SF16, 96, 0, 16)                  \
    X(BC7_TYPELESS, 97, 0, 16)               \
    X(BC7_UNORM, 98, 0, 16)                  \
    X(BC7_UNORM_SRGB, 99, 0, 16)             \
    X(AYUV, 100, 0, 0)                       \
    X(Y410, 101, 0, 0)                       \
    X(Y416, 102, 0, 0)                       \
    X(NV12, 103, 0, 0)                       \
    X(P010, 104, 0, 0)                       \
    X(P016, 105, 0, 0)                       \
    X(OPAQUE_420, 106, 0, 0)                 \
    X(YUY2, 107, 0, 0)                       \
    X(Y210, 108, 0, 0)                       \
    X(Y216, 109, 0, 0)                       \
    X(NV11, 110, 0, 0)                       \
    X(AI44, 111, 0, 0)                       \
    X(IA44, 112, 0, 0)                       \
    X(P8, 113, 0, 0)                         \
    X(A8P8, 114, 0, 0)                       \
    X(B4G4R4A4_UNORM, 115, 16, 0)            \
    X(P208, 130, 0, 0)                       \
    X(V208, 131, 0, 0)                       \
    X(V408, 132, 0, 0)

namespace vessik::dds {

enum class DxgiFormat : std::uint32_t {
#define VESSIK_DXGI_ENUMERATOR(name, value, bits, block) name = value,
    VESSIK_DXGI_FORMATS(VESSIK_DXGI_ENUMERATOR)
#undef VESSIK_DXGI_ENUMERATOR
};

// "BC7_UNORM", or "DXGI format 200" for a value outside the list.
std::string dxgi_format_name(DxgiFormat format);

// How a format is stored: either 4x4 blocks of block_bytes each, or
// bits_per_pixel per pixel with rows rounded up to whole bytes.
struct StorageLayout {
    bool block_compressed = false;
    std::uint32_t block_bytes = 0;
    std::uint32_t bits_per_pixel = 0;
};

// Nothing for formats outside the list and for those of unknown storage.
std::optional<StorageLayout> dxgi_storage(DxgiFormat format);

}  // namespace vessik::dds
