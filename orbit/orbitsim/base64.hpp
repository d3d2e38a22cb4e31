#pragma once
// Standard-alphabet Base64 (RFC 4648) without padding.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "common/error.hpp"

namespace qnr::orbit {

// Strict decoding: only the 64 alphabet characters, no padding, no
// whitespace, and the unused bits of the last character must be zero, so
// every byte string has exactly one accepted text.
qnr::Result<std::vector<std::uint8_t>> base64_decode(std::string_view text);

std::string base64_encode(std::span<const std::uint8_t> bytes);

}  // namespace qnr::orbit
