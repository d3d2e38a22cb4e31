#pragma once
// The pieces of the network system's integration tests: a shared state
// without window or assets (test_state.hpp), a scripted server built on the net library that
// sends exactly what a test asks for, and a log recorder.

#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <functional>
#include <mutex>
#include <shared_mutex>
#include <thread>
#include <vector>

#include "client/config/config.hpp"
#include "client/network/network_state_access.hpp"
#include "client/network/network_system.hpp"
#include "common/log.hpp"
#include "common/unique_fd.hpp"
#include "messages/packet.hpp"
#include "net/packets/frame.hpp"
#include "net/remote/remote.hpp"
#include "tests/client/network/test_state.hpp"
#include "tests/support/log_recorder.hpp"
#include "tests/support/loopback_udp.hpp"

namespace qnr::test {

using Bytes = std::vector<std::uint8_t>;
using qnr::client::kServerSyncUnknown;
using qnr::messages::Packet;
using SteadyClock = std::chrono::steady_clock;

// Waits up to timeout for pred to hold.
template <class Pred>
bool eventually(Pred pred, std::chrono::milliseconds timeout = std::chrono::milliseconds(3000)) {
    const auto end = SteadyClock::now() + timeout;
    while (SteadyClock::now() < end) {
        if (pred()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return pred();
}

// The chat's first line, from the network system's creation.
inline std::string connecting_line(std::uint16_t port) {
    return "Connecting to the server at 127.0.0.1:" + std::to_string(port) + "\u2026";
}

inline qnr::client::Config config_for(std::uint16_t port, const vessik::net::Key32& server_key) {
    qnr::client::Config config;
    config.network.server_socket_addr = {qnr::client::IpAddr::v4(127, 0, 0, 1), port};
    config.network.server_public_key = server_key;
    return config;
}

// The network system on its own thread, as start-up runs it.
class RunningClient {
  public:
    RunningClient(std::uint16_t port, const vessik::net::Key32& server_key,
                  qnr::client::LinkTiming timing = {})
        : RunningClient(config_for(port, server_key), std::move(timing)) {}
    // Any configuration; a server given by name is looked up with `lookup`.
    explicit RunningClient(const qnr::client::Config& config, qnr::client::LinkTiming timing = {},
                           qnr::client::HostLookupFn lookup = qnr::client::lookup_host)
        : state(std::make_shared<TestState>()) {
        auto created =
            qnr::client::NetworkSystem::create(std::make_shared<const qnr::client::Config>(config),
                                               state, std::move(timing), std::move(lookup));
        if (!created) throw std::runtime_error(created.error().chained());
        system_ = std::move(*created);
        thread_ = std::thread([this] {
            qnr::Status status = system_->run();
            std::lock_guard lock(mutex_);
            result_ = std::move(status);
            done_ = true;
        });
    }
    ~RunningClient() {
        if (thread_.joinable()) {
            // Ends run the way the application does.
            (void)state->packet_sender().send(Packet(qnr::messages::ShutdownPacket{}));
            thread_.join();
        }
    }
    bool finished() {
        std::lock_guard lock(mutex_);
        return done_;
    }
    // Waits for run to return and gives its result.
    std::optional<qnr::Status> wait_result(
        std::chrono::milliseconds timeout = std::chrono::milliseconds(3000)) {
        if (!eventually([&] { return finished(); }, timeout)) return std::nullopt;
        thread_.join();
        std::lock_guard lock(mutex_);
        return result_;
    }
    void send(Packet packet) { ASSERT_TRUE(state->packet_sender().send(std::move(packet))); }

    std::shared_ptr<TestState> state;

  private:
    std::unique_ptr<qnr::client::NetworkSystem> system_;
    std::thread thread_;
    std::mutex mutex_;
    bool done_ = false;
    qnr::Status result_;
};

// What anyone can send, since the handshake key is public: a HeartbeatAck
// sealed under it with the given nonce counter and the server's role bit.
inline Bytes forge_under_handshake_key(std::uint64_t counter) {
    Bytes frame(4 + 12);
    const std::uint32_t word = vessik::net::PROTOCOL_MAGIC | vessik::net::PROTOCOL_VERSION;
    for (int i = 0; i < 4; ++i)
        frame[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(word >> (8 * i));
    vessik::net::AeadNonce nonce{0x42, 0x17, 0x00, 0x99};  // bit 0 clear: the server's role
    for (int i = 0; i < 8; ++i)
        nonce[static_cast<std::size_t>(4 + i)] = static_cast<std::uint8_t>(counter >> (8 * i));
    std::copy(nonce.begin(), nonce.end(), frame.begin() + 4);
    vessik::net::Header header;
    header.sequence_number = 1;
    frame.resize(frame.size() + vessik::net::Header::kEncodedSize);
    header.pack(std::span(frame).subspan<16, vessik::net::Header::kEncodedSize>());
    const Bytes heartbeat_ack = {0x04, 0x00, 0x00, 0x00};
    frame.insert(frame.end(), heartbeat_ack.begin(), heartbeat_ack.end());
    auto cipher = vessik::net::Aes128Gcm::create(vessik::net::kDefaultHandshakeKey);
    auto tag = cipher->seal(nonce, std::span(frame).first(4), std::span(frame).subspan(16));
    frame.insert(frame.end(), tag->begin(), tag->end());
    return frame;
}

// A server that does only what the test tells it.
class ScriptedServer {
  public:
    struct Frame {
        std::size_t size;
        vessik::net::Header header;
        Packet packet;
        SteadyClock::time_point at;
    };

    ScriptedServer() : identity_(make_identity()), public_key(*identity_.public_key()) {
        auto socket = qnr::test::bind_loopback_udp();
        fd_ = std::move(socket.fd);
        port = socket.port;
    }

    // The next datagram, raw, with its sender remembered as the client.
    std::optional<Bytes> receive_raw(
        std::chrono::milliseconds timeout = std::chrono::milliseconds(3000)) {
        pollfd p{fd_.get(), POLLIN, 0};
        if (::poll(&p, 1, static_cast<int>(timeout.count())) <= 0) return std::nullopt;
        Bytes buffer(2048);
        client_.length = sizeof client_.storage;
        const ssize_t n =
            ::recvfrom(fd_.get(), buffer.data(), buffer.size(), 0,
                       reinterpret_cast<sockaddr*>(&client_.storage), &client_.length);
        if (n < 0) return std::nullopt;
        buffer.resize(static_cast<std::size_t>(n));
        return buffer;
    }
    // The next frame, opened under the current key.
    std::optional<Frame> receive(
        std::chrono::milliseconds timeout = std::chrono::milliseconds(3000)) {
        auto raw = receive_raw(timeout);
        if (!raw) return std::nullopt;
        const auto at = SteadyClock::now();
        const std::size_t size = raw->size();
        auto opened = vessik::net::open_packet(remote(), *raw);
        if (!opened) {
            ADD_FAILURE() << "a client frame that does not open: " << opened.error().text();
            return std::nullopt;
        }
        auto packet = Packet::decode(opened->body);
        if (!packet) return std::nullopt;
        vessik::record::Reader r(std::span<const std::uint8_t>(opened->body.data() - 16, 16));
        return Frame{size, vessik::net::Header::decode(r), *packet, at};
    }
    // Answers the client's Init: returns the Init frame as received. Runs
    // before_answer, if given, between receiving the Init and answering it.
    std::optional<Frame> handshake(const std::function<void()>& before_answer = {}) {
        auto init = receive();
        if (!init) return std::nullopt;
        if (before_answer) before_answer();
        const auto* packet = init->packet.get_if<qnr::messages::InitPacket>();
        if (!packet) return std::nullopt;
        auto ack = remote().answer_init(*packet, identity_);
        EXPECT_TRUE(ack);
        send(Packet(*ack), init->header.sequence_number);
        EXPECT_TRUE(remote().compute_session_key(packet->public_key));
        return init;
    }
    void send(const Packet& packet, std::optional<std::uint32_t> in_reply_to = {}) {
        auto frame = vessik::net::seal_packet(remote(), packet, vessik::net::PROTOCOL_MAGIC,
                                              vessik::net::PROTOCOL_VERSION, in_reply_to);
        ASSERT_TRUE(frame);
        send_raw(*frame);
    }
    Bytes seal(const Packet& packet) {
        return *vessik::net::seal_packet(remote(), packet, vessik::net::PROTOCOL_MAGIC,
                                         vessik::net::PROTOCOL_VERSION);
    }
    void send_raw(const Bytes& bytes) {
        ASSERT_GE(::sendto(fd_.get(), bytes.data(), bytes.size(), 0,
                           reinterpret_cast<const sockaddr*>(&client_.storage), client_.length),
                  0);
    }

    vessik::net::Remote& remote() {
        if (!remote_) {
            auto r = vessik::net::Remote::create(client_, vessik::net::system_random(),
                                                 vessik::net::Role::Server);
            remote_.emplace(std::move(*r));
        }
        return *remote_;
    }

    std::uint16_t port = 0;

  private:
    static vessik::net::Ed25519SigningKey make_identity() {
        return std::move(*vessik::net::Ed25519SigningKey::generate(*vessik::net::system_random()));
    }

    qnr::UniqueFd fd_;
    vessik::net::Ed25519SigningKey identity_;
    vessik::net::PeerAddress client_{};
    std::optional<vessik::net::Remote> remote_;

  public:
    vessik::net::Key32 public_key;
};

}  // namespace qnr::test
