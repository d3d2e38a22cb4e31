// The network system against the development server on a free loopback port,
// in this process or as a process of its own, directly or through the
// impairing relay: the whole conversation as the real programs hold it, with
// the server lost, late, restarted or stopped as a test needs.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <array>
#include <filesystem>
#include <fstream>
#include <set>

#include "common/unique_fd.hpp"
#include "network_fixture.hpp"
#include "server/relay/relay.hpp"
#include "server/server.hpp"
#include "server/sim_store.hpp"
#include "tests/support/temp_dir.hpp"

namespace {

using namespace qnr::test;
using namespace std::chrono_literals;
namespace fs = std::filesystem;
using qnr::log::Level;
using qnr::relay::Direction;
using qnr::relay::Fate;

// How long the client waits in these tests: short enough that a lost server
// is noticed and rejoined within seconds.
qnr::client::LinkTiming quick_timing() {
    qnr::client::LinkTiming timing;
    timing.init_gaps = {100ms, 200ms, 400ms, 800ms, 1500ms};
    timing.heartbeat_timeout = 1500ms;
    timing.heartbeat_repeat = 300ms;
    timing.quiet_probe = 1000ms;
    return timing;
}

// Lines of the chat that are neither heartbeats, which come at the server's
// pace, nor the word that the server has not answered yet.
std::vector<std::string> chat_without_thumps(TestState& state) {
    std::vector<std::string> out;
    for (std::string& line : state.chat()) {
        if (line == "thump...") continue;
        // Whether a silence lasted three Inits depends on the machine's pace;
        // the test that is about it reads the whole chat.
        if (line.find("has not answered yet") != std::string::npos) continue;
        out.push_back(std::move(line));
    }
    return out;
}

class AgainstServer : public ::testing::Test {
  protected:
    void SetUp() override {
        options_.listen = "127.0.0.1:0";
        options_.key_file = dir_.path() / "server.key";
        options_.heartbeat_interval = qnr::server::Seconds(1.0);
        // A warm server: its saved state already stands at the present, so
        // no catch-up from 2019 delays the test. A few steps ahead of it, so
        // that a step boundary passing during a slow set-up cannot leave the
        // server behind.
        qnr::server::Simulation probe(qnr::orbit::OrbitSim::with_default_checkpoint());
        auto state = probe.sim().checkpoint();
        state.step = probe.target_step(std::chrono::system_clock::now() + std::chrono::seconds(10));
        ASSERT_TRUE(qnr::server::save_state(qnr::server::state_file_for(options_.key_file), state));
        start_server();
        if (!server_) return;
        sockaddr_in sa;
        std::memcpy(&sa, &server_->local_address().storage, sizeof sa);
        port_ = ntohs(sa.sin_port);
        server_key_ = server_->identity().public_key;
        // Restarts come back on the same port, with the same key.
        options_.listen = "127.0.0.1:" + std::to_string(port_);
    }
    void TearDown() override {
        stop_server();
        // Both sides' story, for a failure that depends on timing.
        if (HasFailure()) {
            for (const auto& line : log.lines())
                std::cerr << line.target << ": " << line.message << "\n";
        }
    }

    void start_server() {
        auto server = qnr::server::Server::create(options_);
        ASSERT_TRUE(server) << server.error().chained();
        server_ = std::move(*server);
        ASSERT_TRUE(server_->simulation_current());
        thread_ = std::thread([this] { server_result_ = server_->run(); });
    }
    // Stops the server and closes its socket (its state is saved).
    void stop_server() {
        if (!server_) return;
        server_->stop();
        if (thread_.joinable()) thread_.join();
        EXPECT_TRUE(server_result_);
        server_.reset();
    }
    std::uint16_t port() const { return port_; }
    const vessik::net::Key32& server_key() const { return server_key_; }

    LogRecorder log;
    std::unique_ptr<qnr::server::Server> server_;
    qnr::server::Options options_;
    qnr::test::TempDir dir_{"qnr-network-test"};

