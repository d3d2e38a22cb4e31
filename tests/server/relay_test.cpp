// The impairing relay: its command line, the seeded fates, and datagrams
// going through it on loopback with fates a test scripts.

#include "server/relay/relay.hpp"

#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>

#include <thread>

#include "common/unique_fd.hpp"
#include "server/relay/options.hpp"
#include "tests/support/loopback_udp.hpp"

namespace {

using namespace std::chrono_literals;
using qnr::relay::Direction;
using qnr::relay::Fate;

// Lets each case give its command line as a braced list of C strings; no program name comes before
// the options.
qnr::Result<qnr::relay::Options> parse(std::vector<const char*> args) {
    return qnr::relay::parse_options(args);
}

TEST(RelayOptions, ValuesAndTheirErrors) {
    // Every impairment option on one command line, including the end values 0 and 1, so both ends
    // of a rate's range must be accepted.
    auto options = parse({"--server", "127.0.0.1:9", "--drop", "0.5", "--duplicate", "0",
                          "--reorder", "1", "--delay", "20", "--jitter", "5", "--seed", "77"});
    ASSERT_TRUE(options) << options.error().chained();
    EXPECT_EQ(options->server, "127.0.0.1:9");
    // No --listen was given, so this is the default: loopback with port 0.
    EXPECT_EQ(options->listen, "127.0.0.1:0");
    EXPECT_EQ(options->impairment.drop, 0.5);
    EXPECT_EQ(options->impairment.duplicate, 0.0);
    EXPECT_EQ(options->impairment.reorder, 1.0);
    // Delay and jitter are read as whole milliseconds, so "20" becomes 20ms.
    EXPECT_EQ(options->impairment.delay, 20ms);
    EXPECT_EQ(options->impairment.jitter, 5ms);
    EXPECT_EQ(options->impairment.seed, 77u);

    // Each case pairs a command line with the exact chained error text: rates outside 0 to 1 or
    // NaN, durations above 60000 or not whole, a signed seed, a host name where an IPv4 address is
    // needed, a flag without its value, and an unknown flag.
    const struct {
        std::vector<const char*> args;
        std::string error;
    } cases[] = {
        {{"--drop", "1.5"}, "--drop needs a rate from 0 to 1, not \"1.5\""},
        {{"--reorder", "-0.1"}, "--reorder needs a rate from 0 to 1, not \"-0.1\""},
        {{"--duplicate", "nan"}, "--duplicate needs a rate from 0 to 1, not \"nan\""},
        {{"--delay", "60001"}, "--delay needs a whole number from 0 to 60000, not \"60001\""},
        {{"--jitter", "2.5"}, "--jitter needs a whole number from 0 to 60000, not \"2.5\""},
        {{"--seed", "-1"},
         "--seed needs a whole number from 0 to 18446744073709551615, not \"-1\""},
        {{"--server", "localhost:9"},
         "Invalid --server address \"localhost:9\": invalid IPv4 address \"localhost\""},
        {{"--listen"}, "--listen needs a value"},
        {{"--loss", "0.1"}, "Unknown argument \"--loss\""},
    };
    for (const auto& c : cases) {
        auto bad = parse(c.args);
        // ASSERT stops the case before error() is read from a result that holds options.
        ASSERT_FALSE(bad) << c.error;
        // The --server case shows the chained text carrying the option's own message followed,
        // after a colon, by the address parser's.
        EXPECT_EQ(bad.error().chained(), c.error);
    }
}

// The default Impairment gives the rates named in its comment; a and b share one seed, while other
// differs from them only in its seed.
TEST(RandomPolicy, TheSameSeedGivesTheSameFatesAtTheRatesAsked) {
    qnr::relay::Impairment impairment;  // 20 % lost, 5 % twice, 25 % reordered
    qnr::relay::RandomPolicy a(impairment), b(impairment);
    // Set only after a and b are built, so those two keep the default seed and only other gets
    // seed 2.
    impairment.seed = 2;
    qnr::relay::RandomPolicy other(impairment);
    // Every call passes the same direction, number and single byte to all three policies, so any
    // difference between a and other comes from the seed.
    const std::uint8_t byte = 0;
    int lost = 0, twice = 0, reordered = 0, differ = 0;
    const int n = 20000;
    for (int i = 1; i <= n; ++i) {
        const Fate fa = a.decide(Direction::ToServer, i, {&byte, 1});
        const Fate fb = b.decide(Direction::ToServer, i, {&byte, 1});
        const Fate fo = other.decide(Direction::ToServer, i, {&byte, 1});
        ASSERT_EQ(fa.copies, fb.copies);
        ASSERT_EQ(fa.reordered, fb.reordered);
        // Counts calls where other's copy delays differ from a's; more than 10000 of the 20000
        // must differ.
        differ += fa.copies != fo.copies;
        // No copies means the datagram is lost; two copies mean it was duplicated.
        lost += fa.copies.empty();
        twice += fa.copies.size() == 2;
        // Reordering is only counted when a copy was sent, since a lost datagram has nothing to
        // move.
        reordered += fa.reordered && !fa.copies.empty();
        for (std::size_t c = 0; c < fa.copies.size(); ++c) {
            // 100 ms +- 50 ms; a reordered first copy goes at once.
            if (c == 0 && fa.reordered) {
                EXPECT_EQ(fa.copies[c], qnr::relay::Clock::duration::zero());
            } else {
                EXPECT_GE(fa.copies[c], 50ms);
                EXPECT_LE(fa.copies[c], 150ms);
            }
        }
    }
    EXPECT_GT(differ, n / 2);
    EXPECT_NEAR(lost / double(n), 0.20, 0.01);
    // The expected rates treat duplication and reordering as applying to the 80 % not lost: 0.05 ×
    // 0.8 is about 800 of 20000 calls and 0.25 × 0.8 about 4000, with a tolerance of ±200 calls.
    EXPECT_NEAR(twice / double(n), 0.05 * 0.8, 0.01);
    EXPECT_NEAR(reordered / double(n), 0.25 * 0.8, 0.01);
}

// A UDP socket on a free loopback port.
struct Endpoint {
    // The socket comes bound, with the port the system picked; its descriptor is moved into fd so
    // the Endpoint owns it.
    Endpoint() {
        auto socket = qnr::test::bind_loopback_udp();
        fd = std::move(socket.fd);
        port = socket.port;
    }
    // Each datagram is one byte holding its value, so receive can report which datagrams arrived
    // and in what order.
    void send_to(std::uint16_t to, std::uint8_t value) {
        sockaddr_in sa{};
        sa.sin_family = AF_INET;
        sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        sa.sin_port = htons(to);
        ::sendto(fd.get(), &value, 1, 0, reinterpret_cast<sockaddr*>(&sa), sizeof sa);
    }
    // The values of the datagrams that arrive within the wait.
    std::vector<int> receive(std::chrono::milliseconds wait) {
        std::vector<int> out;
        // One deadline for the whole call, so receive waits at most wait however many datagrams
        // arrive; each poll is given only the time still left.
        const auto end = std::chrono::steady_clock::now() + wait;
        for (;;) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                end - std::chrono::steady_clock::now());
            pollfd p{fd.get(), POLLIN, 0};
            // The loop ends when the deadline passes, when poll times out or when poll fails; less
            // than a whole millisecond left truncates to zero and also ends it.
            if (left.count() <= 0 || ::poll(&p, 1, static_cast<int>(left.count())) <= 0) break;
            std::uint8_t value;
            sockaddr_in from{};
            socklen_t len = sizeof from;
            // Only one-byte datagrams are kept; the sender's port is saved so a test can answer
            // whoever sent the latest one.
            if (::recvfrom(fd.get(), &value, 1, 0, reinterpret_cast<sockaddr*>(&from), &len) == 1) {
                out.push_back(value);
                last_sender = ntohs(from.sin_port);
            }
        }
        return out;
    }
    qnr::UniqueFd fd;
    std::uint16_t port = 0;
    // Zero until a datagram has been received.
    std::uint16_t last_sender = 0;
};

