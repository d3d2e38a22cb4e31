// The network system against a scripted server: every frame the client sends
// is seen, and the server sends exactly what each case needs.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "network_fixture.hpp"

namespace {

using namespace qnr::test;
using namespace std::chrono_literals;
using qnr::log::Level;

// Members are built in declaration order: the log recorder comes first so that it hears the
// client's start-up lines, and the server comes before the client because the client's initializer
// reads server.port and server.public_key.
class NetworkSystemTest : public ::testing::Test {
  protected:
    // Handshake done, the client's first Heartbeat received.
    void connect() {
        // handshake() hands back the client's Init frame, which is kept in first_frame for the
        // tests that inspect it.
        auto init = server.handshake();
        ASSERT_TRUE(init);
        first_frame.emplace(*init);
        // The client sends its first Heartbeat only after it has taken the InitAck, so connect()
        // returns with the session established. A failed ASSERT here ends only this helper, not
        // the calling test, so a test that goes on to read first_frame can still fail afterwards.
        auto heartbeat = server.receive();
        ASSERT_TRUE(heartbeat);
        ASSERT_EQ(heartbeat->packet.kind(), Packet::Kind::Heartbeat);
    }

    LogRecorder log;
    ScriptedServer server;
    RunningClient client{server.port, server.public_key, qnr::client::LinkTiming::patient()};
    // Stays empty until connect() runs; tests that dereference it must call connect() first.
    std::optional<ScriptedServer::Frame> first_frame;
};

TEST_F(NetworkSystemTest, TheFirstFrameIsA96ByteInitWithSequenceNumberOne) {
    connect();
    EXPECT_EQ(first_frame->size, 96u);
    EXPECT_EQ(first_frame->header.sequence_number, 1u);
    EXPECT_EQ(first_frame->packet.kind(), Packet::Kind::Init);
    EXPECT_TRUE(log.contains("Session key established"));
}

// The forged frame goes out from the handshake callback, before the InitAck. Its counter of 1<<40
// (1,099,511,627,776) lies far above the InitAck's 0, and the test passes only if the client still
// takes the genuine InitAck, which its Heartbeat shows.
TEST_F(NetworkSystemTest, AHighCounterUnderTheHandshakeKeyDoesNotStopTheGenuineInitAck) {
    // Sent before the InitAck, whose counter is 0.
    auto init = server.handshake(
        [&] { server.send_raw(forge_under_handshake_key(std::uint64_t{1} << 40)); });
    ASSERT_TRUE(init);
    auto heartbeat = server.receive();
    ASSERT_TRUE(heartbeat) << "the client did not accept the InitAck";
    EXPECT_EQ(heartbeat->packet.kind(), Packet::Kind::Heartbeat);
}

TEST_F(NetworkSystemTest, ServerSyncHoldsTheClockWindowOnceBothBoundsAreKnown) {
    // Checked before any handshake: with no answer received yet, the client reports the unknown
    // value.
    EXPECT_EQ(client.state->server_sync_ms(), kServerSyncUnknown);
    connect();
    // The InitAck answered the Init: one sample, so both bounds exist. Its
    // width is the round trip plus the two milliseconds of slack.
    ASSERT_TRUE(eventually([&] { return client.state->server_sync_ms() != kServerSyncUnknown; }));
    EXPECT_GE(client.state->server_sync_ms(), 2);
    EXPECT_LT(client.state->server_sync_ms(), 1000);
}

// Five server Heartbeats go out 300 ms apart. Each one needs its HeartbeatAck within 500 ms, and
// each must come back as a client Heartbeat about ten seconds after it was sent, so the test runs
// for over ten seconds.
TEST_F(NetworkSystemTest, HeartbeatsAreAnsweredAtOnceAndEchoedTenSecondsLater) {
    connect();
    std::vector<SteadyClock::time_point> triggers;
    for (int i = 0; i < 5; ++i) {
        triggers.push_back(SteadyClock::now());
        server.send(Packet(qnr::messages::HeartbeatPacket{}));
        auto ack = server.receive(1000ms);
        ASSERT_TRUE(ack);
        EXPECT_EQ(ack->packet.kind(), Packet::Kind::HeartbeatAck);
        EXPECT_LT(ack->at - triggers.back(), 500ms);
        std::this_thread::sleep_for(300ms);
    }
    std::vector<std::string> chat{connecting_line(server.port), "Connected"};
    // Two opening lines plus one "thump..." per server Heartbeat: 2 + 5 = 7 lines.
    chat.resize(7, "thump...");
    EXPECT_EQ(client.state->chat(), chat);
    for (int i = 0; i < 5; ++i) {
        auto heartbeat = server.receive(12s);
        ASSERT_TRUE(heartbeat) << i;
        EXPECT_EQ(heartbeat->packet.kind(), Packet::Kind::Heartbeat);
        // Measured from the moment the server sent each Heartbeat, so the 9.8 to 10.5 s window
        // also absorbs the send and receive time on loopback.
        const auto delay = heartbeat->at - triggers[static_cast<std::size_t>(i)];
        EXPECT_GT(delay, 9800ms) << i;
        EXPECT_LT(delay, 10500ms) << i;
    }
    // No sixth frame follows: exactly one echo per server Heartbeat.
    EXPECT_FALSE(server.receive_raw(300ms));
}

TEST_F(NetworkSystemTest, CheckpointsAreAppliedWholeOrRefusedWholeWithOneError) {
    // What a server that signs its checkpoints but fills them badly can send.
    // Whatever can be stepped is the server's word and is taken as it is (a
    // stale one is then caught up by the sky); what cannot be stepped would
    // turn the sky into NaNs and is refused, leaving the sky as it was.
    connect();
    const qnr::messages::OrbitsimCheckpoint genuine =
        qnr::orbit::OrbitSim::with_default_checkpoint().checkpoint();
    // Every case starts from the genuine checkpoint with a known step, rotation and lap data, then
    // applies its own change, so a case differs from that base only in what it names.
    auto with = [&](auto change) {
        qnr::messages::OrbitsimCheckpoint c = genuine;
        c.t0_albedna_rotation = 1.5;
        c.step = 4'000'000;
        c.lap_data = {11, 1200, 3, 40};
        change(c);
        return c;
    };
    const double nan = std::nan("");
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        const char* what;
        qnr::messages::OrbitsimCheckpoint checkpoint;
        const char* refusal;  // null: applied
    };
    const Case cases[] = {
        {"a plausible one", with([](auto&) {}), nullptr},
        {"the distant past", with([](auto& c) { c.step = 0; }), nullptr},
        {"extreme calendar counters", with([](auto& c) {
             // Each unsigned counter at its maximum, 4294967295; the date check after the loop
             // reads these values back.
             c.lap_data = {~0u, ~0u, ~0u, ~0u};
         }),
         nullptr},
        {"bodies at one point", with([](auto& c) {
             // All four bodies share one point, so every pair is 0 m apart, and the refusal names
             // the first pair.
             c.position_meters.assign(4, {1e11, 0, 0});
         }),
         "Songi and Sarbi 0 m apart"},
        {"a planet inside its sun", with([&](auto& c) {
             // Sarbi's position plus 1e8 m along x puts the planet 1e8 m from the sun, printed as
             // "1e+08 m apart".
             c.position_meters[2] = genuine.position_meters[1] + qnr::orbit::Vec3{1e8, 0, 0};
         }),
         "Sarbi and Albedna 1e+08 m apart"},
        {"a NaN position", with([&](auto& c) { c.position_meters[1].z = nan; }), "not finite"},
        {"an infinite velocity", with([&](auto& c) { c.velocity_mps[3].x = -inf; }), "not finite"},
        {"a NaN rotation phase", with([&](auto& c) { c.t0_albedna_rotation = nan; }), "not finite"},
    };
    // All cases run in one session, in order. The refused cases come after the last applied one,
    // so the checkpoint left at the end is the one with extreme counters.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Taken per case, so a refusal is compared with the state just before that case. The
        // log.take() below clears earlier cases' lines, so the counts that follow belong to this
        // case alone.
        const auto before = client.state->sim_checkpoint();
        (void)log.take();
        server.send(Packet(qnr::messages::OrbitSimPacket{c.checkpoint}));
        // A heartbeat behind it shows that the checkpoint was handled.
        server.send(Packet(qnr::messages::HeartbeatPacket{}));
        ASSERT_TRUE(server.receive());

