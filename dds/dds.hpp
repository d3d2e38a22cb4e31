#pragma once
// The DDS files our textures ship in: the 124-byte header, optionally the DX10
// extension header, then the pixel data in the standard order (for each array
// layer, every mip level from the largest down, tightly packed). Faces of a
// cube map count as six layers.

#include <array>
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <vector>

#include "dds/dds_error.hpp"
#include "dds/dxgi_format.hpp"
#include "record/record.hpp"

namespace vessik::dds {

inline constexpr std::uint32_t kMagic = 0x20534444;  // "DDS "
inline constexpr std::uint32_t kHeaderSize = 124;
inline constexpr std::uint32_t kPixelFormatSize = 32;

// Header flags.
inline constexpr std::uint32_t DDSD_CAPS = 0x1;
inline constexpr std::uint32_t DDSD_HEIGHT = 0x2;
inline constexpr std::uint32_t DDSD_WIDTH = 0x4;
inline constexpr std::uint32_t DDSD_PITCH = 0x8;
inline constexpr std::uint32_t DDSD_PIXELFORMAT = 0x1000;
inline constexpr std::uint32_t DDSD_MIPMAPCOUNT = 0x20000;
inline constexpr std::uint32_t DDSD_LINEARSIZE = 0x80000;
inline constexpr std::uint32_t DDSD_DEPTH = 0x800000;
// Pixel format flags.
inline constexpr std::uint32_t DDPF_ALPHAPIXELS = 0x1;
inline constexpr std::uint32_t DDPF_ALPHA = 0x2;
inline constexpr std::uint32_t DDPF_FOURCC = 0x4;
inline constexpr std::uint32_t DDPF_RGB = 0x40;
inline constexpr std::uint32_t DDPF_LUMINANCE = 0x20000;
// Caps.
inline constexpr std::uint32_t DDSCAPS_COMPLEX = 0x8;
inline constexpr std::uint32_t DDSCAPS_TEXTURE = 0x1000;
inline constexpr std::uint32_t DDSCAPS_MIPMAP = 0x400000;
inline constexpr std::uint32_t DDSCAPS2_CUBEMAP = 0x200;
inline constexpr std::uint32_t DDSCAPS2_CUBEMAP_ALLFACES = 0xFC00;
inline constexpr std::uint32_t DDSCAPS2_VOLUME = 0x200000;
// DX10 header.
inline constexpr std::uint32_t kResourceDimensionTexture2D = 3;
inline constexpr std::uint32_t kResourceDimensionTexture3D = 4;
inline constexpr std::uint32_t kMiscTextureCube = 0x4;

constexpr std::uint32_t four_cc(char a, char b, char c, char d) {
    return static_cast<std::uint32_t>(static_cast<unsigned char>(a)) |
           static_cast<std::uint32_t>(static_cast<unsigned char>(b)) << 8 |
           static_cast<std::uint32_t>(static_cast<unsigned char>(c)) << 16 |
           static_cast<std::uint32_t>(static_cast<unsigned char>(d)) << 24;
}
inline constexpr std::uint32_t kFourCcDx10 = four_cc('D', 'X', '1', '0');

struct PixelFormat {
    std::uint32_t size = kPixelFormatSize;
    std::uint32_t flags = 0;
    std::uint32_t four_cc = 0;
    std::uint32_t rgb_bit_count = 0;
    std::uint32_t r_bit_mask = 0;
    std::uint32_t g_bit_mask = 0;
    std::uint32_t b_bit_mask = 0;
    std::uint32_t a_bit_mask = 0;
    bool operator==(const PixelFormat&) const = default;

    void encode(record::Writer& w) const;
    static PixelFormat decode(record::Reader& r);
};

struct Header {
    std::uint32_t size = kHeaderSize;
    std::uint32_t flags = 0;
    std::uint32_t height = 0;
    std::uint32_t width = 0;
    std::uint32_t pitch_or_linear_size = 0;
    std::uint32_t depth = 0;
    std::uint32_t mip_map_count = 0;
    std::array<std::uint32_t, 11> reserved1{};
    PixelFormat pixel_format;
    std::uint32_t caps = 0;
    std::uint32_t caps2 = 0;
    std::uint32_t caps3 = 0;
    std::uint32_t caps4 = 0;
    std::uint32_t reserved2 = 0;
    bool operator==(const Header&) const = default;

    void encode(record::Writer& w) const;
    static Header decode(record::Reader& r);
};

struct Dx10Header {
    DxgiFormat dxgi_format = DxgiFormat::UNKNOWN;
    std::uint32_t resource_dimension = kResourceDimensionTexture2D;
    std::uint32_t misc_flag = 0;
    std::uint32_t array_size = 1;
    std::uint32_t misc_flags2 = 0;
    bool operator==(const Dx10Header&) const = default;

    void encode(record::Writer& w) const;
    static Dx10Header decode(record::Reader& r);
};

struct Dds {
    Header header;
    std::optional<Dx10Header> dx10;
    // Every byte after the headers; at least the texture's data when its
    // format's storage is known.
    std::vector<std::uint8_t> data;

    bool operator==(const Dds&) const = default;

    std::uint32_t width() const { return header.width; }
    std::uint32_t height() const { return header.height; }
    // 1 unless the header says it is a volume.
    std::uint32_t depth() const;
    // 1 unless the header carries a mip-map count.
    std::uint32_t mip_levels() const;
    // From the DX10 header; 1 without one.
    std::uint32_t array_size() const;
    bool is_cubemap() const { return (header.caps2 & DDSCAPS2_CUBEMAP) != 0; }
    // Images stored: the array size, times six for a cube map.
    std::uint32_t layers() const { return array_size() * (is_cubemap() ? 6 : 1); }

    // How the pixel format is stored, or nothing when its size is unknown.
    std::optional<StorageLayout> storage() const;

    // Bytes of one mip level of one layer (all of its depth slices).
    std::expected<std::uint64_t, DdsError> level_size(std::uint32_t level) const;
    // Bytes of one layer with all its mip levels.
    std::expected<std::uint64_t, DdsError> layer_size() const;
    // Where a level of a layer starts in data.
    std::expected<std::uint64_t, DdsError> level_offset(std::uint32_t layer,
                                                        std::uint32_t level) const;
    std::expected<std::span<const std::uint8_t>, DdsError> level_data(std::uint32_t layer,
                                                                      std::uint32_t level) const;

    // Magic, headers, data.
    void encode(record::Writer& w) const;
    std::vector<std::uint8_t> encode() const;
    // Checks the magic, the header sizes and the fields the texture loader uses,
    // and that the data holds every layer and level.
    static std::expected<Dds, DdsError> decode(std::span<const std::uint8_t> file);
};

// What a tool needs to say to write a DX10 texture.
struct TextureDesc {
    DxgiFormat format = DxgiFormat::UNKNOWN;
    std::uint32_t width = 1;
    std::uint32_t height = 1;
    std::uint32_t mip_levels = 1;
    std::uint32_t array_size = 1;  // cubes, for a cube map
    bool cubemap = false;
};

// Full mip chain length for a width and height: 1 + floor(log2(max)).
std::uint32_t full_mip_count(std::uint32_t width, std::uint32_t height);

// A DDS with the DX10 header and every header field filled in consistently.
// data must hold exactly the layers and levels the description implies.
std::expected<Dds, DdsError> make_dx10_dds(const TextureDesc& desc, std::vector<std::uint8_t> data);

}  // namespace vessik::dds
