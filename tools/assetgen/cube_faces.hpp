#pragma once
// Directions of cube-map texels, in the face order and orientation that
// Vulkan samples: +X, -X, +Y, -Y, +Z, -Z, with s to the right and t down.

namespace qnr::assetgen {

struct Direction {
    float x, y, z;
};

// Unit direction through the centre of texel (i, j) of a face of size n.
Direction cube_texel_direction(int face, int i, int j, int n);

}  // namespace qnr::assetgen