  private:
    std::thread thread_;
    qnr::Status server_result_;
    std::uint16_t port_ = 0;
    vessik::net::Key32 server_key_{};
};

TEST_F(AgainstServer, HandshakeCheckpointHeartbeatsAndShutdown) {
    const auto started = SteadyClock::now();
    RunningClient client(port(), server_key());
    ASSERT_TRUE(eventually([&] { return client.state->orbit_synced(); }));
    const auto synced = SteadyClock::now();
    EXPECT_TRUE(log.contains("Synchronized orbit sim"));
    EXPECT_TRUE(log.mentions("qnr_server", "established"));
    std::cout << "client start to synchronized orbit sim: "
              << std::chrono::duration<double, std::milli>(synced - started).count() << " ms\n";
    // The server answered the Init and the Heartbeat with in_reply_to set.
    EXPECT_GE(client.state->server_sync_ms(), 2);
    EXPECT_LT(client.state->server_sync_ms(), 1000);

    // The server's own heartbeat arrives within its one-second interval.
    ASSERT_TRUE(eventually([&] { return client.state->chat().size() >= 3; }, 2500ms));
    EXPECT_EQ(client.state->chat(),
              (std::vector<std::string>{connecting_line(port()), "Connected", "thump..."}));

    client.send(Packet(qnr::messages::ShutdownPacket{}));
    auto result = client.wait_result();
    ASSERT_TRUE(result);
    EXPECT_TRUE(*result);
    EXPECT_TRUE(eventually([&] { return log.mentions("qnr_server", "the client shut down"); }));
}

// The impairing relay on its own thread between the client and the server,
// with fates the test scripts per datagram.
class ScriptedRelay {
  public:
    using Decide = std::function<qnr::relay::Fate(qnr::relay::Direction, std::uint64_t,
                                                  std::span<const std::uint8_t>)>;

    ScriptedRelay(std::uint16_t server_port, Decide decide) {
        auto relay =
            qnr::relay::Relay::create("127.0.0.1:0", "127.0.0.1:" + std::to_string(server_port),
                                      std::make_unique<Policy>(std::move(decide)));
        if (!relay) throw std::runtime_error(relay.error().chained());
        relay_ = std::move(*relay);
        thread_ = std::thread([this] { EXPECT_TRUE(relay_->run()); });
    }
    ~ScriptedRelay() {
        relay_->stop();
        thread_.join();
    }
    std::uint16_t port() const { return relay_->port(); }
    qnr::relay::Counts counts() const { return relay_->counts(); }

  private:
    struct Policy final : qnr::relay::Policy {
        explicit Policy(Decide d) : script(std::move(d)) {}
        qnr::relay::Fate decide(qnr::relay::Direction direction, std::uint64_t ordinal,
                                std::span<const std::uint8_t> bytes) override {
            return script(direction, ordinal, bytes);
        }
        Decide script;
    };

    std::unique_ptr<qnr::relay::Relay> relay_;
    std::thread thread_;
};

// Loses the client's datagrams of the given ordinals (from 1) and keeps
// their sizes. Outlives the relay that runs its script.
class ClientLosses {
  public:
    explicit ClientLosses(std::set<std::uint64_t> ordinals) : ordinals_(std::move(ordinals)) {}
    ScriptedRelay::Decide script() {
        return [this](Direction direction, std::uint64_t ordinal,
                      std::span<const std::uint8_t> bytes) {
            if (direction != Direction::ToServer || !ordinals_.contains(ordinal)) {
                return Fate::pass();
            }
            std::lock_guard lock(mutex_);
            sizes_.push_back(bytes.size());
            return Fate::lose();
        };
    }
    std::vector<std::size_t> sizes() {
        std::lock_guard lock(mutex_);
        return sizes_;
    }

