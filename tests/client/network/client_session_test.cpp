// The client's session without a socket or a clock: frames are handed to it
// and taken from its outbox, instants are chosen, and a server made of the
// net library answers in memory.

#include "client/network/client_session.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "messages/packet.hpp"
#include "net/packets/frame.hpp"
#include "net/remote/remote.hpp"
#include "tests/client/network/test_state.hpp"
#include "tests/support/log_recorder.hpp"

namespace {

using namespace std::chrono_literals;
using qnr::client::ClientSession;
using qnr::client::LinkState;
using qnr::client::LinkTiming;
using qnr::client::SessionOutbox;
using qnr::client::SessionSetup;
using qnr::messages::Packet;
using Bytes = std::vector<std::uint8_t>;
using Clock = ClientSession::Clock;
using Flow = ClientSession::Flow;

constexpr const char* kAddress = "192.0.2.7:2021";

// What the session handed to the socket's side.
class RecordingOutbox final : public SessionOutbox {
  public:
    void send(std::span<const std::uint8_t> frame, std::string_view packet) override {
        frames.emplace_back(frame.begin(), frame.end());
        names.emplace_back(packet);
    }
    void find_server(bool link_lost) override { finds.push_back(link_lost); }

    std::vector<Bytes> frames;
    std::vector<std::string> names;
    std::vector<bool> finds;
};

vessik::net::Ed25519SigningKey new_identity() {
    return std::move(*vessik::net::Ed25519SigningKey::generate(*vessik::net::system_random()));
}

// The server's end, in memory: it opens the client's frames and seals its own.
class MemoryServer {
  public:
    explicit MemoryServer(const vessik::net::Ed25519SigningKey& identity) : identity_(identity) {}

    // The packet in a frame of the client's, under the server's current key.
    Packet open(Bytes frame) {
        auto opened = vessik::net::open_packet(remote(), frame);
        EXPECT_TRUE(opened) << opened.error().text();
        last_sequence_ = opened->sequence_number;
        return *Packet::decode(opened->body);
    }
    // The InitAck to an Init frame, from a new Remote that then holds the
    // session key.
    Bytes answer(const Bytes& init_frame) {
        remote_.reset();
        const Packet init = open(init_frame);
        const auto* packet = init.get_if<qnr::messages::InitPacket>();
        EXPECT_NE(packet, nullptr);
        auto ack = remote().answer_init(*packet, identity_);
        Bytes frame = seal(Packet(*ack), last_sequence_);
        EXPECT_TRUE(remote().compute_session_key(packet->public_key));
        return frame;
    }
    Bytes seal(const Packet& packet, std::optional<std::uint32_t> in_reply_to = {}) {
        return *vessik::net::seal_packet(remote(), packet, vessik::net::PROTOCOL_MAGIC,
                                         vessik::net::PROTOCOL_VERSION, in_reply_to);
    }

  private:
    vessik::net::Remote& remote() {
        if (!remote_) {
            remote_.emplace(std::move(*vessik::net::Remote::create({}, vessik::net::system_random(),
                                                                   vessik::net::Role::Server)));
        }
        return *remote_;
    }

    const vessik::net::Ed25519SigningKey& identity_;
    std::optional<vessik::net::Remote> remote_;
    std::uint32_t last_sequence_ = 0;
};

class ClientSessionTest : public ::testing::Test {
  protected:
    void SetUp() override { start(false); }

    void start(bool named) {
        out = {};
        state = std::make_shared<qnr::test::TestState>();
        SessionSetup setup{kAddress, *identity.public_key(), vessik::net::kDefaultHandshakeKey,
                           named};
        auto made = ClientSession::create(std::move(setup), state, LinkTiming{}, {}, t0);
        ASSERT_TRUE(made);
        session = std::move(*made);
        if (!named) {
            ASSERT_TRUE(session->queue_first_init());
            drain(t0);
        }
    }

