#pragma once
// The command line of qnr-relay:
//   qnr-relay --server ADDR:PORT [--listen ADDR:PORT] [--drop RATE] [--duplicate RATE]
//             [--reorder RATE] [--delay MS] [--jitter MS] [--seed N]

#include <span>
#include <string>
#include <string_view>

#include "common/error.hpp"
#include "server/relay/relay.hpp"

namespace qnr::relay {

struct Options {
    std::string listen = "127.0.0.1:0";
    std::string server = "127.0.0.1:5555";
    Impairment impairment;
    bool help = false;
};

inline constexpr std::string_view kUsage =
    "usage: qnr-relay [--server ADDR:PORT] [--listen ADDR:PORT] [--drop RATE] "
    "[--duplicate RATE] [--reorder RATE] [--delay MS] [--jitter MS] [--seed N]\n";

// Rates lie in [0, 1]; the delay and its jitter are whole milliseconds up to
// a minute. Errors name the offending argument.
Result<Options> parse_options(std::span<const char* const> args);

}  // namespace qnr::relay
