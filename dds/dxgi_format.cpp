/*
 * Answers name and storage questions for DXGI formats from one sorted table. The
 * VESSIK_DXGI_FORMATS list expands into rows holding the format, its enumerator name as text, bits
 * per pixel and block bytes. Compile-time checks keep the rows strictly ascending and stop any row
 * from giving both sizes. find_row binary-searches the table. dxgi_format_name falls back to the
 * numeric value. dxgi_storage reports blocks, pixels or nothing when a row gives neither size.
 */
#include "dds/dxgi_format.hpp"

#include <algorithm>
#include <functional>

namespace vessik::dds {

namespace {

struct FormatRow {
    DxgiFormat format;
    const char* name;
    std::uint32_t bits_per_pixel;
    std::uint32_t block_bytes;
};

constexpr FormatRow kFormats[] = {
#define VESSIK_DXGI_ROW(name, value, bits, block) {DxgiFormat::name, #name, bits, block},
    VESSIK_DXGI_FORMATS(VESSIK_DXGI_ROW)
#undef VESSIK_DXGI_ROW
};

// The lookup is a binary search, and a value listed twice would give two
// enumerators of one value without a word from the compiler.
static_assert(std::ranges::adjacent_find(kFormats, std::greater_equal<>{}, &FormatRow::format) ==
                  std::end(kFormats),
              "DXGI formats must be listed once each, in ascending order");
// dxgi_storage tests block_bytes first, so a row with both sizes would quietly be treated as
// block-compressed.
static_assert(std::ranges::none_of(kFormats,
                                   [](const FormatRow& row) {
                                       return row.bits_per_pixel != 0 && row.block_bytes != 0;
                                   }),
              "a DXGI format is stored either per pixel or in blocks");

const FormatRow* find_row(DxgiFormat format) {
    const auto* row = std::ranges::lower_bound(kFormats, format, {}, &FormatRow::format);
    // lower_bound yields the next larger row or the end for an absent value, so equality must
    // still be checked.
    return row != std::end(kFormats) && row->format == format ? row : nullptr;
}

}  // namespace

std::string dxgi_format_name(DxgiFormat format) {
    if (const FormatRow* row = find_row(format)) return row->name;
    return "DXGI format " + std::to_string(static_cast<std::uint32_t>(format));
}

std::optional<StorageLayout> dxgi_storage(DxgiFormat format) {
    const FormatRow* row = find_row(format);
    if (row == nullptr) return std::nullopt;
    if (row->block_bytes != 0) return StorageLayout{true, row->block_bytes, 0};
    if (row->bits_per_pixel != 0) return StorageLayout{false, 0, row->bits_per_pixel};
    // A listed format with both sizes zero has no known storage.
    return std::nullopt;
}

}  // namespace vessik::dds
