/*
 * Writes and reads the star catalogue as a count followed by each vertex in the mesh encoding, and
 * loads it from the asset folder, with open and decode failures kept apart by stage.
 */
#include "client/data/star_file.hpp"

namespace qnr::client {

void encode_star_vertices(vessik::record::Writer& w, std::span<const StarVertex> stars) {
    w.count(stars.size());
    for (const StarVertex& s : stars) vessik::mesh::encode(w, s);
}

std::vector<StarVertex> decode_star_vertices(vessik::record::Reader& r) {
    return r.sequence<StarVertex>(
        [](vessik::record::Reader& rr) { return vessik::mesh::decode<StarVertex>(rr); });
}

std::expected<std::vector<StarVertex>, DataFileError> load_star_vertices(
    const std::filesystem::path& asset_dir) {
    auto bytes = read_data_file(asset_dir / kStarVerticesFile);
    if (!bytes) return std::unexpected(bytes.error());
    return decode_data<std::vector<StarVertex>>(*bytes, decode_star_vertices);
}

}  // namespace qnr::client