  private:
    const std::set<std::uint64_t> ordinals_;
    std::mutex mutex_;
    std::vector<std::size_t> sizes_;
};

TEST_F(AgainstServer, AClientWhoseFirstHeartbeatIsLostStillHearsTheServer) {
    // The client's second datagram is its first Heartbeat, the one that would
    // have confirmed the session.
    ClientLosses losses({2});
    ScriptedRelay relay(port(), losses.script());
    RunningClient client(relay.port(), server_key());
    // The server's own heartbeat comes one interval (a second here) after the
    // handshake; the client's answer confirms the session and the checkpoint
    // follows.
    EXPECT_TRUE(eventually([&] { return client.state->orbit_synced(); }, 2000ms));
    EXPECT_EQ(losses.sizes(), std::vector<std::size_t>{52});
}

TEST_F(AgainstServer, ALostInitIsSentAgain) {
    ClientLosses losses({1});
    ScriptedRelay relay(port(), losses.script());
    RunningClient client(relay.port(), server_key());
    ASSERT_TRUE(eventually([&] { return client.state->orbit_synced(); }));
    EXPECT_EQ(losses.sizes(), std::vector<std::size_t>{96});
    EXPECT_TRUE(log.mentions("qnr_client::network", "after 2 Init(s)"));
    EXPECT_EQ(chat_without_thumps(*client.state),
              (std::vector<std::string>{connecting_line(relay.port()), "Connected"}));
}

TEST_F(AgainstServer, AServerThatStartsAfterTheClientIsReached) {
    stop_server();
    RunningClient client(port(), server_key());
    // The first Inits meet a closed port; the kernel says so, and that is no
    // reason to give up.
    std::this_thread::sleep_for(1200ms);
    EXPECT_FALSE(client.finished());
    start_server();
    ASSERT_TRUE(eventually([&] { return client.state->orbit_synced(); }, 5000ms));
    EXPECT_EQ(chat_without_thumps(*client.state),
              (std::vector<std::string>{connecting_line(port()), "Connected"}));
}

TEST_F(AgainstServer, AnAnswerToAnEarlierChallengeIsDroppedAndTheLatestAccepted) {
    // The answer to the first Init is held back until the second Init has
    // gone out with a fresh challenge (at 1 s), and arrives (at 1.2 s) before
    // the answer to that one (1.7 s).
    std::atomic<int> init_acks{0};
    ScriptedRelay relay(
        port(), [&](Direction direction, std::uint64_t, std::span<const std::uint8_t> bytes) {
            const bool init_ack = direction == Direction::ToClient && bytes.size() == 148;
            if (!init_ack) return Fate::pass();
            return Fate::pass(++init_acks == 1 ? 1200ms : 700ms);
        });
    RunningClient client(relay.port(), server_key());
    ASSERT_TRUE(eventually([&] { return client.state->orbit_synced(); }));
    EXPECT_FALSE(client.finished());
    EXPECT_TRUE(log.contains("Dropped an InitAck to an earlier challenge"));
    EXPECT_TRUE(log.mentions("qnr_client::network", "after 2 Init(s)"));
}

TEST_F(AgainstServer, ARestartedServerIsRejoined) {
    RunningClient client(port(), server_key(), quick_timing());
    ASSERT_TRUE(eventually([&] { return client.state->orbit_synced(); }));
    stop_server();
    ASSERT_TRUE(eventually([&] { return client.state->link_lost(); }, 5000ms));
    // The sky goes on from the last checkpoint.
    EXPECT_TRUE(client.state->orbit_synced());
    EXPECT_EQ(client.state->server_sync_ms(), kServerSyncUnknown);

    start_server();
    ASSERT_TRUE(eventually([&] { return !client.state->link_lost(); }, 5000ms));
    // The new session's first checkpoint is applied like the first one.
    EXPECT_TRUE(eventually([&] {
        const auto info = log.messages("qnr_client::network", Level::Info);
        return std::count(info.begin(), info.end(), "Synchronized orbit sim") == 2;
    }));
    EXPECT_LT(client.state->server_sync_ms(), 1000);
    EXPECT_EQ(chat_without_thumps(*client.state),
              (std::vector<std::string>{connecting_line(port()), "Connected",
                                        "Lost the connection to the server; trying again",
                                        "Reconnected"}));
    EXPECT_FALSE(client.finished());
}

// qnr-server as its own process, so that it can be stopped and continued.
class ServerProcess {
  public:
    ServerProcess(const fs::path& key, std::uint16_t port, const fs::path& dir)
        : log_(dir / "server.log") {
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        const std::string out = (dir / "server.out").string();
        const std::string err = log_.string();
        posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                         0600);
        posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                         0600);
        const std::string listen = "127.0.0.1:" + std::to_string(port);
        const std::string key_text = key.string();
        const char* argv[] = {
            QNR_SERVER_PROGRAM,     "--listen", listen.c_str(), "--key", key_text.c_str(),
            "--heartbeat-interval", "1",        nullptr};
        if (posix_spawn(&pid_, QNR_SERVER_PROGRAM, &actions, nullptr,
                        const_cast<char* const*>(argv), environ) != 0) {
            pid_ = -1;
        }
        posix_spawn_file_actions_destroy(&actions);
    }
    ~ServerProcess() {
        if (pid_ <= 0) return;
        ::kill(pid_, SIGCONT);
        ::kill(pid_, SIGTERM);
        int status = 0;
        ::waitpid(pid_, &status, 0);
    }
    bool log_has(std::string_view text) const {
        std::ifstream in(log_);
        const std::string all((std::istreambuf_iterator<char>(in)), {});
        return all.find(text) != std::string::npos;
    }
    bool started() const { return pid_ > 0; }
    void signal(int sig) const { ::kill(pid_, sig); }

  private:
    fs::path log_;
    pid_t pid_ = -1;
};

