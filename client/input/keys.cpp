/*
 * Gives each virtual key its name as text, from the same list and in the same order that numbers
 * the enum.
 */
#include "client/input/keys.hpp"

#include <array>

namespace qnr::client::input {

namespace {

constexpr std::array kNames = {
#define QNR_KEY_NAME(name) std::string_view(#name),
    QNR_VIRTUAL_KEYS(QNR_KEY_NAME)
#undef QNR_KEY_NAME
};

}  // namespace

std::string_view key_name(VirtualKey key) {
    const auto i = static_cast<std::size_t>(key);
    // A value cast past the list's end, such as 255, gets a fixed name.
    return i < kNames.size() ? kNames[i] : std::string_view("Unknown");
}

}  // namespace qnr::client::input
