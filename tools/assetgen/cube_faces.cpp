/*
 * Maps a texel of a cube face to the unit direction through its centre. The texel centre is placed
 * in -1..1 on both face axes, the face number picks which axis is fixed at +1 or -1 and how the
 * other two are signed, and the result is normalised. Face numbers other than 0 to 4 all give -Z.
 */
#include "tools/assetgen/cube_faces.hpp"

#include <cmath>

namespace qnr::assetgen {

Direction cube_texel_direction(int face, int i, int j, int n) {
    // Texel centres map inside (-1, 1): for n = 4, i = 0 gives 2 * 0.5 / 4 - 1 = -0.75, and i = 3
    // gives 0.75.
    const float a = 2.0f * (static_cast<float>(i) + 0.5f) / static_cast<float>(n) - 1.0f;
    const float b = 2.0f * (static_cast<float>(j) + 0.5f) / static_cast<float>(n) - 1.0f;
    Direction d{};
    switch (face) {
        case 0:
            d = {1, -b, -a};
            break;
        case 1:
            d = {-1, -b, a};
            break;
        case 2:
            d = {a, 1, b};
            break;
        case 3:
            d = {a, -1, -b};
            break;
        case 4:
            d = {a, -b, 1};
            break;
        default:
            d = {-a, -b, -1};
            break;
    }
    const float len = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
    return {d.x / len, d.y / len, d.z / len};
}

}  // namespace qnr::assetgen
