// The network system against the development server, both in this process on
// a free loopback port: the whole conversation as the real programs hold it.

#include <gtest/gtest.h>

#include <filesystem>

#include "network_fixture.hpp"
#include "server/log.hpp"
#include "server/server.hpp"
#include "server/sim_store.hpp"

namespace {

using namespace network_test;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

// Gathers the server's log lines for the test to search. The server logs from its own thread, so
// every access takes the mutex.
class ServerLog {
public:
    ServerLog()
        : sink_([this](qnr::server::LogLevel, std::string_view line) {
              std::lock_guard lock(mutex_);
              lines_.emplace_back(line);
          }) {}
    // Matches any part of a line, not whole lines.
    bool contains(std::string_view part) {
        std::lock_guard lock(mutex_);
        for (const auto& l : lines_) {
            if (l.find(part) != std::string::npos) return true;
        }
        return false;
    }

private:
    std::mutex mutex_;
    std::vector<std::string> lines_;
    // Declared last, so the sink is set up after the mutex and the line store and torn down before
    // them.
    qnr::server::ScopedLogSink sink_;
};

// Starts a real server on a loopback port in a per-process temporary directory, runs it on its own
// thread, and stops and cleans it up after each test.
class AgainstServer : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = fs::temp_directory_path() / ("qnr-network-test-" + std::to_string(::getpid()));
        fs::create_directories(dir_);
        qnr::server::Options options;
        // Port 0 lets the system choose a free port, which port() reads back.
        options.listen = "127.0.0.1:0";
        options.key_file = dir_ / "server.key";
        // A one-second heartbeat keeps the server's own heartbeat within the test's 2500 ms wait.
        options.heartbeat_interval = qnr::server::Seconds(1.0);
        // A warm server: its saved state already stands at the present, so
        // no catch-up from 2019 delays the test.
        qnr::server::Simulation probe(qnr::orbit::OrbitSim::with_default_checkpoint());
        auto state = probe.sim().checkpoint();
        // Moves the saved step up to where the clock stands now, and saves it where the server
        // looks for its state.
        state.step = probe.target_step(std::chrono::system_clock::now());
        ASSERT_TRUE(qnr::server::save_state(qnr::server::state_file_for(options.key_file), state));

        auto server = qnr::server::Server::create(options);
        ASSERT_TRUE(server) << server.error().chained();
        server_ = std::move(*server);
        // Stops the test if the server still reports its simulation as behind.
        ASSERT_TRUE(server_->simulation_current());
        // run blocks until stop, and its result is kept for TearDown to check.
        thread_ = std::thread([this] { server_result_ = server_->run(); });
    }
    // Stops the server before joining the thread; run must also have ended without error.
    void TearDown() override {
        if (server_) server_->stop();
        if (thread_.joinable()) thread_.join();
        EXPECT_TRUE(server_result_);
        fs::remove_all(dir_);
    }
    std::uint16_t port() const {
        sockaddr_in sa;
        std::memcpy(&sa, &server_->local_address().storage, sizeof sa);
        return ntohs(sa.sin_port);
    }

    ServerLog server_log;
    LogRecorder log;
    std::unique_ptr<qnr::server::Server> server_;

private:
    fs::path dir_;
    std::thread thread_;
    qnr::Status server_result_;
};

TEST_F(AgainstServer, HandshakeCheckpointHeartbeatsAndShutdown) {
    // The time from start to orbit sync is printed for information only.
    const auto started = SteadyClock::now();
    RunningClient client(port(), server_->identity().public_key);
    ASSERT_TRUE(eventually([&] { return client.state->orbit_synced(); }));
    const auto synced = SteadyClock::now();
    EXPECT_TRUE(log.contains("Synchronized orbit sim"));
    EXPECT_TRUE(server_log.contains("established"));
    std::cout << "client start to synchronized orbit sim: "
              << std::chrono::duration<double, std::milli>(synced - started).count() << " ms\n";
    // The server answered the Init and the Heartbeat with in_reply_to set.
    EXPECT_GE(client.state->server_sync_ms(), 2);
    // A round trip over loopback should stay well under one second.
    EXPECT_LT(client.state->server_sync_ms(), 1000);

    // The server's own heartbeat arrives within its one-second interval.
    ASSERT_TRUE(eventually([&] { return !client.state->chat().empty(); }, 2500ms));
    EXPECT_EQ(client.state->chat().front(), "thump...");

    // A ShutdownPacket from the client ends both sides cleanly: the client returns success, and
    // the server logs the client's shutdown.
    client.send(Packet(qnr::messages::ShutdownPacket{}));
    auto result = client.wait_result();
    ASSERT_TRUE(result);
    EXPECT_TRUE(*result);
    EXPECT_TRUE(eventually([&] { return server_log.contains("the client shut down"); }));
}

TEST_F(AgainstServer, AWrongServerKeyFailsTheChallenge) {
    vessik::net::Key32 wrong = server_->identity().public_key;
    // Flipping one bit of the expected identity key makes the InitAck check fail.
    wrong[0] ^= 1;
    RunningClient client(port(), wrong);
    auto result = client.wait_result();
    ASSERT_TRUE(result);
    ASSERT_FALSE(*result);
    EXPECT_EQ(result->error().chained(), "Inbound InitAck nonce response is invalid: Remote failed challenge");
    // A failed challenge also raises the client's shutdown flag.
    EXPECT_TRUE(client.state->shutdown.load());
}

}  // namespace
