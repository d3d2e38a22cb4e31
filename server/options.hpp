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
    bool version = false;
};

inline constexpr std::string_view kUsage =
    "usage: qnr-server [--listen ADDR:PORT] [--key FILE] [--heartbeat-interval SECONDS] "
    "[--checkpoint-interval SECONDS]\n";

// --help: the usage line and what each option does, with its default.
inline constexpr std::string_view kHelp =
    "usage: qnr-server [--listen ADDR:PORT] [--key FILE] [--heartbeat-interval SECONDS] "
    "[--checkpoint-interval SECONDS]\n"
    "       qnr-server --help | --version\n"
    "\n"
    "The Quennar development game server, the client's peer on one machine.\n"
    "\n"
    "  --listen ADDR:PORT            UDP address to serve, a.b.c.d:port or [v6]:port\n"
    "                                (default 127.0.0.1:5555; port 0 picks a free one)\n"
    "  --key FILE                    its Ed25519 key, made when missing (default\n"
    "                                server.key); the simulation is kept in FILE.orbit\n"
    "  --heartbeat-interval SECONDS  between its heartbeats to each client (default 30)\n"
    "  --checkpoint-interval SECONDS between simulation checkpoints (default 60)\n"
    "  --help                        show this text and exit\n"
    "  --version                     show the version with its source revision and exit\n"
    "\n"
    "Standard output gets one line, server_public_key = [...], for the [network]\n"
    "table of the client's qnr.toml; the log goes to standard error. SIGINT or\n"
    "SIGTERM stops it, saving the simulation.\n";

// Exit status for a command line the server does not accept.
inline constexpr int kExitUsage = 2;

// "qnr-server 0.10.0-xxxxxxxx", then the whole source revision.
std::string version_report();

// Errors name the offending argument.
Result<Options> parse_options(std::span<const char* const> args);

// "a.b.c.d:port" or "[v6]:port"; a name is not resolved.
Result<vessik::net::PeerAddress> parse_socket_address(std::string_view text);
// The address as "a.b.c.d:port" or "[v6]:port".
std::string format_address(const vessik::net::PeerAddress& address);

// Where the simulation state lives: next to the key, "<key>.orbit".
std::filesystem::path state_file_for(const std::filesystem::path& key_file);

}  // namespace qnr::server
