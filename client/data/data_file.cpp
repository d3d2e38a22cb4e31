#include "client/data/data_file.hpp"

#include "common/read_file.hpp"

namespace qnr::client {

std::expected<std::vector<std::uint8_t>, DataFileError> read_data_file(
    const std::filesystem::path& path) {
    auto bytes = qnr::read_file(path);
    if (!bytes) {
        // The path looked in as one more cause: with the assets elsewhere,
        // that is the player's clue.
        return std::unexpected(DataFileError{DataFileError::Stage::Open,
                                             Error(path.string(), os_error(bytes.error()))});
    }
    return std::move(*bytes);
}

}  // namespace qnr::client