    // Sends what the packet queue holds, as the network thread does.
    void drain(Clock::time_point now) {
        while (auto packet = state->packet_sender().pop()) {
            ASSERT_TRUE(session->send(*packet, now, out));
        }
    }
    ClientSession::Step receive(Bytes frame, Clock::time_point now) {
        auto step = session->on_datagram(frame, now);
        drain(now);
        return step;
    }
    // The handshake answered by `by` at `now`, the session's first
    // Heartbeat taken from the outbox.
    void connect(MemoryServer& by, Clock::time_point now) {
        ASSERT_FALSE(out.frames.empty());
        const Bytes init = out.frames.back();
        ASSERT_EQ(receive(by.answer(init), now), Flow::Continue);
        ASSERT_EQ(session->state(), LinkState::Connected);
        ASSERT_EQ(out.names.back(), "Heartbeat");
        EXPECT_EQ(by.open(out.frames.back()).kind(), Packet::Kind::Heartbeat);
    }
    // on_time at every 100 ms from `from` until `until`.
    void run_time(Clock::time_point from, Clock::time_point until) {
        for (auto now = from; now <= until; now += 100ms) {
            ASSERT_TRUE(session->on_time(now, out));
            drain(now);
        }
    }

    // A real instant: the echo of a server heartbeat is queued for ten
    // seconds after it, which must not come due while the test runs.
    const Clock::time_point t0 = Clock::now();
    qnr::test::LogRecorder log;
    vessik::net::Ed25519SigningKey identity = new_identity();
    MemoryServer server{identity};
    std::shared_ptr<qnr::test::TestState> state;
    std::unique_ptr<ClientSession> session;
    RecordingOutbox out;
};

TEST_F(ClientSessionTest, AHandshakeSendsOneInitAndAHeartbeatOnceTheKeyIsMade) {
    ASSERT_EQ(out.frames.size(), 1u);
    EXPECT_EQ(out.frames[0].size(), 96u);
    EXPECT_EQ(out.names[0], "Init");
    EXPECT_EQ(session->state(), LinkState::Handshaking);

    connect(server, t0 + 250ms);
    EXPECT_EQ(state->chat(), std::vector<std::string>{"Connected"});
    EXPECT_TRUE(
        log.contains("Connected to the server at 192.0.2.7:2021 after 1 Init(s) in 250 ms"));
    EXPECT_EQ(session->counters().sessions, 1u);
    EXPECT_EQ(session->counters().heartbeats_sent, 1u);
    // The InitAck answered the Init: the clock window has both bounds.
    EXPECT_NE(state->server_sync_ms(), qnr::test::kServerSyncUnknown);

    // The server's heartbeat is answered at once through the packet queue.
    ASSERT_EQ(receive(server.seal(Packet(qnr::messages::HeartbeatPacket{})), t0 + 1s),
              Flow::Continue);
    EXPECT_EQ(out.names.back(), "HeartbeatAck");
    EXPECT_EQ(state->chat().back(), "thump...");
}

// Every InitAck that is not the answer to the current challenge under our
// server's key: the handshake goes on, and only the wrong key is told.
TEST_F(ClientSessionTest, AnInitAckThatFailsTheChallengeLeavesTheHandshakeGoing) {
    struct Case {
        const char* name;
        bool other_key;
        bool earlier_challenge;
        std::uint64_t ClientSession::Counters::*counter;
        std::size_t chat_lines;
    };
    const Case cases[] = {
        {"another key", true, false, &ClientSession::Counters::wrong_key, 4},
        {"an earlier challenge", false, true, &ClientSession::Counters::late_init_acks, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        start(false);
        const Bytes first_init = out.frames[0];
        // The first gap passes: a second Init, with a fresh challenge.
        run_time(t0, t0 + 1s);
        ASSERT_EQ(out.frames.size(), 2u);
        const auto other = new_identity();
        MemoryServer answering(c.other_key ? other : identity);
        const Bytes ack = answering.answer(c.earlier_challenge ? first_init : out.frames[1]);
        ASSERT_EQ(receive(ack, t0 + 1200ms), Flow::Continue);
        EXPECT_EQ(session->state(), LinkState::Handshaking);
        EXPECT_EQ(session->counters().*c.counter, 1u);
        EXPECT_EQ(state->chat().size(), c.chat_lines);
        EXPECT_EQ(out.frames.size(), 2u) << "no Heartbeat without a session";

        // The next gap sends another Init, and the right answer to it joins.
        run_time(t0 + 1300ms, t0 + 3s);
        ASSERT_EQ(out.frames.size(), 3u);
        connect(server, t0 + 3100ms);
        EXPECT_EQ(state->chat().back(), "Connected");
    }
    EXPECT_TRUE(log.contains(
        "The server at 192.0.2.7:2021 does not hold the key in server_public_key: its InitAck "
        "failed the challenge"));
}

TEST_F(ClientSessionTest, TheWrongKeyIsToldAtOnceThenAfterThreeSixAndTwelveAnswers) {
    const auto other = new_identity();
    MemoryServer impostor(other);
    std::vector<std::size_t> told_at;
    for (std::size_t n = 1; n <= 12; ++n) {
        const std::size_t before = state->chat().size();
        ASSERT_EQ(receive(impostor.answer(out.frames.back()), t0), Flow::Continue);
        if (state->chat().size() != before) told_at.push_back(n);
    }
    EXPECT_EQ(told_at, (std::vector<std::size_t>{1, 3, 6, 12}));
    EXPECT_EQ(state->chat()[0], "The server at 192.0.2.7:2021 does not hold the key");
    EXPECT_EQ(state->chat()[3], "when it first starts; copy that line. Trying again.");
}

// A frame that does not open is dropped and counted by what it is; none of
// them ends the session.
TEST_F(ClientSessionTest, FramesThatDoNotOpenAreCountedByWhatTheyAre) {
    connect(server, t0);
    const Bytes genuine = server.seal(Packet(qnr::messages::HeartbeatAckPacket{}));
    ASSERT_EQ(receive(genuine, t0 + 1s), Flow::Continue);
    EXPECT_EQ(session->counters().heartbeats_answered, 1u);

    struct Case {
        const char* name;
        Bytes datagram;
        std::uint64_t ClientSession::Counters::*counter;
    };
    Bytes tampered = server.seal(Packet(qnr::messages::HeartbeatAckPacket{}));
    tampered.back() ^= 1;
    Bytes stranger = genuine;
    stranger[3] ^= 0x10;  // the magic's top byte
    const Case cases[] = {
        {"the same frame again", genuine, &ClientSession::Counters::replayed},
        {"a frame whose tag fails", tampered, &ClientSession::Counters::not_authentic},
        {"a frame shorter than its clear part", Bytes(genuine.begin(), genuine.begin() + 10),
         &ClientSession::Counters::not_authentic},
        {"another protocol's datagram", stranger, &ClientSession::Counters::bad_magic},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ClientSession::Counters before = session->counters();
        ASSERT_EQ(receive(c.datagram, t0 + 2s), Flow::Continue);
        EXPECT_EQ(session->counters().*c.counter, before.*c.counter + 1);
        EXPECT_EQ(session->counters().dropped(), before.dropped() + 1);
        EXPECT_EQ(session->state(), LinkState::Connected);
    }
    EXPECT_EQ(session->counters().heartbeats_answered, 1u) << "a replayed answer counted twice";
}

// A server that stops answering is asked after 15 s of silence, asked again
// every 2 s, and given up 10 s after the first unanswered Heartbeat; the
// session then starts over with a new Remote and joins again.
TEST_F(ClientSessionTest, ALostServerIsRejoinedWithANewHandshake) {
    connect(server, t0);
    // The session's first Heartbeat is answered.
    ASSERT_EQ(receive(server.seal(Packet(qnr::messages::HeartbeatAckPacket{})), t0 + 100ms),
              Flow::Continue);
    const std::size_t sent = out.frames.size();
    run_time(t0 + 200ms, t0 + 24900ms);
    EXPECT_EQ(session->state(), LinkState::Connected);
    // Probe at 15.1 s (15 s after the last frame), then every 2 s.
    EXPECT_EQ(out.frames.size() - sent, 5u);
    EXPECT_EQ(out.names.back(), "Heartbeat");
    EXPECT_FALSE(state->link_lost());

    run_time(t0 + 25s, t0 + 25200ms);
    EXPECT_EQ(session->state(), LinkState::Handshaking);
    EXPECT_TRUE(state->link_lost());
    EXPECT_EQ(session->counters().links_lost, 1u);
    EXPECT_EQ(state->chat().back(), "Lost the connection to the server; trying again");
    EXPECT_TRUE(
        log.contains("No HeartbeatAck from the server for 10000 ms; starting a new handshake"));
    ASSERT_EQ(out.names.back(), "Init");
    EXPECT_EQ(out.frames.back().size(), 96u);

    // A heartbeat queued before the loss belongs to no session now.
    ASSERT_TRUE(state->packet_sender().send(Packet(qnr::messages::HeartbeatPacket{})));
    const std::size_t before_drop = out.frames.size();
    drain(t0 + 25300ms);
    EXPECT_EQ(out.frames.size(), before_drop);

    // The server, restarted, answers the new Init.
    MemoryServer restarted(identity);
    connect(restarted, t0 + 25500ms);
    EXPECT_EQ(state->chat().back(), "Reconnected");
    EXPECT_FALSE(state->link_lost());
    EXPECT_EQ(session->counters().sessions, 2u);
    EXPECT_TRUE(
        log.contains("Reconnected to the server at 192.0.2.7:2021 after 1 Init(s) in 400 ms"));
}

// A server given by name is looked up before each handshake: the session
// asks for the look-up on the Init gaps and sends its Init once found.
TEST_F(ClientSessionTest, ANamedServerIsFoundBeforeEachHandshake) {
    start(true);
    EXPECT_EQ(session->state(), LinkState::Finding);
    run_time(t0, t0 + 3s);
    EXPECT_TRUE(out.frames.empty());
    EXPECT_EQ(out.finds, (std::vector<bool>{false, false}));

    ASSERT_EQ(session->on_server_found({}, t0 + 3100ms, out), Flow::Continue);
    EXPECT_EQ(session->state(), LinkState::Handshaking);
    ASSERT_EQ(out.names, std::vector<std::string>{"Init"});
    connect(server, t0 + 3200ms);

    // Lost 10 s after the unanswered first Heartbeat: the name is looked up
    // again at once and on the gaps, and no Init goes out meanwhile.
    run_time(t0 + 3300ms, t0 + 14300ms);
    EXPECT_EQ(session->state(), LinkState::Finding);
    EXPECT_EQ(out.finds, (std::vector<bool>{false, false, true, false}));
    EXPECT_EQ(out.names.back(), "Heartbeat");
}

TEST_F(ClientSessionTest, UpgradeRequiredAndAShutdownSentEndTheSession) {
    // Sealed under the handshake key, as a server of another version does.
    MemoryServer newer(identity);
    const Bytes upgrade = newer.seal(Packet(qnr::messages::UpgradeRequiredPacket{9}));
    EXPECT_EQ(receive(upgrade, t0), Flow::Stop);
    EXPECT_TRUE(log.contains("Upgrade Required to version 9"));

    start(false);
    EXPECT_EQ(session->send(Packet(qnr::messages::ShutdownPacket{}), t0, out), Flow::Stop);
    EXPECT_EQ(out.names.back(), "Shutdown");
}

}  // namespace
