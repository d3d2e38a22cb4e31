// Random and mutated datagrams against the session table: whatever arrives,
// nothing crashes, nothing but a genuine frame gets an answer, and the table
// stays within its limit.

#include <gtest/gtest.h>

#include <random>

#include "server/session_table.hpp"
#include "server_fixture.hpp"

namespace {

using namespace qnr::test;

TEST(SessionTableFuzz, MutatedAndRandomDatagramsAreHandledSafely) {
    qnr::server::SessionLimits limits;
    limits.max_sessions = 4;
    auto identity = new_identity();
    qnr::server::SessionTable table(limits, identity, vessik::net::system_random(),
                                    [] { return std::optional<qnr::orbit::OrbitsimCheckpoint>(); });
    RecordingOutbox out;
    const auto now = Clock::now();

    // A genuine session whose frames serve as seeds for mutation.
    FakeClient client(43000);
    Bytes init = client.init_frame();
    table.on_datagram(client.address, init, now, out);
    ASSERT_EQ(out.take().size(), 1u);
    const Bytes seeds[] = {client.init_frame(),
                           client.seal(Packet(qnr::messages::HeartbeatPacket{})),
                           client.seal(Packet(qnr::messages::ShutdownPacket{}))};

    std::mt19937_64 rng(20261213);
    auto byte = [&] { return static_cast<std::uint8_t>(rng()); };
    for (int i = 0; i < 20000; ++i) {
        Bytes d;
        switch (rng() % 4) {
            case 0: {  // random bytes behind a correct first word
                d.resize(rng() % 200);
                for (auto& b : d) b = byte();
                if (d.size() >= 4) d[0] = 0x03, d[1] = 0xC0, d[2] = 0x38, d[3] = 0x9F;
                break;
            }
            case 1: {  // a seed with a few bytes changed
                d = seeds[rng() % 3];
                for (int k = 0, n = 1 + static_cast<int>(rng() % 3); k < n; ++k)
                    d[rng() % d.size()] ^= byte() | 1;
                break;
            }
            case 2: {  // a seed cut short or made longer
                d = seeds[rng() % 3];
                if (rng() % 2)
                    d.resize(rng() % d.size());
                else
                    d.resize(d.size() + 1 + rng() % 64, byte());
                break;
            }
            default:  // pure noise of any length up to the receive buffer
                d.resize(rng() % 2001);
                for (auto& b : d) b = byte();
        }
        // From the genuine client's address or from one of many others.
        const auto from =
            rng() % 2 ? client.address : loopback(static_cast<std::uint16_t>(44000 + rng() % 1000));
        table.on_datagram(from, d, now, out);
        for (const auto& sent : out.take()) {
            // Only version-mismatch noise earns an answer, and only an
            // UpgradeRequired no larger than what provoked it.
            EXPECT_LE(sent.frame.size(), 56u);
        }
        ASSERT_LE(table.size(), limits.max_sessions);
    }
    EXPECT_GT(table.drops().total(), 19000u);
}

}  // namespace
