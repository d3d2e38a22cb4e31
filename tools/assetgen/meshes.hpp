#pragma once
// The two meshes the scene loads: the galaxy's cube (drawn from inside) and
// the graybox cube (drawn from outside). Both are wound so that the
// right-hand rule gives outward normals; the galaxy pipeline's clockwise
// front face then shows the cube's inside, the graybox pipeline's
// counter-clockwise front face its outside.

#include "mesh/mesh.hpp"

namespace qnr::assetgen {

// Eight corners at +-1, twelve triangles, CubemapVertex.
vessik::mesh::Mesh make_cubemap_mesh();

// A cube of side 2 centred on its origin, flat normals (24 vertices),
// GrayboxVertex, with its bounding sphere and bounding cuboid.
vessik::mesh::Mesh make_graybox_mesh();

}  // namespace qnr::assetgen
