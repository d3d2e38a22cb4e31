// Writes the seed corpus of every fuzz target: frames and records made here,
// and copies of the generated assets (meshes, font atlases, star catalogue,
// terrain, textures). Usage: qnr_fuzz_seeds OUT_DIR [ASSET_DIR]

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <span>
#include <string>
#include <vector>

#include "client/data/data_file.hpp"
#include "client/data/star_file.hpp"
#include "client/data/terrain.hpp"
#include "common/zstd_file.hpp"
#include "dds/dds.hpp"
#include "messages/packet.hpp"
#include "net/packets/frame.hpp"
#include "orbit/orbitsim/orbit_sim.hpp"

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

namespace {

// Creates any missing parent directories first, so callers can name nested paths such as
// out/checkpoint/built_in; trunc replaces an older seed of the same name instead of appending to
// it.
void write(const fs::path& path, std::span<const std::uint8_t> bytes) {
    fs::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
}

// Passes the text's bytes unchanged and with no terminator, so a TOML seed is exactly its
// characters.
void write_text(const fs::path& path, std::string_view text) {
    write(path, std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
}

// Header and body, as they are before sealing.
Bytes plaintext(const qnr::messages::Packet& packet, std::uint32_t sequence,
                std::uint32_t in_reply_to) {
    vessik::net::Header header;
    // A fixed timestamp makes two runs of this tool write identical packet seeds.
    header.timestamp = 123456;
    header.sequence_number = sequence;
    // Zero means no reply: the field keeps its Header default, so the first seed carries none.
    if (in_reply_to != 0) header.in_reply_to = in_reply_to;
    Bytes out;
    vessik::record::Writer w(out);
    header.encode(w);
    packet.encode(w);
    return out;
}

// One plaintext per packet kind, covering handshake, keep-alive, shutdown, account and orbit
// messages; the key and nonce fields hold fixed patterns, so the seeds stay byte-identical between
// runs.
void packet_seeds(const fs::path& dir) {
    using namespace qnr::messages;
    vessik::net::InitPacket init;
    for (std::size_t i = 0; i < init.public_key.size(); ++i)
        init.public_key[i] = static_cast<std::uint8_t>(i * 7);
    vessik::net::InitAckPacket ack;
    ack.nonce_response_1.fill(0xA5);
    RegisterPacket registration;
    registration.login = "alice";
    registration.password = "pässwörd";
    LoginPacket login;
    login.login = "bob";
    login.password = "hunter2";
    const std::vector<std::pair<const char*, Packet>> packets = {
        {"init", Packet(init)},
        {"init_ack", Packet(ack)},
        {"upgrade_required", Packet(UpgradeRequiredPacket{4})},
        {"heartbeat", Packet(HeartbeatPacket{})},
        {"heartbeat_ack", Packet(HeartbeatAckPacket{})},
        {"shutdown", Packet(ShutdownPacket{})},
        {"shutdown_complete", Packet(ShutdownCompletePacket{})},
        {"register", Packet(registration)},
        {"login", Packet(login)},
        {"login_success", Packet(LoginSuccessPacket{})},
        {"orbit_sim",
         Packet(OrbitSimPacket{qnr::orbit::OrbitSim::with_default_checkpoint().checkpoint()})},
    };
    std::uint32_t sequence = 1;
    for (const auto& [name, packet] : packets) {
        // Sequence numbers count from 1 in list order, and each seed after the first replies to
        // the one before it: init is 1 with no reply, init_ack is 2 in reply to 1, and orbit_sim
        // is 11 in reply to 10.
        write(dir / name, plaintext(packet, sequence, sequence > 1 ? sequence - 1 : 0));
        ++sequence;
    }
}

void record_seeds(const fs::path& dir) {
    // [number of operations - 1][operations][record], see record_fuzz.cpp.
    Bytes strings = {3, 4, 5, 6, 7};
    // The writer appends after the five leading bytes. The first of them, 3, gives 3 % 8 + 1 = 4
    // operations, and the next four pick string, character, option with u16 and string sequence,
    // the order of the writes below.
    vessik::record::Writer w(strings);
    w.string("héllo");
    w.character(U'°');
    w.option_tag(true);
    w.u16(513);
    // A count of 2 followed by two strings forms the sequence that operation 7 reads; its second
    // string is empty.
    w.count(2);
    w.string("a");
    w.string("");
    write(dir / "strings", strings);
    Bytes numbers = {3, 0, 1, 2, 3, 8};
    vessik::record::Writer n(numbers);
    n.u8(7);
    n.u32(0x9F38C003);
    n.u64(1ull << 40);
    n.f64(-0.5);
    write(dir / "numbers", numbers);
}

void dds_seeds(const fs::path& dir) {
    using vessik::dds::DxgiFormat;
    struct Seed {
        const char* name;
        vessik::dds::TextureDesc desc;
        std::size_t bytes;
    };
    // The byte counts add up per level and layer. An 8x8 BC1 level is 2x2 blocks of 8 bytes = 32,
    // and the three smaller levels take one block each, 56 in all. The RGBA array has 16 bytes at
    // 2x2 and 4 at 1x1 for each of its 3 layers. The cube holds six one-block BC4 faces.
    const Seed seeds[] = {
        {"bc1_8x8_mips", {DxgiFormat::BC1_UNORM, 8, 8, 4, 1, false}, 32 + 8 + 8 + 8},
        {"bc7_4x4", {DxgiFormat::BC7_UNORM, 4, 4, 1, 1, false}, 16},
        {"bc4_cube_4x4", {DxgiFormat::BC4_UNORM, 4, 4, 1, 1, true}, 6 * 8},
        {"rgba_2x2_array", {DxgiFormat::R8G8B8A8_UNORM, 2, 2, 2, 3, false}, 3 * (16 + 4)},
    };
    for (const Seed& s : seeds) {
        auto dds = vessik::dds::make_dx10_dds(s.desc, Bytes(s.bytes, 0x5A));
        // A descriptor that make_dx10_dds refuses is reported and skipped, and the other seeds are
        // still written.
        if (!dds) {
            std::fprintf(stderr, "seed %s: %s\n", s.name, dds.error().text().c_str());
            continue;
        }
        write(dir / s.name, dds->encode());
    }
}

void config_seeds(const fs::path& dir) {
    write_text(dir / "full.toml", R"(code_log_level = "info"
code_log_fileline = false
code_log_detailed_errors = true
[window]
fullscreen = false
width = 1280
height = 720
screen_number = 1
[graphics]
star_pixelation = "SinglePixel"
force_exposure = "Night"
[graphics.renderer]
app_name = "x"
asset_path = "build/assets"
vulkan_debug_output = true
vulkan_log_level = "debug"
vulkan_layers = ["VK_LAYER_KHRONOS_validation"]
fps_cap = 60
reversed_depth_buffer = false
tonemapper = "Reinhard"
gpu_memory_required = 9216000
max_combined_image_samplers = 10
[network]
server_socket_addr = "[::1]:5555"
connect_on_startup = true
packet_message_buffer_size = 16
server_public_key = [0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15,
                     16, 17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 30, 31]
handshake_key = [113, 110, 114, 45, 104, 97, 110, 100, 115, 104, 97, 107, 101, 45, 118, 51]
)");
    // A file with a single section and key, next to full.toml, which fills the window, graphics,
    // renderer and network sections.
    write_text(dir / "minimal.toml", "[network]\nserver_socket_addr = \"127.0.0.1:5555\"\n");
}

// Terrain files of a few dozen bytes each that take the loader's every path.
// The generated terrain (some 460 KB) is no seed: the fuzzer would make
// inputs of its size, each written out and decoded, at a few hundred a
// second, and it reaches no code that these do not.
void terrain_seeds(const fs::path& dir) {
    // All-zero heights of exactly kTerrainBytes, the size the loader takes according to the short
    // and long seeds below.
    const Bytes flat(qnr::client::kTerrainBytes, 0);
    write(dir / "flat.raw.zst", qnr::zstd::compress(flat));
    // Heights that vary, so the walk above interpolates between different
    // samples.
    Bytes ramp(qnr::client::kTerrainBytes);
    // Byte i is i / 1026 cut to 8 bits: bytes 0 to 1025 are 0, bytes 1026 to 2051 are 1, and the
    // value wraps to 0 again at byte 262656.
    for (std::size_t i = 0; i < ramp.size(); ++i) ramp[i] = static_cast<std::uint8_t>(i / 1026);
    write(dir / "ramp.raw.zst", qnr::zstd::compress(ramp));
    // Two frames, and a skippable frame before them.
    const std::size_t half = flat.size() / 2;
    // The two halves are compressed separately and then concatenated, so the loader has to join
    // the output of consecutive frames to reach the full size.
    Bytes frames = qnr::zstd::compress(std::span(flat).first(half));
    const Bytes second = qnr::zstd::compress(std::span(flat).subspan(half));
    frames.insert(frames.end(), second.begin(), second.end());
    write(dir / "two_frames.raw.zst", frames);
    // The skippable frame's payload is the four characters at its end; the two terrain frames
    // follow it unchanged.
    Bytes skippable = {0x50, 0x2A, 0x4D, 0x18, 4, 0, 0, 0, 'q', 'n', 'r', '!'};
    skippable.insert(skippable.end(), frames.begin(), frames.end());
    write(dir / "skippable_first.raw.zst", skippable);
    // One byte short and one byte over the size the loader takes.
    write(dir / "short.raw.zst", qnr::zstd::compress(std::span(flat).first(flat.size() - 1)));
    // All zeros, one byte past the expected size, compressed in a single frame like short.raw.zst.
    write(dir / "long.raw.zst", qnr::zstd::compress(Bytes(flat.size() + 1, 0)));
}

// Copies of the generated assets, small enough to fuzz quickly.
void asset_seeds(const fs::path& out, const fs::path& assets) {
    // Counts only files actually written, for the summary line at the end.
    std::size_t copied = 0;
    const auto copy = [&](const fs::path& from, const fs::path& to) {
        std::error_code ec;
        fs::create_directories(to.parent_path());
        // The error_code overload reports a failed copy through ec instead of throwing, so one
        // unreadable asset is skipped and not counted.
        if (fs::copy_file(from, to, fs::copy_options::overwrite_existing, ec)) ++copied;
    };
    // Meshes are searched at any depth but written flat under their file names, so of two meshes
    // with the same name in different folders only the last one copied remains.
    for (const auto& entry : fs::recursive_directory_iterator(assets / "meshes")) {
        if (entry.path().extension() == ".mesh")
            copy(entry.path(), out / "mesh" / entry.path().filename());
    }
    for (const auto& entry : fs::directory_iterator(assets / "fonts")) {
        if (entry.path().extension() == ".bin")
            copy(entry.path(), out / "font_atlas" / entry.path().filename());
    }
    // The first stars of the catalogue: the whole one is slow to run each time.
    if (auto bytes = qnr::client::read_data_file(assets / qnr::client::kStarVerticesFile)) {
        // A catalogue that fails to read or decode adds no star seed; the remaining assets are
        // still copied.
        auto stars = qnr::client::decode_data<std::vector<qnr::client::StarVertex>>(
            *bytes, [](vessik::record::Reader& r) { return qnr::client::decode_star_vertices(r); });
        if (stars) {
            // Keeps at most the first 64 vertices; a shorter catalogue is written whole.
            stars->resize(std::min<std::size_t>(stars->size(), 64));
            Bytes head;
            vessik::record::Writer w(head);
            qnr::client::encode_star_vertices(w, *stars);
            write(out / "star_file" / "first_stars", head);
            ++copied;
        }
    }
    // Textures whose decoded size stays small.
    for (const auto& entry : fs::directory_iterator(assets / "textures")) {
        // A texture the reader does not return under the 64 KiB cap is skipped and not counted.
        auto decoded = qnr::zstd::read_file(entry.path(), 64 * 1024);
        if (decoded) {
            // The seed is named without its last extension, so a file x.dds.zst becomes dds/x.dds
            // holding the decoded bytes.
            write(out / "dds" / entry.path().stem(), *decoded);
            ++copied;
        }
    }
    std::printf("seeds: %zu files from %s\n", copied, assets.c_str());
}

}  // namespace

int main(int argc, char** argv) {
    // Without an output directory nothing is written and the exit status is 2.
    if (argc < 2) {
        std::fprintf(stderr, "usage: qnr_fuzz_seeds OUT_DIR [ASSET_DIR]\n");
        return 2;
    }
    const fs::path out = argv[1];
    packet_seeds(out / "packet");
    record_seeds(out / "record");
    // The built-in checkpoint, encoded alone, in the form the checkpoint target decodes.
    write(out / "checkpoint" / "built_in", [] {
        Bytes b;
        vessik::record::Writer w(b);
        qnr::orbit::OrbitSim::with_default_checkpoint().checkpoint().encode(w);
        return b;
    }());
    dds_seeds(out / "dds");
    terrain_seeds(out / "terrain");
    config_seeds(out / "config");
    // Asset seeds are optional: a missing second argument, or one that is not a directory, only
    // prints a notice, and the exit status stays 0.
    if (argc >= 3 && fs::is_directory(argv[2])) {
        asset_seeds(out, argv[2]);
    } else {
        std::fprintf(stderr,
                     "seeds: no asset directory, so no mesh, font atlas, star or terrain seeds\n");
    }
    return 0;
}
