/*
 * Drives a SessionTable directly with frames sealed by FakeClient objects and reads its answers
 * from a RecordingOutbox, so handshake, heartbeat, checkpoint, replay, version and capacity rules
 * are checked without a socket. The fixture keeps its own time in now, which moves only when a
 * test adds to it and is passed to every on_datagram and on_tick, so intervals and timeouts are
 * exact. The table is built on first use, after a test body has set limits. The checkpoint source
 * reads the fixture's checkpoint at each call, and CountingRandom shows whether new key material
 * was drawn.
 */
#include "server/session_table.hpp"

#include <gtest/gtest.h>

#include "server/address_key.hpp"
#include "server/simulation.hpp"
#include "server_fixture.hpp"

namespace {

using namespace qnr::test;
using qnr::server::address_key;
using qnr::server::SessionLimits;
using qnr::server::SessionTable;
using std::chrono::seconds;

// The value the fixture's checkpoint source returns unless a test resets it.
qnr::messages::OrbitsimCheckpoint some_checkpoint() {
    return qnr::orbit::OrbitSim::with_default_checkpoint().checkpoint();
}

// Counts the bytes the table draws: each new session's keys cost some.
class CountingRandom final : public vessik::net::RandomSource {
  public:
    // Each request is counted before it is passed on, so comparing totals before and after shows
    // whether the table asked for any new random bytes.
    vessik::net::NetStatus fill(std::span<std::uint8_t> out) override {
        drawn += out.size();
        return inner_->fill(out);
    }
    std::size_t drawn = 0;

  private:
    // Real random bytes, so the sessions made still have usable keys.
    std::shared_ptr<vessik::net::RandomSource> inner_ = vessik::net::system_random();
};

class SessionTableTest : public ::testing::Test {
  protected:
    SessionTableTest() : identity(new_identity()), public_key(*identity->public_key()) {}

    // Built on the first call rather than in the constructor, so a test can set limits before the
    // table exists.
    SessionTable& table() {
        if (!table_) {
            // The lambda reads checkpoint at each call, so a test can reset or set it later and
            // the table sees the change.
            table_ = std::make_unique<SessionTable>(limits, identity, random,
                                                    [this] { return checkpoint; });
        }
        return *table_;
    }
    // Every delivery uses the fixture's current now; only explicit additions to now move time.
    void deliver(FakeClient& client, Bytes frame) {
        table().on_datagram(client.address, frame, now, out);
    }
    // Handshake and the client's first Heartbeat; returns what the server sent.
    std::vector<Received> connect(FakeClient& client) {
        // Exactly one reply, the InitAck, is expected; the client takes its session key from it,
        // and the Heartbeat that follows is the first frame under that key.
        deliver(client, client.init_frame());
        auto sent = out.take();
        EXPECT_EQ(sent.size(), 1u);
        EXPECT_TRUE(client.accept_init_ack(sent.at(0).frame, public_key));
        deliver(client, client.seal(Packet(qnr::messages::HeartbeatPacket{})));
        return open_all(client);
    }
    std::vector<Received> open_all(FakeClient& client) {
        std::vector<Received> got;
        // take empties the outbox, so each call sees only what was sent since the previous take.
        for (auto& s : out.take()) {
            auto r = client.open(s.frame);
            // Everything in the outbox is taken to be for this client; a frame it cannot open
            // fails the test.
            EXPECT_TRUE(r) << "a frame the client cannot open";
            if (r) got.push_back(*r);
        }
        return got;
    }

    std::vector<Packet::Kind> kinds(FakeClient& client) {
        std::vector<Packet::Kind> got;
        for (auto& r : open_all(client)) got.push_back(r.packet.kind());
        return got;
    }
    // Sends an Init and completes the client's side of the handshake, nothing more.
    void handshake_only(FakeClient& client) {
        // No frame under the session key reaches the server, so the session stays unconfirmed.
        deliver(client, client.init_frame());
        auto sent = out.take();
        ASSERT_EQ(sent.size(), 1u);
        ASSERT_TRUE(client.accept_init_ack(sent.at(0).frame, public_key));
    }