TEST_F(AgainstServer, ASilencedServerIsGivenUpAndRejoinedWhenItWakes) {
    stop_server();
    ServerProcess server(options_.key_file, port(), dir_.path());
    ASSERT_TRUE(server.started());
    ASSERT_TRUE(eventually([&] { return server.log_has("Listening on"); }));
    RunningClient client(port(), server_key(), quick_timing());
    ASSERT_TRUE(eventually([&] { return client.state->orbit_synced(); }));

    server.signal(SIGSTOP);
    ASSERT_TRUE(eventually([&] { return client.state->link_lost(); }, 5000ms));
    // Inits pile up in the stopped server's socket; woken, it answers every
    // one, and only the answer to the latest challenge makes the session.
    std::this_thread::sleep_for(800ms);
    server.signal(SIGCONT);
    ASSERT_TRUE(eventually([&] { return !client.state->link_lost(); }, 5000ms));
    EXPECT_TRUE(eventually([&] {
        const auto info = log.messages("qnr_client::network", Level::Info);
        return std::count(info.begin(), info.end(), "Synchronized orbit sim") == 2;
    }));
    EXPECT_EQ(chat_without_thumps(*client.state),
              (std::vector<std::string>{connecting_line(port()), "Connected",
                                        "Lost the connection to the server; trying again",
                                        "Reconnected"}));
    EXPECT_FALSE(client.finished());
}

TEST_F(AgainstServer, AFloodOfHandshakesFromOtherAddressesDoesNotLockANewClientOut) {
    // More authentic Inits than the server's table holds, each from its own
    // loopback address, none ever confirmed.
    sockaddr_in server{};
    std::memcpy(&server, &server_->local_address().storage, sizeof server);
    for (int i = 0; i < 300; ++i) {
        const qnr::UniqueFd fd(::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0));
        sockaddr_in from{};
        from.sin_family = AF_INET;
        from.sin_addr.s_addr = htonl(0x7F000000u | (1u + static_cast<std::uint32_t>(i / 250)) << 8 |
                                     (1u + static_cast<std::uint32_t>(i % 250)));
        ASSERT_EQ(::bind(fd.get(), reinterpret_cast<sockaddr*>(&from), sizeof from), 0);
        auto remote = vessik::net::Remote::create({}, vessik::net::system_random(),
                                                  vessik::net::Role::Client);
        ASSERT_TRUE(remote);
        auto init = remote->create_init_packet();
        ASSERT_TRUE(init);
        auto frame = vessik::net::seal_packet(*remote, Packet(*init), vessik::net::PROTOCOL_MAGIC,
                                              vessik::net::PROTOCOL_VERSION);
        ASSERT_TRUE(frame);
        EXPECT_EQ(::sendto(fd.get(), frame->data(), frame->size(), 0,
                           reinterpret_cast<sockaddr*>(&server), sizeof server),
                  static_cast<ssize_t>(frame->size()));
        // Paced, so the server's socket buffer never overflows.
        if (i % 20 == 19) std::this_thread::sleep_for(5ms);
    }
    ASSERT_TRUE(
        eventually([&] { return log.mentions("qnr_server", "Handshake with 127.0.2.50:"); }));

    RunningClient client(port(), server_key());
    EXPECT_TRUE(eventually([&] { return client.state->orbit_synced(); }));
}

