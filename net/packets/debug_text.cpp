#include "net/packets/debug_text.hpp"

#include <fmt/format.h>

namespace vessik::net::debug_text {

std::string bytes(std::span<const std::uint8_t> data) {
    return fmt::format("[{}]", fmt::join(data, ", "));
}

std::string real(double value) {
    std::string out = fmt::format("{}", value);
    // 3 reads as an integer; a float field shows as 3.0.
    if (out.find_first_of(".eEna") == std::string::npos) out += ".0";
    return out;
}

}  // namespace vessik::net::debug_text