    std::shared_ptr<CountingRandom> random = std::make_shared<CountingRandom>();
    std::shared_ptr<vessik::net::Ed25519SigningKey> identity;
    vessik::net::Key32 public_key;
    SessionLimits limits;
    // Reset by a test to stand for a simulation that is not yet current.
    std::optional<qnr::messages::OrbitsimCheckpoint> checkpoint = some_checkpoint();
    Clock::time_point now = Clock::now();
    RecordingOutbox out;

  private:
    std::unique_ptr<SessionTable> table_;
};

TEST_F(SessionTableTest, HandshakeThenCheckpointAndHeartbeatAckAnsweringTheHeartbeat) {
    FakeClient client(40001);
    deliver(client, client.init_frame());
    auto sent = out.take();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].frame.size(), 48u + 100u);  // InitAck
    EXPECT_EQ(table().size(), 1u);
    ASSERT_TRUE(client.accept_init_ack(sent[0].frame, public_key));
    // The client has its session key, but the server has seen nothing under it yet.
    EXPECT_FALSE(table().find(client.address)->confirmed);

    const Bytes heartbeat = client.seal(Packet(qnr::messages::HeartbeatPacket{}));
    deliver(client, heartbeat);
    auto got = open_all(client);
    // One delivery, two frames: confirming the handshake sends the checkpoint ahead of the
    // HeartbeatAck.
    ASSERT_EQ(got.size(), 2u);
    // The first frame under the session key confirms the handshake: the
    // checkpoint follows at once, then the answer to the heartbeat.
    EXPECT_EQ(got[0].packet.kind(), Packet::Kind::OrbitSim);
    EXPECT_EQ(got[0].packet.get_if<qnr::messages::OrbitSimPacket>()->checkpoint_data, *checkpoint);
    EXPECT_EQ(got[1].packet.kind(), Packet::Kind::HeartbeatAck);
    EXPECT_EQ(got[1].header.in_reply_to, std::optional<std::uint32_t>(2u));  // Init was 1
    // The answer gave the client a clock sample.
    EXPECT_TRUE(client.remote.clock_window().has_value());
}

TEST_F(SessionTableTest, OwnHeartbeatsAndCheckpointsFollowTheirIntervals) {
    limits.heartbeat_interval = qnr::server::Seconds(10);
    limits.checkpoint_interval = qnr::server::Seconds(60);
    FakeClient client(40002);
    connect(client);

    // Each step advances now, ticks, collects what the client got, and answers with a HeartbeatAck
    // so the session never goes idle.
    auto kinds_after = [&](Clock::duration d) {
        now += d;
        table().on_tick(now, out);
        std::vector<Packet::Kind> kinds;
        for (auto& r : open_all(client)) kinds.push_back(r.packet.kind());
        // Keep the session alive as a client does.
        deliver(client, client.seal(Packet(qnr::messages::HeartbeatAckPacket{})));
        return kinds;
    };
    // Nothing at t = 9, a Heartbeat at t = 10, nothing at t = 15, and one at t = 20: the client's
    // acks at every step do not restart the server's heartbeat interval.
    EXPECT_TRUE(kinds_after(seconds(9)).empty());
    EXPECT_EQ(kinds_after(seconds(1)), std::vector{Packet::Kind::Heartbeat});
    EXPECT_TRUE(kinds_after(seconds(5)).empty());
    EXPECT_EQ(kinds_after(seconds(5)), std::vector{Packet::Kind::Heartbeat});  // t = 20
    // t = 30, 40 and 50, each with a Heartbeat that is not checked.
    for (int i = 0; i < 3; ++i) kinds_after(seconds(10));                      // t = 50
    // At t = 60 the checkpoint sent at connect is 60 s old, so a new one follows the Heartbeat.
    EXPECT_EQ(kinds_after(seconds(10)),
              (std::vector{Packet::Kind::Heartbeat, Packet::Kind::OrbitSim}));
}