TEST_F(AgainstServer, AServerWithAnotherKeyIsNamedAndOneWithTheRightKeyIsThenJoined) {
    // The key the client holds: another server's, made (with a warm state)
    // before this one goes.
    const fs::path other_key = dir_.path() / "other.key";
    qnr::client::Config config = config_for(port(), {});
    {
        qnr::server::Options other = options_;
        other.listen = "127.0.0.1:0";
        other.key_file = other_key;
        auto warm = qnr::server::load_state(qnr::server::state_file_for(options_.key_file));
        ASSERT_TRUE(warm && *warm);
        ASSERT_TRUE(qnr::server::save_state(qnr::server::state_file_for(other_key), **warm));
        auto made = qnr::server::Server::create(other);
        ASSERT_TRUE(made) << made.error().chained();
        config.network.server_public_key = (*made)->identity().public_key;
    }

    RunningClient client(config, quick_timing());
    const std::string where = "127.0.0.1:" + std::to_string(port());
    const std::vector<std::string> told = {
        connecting_line(port()), "The server at " + where + " does not hold the key",
        "in server_public_key ([network] in the config file).",
        "qnr-server prints its key as \"server_public_key = [...]\"",
        "when it first starts; copy that line. Trying again."};
    const auto refusals = [&] {
        std::size_t n = 0;
        for (const auto& line : log.lines())
            n += line.message.find("failed the challenge") != std::string::npos;
        return n;
    };
    // Every Init is answered under the wrong key; the chat says so at the
    // first answer and the third (then the 6th, at 3 s, the 12th ...).
    ASSERT_TRUE(eventually([&] { return refusals() >= 4; }));
    EXPECT_FALSE(client.finished());
    EXPECT_FALSE(client.state->shutdown.load());
    std::vector<std::string> twice = told;
    twice.insert(twice.end(), told.begin() + 1, told.end());
    EXPECT_EQ(chat_without_thumps(*client.state), twice);

    // The server comes back on the same port with the key the client holds.
    stop_server();
    options_.key_file = other_key;
    start_server();
    ASSERT_TRUE(eventually([&] { return client.state->orbit_synced(); }, 5000ms));
    twice.push_back("Connected");
    EXPECT_EQ(chat_without_thumps(*client.state), twice);
}

TEST_F(AgainstServer, NoAnswerIsToldAfterThreeTriesThenMoreRarely) {
    stop_server();
    RunningClient client(port(), server_key(), quick_timing());
    const std::string line =
        "Server 127.0.0.1:" + std::to_string(port()) + " has not answered yet (tried {} times)";
    // Inits at 0, 0.1, 0.3, 0.7, 1.5, 3.0, 4.5 s: three tried by 0.7 s, six by 4.5 s.
    ASSERT_TRUE(eventually([&] { return client.state->chat().size() >= 3; }, 6000ms));
    EXPECT_EQ(client.state->chat(),
              (std::vector<std::string>{connecting_line(port()), fmt::format(fmt::runtime(line), 3),
                                        fmt::format(fmt::runtime(line), 6)}));
    start_server();
    ASSERT_TRUE(eventually([&] { return client.state->orbit_synced(); }, 5000ms));
}

// A lookup the test controls; shared, since the lookup thread may outlive a
// failed test.
struct FakeLookup {
    struct Answers {
        std::mutex mutex;
        std::vector<qnr::Result<std::vector<qnr::client::IpAddr>>> queue;
        std::vector<std::string> asked;
    };
    std::shared_ptr<Answers> answers = std::make_shared<Answers>();

    qnr::client::HostLookupFn fn() const {
        return [answers = answers](const std::string& host) {
            std::lock_guard lock(answers->mutex);
            answers->asked.push_back(host);
            auto answer = answers->queue.front();
            if (answers->queue.size() > 1) answers->queue.erase(answers->queue.begin());
            return answer;
        };
    }
    std::size_t asked() const {
        std::lock_guard lock(answers->mutex);
        return answers->asked.size();
    }
};

qnr::client::IpAddr ipv6_loopback() {
    qnr::client::IpAddr ip;
    ip.v6 = true;
    ip.bytes[15] = 1;
    return ip;
}