        std::vector<std::string> errors;
        std::size_t synchronized = 0;
        for (const auto& line : log.take()) {
            if (line.level == Level::Error) errors.push_back(line.message);
            synchronized += line.message == "Synchronized orbit sim";
        }
        if (c.refusal == nullptr) {
            EXPECT_TRUE(client.state->orbit_synced());
            EXPECT_EQ(client.state->sim_checkpoint(), c.checkpoint);
            EXPECT_EQ(synchronized, 1u);
            // errors.front() is streamed only when the expectation fails, that is, only when
            // errors is non-empty.
            EXPECT_TRUE(errors.empty()) << errors.front();
        } else {
            EXPECT_EQ(client.state->sim_checkpoint(), before);
            EXPECT_EQ(synchronized, 0u);
            // A fatal failure here leaves the whole test body, so the remaining cases are not run.
            ASSERT_EQ(errors.size(), 1u) << ::testing::PrintToString(errors);
            EXPECT_THAT(errors[0], ::testing::StartsWith("Invalid orbit checkpoint: "));
            EXPECT_THAT(errors[0], ::testing::HasSubstr(c.refusal));
        }
    }
    // Counters from the server are shown as they came.
    qnr::orbit::OrbitSim shown;
    // A fresh sim takes the client's final checkpoint, the extreme-counter case, giving Year and
    // Day 4294967295 in the date string.
    ASSERT_TRUE(shown.apply_checkpoint(client.state->sim_checkpoint()));
    EXPECT_THAT(shown.date_string({}), ::testing::StartsWith("Year 4294967295, Day 4294967295 ["));
}