TEST_F(SessionTableTest, ALostFirstHeartbeatIsMadeUpForByTheServersOwn) {
    limits.heartbeat_interval = qnr::server::Seconds(10);
    limits.unconfirmed_timeout = qnr::server::Seconds(15);
    FakeClient lost(40012);
    handshake_only(lost);  // its Heartbeat never arrives
    FakeClient silent(40013);
    handshake_only(silent);  // and this one never answers anything

    now += seconds(9);
    table().on_tick(now, out);
    // Both sessions are unconfirmed and nothing is due at t = 9.
    EXPECT_TRUE(out.take().empty());
    now += seconds(1);
    table().on_tick(now, out);
    auto sent = out.take();
    // At t = 10 each unconfirmed session gets one Heartbeat from the server.
    ASSERT_EQ(sent.size(), 2u);
    for (const Sent& s : sent) EXPECT_EQ(s.frame.size(), 52u) << "smaller than the 96-byte Init";
    // The test does not rely on which session is served first; the frame's address decides which
    // client it belongs to.
    FakeClient& first = address_key(sent[0].to) == address_key(lost.address) ? lost : silent;
    FakeClient& second = &first == &lost ? silent : lost;
    auto heard = first.open(sent[0].frame);
    ASSERT_TRUE(heard);
    EXPECT_EQ(heard->packet.kind(), Packet::Kind::Heartbeat);
    ASSERT_TRUE(second.open(sent[1].frame));

    // The answer confirms the session: the checkpoint follows at once.
    deliver(lost, lost.seal(Packet(qnr::messages::HeartbeatAckPacket{})));
    EXPECT_EQ(kinds(lost), std::vector{Packet::Kind::OrbitSim});
    EXPECT_TRUE(table().find(lost.address)->confirmed);

    // One heartbeat is all an unanswered handshake gets.
    now += seconds(6);
    table().on_tick(now, out);
    EXPECT_EQ(table().find(silent.address), nullptr);
    EXPECT_TRUE(table().find(lost.address));
    EXPECT_TRUE(out.take().empty());
}

TEST(SessionLimits, AnUnconfirmedSessionOutlivesOneHeartbeatInterval) {
    for (double interval : {0.5, 1.0, 10.0, 60.0}) {
        qnr::server::Options options;
        options.heartbeat_interval = qnr::server::Seconds(interval);
        // For each interval the timeout derived from it must lie above one interval and below two
        // intervals plus 2 s; for 10 s, between 10 and 22 s. An unconfirmed session thus lives to
        // receive the server's first Heartbeat, as in the previous test.
        const auto limits = SessionLimits::from(options);
        EXPECT_GT(limits.unconfirmed_timeout, options.heartbeat_interval) << interval;
        EXPECT_LT(limits.unconfirmed_timeout,
                  2 * options.heartbeat_interval + qnr::server::Seconds(2))
            << interval;
    }
}

TEST_F(SessionTableTest, ACheckpointWaitsUntilTheSimulationIsCurrent) {
    checkpoint.reset();
    FakeClient client(40003);
    auto got = connect(client);
    // With no checkpoint available, confirming the session sends only the HeartbeatAck.
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].packet.kind(), Packet::Kind::HeartbeatAck);

    // A tick sends nothing while the source is empty; once it has a value, the next tick at the
    // same now delivers it, without waiting for the checkpoint interval.
    table().on_tick(now, out);
    EXPECT_TRUE(open_all(client).empty());
    checkpoint = some_checkpoint();
    table().on_tick(now, out);
    got = open_all(client);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].packet.kind(), Packet::Kind::OrbitSim);
}

