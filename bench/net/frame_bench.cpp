// Sealing and opening whole frames against the bare AES-128-GCM work on the
// same byte ranges (4 bytes of associated data, header + packet encrypted in
// place, 16-byte tag), so the figures show what the framing costs on top of
// the cipher: sequence number, clock read, request slots, encoding, the one
// buffer allocation, the replay window and the header decode.

#include <benchmark/benchmark.h>
#include <openssl/evp.h>

#include <cstring>
#include <vector>

#include "messages/packet.hpp"
#include "net/packets/frame.hpp"

namespace {

using namespace vessik::net;
using qnr::messages::Packet;
using Bytes = std::vector<std::uint8_t>;

// 4096 frames are sealed before timing, and the open benchmarks cycle through them.
constexpr std::size_t kBatch = 1 << 12;

// Argument 0 gives an empty Heartbeat; any other value gives an OrbitSim checkpoint with four
// bodies, a step count and lap data.
Packet sample_packet(int which) {
    if (which == 0) return HeartbeatPacket{};
    qnr::messages::OrbitsimCheckpoint c;
    c.t0_albedna_rotation = 4.985460973623669;
    for (int i = 0; i < 4; ++i) {
        c.position_meters.push_back({1.0e11 * i, -133772.9690025652 * i, -5.1e10});
        c.velocity_mps.push_back({1354.84 * i, 0.00706, 2778.70});
    }
    c.step = 3220242;
    c.lap_data = {10, 1118, 20, 15270};
    return qnr::messages::OrbitSimPacket{c};
}

// The result of Remote::create is dereferenced, so creation must succeed.
Remote make(Role role) {
    return std::move(*Remote::create({}, system_random(), role));
}

void set_label(benchmark::State& state, const Packet& packet) {
    // The size shown is the frame overhead plus the packet's encoded size.
    state.SetLabel(
        fmt::format("{} frame, {} bytes", packet.name(), kFrameOverhead + packet.encoded_size()));
}

void BM_SealFrame(benchmark::State& state) {
    const Packet packet = sample_packet(static_cast<int>(state.range(0)));
    Remote remote = make(Role::Client);
    for (auto _ : state) {
        auto frame = seal_packet(remote, packet, PROTOCOL_MAGIC, PROTOCOL_VERSION);
        benchmark::DoNotOptimize(frame->data());
    }
    set_label(state, packet);
}

void BM_BareSeal(benchmark::State& state) {
    const Packet packet = sample_packet(static_cast<int>(state.range(0)));
    Bytes frame = Packet(packet).encode();
    // Mirrors a frame's layout: 32 bytes before the packet and 16 tag bytes after it. For a packet
    // of N bytes the buffer is N + 48, text is N + 16 (bytes 16 to N + 31), and the tag lands at N
    // + 32.
    frame.insert(frame.begin(), 32, 0x11);
    frame.resize(frame.size() + 16);
    EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
    // The key is set once here; each pass only changes the IV.
    EVP_EncryptInit_ex(ctx, EVP_aes_128_gcm(), nullptr, kDefaultHandshakeKey.data(), nullptr);
    const int text = static_cast<int>(frame.size() - 32);
    std::uint64_t counter = 0;
    for (auto _ : state) {
        // Bytes 8-15 carry the counter in host byte order, so the 12-byte IV at bytes 4-15 differs
        // on every pass.
        std::memcpy(frame.data() + 8, &counter, 8);
        ++counter;
        int len;
        std::uint8_t spare[16];
        EVP_EncryptInit_ex(ctx, nullptr, nullptr, nullptr, frame.data() + 4);
        // A null output buffer makes this call feed the first 4 bytes as associated data only.
        EVP_EncryptUpdate(ctx, nullptr, &len, frame.data(), 4);
        EVP_EncryptUpdate(ctx, frame.data() + 16, &len, frame.data() + 16, text);
        // Final must run before the tag can be read; for GCM it writes nothing, and spare just
        // gives it a valid pointer.
        EVP_EncryptFinal_ex(ctx, spare, &len);
        EVP_CIPHER_CTX_ctrl(ctx, EVP_CTRL_GCM_GET_TAG, 16, frame.data() + 16 + text);
        benchmark::DoNotOptimize(frame.data());
    }
    EVP_CIPHER_CTX_free(ctx);
    set_label(state, packet);
}

// Frames from the server to open in order; each may be opened only once, so
// the receiver starts afresh whenever the batch runs out.
std::vector<Bytes> sealed_batch(const Packet& packet) {
    Remote server = make(Role::Server);
    std::vector<Bytes> frames;
    for (std::size_t i = 0; i < kBatch; ++i) {
        // Every seal result is dereferenced; the frames are kept in the order they were sealed.
        frames.push_back(*seal_packet(server, packet, PROTOCOL_MAGIC, PROTOCOL_VERSION));
    }
    return frames;
}

void BM_OpenFrame(benchmark::State& state) {
    const Packet packet = sample_packet(static_cast<int>(state.range(0)));
    const std::vector<Bytes> frames = sealed_batch(packet);
    // Each frame is copied into a full-sized receive buffer first, as a socket read would leave
    // it.
    std::vector<std::uint8_t> buffer(kReceiveBufferSize);
    Remote client = make(Role::Client);
    std::size_t next = 0;
    for (auto _ : state) {
        // Once all kBatch frames are used, the client is recreated with timing paused, so the
        // reset is not counted.
        if (next == kBatch) {
            state.PauseTiming();
            client = make(Role::Client);
            next = 0;
            state.ResumeTiming();
        }
        const Bytes& frame = frames[next++];
        std::memcpy(buffer.data(), frame.data(), frame.size());
        // Only the first frame.size() bytes of the buffer are handed over.
        auto opened = open_packet(client, std::span(buffer).first(frame.size()));
        if (!opened) state.SkipWithError("frame did not open");
        benchmark::DoNotOptimize(opened->body.data());
    }
    set_label(state, packet);
}

void BM_BareOpen(benchmark::State& state) {
    const Packet packet = sample_packet(static_cast<int>(state.range(0)));
    const std::vector<Bytes> frames = sealed_batch(packet);
    std::vector<std::uint8_t> buffer(kReceiveBufferSize);
    EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
    EVP_DecryptInit_ex(ctx, EVP_aes_128_gcm(), nullptr, kDefaultHandshakeKey.data(), nullptr);
    std::size_t next = 0;
    for (auto _ : state) {
        // Bare GCM keeps no replay window, so the same frames are decrypted again and again
        // without any reset.
        if (next == kBatch) next = 0;
        const Bytes& frame = frames[next++];
        std::memcpy(buffer.data(), frame.data(), frame.size());
        // Same layout as in BM_BareSeal: text covers the header tail and the packet, and the last
        // 16 bytes are the tag.
        const int text = static_cast<int>(frame.size() - 32);
        int len;
        std::uint8_t spare[16];
        EVP_DecryptInit_ex(ctx, nullptr, nullptr, nullptr, buffer.data() + 4);
        EVP_DecryptUpdate(ctx, nullptr, &len, buffer.data(), 4);
        EVP_DecryptUpdate(ctx, buffer.data() + 16, &len, buffer.data() + 16, text);
        // The tag must be set before Final, which returns 1 only when it matches; a key or IV
        // layout that differs from seal_packet's would turn every pass into an error.
        EVP_CIPHER_CTX_ctrl(ctx, EVP_CTRL_GCM_SET_TAG, 16, buffer.data() + 16 + text);
        if (EVP_DecryptFinal_ex(ctx, spare, &len) != 1) state.SkipWithError("frame did not open");
        benchmark::DoNotOptimize(buffer.data());
    }
    EVP_CIPHER_CTX_free(ctx);
    set_label(state, packet);
}

void BM_DecodePacket(benchmark::State& state) {
    const Packet packet = sample_packet(static_cast<int>(state.range(0)));
    // Encoded once; only decoding is timed, with no cipher work at all.
    const Bytes body = packet.encode();
    for (auto _ : state) {
        auto decoded = Packet::decode(body);
        benchmark::DoNotOptimize(decoded);
    }
    set_label(state, packet);
}

// Every sealed frame reads the protocol clock once; its price depends on the
// machine's clock source, so it is shown on its own.
void BM_ProtocolClock(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(protocol_clock());
}

// Argument 0: Heartbeat, 1: OrbitSim.
BENCHMARK(BM_SealFrame)->Arg(0)->Arg(1);
BENCHMARK(BM_BareSeal)->Arg(0)->Arg(1);
BENCHMARK(BM_OpenFrame)->Arg(0)->Arg(1);
BENCHMARK(BM_BareOpen)->Arg(0)->Arg(1);
BENCHMARK(BM_DecodePacket)->Arg(0)->Arg(1);
// The clock benchmark takes no argument.
BENCHMARK(BM_ProtocolClock);

}  // namespace

// Supplies main, which runs every benchmark registered above.
BENCHMARK_MAIN();
