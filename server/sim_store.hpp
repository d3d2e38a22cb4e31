#pragma once
// The server's simulation state on disk, so that a restart resumes where the
// last run stopped instead of integrating again from the built-in 2019
// checkpoint. The file is an 8-byte tag followed by one record-encoded
// checkpoint; it is replaced atomically (write a sibling, fsync, rename), so a
// crash leaves either the old state or the new one, never half of each.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <vector>

#include "common/error.hpp"
#include "orbit/orbitsim/checkpoint.hpp"

namespace qnr::server {

inline constexpr std::array<std::uint8_t, 8> kStateFileTag = {'Q', 'N', 'R', 'O',
                                                              'R', 'B', '0', '1'};

std::vector<std::uint8_t> encode_state(const orbit::OrbitsimCheckpoint& checkpoint);
// Exactly four bodies, finite numbers, the tag in front: anything else is an
// error naming what is wrong.
Result<orbit::OrbitsimCheckpoint> decode_state(std::span<const std::uint8_t> bytes);

// Nothing when the file does not exist.
Result<std::optional<orbit::OrbitsimCheckpoint>> load_state(const std::filesystem::path& path);
Status save_state(const std::filesystem::path& path, const orbit::OrbitsimCheckpoint& checkpoint);

}  // namespace qnr::server