TEST_F(SessionTableTest, ShutdownIsAnsweredAndEndsTheSession) {
    FakeClient client(40004);
    connect(client);
    deliver(client, client.seal(Packet(qnr::messages::ShutdownPacket{})));
    auto got = open_all(client);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].packet.kind(), Packet::Kind::ShutdownComplete);
    EXPECT_TRUE(got[0].header.in_reply_to.has_value());
    // The session is gone as soon as the Shutdown has been answered, without waiting for a tick.
    EXPECT_EQ(table().size(), 0u);
    // Later frames from the old session find nobody.
    deliver(client, client.seal(Packet(qnr::messages::HeartbeatPacket{})));
    // Frames under the old key reach no session and get no answer.
    EXPECT_TRUE(out.take().empty());
}

TEST_F(SessionTableTest, AWrongVersionIsAnsweredWithUpgradeRequired) {
    FakeClient client(40005);
    Bytes frame = client.init_frame();
    frame[0] = 0x02;  // version 2, same magic
    deliver(client, frame);
    auto got = open_all(client);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].packet, Packet(qnr::messages::UpgradeRequiredPacket{3}));
    // The mismatch is answered without creating a session.
    EXPECT_EQ(table().size(), 0u);

    // Under the address of an established session it is someone else's
    // datagram: answering it under the session key would end that session.
    FakeClient connected(40011);
    connect(connected);
    Bytes spoofed = client.init_frame();
    spoofed[0] = 0x02;
    // Frame from client's Remote delivered under connected's address.
    deliver(connected, spoofed);
    EXPECT_TRUE(out.take().empty());
    // The established session survives the stranger's datagram.
    EXPECT_EQ(table().size(), 1u);
}

TEST_F(SessionTableTest, AReplayedInitStartsNothing) {
    FakeClient client(40006);
    const Bytes init = client.init_frame();
    deliver(client, init);
    const auto answer = out.take();
    ASSERT_EQ(answer.size(), 1u);

    // The same bytes from another address: refused before any key is made.
    const std::size_t drawn = random->drawn;
    FakeClient elsewhere(40007);
    Bytes copy = init;
    // Passed as a copy, as deliver does, so init stays unchanged for the later deliveries.
    table().on_datagram(elsewhere.address, copy, now, out);
    EXPECT_TRUE(out.take().empty());
    EXPECT_EQ(table().size(), 1u);
    EXPECT_EQ(table().drops().replayed_init, 1u);

    // From the client's own address it is the client asking again, its
    // InitAck lost: the same answer, without a new key, a few times only.
    for (int i = 0; i < limits.init_repeats_answered; ++i) {
        deliver(client, init);
        const auto again = out.take();
        ASSERT_EQ(again.size(), 1u);
        // Each repeat gets a frame identical to the first InitAck.
        EXPECT_EQ(again[0].frame, answer[0].frame);
    }
    // One more than the allowance gets nothing; repeated_inits equals the number answered, not the
    // number received.
    deliver(client, init);
    EXPECT_TRUE(out.take().empty());
    EXPECT_EQ(table().repeated_inits(), static_cast<std::uint64_t>(limits.init_repeats_answered));
    EXPECT_EQ(random->drawn, drawn);

    // The answer still makes the session; once it is confirmed, the Init is
    // only a replay.
    ASSERT_TRUE(client.accept_init_ack(answer[0].frame, public_key));
    deliver(client, client.seal(Packet(qnr::messages::HeartbeatPacket{})));
    EXPECT_TRUE(table().find(client.address)->confirmed);
    out.take();
    // Only the address is reused; the bytes delivered are still client's original Init.
    FakeClient replayer(40006);
    replayer.remote =
        vessik::net::Remote::create({}, vessik::net::system_random(), vessik::net::Role::Client)
            .value();
    deliver(replayer, init);
    EXPECT_TRUE(out.take().empty());
    EXPECT_TRUE(table().find(client.address)->confirmed);
}

