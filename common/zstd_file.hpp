#pragma once
// zstd streams for asset files: textures, raw buffers and the terrain are
// stored compressed. Decoding streams the file through a fixed buffer, so a
// caller can decompress straight into its destination (a mapped staging
// buffer, say) without an intermediate copy of the whole output.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <limits>
#include <span>
#include <vector>

#include "common/error.hpp"

namespace qnr::zstd {

// Where decoding a file failed; loaders give each stage its own message.
enum class Stage {
    Open,   // the file could not be opened
    Setup,  // the decoder could not start: not a zstd stream, or no decoder
    Read,   // reading or decoding the stream failed, or the output was refused
};

struct FileError {
    Stage stage;
    Error error;
};

// Receives decoded bytes in order; an error stops decoding (stage Read).
using Sink = std::function<Status(std::span<const std::uint8_t>)>;

inline constexpr std::uint64_t kNoLimit = std::numeric_limits<std::uint64_t>::max();

// Decodes every frame of the file into sink and returns the decoded size.
// Output beyond max_size fails at stage Read before it reaches the sink, so a
// small hostile file cannot make the caller allocate without bound.
std::expected<std::uint64_t, FileError> decode_file(const std::filesystem::path& path,
                                                    const Sink& sink,
                                                    std::uint64_t max_size = kNoLimit);

// The whole decoded file as one vector.
std::expected<std::vector<std::uint8_t>, FileError> read_file(const std::filesystem::path& path,
                                                              std::uint64_t max_size = kNoLimit);

// In-memory forms for tools and tests. compress is deterministic for a given
// input and level.
std::vector<std::uint8_t> compress(std::span<const std::uint8_t> input, int level = 19);
Result<std::vector<std::uint8_t>> decompress(std::span<const std::uint8_t> input,
                                             std::uint64_t max_size = kNoLimit);

}  // namespace qnr::zstd
