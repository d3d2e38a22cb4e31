#pragma once
// The command line of qnr-server:
//   qnr-server [--listen ADDR:PORT] [--key FILE] [--heartbeat-interval SECONDS]
//              [--checkpoint-interval SECONDS]

#include <chrono>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "common/error.hpp"
#include "net/remote/remote.hpp"

namespace qnr::server {

using Seconds = std::chrono::duration<double>;

struct Options {
    std::string listen = "127.0.0.1:5555";
    std::filesystem::path key_file = "server.key";
    // Each heartbeat is a chat line on the client, whose ten lines would lose
    // their welcome within a minute at a shorter interval.
    Seconds heartbeat_interval{30.0};
    Seconds checkpoint_interval{60.0};
    bool help = false;
};

inline constexpr std::string_view kUsage =
    "usage: qnr-server [--listen ADDR:PORT] [--key FILE] [--heartbeat-interval SECONDS] "
    "[--checkpoint-interval SECONDS]\n";

// Errors name the offending argument.
Result<Options> parse_options(std::span<const char* const> args);

// "a.b.c.d:port" or "[v6]:port"; a name is not resolved.
Result<vessik::net::PeerAddress> parse_socket_address(std::string_view text);
// The address as "a.b.c.d:port" or "[v6]:port".
std::string format_address(const vessik::net::PeerAddress& address);

// Where the simulation state lives: next to the key, "<key>.orbit".
std::filesystem::path state_file_for(const std::filesystem::path& key_file);

}  // namespace qnr::server