TEST_F(SessionTableTest, AnInitOvertakenByALaterOneOfTheSameClientIsDropped) {
    // Two attempts of one handshake, each with a fresh challenge; the second
    // arrives first.
    FakeClient client(40010);
    const Bytes first = client.init_frame();
    const Bytes second = client.init_frame();
    // The later Init is answered first; the earlier one, arriving after it, is then dropped as
    // stale without an answer.
    deliver(client, second);
    const auto answer = out.take();
    ASSERT_EQ(answer.size(), 1u);
    deliver(client, first);
    EXPECT_TRUE(out.take().empty());
    EXPECT_EQ(table().drops().stale_init, 1u);
    // The session is still the one the client's latest challenge made.
    ASSERT_TRUE(client.accept_init_ack(answer[0].frame, public_key));
    deliver(client, client.seal(Packet(qnr::messages::HeartbeatPacket{})));
    // Checkpoint then ack, as for any new session: the session made from second was untouched.
    EXPECT_EQ(kinds(client),
              (std::vector<Packet::Kind>{Packet::Kind::OrbitSim, Packet::Kind::HeartbeatAck}));
}

TEST_F(SessionTableTest, ANewHandshakeFromTheSameAddressReplacesTheSession) {
    FakeClient first(40008);
    connect(first);
    FakeClient restarted(40008);
    // Same address, new Remote: the new handshake replaces the confirmed session, and it again
    // starts with the checkpoint.
    auto got = connect(restarted);
    EXPECT_EQ(table().size(), 1u);
    ASSERT_FALSE(got.empty());
    EXPECT_EQ(got[0].packet.kind(), Packet::Kind::OrbitSim);
}

TEST_F(SessionTableTest, GarbageNeverAnswersNorCreatesSessions) {
    FakeClient client(40009);
    Bytes valid = client.init_frame();
    Bytes flipped = valid;
    // One bit changed inside the frame.
    flipped[60] ^= 1;
    Bytes server_role = valid;
    server_role[4] &= 0xFE;  // claims the server's nonce role: fails to authenticate
    struct Case {
        const char* name;
        Bytes datagram;
    };
    // Each case ends at a different check: too short, wrong magic, nothing after the first word, a
    // truncated or altered Init, and a short frame with the wrong version, which gets no
    // UpgradeRequired either.
    const Case cases[] = {
        {"empty", {}},
        {"three bytes", {0x03, 0xC0, 0x38}},
        {"wrong magic", {0x03, 0x50, 0x34, 0x12, 1, 2, 3, 4}},
        {"word only", {0x03, 0xC0, 0x38, 0x9F}},
        {"truncated init", Bytes(valid.begin(), valid.begin() + 60)},
        {"one bit flipped", flipped},
        {"server nonce role", server_role},
        {"short wrong version", {0x02, 0xC0, 0x38, 0x9F, 0, 0}},
        {"2000 zero bytes", Bytes(2000, 0)},
    };
    for (const Case& c : cases) {
        deliver(client, c.datagram);
        EXPECT_TRUE(out.take().empty()) << c.name;
        EXPECT_EQ(table().size(), 0u) << c.name;
    }
    // The genuine Init still works afterwards.
    deliver(client, valid);
    EXPECT_EQ(out.take().size(), 1u);
}

TEST_F(SessionTableTest, AFloodOfUnconfirmedSessionsCannotLockANewClientOut) {
    FakeClient early(40020);
    connect(early);
    // Authentic-looking Inits from 300 other addresses, more than the table holds.
    for (int i = 0; i < 300; ++i) {
        FakeClient flood(50000, fmt::format("127.0.{}.{}", 1 + i / 200, 1 + i % 200));
        deliver(flood, flood.init_frame());
        // Each Init is 1 ms newer than the last, so the oldest is always well defined.
        now += std::chrono::milliseconds(1);
    }
    // A full table answers new Inits by evicting the oldest unconfirmed session, so none is
    // refused as table_full.
    EXPECT_EQ(out.take().size(), 300u);  // every one answered
    EXPECT_EQ(table().size(), limits.max_sessions);
    EXPECT_EQ(table().drops().table_full, 0u);
    // The oldest unconfirmed gave way first; a confirmed session never does.
    EXPECT_EQ(table().find(loopback(50000, "127.0.1.1")), nullptr);
    EXPECT_TRUE(table().find(loopback(50000, "127.0.2.100")));
    EXPECT_TRUE(table().find(early.address));

    FakeClient newcomer(40021);
    auto got = connect(newcomer);
    ASSERT_FALSE(got.empty());
    EXPECT_EQ(got[0].packet.kind(), Packet::Kind::OrbitSim);
    EXPECT_TRUE(table().find(newcomer.address)->confirmed);
}

