/*
 * Tests the server's command-line parsing: the defaults with no arguments, each flag taking the
 * following argument as its value, the error text for each kind of bad input, and that parsed
 * socket addresses format back to the same text.
 */
#include "server/options.hpp"

#include <gtest/gtest.h>

#include <vector>

namespace {

using qnr::server::parse_options;

// Wraps the vector as a span of const char* const, the form parse_options takes; the vector lives
// for the call.
qnr::Result<qnr::server::Options> parse(std::vector<const char*> args) {
    return parse_options(std::span<const char* const>(args.data(), args.size()));
}

TEST(Options, DefaultsAndEveryFlag) {
    auto defaults = parse({});
    ASSERT_TRUE(defaults);
    EXPECT_EQ(defaults->listen, "127.0.0.1:5555");
    EXPECT_EQ(defaults->key_file, "server.key");
    // Intervals are durations whose count is seconds as a double, so fractional values such as 0.5
    // are kept.
    EXPECT_EQ(defaults->heartbeat_interval.count(), 30.0);
    EXPECT_EQ(defaults->checkpoint_interval.count(), 60.0);

    auto all = parse({"--listen", "[::1]:0", "--key", "build/k", "--heartbeat-interval", "0.5",
                      "--checkpoint-interval", "2"});
    ASSERT_TRUE(all) << all.error().chained();
    EXPECT_EQ(all->listen, "[::1]:0");
    EXPECT_EQ(all->key_file, "build/k");
    EXPECT_EQ(all->heartbeat_interval.count(), 0.5);
    EXPECT_EQ(all->checkpoint_interval.count(), 2.0);
    // The state file path is the key file path with ".orbit" appended.
    EXPECT_EQ(qnr::server::state_file_for(all->key_file), "build/k.orbit");
}

TEST(Options, BadArgumentsAreNamed) {
    // Each expected text is matched as a substring of the chained error; a missing value, zero, a
    // non-number and NaN are all refused, and a host name is not resolved but rejected as an
    // invalid IPv4 address.
    const std::vector<std::pair<std::vector<const char*>, std::string>> cases = {
        {{"--port", "1"}, "Unknown argument \"--port\""},
        {{"--listen"}, "--listen needs a value"},
        {{"--listen", "localhost:5555"},
         "Invalid --listen address \"localhost:5555\": invalid IPv4 address"},
        {{"--listen", "127.0.0.1"}, "expected ADDRESS:PORT"},
        {{"--listen", "127.0.0.1:70000"}, "invalid port \"70000\""},
        {{"--heartbeat-interval", "0"}, "--heartbeat-interval needs a number of seconds"},
        {{"--checkpoint-interval", "soon"}, "--checkpoint-interval needs a number of seconds"},
        {{"--heartbeat-interval", "nan"}, "--heartbeat-interval needs a number of seconds"},
    };
    for (const auto& [args, expected] : cases) {
        auto result = parse(args);
        ASSERT_FALSE(result) << args[0];
        EXPECT_NE(result.error().chained().find(expected), std::string::npos)
            << result.error().chained();
    }
}

TEST(Options, AddressesFormatBack) {
    // Bracketed IPv6, port 0 and the any-address all come back exactly as written.
    for (const char* text : {"127.0.0.1:5555", "[::1]:80", "0.0.0.0:0"}) {
        auto address = qnr::server::parse_socket_address(text);
        ASSERT_TRUE(address) << text;
        EXPECT_EQ(qnr::server::format_address(*address), text);
    }
}

}  // namespace
