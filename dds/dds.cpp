/*
 * Reads and writes DDS files and computes where each layer's mip levels lie in the pixel data.
 * Dds::decode reads the magic, the header and, when the pixel format names DX10, the extension
 * header. It copies every remaining byte into data, then check_fields validates the fields and the
 * data length. storage() picks the per-pixel or block layout, from the DXGI table or from the
 * legacy pixel format. level_size, layer_size, level_offset and level_data build on one another
 * and on that layout, using 64-bit arithmetic that reports overflow as an error. make_dx10_dds
 * fills every header field from a TextureDesc and requires the data length to match exactly.
 */
#include "dds/dds.hpp"

#include <algorithm>
#include <bit>
#include <string>

namespace vessik::dds {

namespace {

// Sizes are computed in 64 bits with overflow checks: a header may claim
// dimensions whose byte count does not fit.
std::optional<std::uint64_t> mul(std::uint64_t a, std::uint64_t b) {
    std::uint64_t r;
    // A product beyond 64 bits becomes nullopt; callers turn it into too_large().
    if (__builtin_mul_overflow(a, b, &r)) return std::nullopt;
    return r;
}

std::optional<std::uint64_t> add(std::uint64_t a, std::uint64_t b) {
    std::uint64_t r;
    if (__builtin_add_overflow(a, b, &r)) return std::nullopt;
    return r;
}

DdsError too_large() {
    return DdsError::invalid_field("texture size overflows 64 bits");
}

// Maps the pre-DX10 pixel format to a storage layout; nullopt leaves the format unsupported.
std::optional<StorageLayout> legacy_storage(const PixelFormat& pf) {
    if (pf.flags & DDPF_FOURCC) {
        switch (pf.four_cc) {
            case four_cc('D', 'X', 'T', '1'):
            case four_cc('A', 'T', 'I', '1'):
            case four_cc('B', 'C', '4', 'U'):
            case four_cc('B', 'C', '4', 'S'):
                // Each 4x4 block of these codes takes eight bytes.
                return StorageLayout{true, 8, 0};
            case four_cc('D', 'X', 'T', '2'):
            case four_cc('D', 'X', 'T', '3'):
            case four_cc('D', 'X', 'T', '4'):
            case four_cc('D', 'X', 'T', '5'):
            case four_cc('A', 'T', 'I', '2'):
            case four_cc('B', 'C', '5', 'U'):
            case four_cc('B', 'C', '5', 'S'):
                // Each 4x4 block of these codes takes sixteen bytes.
                return StorageLayout{true, 16, 0};
            default:
                return std::nullopt;
        }
    }
    // Uncompressed formats must use whole bytes per pixel, from 8 to 128 bits.
    if (pf.rgb_bit_count == 0 || pf.rgb_bit_count % 8 != 0 || pf.rgb_bit_count > 128) {
        return std::nullopt;
    }
    return StorageLayout{false, 0, pf.rgb_bit_count};
}

// The fields the texture loader relies on, and that data holds every layer
// and level. Without a known storage size the data cannot be checked here; the
// layout queries then report the format as unsupported.
std::optional<DdsError> check_fields(const Dds& dds) {
    const Header& h = dds.header;
    if (dds.dx10 && dds.dx10->array_size == 0) return DdsError::invalid_field("array size 0");
    // Six faces per cube must still count in 32 bits.
    if (dds.is_cubemap() && dds.array_size() > UINT32_MAX / 6) {
        return DdsError::invalid_field("array size " + std::to_string(dds.array_size()) +
                                       " too large for a cube map");
    }
    if (h.width == 0 || h.height == 0) {
        return DdsError::invalid_field("dimensions " + std::to_string(h.width) + " x " +
                                       std::to_string(h.height));
    }
    // depth() is at least 1, and zero width or height was rejected above, so largest is at least
    // 1.
    const std::uint32_t largest = std::max({h.width, h.height, dds.depth()});
    // A chain halves down to 1 pixel. Example: 256 x 64 gives bit_width(256) = 9 levels, 256 down
    // to 1.
    const auto max_levels = static_cast<std::uint32_t>(std::bit_width(largest));
    if (dds.mip_levels() > max_levels) {
        return DdsError::invalid_field("mip map count " + std::to_string(dds.mip_levels()) +
                                       " exceeds " + std::to_string(max_levels) + " for " +
                                       std::to_string(largest) + " pixels");
    }
    if (dds.is_cubemap() && h.width != h.height) {
        return DdsError::invalid_field("cube map faces of " + std::to_string(h.width) + " x " +
                                       std::to_string(h.height) + " are not square");
    }
    // With an unknown layout the data length cannot be checked, and the layout queries will report
    // the format unsupported.
    if (!dds.storage()) return std::nullopt;
    auto per_layer = dds.layer_size();
    if (!per_layer) return per_layer.error();
    auto total = mul(*per_layer, dds.layers());
    if (!total) return too_large();
    // data may hold more than the texture needs, but never less.
    if (*total > dds.data.size()) return DdsError::short_file();
    return std::nullopt;
}

}  // namespace

// Fields go out in their on-disk order; decode must read them in the same order.
void PixelFormat::encode(record::Writer& w) const {
    for (std::uint32_t v :
         {size, flags, four_cc, rgb_bit_count, r_bit_mask, g_bit_mask, b_bit_mask, a_bit_mask}) {
        w.u32(v);
    }
}

PixelFormat PixelFormat::decode(record::Reader& r) {
    PixelFormat pf;
    for (std::uint32_t* v : {&pf.size, &pf.flags, &pf.four_cc, &pf.rgb_bit_count, &pf.r_bit_mask,
                             &pf.g_bit_mask, &pf.b_bit_mask, &pf.a_bit_mask}) {
        *v = r.u32();
    }
    return pf;
}

void Header::encode(record::Writer& w) const {
    for (std::uint32_t v :
         {size, flags, height, width, pitch_or_linear_size, depth, mip_map_count}) {
        w.u32(v);
    }
    for (std::uint32_t v : reserved1) w.u32(v);
    pixel_format.encode(w);
    for (std::uint32_t v : {caps, caps2, caps3, caps4, reserved2}) w.u32(v);
}

// Reader state is checked by Dds::decode after the whole header, not after each field.
Header Header::decode(record::Reader& r) {
    Header h;
    for (std::uint32_t* v : {&h.size, &h.flags, &h.height, &h.width, &h.pitch_or_linear_size,
                             &h.depth, &h.mip_map_count}) {
        *v = r.u32();
    }
    for (std::uint32_t& v : h.reserved1) v = r.u32();
    h.pixel_format = PixelFormat::decode(r);
    for (std::uint32_t* v : {&h.caps, &h.caps2, &h.caps3, &h.caps4, &h.reserved2}) *v = r.u32();
    return h;
}

void Dx10Header::encode(record::Writer& w) const {
    w.u32(static_cast<std::uint32_t>(dxgi_format));
    w.u32(resource_dimension);
    w.u32(misc_flag);
    w.u32(array_size);
    w.u32(misc_flags2);
}

Dx10Header Dx10Header::decode(record::Reader& r) {
    Dx10Header h;
    h.dxgi_format = static_cast<DxgiFormat>(r.u32());
    h.resource_dimension = r.u32();
    h.misc_flag = r.u32();
    h.array_size = r.u32();
    h.misc_flags2 = r.u32();
    return h;
}

std::uint32_t Dds::depth() const {
    // A volume flag with depth 0 still counts as one slice.
    return (header.flags & DDSD_DEPTH) ? std::max<std::uint32_t>(header.depth, 1) : 1;
}

std::uint32_t Dds::mip_levels() const {
    // A mip-map count of 0 under the flag counts as one level.
    return (header.flags & DDSD_MIPMAPCOUNT) ? std::max<std::uint32_t>(header.mip_map_count, 1) : 1;
}

std::uint32_t Dds::array_size() const {
    return dx10 ? dx10->array_size : 1;
}

std::optional<StorageLayout> Dds::storage() const {
    // With a DX10 header, its DXGI format decides; the legacy pixel format is ignored.
    if (dx10) return dxgi_storage(dx10->dxgi_format);
    return legacy_storage(header.pixel_format);
}

std::expected<std::uint64_t, DdsError> Dds::level_size(std::uint32_t level) const {
    if (level >= mip_levels()) return std::unexpected(DdsError::out_of_bounds());
    auto layout = storage();
    if (!layout) return std::unexpected(DdsError::unsupported_format());
    // Each dimension halves per level but never drops below 1.
    const std::uint64_t w = std::max<std::uint64_t>(1, width() >> level);
    const std::uint64_t h = std::max<std::uint64_t>(1, height() >> level);
    const std::uint64_t d = std::max<std::uint64_t>(1, depth() >> level);
    std::optional<std::uint64_t> slice;
    if (layout->block_compressed) {
        // Partial blocks round up. Example: a 12 x 6 level in 16-byte blocks is 3 x 2 = 6 blocks,
        // 96 bytes.
        auto blocks = mul((w + 3) / 4, (h + 3) / 4);
        slice = blocks ? mul(*blocks, layout->block_bytes) : std::nullopt;
    } else {
        auto row_bits = mul(w, layout->bits_per_pixel);
        // Rows round up to whole bytes. Example: 3 pixels at 24 bits is 72 bits, 9 bytes per row.
        slice = row_bits ? mul((*row_bits + 7) / 8, h) : std::nullopt;
    }
    // Volume levels hold all their depth slices, which also halve per level.
    auto size = slice ? mul(*slice, d) : std::nullopt;
    if (!size) return std::unexpected(too_large());
    return *size;
}

std::expected<std::uint64_t, DdsError> Dds::layer_size() const {
    std::uint64_t total = 0;
    for (std::uint32_t level = 0; level < mip_levels(); ++level) {
        auto size = level_size(level);
        if (!size) return size;
        auto sum = add(total, *size);
        if (!sum) return std::unexpected(too_large());
        total = *sum;
    }
    return total;
}

std::expected<std::uint64_t, DdsError> Dds::level_offset(std::uint32_t layer,
                                                         std::uint32_t level) const {
    if (layer >= layers() || level >= mip_levels()) {
        return std::unexpected(DdsError::out_of_bounds());
    }
    auto per_layer = layer_size();
    if (!per_layer) return per_layer;
    auto offset = mul(*per_layer, layer);
    // layer_size succeeded, so every level_size(l) here has already succeeded once; the loop stops
    // at the first overflowing sum.
    for (std::uint32_t l = 0; l < level && offset; ++l) offset = add(*offset, *level_size(l));
    if (!offset) return std::unexpected(too_large());
    return *offset;
}

std::expected<std::span<const std::uint8_t>, DdsError> Dds::level_data(std::uint32_t layer,
                                                                       std::uint32_t level) const {
    auto offset = level_offset(layer, level);
    if (!offset) return std::unexpected(offset.error());
    auto size = level_size(level);
    if (!size) return std::unexpected(size.error());
    // Compares without adding offset and size, so the check itself cannot overflow.
    if (*offset > data.size() || *size > data.size() - *offset) {
        return std::unexpected(DdsError::short_file());
    }
    return std::span(data).subspan(*offset, *size);
}

void Dds::encode(record::Writer& w) const {
    w.u32(kMagic);
    header.encode(w);
    if (dx10) dx10->encode(w);
    w.bytes(data.data(), data.size());
}

std::vector<std::uint8_t> Dds::encode() const {
    std::vector<std::uint8_t> out;
    // 4 bytes of magic, the header, 20 bytes for the five DX10 fields, then the data.
    out.reserve(4 + kHeaderSize + (dx10 ? 20 : 0) + data.size());
    record::Writer w(out);
    encode(w);
    return out;
}

std::expected<Dds, DdsError> Dds::decode(std::span<const std::uint8_t> file) {
    record::Reader r(file);
    const std::uint32_t magic = r.u32();
    // Too few bytes for the magic is a short file, not a bad magic.
    if (!r.ok()) return std::unexpected(DdsError::short_file());
    if (magic != kMagic) return std::unexpected(DdsError::bad_magic_number());

    Dds dds;
    dds.header = Header::decode(r);
    if (!r.ok()) return std::unexpected(DdsError::short_file());
    const Header& h = dds.header;
    if (h.size != kHeaderSize) {
        return std::unexpected(
            DdsError::invalid_field("header size " + std::to_string(h.size) + ", expected 124"));
    }
    if (h.pixel_format.size != kPixelFormatSize) {
        return std::unexpected(DdsError::invalid_field(
            "pixel format size " + std::to_string(h.pixel_format.size) + ", expected 32"));
    }
    // The DX10 header is read only when the FourCC flag is set and the code is DX10.
    if ((h.pixel_format.flags & DDPF_FOURCC) && h.pixel_format.four_cc == kFourCcDx10) {
        dds.dx10 = Dx10Header::decode(r);
        if (!r.ok()) return std::unexpected(DdsError::short_file());
    }
    // Every remaining byte becomes data, including bytes beyond what the layout needs.
    auto rest = r.view(r.remaining());
    dds.data.assign(rest.begin(), rest.end());
    if (auto problem = check_fields(dds)) return std::unexpected(*problem);
    return dds;
}

std::uint32_t full_mip_count(std::uint32_t width, std::uint32_t height) {
    // Zero dimensions count as 1, giving one level. Example: 256 x 64 gives 9.
    return static_cast<std::uint32_t>(std::bit_width(std::max({width, height, 1u})));
}

std::expected<Dds, DdsError> make_dx10_dds(const TextureDesc& desc,
                                           std::vector<std::uint8_t> data) {
    Dds dds;
    Header& h = dds.header;
    h.flags = DDSD_CAPS | DDSD_HEIGHT | DDSD_WIDTH | DDSD_PIXELFORMAT | DDSD_MIPMAPCOUNT;
    h.width = desc.width;
    h.height = desc.height;
    h.depth = 1;
    h.mip_map_count = desc.mip_levels;
    h.pixel_format.flags = DDPF_FOURCC;
    h.pixel_format.four_cc = kFourCcDx10;
    h.caps = DDSCAPS_TEXTURE;
    // More than one level marks the texture complex and mipmapped.
    if (desc.mip_levels > 1) h.caps |= DDSCAPS_COMPLEX | DDSCAPS_MIPMAP;
    if (desc.cubemap) {
        h.caps |= DDSCAPS_COMPLEX;
        h.caps2 = DDSCAPS2_CUBEMAP | DDSCAPS2_CUBEMAP_ALLFACES;
    }
    Dx10Header dx10;
    dx10.dxgi_format = desc.format;
    dx10.resource_dimension = kResourceDimensionTexture2D;
    // A cube map is both flagged in caps2 and marked in the DX10 misc flag, so layers() counts six
    // faces per cube.
    dx10.misc_flag = desc.cubemap ? kMiscTextureCube : 0;
    dx10.array_size = desc.array_size;
    dds.dx10 = dx10;

    auto layout = dds.storage();
    // An unknown DXGI format fails here, before any size is computed.
    if (!layout) return std::unexpected(DdsError::unsupported_format());
    if (layout->block_compressed) {
        h.flags |= DDSD_LINEARSIZE;
    } else {
        h.flags |= DDSD_PITCH;
    }
    // The first level's linear size (compressed) or row pitch (uncompressed).
    if (desc.width == 0 || desc.height == 0) {
        return std::unexpected(DdsError::invalid_field("dimensions must not be zero"));
    }
    auto top = dds.level_size(0);
    if (!top) return std::unexpected(top.error());
    // Compressed formats store the top level's byte size; uncompressed ones store one row's bytes,
    // rounded up to whole bytes.
    h.pitch_or_linear_size = static_cast<std::uint32_t>(
        layout->block_compressed ? *top
                                 : (std::uint64_t{desc.width} * layout->bits_per_pixel + 7) / 8);

    dds.data = std::move(data);
    // check_fields accepts data that is too long, so the exact comparison below is still needed.
    if (auto problem = check_fields(dds)) return std::unexpected(*problem);
    // check_fields has already computed layer_size and its product with layers() without error, so
    // neither can fail or overflow here.
    const std::uint64_t expected = *dds.layer_size() * dds.layers();
    if (dds.data.size() != expected) {
        return std::unexpected(DdsError::general("texture data is " +
                                                 std::to_string(dds.data.size()) +
                                                 " bytes, expected " + std::to_string(expected)));
    }
    return dds;
}

}  // namespace vessik::dds
