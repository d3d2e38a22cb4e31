#pragma once
// The star catalogue: a bare record-encoded list of StarVertex (u64 count,
// then position and colour of each star), drawn as points.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <span>
#include <vector>

#include "client/data/data_file.hpp"
#include "mesh/vertex.hpp"
#include "record/record.hpp"

namespace qnr::client {

using vessik::mesh::StarVertex;

inline constexpr const char* kStarVerticesFile = "meshes/star/star_vertices.bin";

void encode_star_vertices(vessik::record::Writer& w, std::span<const StarVertex> stars);
// The count in the file is not trusted: room for at most 4096 stars is
// reserved ahead of the records actually read.
std::vector<StarVertex> decode_star_vertices(vessik::record::Reader& r);

// Reads meshes/star/star_vertices.bin under asset_dir.
std::expected<std::vector<StarVertex>, DataFileError> load_star_vertices(
    const std::filesystem::path& asset_dir);

}  // namespace qnr::client
