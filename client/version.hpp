#pragma once
// The program's name and version, as given to Vulkan and shown on screen.

#include <cstdint>
#include <string>
#include <string_view>

namespace qnr::client {

inline constexpr std::string_view kAppName = "The Quennar (client)";
inline constexpr std::uint32_t kVersionMajor = 0;
inline constexpr std::uint32_t kVersionMinor = 10;
inline constexpr std::uint32_t kVersionPatch = 0;

// The 40 hex digits of the source revision this binary was built from.
std::string_view source_revision();

// "0.10.0-" and the first eight digits of the source revision.
std::string version_text();

}  // namespace qnr::client
