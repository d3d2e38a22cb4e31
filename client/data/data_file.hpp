#pragma once
// Record files the client reads itself (font atlases, the star catalogue).
// Their users give opening and decoding failures different messages, so the
// error says which of the two happened.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <span>
#include <vector>

#include "common/error.hpp"
#include "record/record.hpp"

namespace qnr::client {

struct DataFileError {
    enum class Stage { Open, Decode };
    Stage stage;
    Error error;  // the operating system's or the record decoder's error
};

// Reads the whole file; a failure is stage Open.
std::expected<std::vector<std::uint8_t>, DataFileError> read_data_file(
    const std::filesystem::path& path);

// Runs decode over the bytes and checks the reader afterwards; a failure is
// stage Decode. Bytes after the record are ignored.
template <class T, class F>
std::expected<T, DataFileError> decode_data(std::span<const std::uint8_t> bytes, F&& decode) {
    vessik::record::Reader r(bytes);
    T value = decode(r);
    if (auto done = vessik::record::finish(r); !done) {
        return std::unexpected(DataFileError{DataFileError::Stage::Decode, done.error()});
    }
    return value;
}

}  // namespace qnr::client