TEST_F(AgainstServer, ANameThatDoesNotResolveIsToldAndLookedUpAgainUntilItDoes) {
    FakeLookup lookup;
    lookup.answers->queue = {
        qnr::fail("Name or service not known"), qnr::fail("Name or service not known"),
        qnr::fail("Temporary failure in name resolution"),
        std::vector<qnr::client::IpAddr>{ipv6_loopback(), qnr::client::IpAddr::v4(127, 0, 0, 1)}};
    qnr::client::Config config = config_for(port(), server_key());
    config.network.server_socket_addr =
        qnr::client::ServerAddress(qnr::client::HostPort{"game.example", port()});
    RunningClient client(config, quick_timing(), lookup.fn());
    ASSERT_TRUE(eventually([&] { return client.state->orbit_synced(); }, 5000ms));
    EXPECT_EQ(lookup.asked(), 4u);
    const std::string name = "game.example:" + std::to_string(port());
    // Each reason once; the IPv4 address of the two.
    EXPECT_EQ(
        chat_without_thumps(*client.state),
        (std::vector<std::string>{
            "Connecting to the server at " + name + "\u2026", "Cannot find the server game.example",
            "(Name or service not known); trying again", "Cannot find the server game.example",
            "(Temporary failure in name resolution); trying again", "Connected"}));
    EXPECT_TRUE(log.contains(name + " is 127.0.0.1:" + std::to_string(port())));
    EXPECT_TRUE(log.mentions("qnr_client::network", "Connected to the server at " + name));
}

TEST_F(AgainstServer, LocalhostIsFoundByTheSystemResolver) {
    qnr::client::Config config = config_for(port(), server_key());
    config.network.server_socket_addr =
        *qnr::client::ServerAddress::parse("localhost:" + std::to_string(port()));
    RunningClient client(config, quick_timing());
    ASSERT_TRUE(eventually([&] { return client.state->orbit_synced(); }, 5000ms));
}

TEST_F(AgainstServer, ALostServerIsLookedUpAgain) {
    FakeLookup lookup;
    lookup.answers->queue = {
        std::vector<qnr::client::IpAddr>{qnr::client::IpAddr::v4(127, 0, 0, 1)}};
    qnr::client::Config config = config_for(port(), server_key());
    config.network.server_socket_addr =
        qnr::client::ServerAddress(qnr::client::HostPort{"game.example", port()});
    RunningClient client(config, quick_timing(), lookup.fn());
    ASSERT_TRUE(eventually([&] { return client.state->orbit_synced(); }, 5000ms));
    stop_server();
    ASSERT_TRUE(eventually([&] { return client.state->link_lost(); }, 5000ms));
    start_server();
    ASSERT_TRUE(eventually([&] { return !client.state->link_lost(); }, 5000ms));
    EXPECT_EQ(lookup.asked(), 2u);
}

TEST(NamedServer, AnIpv6OnlyNameGetsAnIpv6Socket) {
    qnr::UniqueFd server(::socket(AF_INET6, SOCK_DGRAM | SOCK_CLOEXEC, 0));
    sockaddr_in6 sa{};
    sa.sin6_family = AF_INET6;
    sa.sin6_addr = in6addr_loopback;
    if (::bind(server.get(), reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0) {
        GTEST_SKIP() << "no IPv6 loopback here";
    }
    socklen_t length = sizeof sa;
    ::getsockname(server.get(), reinterpret_cast<sockaddr*>(&sa), &length);
    FakeLookup lookup;
    lookup.answers->queue = {std::vector<qnr::client::IpAddr>{ipv6_loopback()}};
    qnr::client::Config config;
    config.network.server_socket_addr =
        qnr::client::ServerAddress(qnr::client::HostPort{"six.example", ntohs(sa.sin6_port)});
    RunningClient client(config, qnr::client::LinkTiming::patient(), lookup.fn());
    pollfd p{server.get(), POLLIN, 0};
    ASSERT_EQ(::poll(&p, 1, 3000), 1);
    std::array<std::uint8_t, 256> init;
    EXPECT_EQ(::recv(server.get(), init.data(), init.size(), 0), 96);
}

}  // namespace
