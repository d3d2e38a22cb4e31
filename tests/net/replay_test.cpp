#include <gtest/gtest.h>

#include <random>

#include "net_fixtures.hpp"

namespace {

using namespace vessik::net;
using qnr::messages::Packet;
using qnr::test::Bytes;

// A client and a server with a session key; the server seals frames 0..N-1
// up front and the client receives them in the order each case gives.
class ReplayTest : public ::testing::Test {
  protected:
    void SetUp() override { reset(); }
    void reset() {
        client = qnr::test::make_remote(Role::Client);
        server = qnr::test::make_remote(Role::Server);
        qnr::test::establish_session(client, server);
        frames.clear();
        for (int i = 0; i < 200; ++i)
            frames.push_back(
                qnr::test::seal(server, Packet(UpgradeRequiredPacket{std::uint32_t(i)})));
    }

    // Delivers frame i; true when it was accepted. A refused frame must leave
    // the Remote's receive state as it was.
    bool deliver(std::size_t i) { return deliver_bytes(frames[i]); }
    bool deliver_bytes(Bytes frame) {
        const ReplayWindow window_before = client.replay_window();
        const auto clock_before = client.clock_window();
        auto opened = open_packet(client, frame);
        if (!opened) {
            EXPECT_EQ(opened.error().kind(), NetError::Kind::DecryptionFailed);
            EXPECT_EQ(client.replay_window(), window_before);
            EXPECT_EQ(client.clock_window(), clock_before);
        }
        return opened.has_value();
    }

    Remote client = qnr::test::make_remote(Role::Client);
    Remote server = qnr::test::make_remote(Role::Server);
    std::vector<Bytes> frames;
};

TEST_F(ReplayTest, Table) {
    struct Delivery {
        std::size_t frame;
        bool accepted;
    };
    struct Case {
        const char* name;
        std::vector<Delivery> deliveries;
    };
    const Case cases[] = {
        {"the same frame twice", {{0, true}, {0, false}}},
        {"in order", {{0, true}, {1, true}, {2, true}}},
        {"an older frame inside the window", {{10, true}, {3, true}, {3, false}, {10, false}}},
        {"the oldest counter the window holds", {{70, true}, {7, true}}},
        {"one older than the window", {{70, true}, {6, false}}},
        {"a jump ahead",
         {{0, true}, {150, true}, {149, true}, {100, true}, {1, false}, {86, false}}},
        {"a jump by exactly the window", {{5, true}, {69, true}, {5, false}, {6, true}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        reset();
        for (const Delivery& d : c.deliveries) {
            SCOPED_TRACE(d.frame);
            EXPECT_EQ(deliver(d.frame), d.accepted);
        }
    }
}

TEST_F(ReplayTest, ForgedHighCounterWithABadTagDoesNotMoveTheWindow) {
    ASSERT_TRUE(deliver(5));
    Bytes forged = frames[6];
    forged.at(4 + 4 + 7) = 0x7F;  // counter's top byte: far ahead
    forged.back() ^= 1;
    EXPECT_FALSE(deliver_bytes(forged));
    // Had the window jumped, these genuine frames would count as too old.
    EXPECT_TRUE(deliver(6));
    EXPECT_TRUE(deliver(4));
    EXPECT_FALSE(deliver(5));
}

TEST(ReplayWindowUnderTheHandshakeKey, ACounterSealedUnderThePublicKeyLeavesNoMark) {
    // Anyone can seal under the handshake key, with any counter.
    Remote client = qnr::test::make_remote(Role::Client);
    Remote server = qnr::test::make_remote(Role::Server);
    Remote stranger = qnr::test::make_remote(Role::Server);
    vessik::net::RemoteTestAccess::set_nonce_counter(stranger, std::uint64_t{1} << 40);
    const Bytes forged = qnr::test::seal(stranger, Packet(HeartbeatAckPacket{}));
    const Bytes genuine = qnr::test::seal(server, Packet(UpgradeRequiredPacket{3}));  // counter 0
    EXPECT_TRUE(qnr::test::open_copy(client, forged));
    EXPECT_EQ(qnr::test::open_copy(client, genuine), Packet(UpgradeRequiredPacket{3}));

    // At the switch the window starts empty and then watches the session.
    qnr::test::establish_session(client, server);
    EXPECT_EQ(client.replay_window(), ReplayWindow{});
    const Bytes first = qnr::test::seal(server, Packet(HeartbeatPacket{}));  // counter 1
    EXPECT_TRUE(qnr::test::open_copy(client, first));
    EXPECT_FALSE(qnr::test::open_copy(client, first));
}

TEST_F(ReplayTest, OurOwnFramesReflectedBackAreRefused) {
    Bytes own = qnr::test::seal(client, Packet(HeartbeatPacket{}));
    EXPECT_FALSE(deliver_bytes(own));
    EXPECT_TRUE(deliver(0));
}

TEST_F(ReplayTest, ShuffledDeliveryAcceptsEachFrameOnce) {
    std::vector<std::size_t> order;
    for (std::size_t i = 0; i < 40; ++i) order.push_back(i), order.push_back(i);
    std::shuffle(order.begin(), order.end(), std::mt19937(7));
    std::vector<int> accepted(40, 0);
    for (std::size_t i : order) accepted[i] += deliver(i) ? 1 : 0;
    for (std::size_t i = 0; i < 40; ++i) EXPECT_EQ(accepted[i], 1) << i;
}

}  // namespace
