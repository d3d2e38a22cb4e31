/*
 * Reads the relay's command line into Options and its Impairment settings. The listen and server
 * addresses are checked with the server's address parser but kept as text. Drop, duplicate and
 * reorder rates must lie from 0 to 1; delay and jitter are whole milliseconds up to 60000; the
 * seed may be any 64-bit value. Flags may repeat and the last one wins; --help only sets a flag
 * and parsing continues.
 */
#include "server/relay/options.hpp"

#include <fmt/format.h>

#include <charconv>
#include <cmath>

#include "server/options.hpp"

namespace qnr::relay {

namespace {

Result<double> parse_rate(std::string_view flag, std::string_view text) {
    double value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    // The whole text must parse: "0.25" is accepted, while "1.5", "25%" and "inf" are rejected.
    if (ec != std::errc() || end != text.data() + text.size() || !std::isfinite(value) ||
        value < 0.0 || value > 1.0) {
        return fail(fmt::format("{} needs a rate from 0 to 1, not \"{}\"", flag, text));
    }
    return value;
}

// from_chars reports a value that does not fit in T as an error, so for the seed, whose limit is
// UINT64_MAX, only that check can reject a too-large number.
template <class T>
Result<T> parse_whole(std::string_view flag, std::string_view text, T largest) {
    T value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc() || end != text.data() + text.size() || value > largest) {
        return fail(
            fmt::format("{} needs a whole number from 0 to {}, not \"{}\"", flag, largest, text));
    }
    return value;
}

}  // namespace

Result<Options> parse_options(std::span<const char* const> args) {
    Options options;
    Impairment& imp = options.impairment;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string_view arg = args[i];
        if (arg == "--help" || arg == "-h") {
            options.help = true;
            continue;
        }
        static constexpr std::string_view kFlags[] = {"--listen",    "--server",  "--drop",
                                                      "--duplicate", "--reorder", "--delay",
                                                      "--jitter",    "--seed"};
        // Unknown arguments are rejected before a value is read, so a misspelled flag is named
        // rather than its value being taken.
        if (std::find(std::begin(kFlags), std::end(kFlags), arg) == std::end(kFlags)) {
            return fail(fmt::format("Unknown argument \"{}\"", arg));
        }
        // Every flag except --help takes the next argument as its value, even one that looks like
        // a flag.
        if (i + 1 >= args.size()) return fail(fmt::format("{} needs a value", arg));
        const std::string_view value = args[++i];
        if (arg == "--listen" || arg == "--server") {
            if (auto ok = server::parse_socket_address(value); !ok) {
                return fail(fmt::format("Invalid {} address \"{}\"", arg, value), ok.error());
            }
            (arg == "--listen" ? options.listen : options.server) = std::string(value);
        } else if (arg == "--drop" || arg == "--duplicate" || arg == "--reorder") {
            auto rate = parse_rate(arg, value);
            // parse_rate's message already names the flag, so its error is passed on as it is.
            if (!rate) return std::unexpected(rate.error());
            (arg == "--drop"        ? imp.drop
             : arg == "--duplicate" ? imp.duplicate
                                    : imp.reorder) = *rate;
        } else if (arg == "--delay" || arg == "--jitter") {
            // "--delay 250" stores 250 ms; "60001" fails the limit check.
            auto ms = parse_whole<std::int64_t>(arg, value, 60'000);
            if (!ms) return std::unexpected(ms.error());
            (arg == "--delay" ? imp.delay : imp.jitter) = std::chrono::milliseconds(*ms);
        } else {
            auto seed = parse_whole<std::uint64_t>(arg, value, UINT64_MAX);
            if (!seed) return std::unexpected(seed.error());
            imp.seed = *seed;
        }
    }
    return options;
}

}  // namespace qnr::relay
