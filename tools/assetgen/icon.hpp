#pragma once
// The program's icon for desktop menus: two suns over the curve of a green
// planet with a graybox on it, on a rounded dusk-blue tile. Drawn from shapes
// at each size rather than scaled, so the small sizes stay sharp.

#include <filesystem>
#include <span>
#include <string_view>

#include "common/error.hpp"
#include "tools/assetgen/image.hpp"

namespace qnr::assetgen {

// The sizes desktop menus ask for most, in pixels.
inline constexpr int kIconSizes[] = {64, 128, 256};

// A square icon of SIZE pixels; transparent outside the rounded tile.
Image draw_icon(int size);

// Writes ROOT/NxN/apps/NAME.png for each size (ROOT is a hicolor theme
// directory, NAME the application id the desktop entry names as its icon).
Status write_icons(const std::filesystem::path& root, std::string_view name,
                   std::span<const int> sizes = kIconSizes);

}  // namespace qnr::assetgen