// Five positions and two velocities against four bodies; the frame is dropped before any check of
// values, and only the handshake had run before it.
TEST_F(NetworkSystemTest, ACheckpointWithMoreThanFourEntriesIsDroppedWhole) {
    connect();
    const auto before = client.state->sim_checkpoint();
    qnr::messages::OrbitsimCheckpoint checkpoint;
    checkpoint.position_meters.assign(5, {1, 2, 3});
    checkpoint.velocity_mps.assign(2, {1, 1, 1});
    server.send(Packet(qnr::messages::OrbitSimPacket{checkpoint}));
    // A heartbeat behind it shows that the checkpoint was handled.
    server.send(Packet(qnr::messages::HeartbeatPacket{}));
    ASSERT_TRUE(server.receive());
    EXPECT_FALSE(client.state->orbit_synced());
    EXPECT_EQ(client.state->sim_checkpoint(), before);
    EXPECT_EQ(
        log.messages("qnr_client::network", Level::Error),
        std::vector<std::string>{"Dropped an orbit checkpoint with 5 positions and 2 velocities"});
}

// UpgradeRequired ends the run as a success rather than an error: shutdown is set, and the one
// error line names the version the server asked for.
TEST_F(NetworkSystemTest, UpgradeRequiredEndsRunWithoutError) {
    connect();
    server.send(Packet(qnr::messages::UpgradeRequiredPacket{4}));
    auto result = client.wait_result();
    ASSERT_TRUE(result);
    EXPECT_TRUE(*result);
    EXPECT_TRUE(client.state->shutdown.load());
    EXPECT_EQ(log.messages("qnr_client::network", Level::Error),
              std::vector<std::string>{"Upgrade Required to version 4"});
}

// Seven bad frames go out, then a genuine Heartbeat. The HeartbeatAck to that Heartbeat shows that
// the session survived the noise, and the error list fixes which frames were logged, and how.
TEST_F(NetworkSystemTest, NoiseAndForgeriesAreLoggedAndTheSessionGoesOn) {
    connect();
    Bytes tampered = server.seal(Packet(qnr::messages::HeartbeatPacket{}));
    // Flips one bit at offset 40, inside the sealed frame, so it fails to open.
    tampered[40] ^= 0x01;
    // Sealed once and sent twice, so both copies carry the same counter.
    Bytes replayed = server.seal(Packet(qnr::messages::HeartbeatAckPacket{}));
    server.send_raw({0x03, 0x50, 0x34, 0x12, 0, 0, 0, 0});  // wrong magic
    server.send_raw({0x03, 0xC0});                          // under four bytes
    server.send_raw(tampered);
    server.send_raw(replayed);
    server.send_raw(replayed);
    server.send(Packet(qnr::messages::ShutdownCompletePacket{}));  // not for the client
    server.send(Packet(qnr::messages::HeartbeatPacket{}));
    auto ack = server.receive();
    ASSERT_TRUE(ack);
    EXPECT_EQ(ack->packet.kind(), Packet::Kind::HeartbeatAck);
    EXPECT_FALSE(client.state->shutdown.load());
    EXPECT_FALSE(client.finished());
    EXPECT_EQ(
        log.messages("qnr_client::network", Level::Error),
        (std::vector<std::string>{"Incoming packet has bad MAGIC and VERSION: Invalid Packet",
                                  "Incoming packet has bad MAGIC and VERSION: Invalid Packet",
                                  "Decryption failed", "Decryption failed", "Invalid Packet"}));
}

// A Heartbeat is queued behind the Shutdown and another is sent after the run has ended; the
// server must see only the Shutdown.
TEST_F(NetworkSystemTest, NothingIsSentAfterShutdown) {
    connect();
    client.send(Packet(qnr::messages::ShutdownPacket{}));
    client.send(Packet(qnr::messages::HeartbeatPacket{}));  // queued behind it
    auto shutdown = server.receive();
    ASSERT_TRUE(shutdown);
    EXPECT_EQ(shutdown->packet.kind(), Packet::Kind::Shutdown);
    auto result = client.wait_result();
    ASSERT_TRUE(result);
    EXPECT_TRUE(*result);
    EXPECT_TRUE(client.state->shutdown.load());
    client.send(Packet(qnr::messages::HeartbeatPacket{}));
    // 300 ms of silence covers both Heartbeats, the queued one and the late one.
    EXPECT_FALSE(server.receive_raw(300ms));
    EXPECT_TRUE(log.contains("Shutting down (not sending shutdown packet yet)."));
}

