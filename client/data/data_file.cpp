#include "client/data/data_file.hpp"

#include "common/read_file.hpp"

namespace qnr::client {

std::expected<std::vector<std::uint8_t>, DataFileError> read_data_file(
    const std::filesystem::path& path) {
    auto bytes = qnr::read_file(path);
    if (!bytes) {
        return std::unexpected(DataFileError{DataFileError::Stage::Open, os_error(bytes.error())});
    }
    return std::move(*bytes);
}

}  // namespace qnr::client
