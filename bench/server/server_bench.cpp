// What the development server spends per datagram: a heartbeat in a session,
// a handshake, and the drops that a flood costs; and one catch-up slice.

#include <benchmark/benchmark.h>
#include <fmt/format.h>
#include <netinet/in.h>

#include <cstring>

#include "net/packets/frame.hpp"
#include "server/options.hpp"
#include "server/session_table.hpp"
#include "server/simulation.hpp"

namespace {

using qnr::messages::Packet;
using qnr::server::Clock;
using Bytes = std::vector<std::uint8_t>;

vessik::net::PeerAddress loopback(std::uint16_t port) {
    return *qnr::server::parse_socket_address(fmt::format("127.0.0.1:{}", port));
}

class NullOutbox final : public qnr::server::Outbox {
  public:
    void send(const vessik::net::PeerAddress&, std::span<const std::uint8_t> frame) override {
        bytes += frame.size();
    }
    std::size_t bytes = 0;
};

vessik::net::Remote client_remote() {
    return std::move(
        *vessik::net::Remote::create({}, vessik::net::system_random(), vessik::net::Role::Client));
}

Bytes seal(vessik::net::Remote& remote, const Packet& packet) {
    return std::move(*vessik::net::seal_packet(remote, packet, vessik::net::PROTOCOL_MAGIC,
                                               vessik::net::PROTOCOL_VERSION));
}

std::unique_ptr<qnr::server::SessionTable> new_table(std::size_t max_sessions) {
    qnr::server::SessionLimits limits;
    limits.max_sessions = max_sessions;
    auto key = std::make_shared<vessik::net::Ed25519SigningKey>(
        std::move(*vessik::net::Ed25519SigningKey::generate(*vessik::net::system_random())));
    return std::make_unique<qnr::server::SessionTable>(
        limits, std::move(key), vessik::net::system_random(),
        [] { return std::optional<qnr::orbit::OrbitsimCheckpoint>(); });
}

// A Heartbeat from an established client: open, decode, answer. Sealing the
// client's frame is part of each iteration (a frame can be used only once).
void BM_SessionHeartbeat(benchmark::State& state) {
    auto table = new_table(16);
    NullOutbox out;
    auto remote = client_remote();
    const auto address = loopback(45000);
    const auto now = Clock::now();
    Bytes init = seal(remote, Packet(*remote.create_init_packet()));
    table->on_datagram(address, init, now, out);
    for (auto _ : state) {
        Bytes frame = seal(remote, Packet(qnr::messages::HeartbeatAckPacket{}));
        table->on_datagram(address, frame, now, out);
    }
    benchmark::DoNotOptimize(out.bytes);
}
BENCHMARK(BM_SessionHeartbeat);

// A complete handshake on the server side: authenticate the Init, a new
// Remote with its X25519 key, the Ed25519 signature, the key agreement.
void BM_Handshake(benchmark::State& state) {
    auto table = new_table(1 << 20);
    NullOutbox out;
    const auto now = Clock::now();
    std::uint16_t port = 1;
    for (auto _ : state) {
        state.PauseTiming();
        auto remote = client_remote();
        Bytes init = seal(remote, Packet(*remote.create_init_packet()));
        if (port == 0) table = new_table(1 << 20);
        state.ResumeTiming();
        table->on_datagram(loopback(port++), init, now, out);
    }
    benchmark::DoNotOptimize(out.bytes);
}
BENCHMARK(BM_Handshake);

// Flood costs: a 96-byte forgery that fails the handshake-key check, and a
// datagram with a foreign magic.
void BM_DropForgedInit(benchmark::State& state) {
    auto table = new_table(16);
    NullOutbox out;
    auto remote = client_remote();
    const Bytes genuine = seal(remote, Packet(*remote.create_init_packet()));
    const auto now = Clock::now();
    for (auto _ : state) {
        Bytes forged = genuine;
        forged[50] ^= 1;
        table->on_datagram(loopback(46000), forged, now, out);
    }
    benchmark::DoNotOptimize(out.bytes);
}
BENCHMARK(BM_DropForgedInit);

void BM_DropForeignMagic(benchmark::State& state) {
    auto table = new_table(16);
    NullOutbox out;
    Bytes noise(64, 0x5A);
    const auto now = Clock::now();
    for (auto _ : state) table->on_datagram(loopback(46001), noise, now, out);
    benchmark::DoNotOptimize(out.bytes);
}
BENCHMARK(BM_DropForeignMagic);

// One catch-up slice of 100 000 steps, as the event loop runs them.
void BM_CatchUpSlice(benchmark::State& state) {
    qnr::server::Simulation simulation(qnr::orbit::OrbitSim::with_default_checkpoint());
    const auto now = std::chrono::system_clock::now();
    for (auto _ : state) benchmark::DoNotOptimize(simulation.advance(now, 100'000));
    state.counters["ns_per_step"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * 100'000,
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_CatchUpSlice)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