// With a 1000 ms timeout and a 400 ms repeat, Heartbeats go out at about 0, 400 and 800 ms before
// the client gives up, which is three; the lower bound of 2 allows for scheduling.
TEST(NetworkSystemRejoin, UnansweredHeartbeatsAreRepeatedThenANewHandshakeBegins) {
    LogRecorder log;
    ScriptedServer server;
    auto timing = qnr::client::LinkTiming::patient();
    timing.heartbeat_timeout = 1000ms;
    timing.heartbeat_repeat = 400ms;
    RunningClient client{server.port, server.public_key, timing};
    auto first_init = server.handshake();
    ASSERT_TRUE(first_init);

    // The server never answers: the first Heartbeat and its repeats come,
    // then an Init of a new Remote, whose key is not the first one's.
    int heartbeats = 0;
    std::optional<Bytes> init;
    // Frames are told apart by size, 52 bytes for a Heartbeat and 96 for an Init. The loop ends at
    // the first Init or after 2 s with no datagram.
    while (auto raw = server.receive_raw(2000ms)) {
        if (raw->size() == 96) {
            init = std::move(raw);
            break;
        }
        EXPECT_EQ(raw->size(), 52u);
        ++heartbeats;
    }
    EXPECT_GE(heartbeats, 2);
    EXPECT_LE(heartbeats, 3);
    ASSERT_TRUE(init);
    // A newly created server-side Remote with no earlier state opens the Init, as it would open a
    // first handshake. The new Init carries a different public key and restarts its sequence at 1.
    auto opener =
        vessik::net::Remote::create({}, vessik::net::system_random(), vessik::net::Role::Server);
    auto opened = vessik::net::open_packet(*opener, *init);
    ASSERT_TRUE(opened);
    auto packet = Packet::decode(opened->body);
    ASSERT_TRUE(packet && packet->kind() == Packet::Kind::Init);
    EXPECT_NE(packet->get_if<qnr::messages::InitPacket>()->public_key,
              first_init->packet.get_if<qnr::messages::InitPacket>()->public_key);
    EXPECT_EQ(opened->sequence_number, 1u);
    EXPECT_TRUE(client.state->link_lost());
    EXPECT_EQ(client.state->chat(),
              (std::vector<std::string>{connecting_line(server.port), "Connected",
                                        "Lost the connection to the server; trying again"}));

    // Shutdown still ends the network thread while the handshake is pending.
    client.send(Packet(qnr::messages::ShutdownPacket{}));
    auto result = client.wait_result();
    ASSERT_TRUE(result);
    EXPECT_TRUE(*result);
    EXPECT_TRUE(client.state->shutdown.load());
}

// The default config's socket cannot connect to an IPv6 server address, so creation fails with
// this exact message.
TEST(NetworkSystemCreation, AnIpv6ServerCannotBeReachedFromTheIpv4Socket) {
    auto config = std::make_shared<qnr::client::Config>();
    config->network.server_socket_addr = *qnr::client::SocketAddr::parse("[::1]:5555");
    auto created = qnr::client::NetworkSystem::create(config, std::make_shared<TestState>());
    ASSERT_FALSE(created);
    EXPECT_EQ(created.error().message(), "Failed to connect to server over UDP");
}

TEST(NetworkSystemCreation, LogsTheBoundAddressAndSaysItIsConnecting) {
    LogRecorder log;  // listens at every level
    auto state = std::make_shared<TestState>();
    // Port 9 with an empty key is enough for creation: nothing is sent or awaited here, and only
    // the start-up log lines and the opening chat line are checked.
    auto created = qnr::client::NetworkSystem::create(
        std::make_shared<const qnr::client::Config>(config_for(9, {})), state);
    ASSERT_TRUE(created) << created.error().chained();
    // Logged before the socket is connected, so the address is still the wildcard.
    EXPECT_EQ(log.messages("qnr_client::network", Level::Info),
              (std::vector<std::string>{"Local socket bound at 0.0.0.0:" +
                                            std::to_string((*created)->local_address()->port),
                                        "Connecting to the server at 127.0.0.1:9"}));
    EXPECT_EQ(state->chat(), std::vector<std::string>{connecting_line(9)});
}

}  // namespace
