// A mesh file as the renderer loads it.

#include <cstdint>
#include <span>

#include "mesh/mesh.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    auto mesh = vessik::mesh::decode_mesh_file(std::span(data, size));
    if (!mesh) {
        (void)mesh.error().text();
        return 0;
    }
    (void)mesh->vertex_type();
    // What decoded encodes to a file that decodes to the same bytes again
    // (compared as bytes: a NaN in a vertex is not equal to itself).
    const auto encoded = vessik::mesh::encode_mesh_file(*mesh);
    auto again = vessik::mesh::decode_mesh_file(encoded);
    if (!again || vessik::mesh::encode_mesh_file(*again) != encoded) __builtin_trap();
    return 0;
}
