#pragma once
// The UI atlas: the window frame in 12-pixel cells in the top-left corner
// (corners, edges and centre; rows 0, 12 and 36, columns 0, 12 and 24), as
// the window decoration takes them, and a white cell at (48, 0).

#include "tools/assetgen/image.hpp"

namespace qnr::assetgen {

inline constexpr int kUiCell = 12;

// Straight (not premultiplied) alpha, sRGB colour.
Image make_ui_atlas();

// A window of the given size assembled from the atlas cells the way the
// decoration does it (corners once, edges and centre repeated), for looking at.
Image assemble_window(const Image& atlas, int width, int height);

}  // namespace qnr::assetgen
