// The network system against the development server, both in this process on
// a free loopback port: the whole conversation as the real programs hold it.

#include <gtest/gtest.h>
#include <poll.h>

#include <array>
#include <filesystem>
#include <set>

#include "common/unique_fd.hpp"
#include "network_fixture.hpp"
#include "server/server.hpp"
#include "server/sim_store.hpp"
#include "tests/support/temp_dir.hpp"

namespace {

using namespace qnr::test;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

class AgainstServer : public ::testing::Test {
  protected:
    void SetUp() override {
        qnr::server::Options options;
        options.listen = "127.0.0.1:0";
        options.key_file = dir_.path() / "server.key";
        options.heartbeat_interval = qnr::server::Seconds(1.0);
        // A warm server: its saved state already stands at the present, so
        // no catch-up from 2019 delays the test. A few steps ahead of it, so
        // that a step boundary passing during a slow set-up cannot leave the
        // server behind.
        qnr::server::Simulation probe(qnr::orbit::OrbitSim::with_default_checkpoint());
        auto state = probe.sim().checkpoint();
        state.step = probe.target_step(std::chrono::system_clock::now() + std::chrono::seconds(10));
        ASSERT_TRUE(qnr::server::save_state(qnr::server::state_file_for(options.key_file), state));

        auto server = qnr::server::Server::create(options);
        ASSERT_TRUE(server) << server.error().chained();
        server_ = std::move(*server);
        ASSERT_TRUE(server_->simulation_current());
        thread_ = std::thread([this] { server_result_ = server_->run(); });
    }
    void TearDown() override {
        if (server_) server_->stop();
        if (thread_.joinable()) thread_.join();
        EXPECT_TRUE(server_result_);
    }
    std::uint16_t port() const {
        sockaddr_in sa;
        std::memcpy(&sa, &server_->local_address().storage, sizeof sa);
        return ntohs(sa.sin_port);
    }

    LogRecorder log;
    std::unique_ptr<qnr::server::Server> server_;

  private:
    qnr::test::TempDir dir_{"qnr-network-test"};
    std::thread thread_;
    qnr::Status server_result_;
};

TEST_F(AgainstServer, HandshakeCheckpointHeartbeatsAndShutdown) {
    const auto started = SteadyClock::now();
    RunningClient client(port(), server_->identity().public_key);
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
    ASSERT_TRUE(eventually([&] { return !client.state->chat().empty(); }, 2500ms));
    EXPECT_EQ(client.state->chat().front(), "thump...");

    client.send(Packet(qnr::messages::ShutdownPacket{}));
    auto result = client.wait_result();
    ASSERT_TRUE(result);
    EXPECT_TRUE(*result);
    EXPECT_TRUE(eventually([&] { return log.mentions("qnr_server", "the client shut down"); }));
}

// Sits between the client and the server on loopback and loses the client's
// datagrams whose ordinal (from 1) the test names, as the network may.
class LossyRelay {
  public:
    LossyRelay(std::uint16_t server_port, std::set<int> lose)
        : lose_(std::move(lose)), front_(bound_socket()), back_(bound_socket()) {
        sockaddr_in server = loopback(server_port);
        EXPECT_EQ(::connect(back_.get(), reinterpret_cast<sockaddr*>(&server), sizeof server), 0);
        thread_ = std::thread([this] { relay(); });
    }
    ~LossyRelay() {
        stop_ = true;
        thread_.join();
    }
    std::uint16_t port() const {
        sockaddr_in sa{};
        socklen_t len = sizeof sa;
        ::getsockname(front_.get(), reinterpret_cast<sockaddr*>(&sa), &len);
        return ntohs(sa.sin_port);
    }
    std::vector<std::size_t> lost_sizes() {
        std::lock_guard lock(mutex_);
        return lost_;
    }

  private:
    static sockaddr_in loopback(std::uint16_t port) {
        sockaddr_in sa{};
        sa.sin_family = AF_INET;
        sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        sa.sin_port = htons(port);
        return sa;
    }
    static qnr::UniqueFd bound_socket() {
        qnr::UniqueFd fd(::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0));
        sockaddr_in sa = loopback(0);
        EXPECT_EQ(::bind(fd.get(), reinterpret_cast<sockaddr*>(&sa), sizeof sa), 0);
        return fd;
    }
    void relay() {
        sockaddr_in client{};
        socklen_t client_len = 0;
        int from_client = 0;
        std::array<std::uint8_t, 2048> buffer;
        while (!stop_) {
            pollfd fds[] = {{front_.get(), POLLIN, 0}, {back_.get(), POLLIN, 0}};
            if (::poll(fds, 2, 50) <= 0) continue;
            if (fds[0].revents & POLLIN) {
                client_len = sizeof client;
                const ssize_t n = ::recvfrom(front_.get(), buffer.data(), buffer.size(), 0,
                                             reinterpret_cast<sockaddr*>(&client), &client_len);
                if (n < 0) continue;
                if (lose_.contains(++from_client)) {
                    std::lock_guard lock(mutex_);
                    lost_.push_back(static_cast<std::size_t>(n));
                } else {
                    (void)::send(back_.get(), buffer.data(), static_cast<std::size_t>(n), 0);
                }
            }
            if ((fds[1].revents & POLLIN) && client_len != 0) {
                const ssize_t n = ::recv(back_.get(), buffer.data(), buffer.size(), 0);
                if (n >= 0) {
                    (void)::sendto(front_.get(), buffer.data(), static_cast<std::size_t>(n), 0,
                                   reinterpret_cast<sockaddr*>(&client), client_len);
                }
            }
        }
    }

    std::set<int> lose_;
    qnr::UniqueFd front_;
    qnr::UniqueFd back_;
    std::atomic<bool> stop_{false};
    std::mutex mutex_;
    std::vector<std::size_t> lost_;
    std::thread thread_;
};

TEST_F(AgainstServer, AClientWhoseFirstHeartbeatIsLostStillHearsTheServer) {
    // The client's second datagram is its first Heartbeat, the one that would
    // have confirmed the session.
    LossyRelay relay(port(), {2});
    RunningClient client(relay.port(), server_->identity().public_key);
    // The server's own heartbeat comes one interval (a second here) after the
    // handshake; the client's answer confirms the session and the checkpoint
    // follows.
    EXPECT_TRUE(eventually([&] { return client.state->orbit_synced(); }, 2000ms));
    EXPECT_EQ(relay.lost_sizes(), std::vector<std::size_t>{52});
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

    RunningClient client(port(), server_->identity().public_key);
    EXPECT_TRUE(eventually([&] { return client.state->orbit_synced(); }));
}

TEST_F(AgainstServer, AWrongServerKeyFailsTheChallenge) {
    vessik::net::Key32 wrong = server_->identity().public_key;
    wrong[0] ^= 1;
    RunningClient client(port(), wrong);
    auto result = client.wait_result();
    ASSERT_TRUE(result);
    ASSERT_FALSE(*result);
    EXPECT_EQ(result->error().chained(),
              "Inbound InitAck nonce response is invalid: Remote failed challenge");
    EXPECT_TRUE(client.state->shutdown.load());
}

}  // namespace