TEST(Relay, LosesDuplicatesDelaysAndLetsOvertakeAsItsPolicySays) {
    // Fixes each datagram's fate by its first byte, so the order at the server is known in
    // advance; everything heading to the client passes at once.
    struct Script final : qnr::relay::Policy {
        Fate decide(Direction direction, std::uint64_t,
                    std::span<const std::uint8_t> bytes) override {
            if (direction == Direction::ToClient) return Fate::pass();
            switch (bytes[0]) {
                case 1:
                    return Fate::pass(300ms);  // overtaken by 2 and 4
                case 3:
                    return Fate::lose();
                case 4:
                    // Two copies, after 10 ms and 150 ms, not marked as reordered.
                    return Fate{{10ms, 150ms}, false};  // twice
                default:
                    return Fate::pass();
            }
        }
    };
    Endpoint server, client;
    // Listening on port 0 makes the relay take a free port, which port() then reports.
    auto relay = qnr::relay::Relay::create(
        "127.0.0.1:0", "127.0.0.1:" + std::to_string(server.port), std::make_unique<Script>());
    ASSERT_TRUE(relay) << relay.error().chained();
    // run blocks until stop, so it gets its own thread, and its result is checked there.
    std::thread thread([&] { EXPECT_TRUE((*relay)->run()); });
    // Sent to the relay rather than the server, so every datagram goes through Script.
    for (std::uint8_t v = 1; v <= 4; ++v) client.send_to((*relay)->port(), v);
    // 2 passes at once, 3 is lost, 4 arrives at 10 ms and again at 150 ms, and 1 arrives after 300
    // ms, well inside the 600 ms wait: {2, 4, 4, 1}.
    EXPECT_EQ(server.receive(600ms), (std::vector<int>{2, 4, 4, 1}));

    // The server answers the relay, which passes it on to the client.
    server.send_to(server.last_sender, 9);
    // The reply reaches client, the only endpoint that has sent anything to the relay.
    EXPECT_EQ(client.receive(300ms), std::vector<int>{9});
    (*relay)->stop();
    // Counts are read only after the run thread has ended.
    thread.join();
    const auto counts = (*relay)->counts();
    EXPECT_EQ(counts.to_server.received, 4u);
    EXPECT_EQ(counts.to_server.dropped, 1u);
    EXPECT_EQ(counts.to_server.duplicated, 1u);
    // The four sent are 2, 4, 4 and 1: the duplicate adds one copy and the lost 3 adds none.
    EXPECT_EQ(counts.to_server.sent, 4u);
}

}  // namespace