TEST_F(SessionTableTest, OneHostHoldsOnlyAFewUnconfirmedSessions) {
    limits.max_sessions = 16;
    limits.max_unconfirmed_per_host = 4;
    FakeClient other(40030, "127.0.0.2");
    handshake_only(other);
    // 40 Inits from one host, each answered, but only that host's newest four unconfirmed sessions
    // remain: ports 41036 to 41039, plus other's one, five in all.
    for (std::uint16_t port = 41000; port < 41040; ++port) {
        FakeClient c(port, "127.0.0.3");
        deliver(c, c.init_frame());
        EXPECT_EQ(out.take().size(), 1u);
        now += std::chrono::milliseconds(1);
    }
    // The host's newest four, and the other host's session untouched.
    EXPECT_EQ(table().size(), 5u);
    EXPECT_TRUE(table().find(other.address));
    EXPECT_TRUE(table().find(loopback(41039, "127.0.0.3")));
    EXPECT_TRUE(table().find(loopback(41036, "127.0.0.3")));
    EXPECT_EQ(table().find(loopback(41035, "127.0.0.3")), nullptr);
}

TEST_F(SessionTableTest, ATableOfConfirmedSessionsRefusesAndSilentSessionsExpire) {
    limits.max_sessions = 4;
    limits.unconfirmed_timeout = qnr::server::Seconds(15);
    limits.idle_timeout = qnr::server::Seconds(60);
    std::vector<std::unique_ptr<FakeClient>> clients;
    // Four confirmed sessions fill the table.
    for (std::uint16_t port = 41000; port < 41004; ++port) {
        clients.push_back(std::make_unique<FakeClient>(port));
        connect(*clients.back());
    }
    FakeClient late(42000, "127.0.0.9");
    deliver(late, late.init_frame());
    // With no unconfirmed session to evict, the Init is refused without an answer and counted as
    // table_full.
    EXPECT_TRUE(out.take().empty());
    EXPECT_EQ(table().drops().table_full, 1u);

    // Clients that answer stay; once they go quiet they expire and make room.
    for (int i = 0; i < 10; ++i) {
        now += seconds(10);
        table().on_tick(now, out);
        out.take();
        for (auto& c : clients) deliver(*c, c->seal(Packet(qnr::messages::HeartbeatAckPacket{})));
    }
    EXPECT_EQ(table().size(), 4u);
    // 61 s of silence, more than the 60 s idle timeout: every session expires.
    now += seconds(61);
    table().on_tick(now, out);
    EXPECT_EQ(table().size(), 0u);
    // The table now has room for late.
    auto got = connect(late);
    EXPECT_FALSE(got.empty());
}

TEST_F(SessionTableTest, WrongVersionAnswersToStrangersAreRateLimited) {
    limits.upgrade_answers_per_second = 5;
    FakeClient client(40010);
    Bytes frame = client.init_frame();
    frame[0] = 0x07;
    // 50 identical datagrams at the same now: at most five are answered.
    for (int i = 0; i < 50; ++i) deliver(client, frame);
    EXPECT_LE(out.take().size(), 5u);
    now += seconds(1);
    // One second later the allowance is renewed.
    deliver(client, frame);
    EXPECT_EQ(out.take().size(), 1u);
}

}  // namespace
