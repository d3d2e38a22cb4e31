/*
 * Checks each Packet variant against fixed byte layouts: its index, name, answer flag and size,
 * the exact encodings of Login and OrbitSim, the Encoding errors that bad input yields, and a
 * debug text that hides credentials. one_of_each builds one packet per variant in index order,
 * with default_checkpoint as the OrbitSim payload. Both feed the table test and the corpus of the
 * random-input test, which requires anything that decodes to encode back to a prefix of its input.
 */
#include "messages/packet.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <random>

namespace {

using namespace qnr::messages;
using Bytes = std::vector<std::uint8_t>;
using vessik::net::NetError;

// Four positions and four velocities make each list an 8-byte count plus 4 × 24 bytes, so the
// checkpoint encodes as 8 + 104 + 104 + 8 + 16 = 240 bytes.
OrbitsimCheckpoint default_checkpoint() {
    OrbitsimCheckpoint c;
    c.t0_albedna_rotation = 4.985460973623669;
    c.position_meters = {{104850824234.91963, -133772.9690025652, -51928349478.32155},
                         {-575469495317.0565, 765662.5548797823, 285006664052.29224},
                         {-533717287865.82965, -3666445546.6384306, 261552780346.19302},
                         {-586498538447.3865, 858507.6316873671, 288959583318.08887}};
    c.velocity_mps = {{1354.8431909762198, 0.007061522887847082, 2778.703484243889},
                      {-7436.115273305418, -0.08344414960601923, -15251.002297172608},
                      {7622.534922397624, 5209.728639633276, 12444.919057642623},
                      {-31108.61571694756, 0.09307760343450228, -72748.92761265708}};
    c.step = 3220242;
    c.lap_data = {10, 1118, 20, 15270};
    return c;
}

// Element i must be the variant with index i, because the table test compares each position to
// p.index() and to the encoded index word.
std::vector<Packet> one_of_each() {
    InitPacket init;
    init.public_key.fill(7);
    init.init_nonce.fill(9);
    InitAckPacket ack;
    ack.public_key.fill(1);
    ack.nonce_response_1.fill(2);
    ack.nonce_response_2.fill(3);
    // The Register password holds one two-byte UTF-8 character, so its eight characters encode as
    // 9 bytes.
    return {init,
            ack,
            UpgradeRequiredPacket{4},
            HeartbeatPacket{},
            HeartbeatAckPacket{},
            ShutdownPacket{},
            ShutdownCompletePacket{},
            RegisterPacket{{"new-user", "pässword"}},
            RegisterSuccessPacket{},
            RegisterFailurePacket{},
            LoginPacket{{"al", "pwd"}},
            LoginSuccessPacket{},
            LoginFailurePacket{},
            OrbitSimPacket{default_checkpoint()}};
}

TEST(Packet, EveryVariantInIndexOrderWithItsSizeNameAndRoundTrip) {
    struct Expect {
        std::string_view name;
        std::uint64_t size;
        bool expects_answer;
    };
    // Every size counts the 4-byte index word. A packet without fields is that word alone, and
    // UpgradeRequired adds a 4-byte version. A string is an 8-byte count and then its bytes, so
    // Register is 4 + (8 + 8) + (8 + 9) = 37 and Login is 4 + (8 + 2) + (8 + 3) = 25.
    const Expect expected[] = {
        {"Init", 48, true},
        {"InitAck", 100, false},
        {"UpgradeRequired", 8, false},
        {"Heartbeat", 4, true},
        {"HeartbeatAck", 4, false},
        {"Shutdown", 4, false},
        {"ShutdownComplete", 4, false},
        {"Register", 20 + 8 + 9, true},
        {"RegisterSuccess", 4, false},
        {"RegisterFailure", 4, false},
        {"Login", 25, true},
        {"LoginSuccess", 4, false},
        {"LoginFailure", 4, false},
        {"OrbitSim", 4 + 240, false},
    };
    const auto packets = one_of_each();
    ASSERT_EQ(packets.size(), std::size(expected));
    for (std::uint32_t i = 0; i < packets.size(); ++i) {
        const Packet& p = packets[i];
        SCOPED_TRACE(expected[i].name);
        EXPECT_EQ(p.index(), i);
        EXPECT_EQ(p.name(), expected[i].name);
        EXPECT_EQ(packet_name(p), expected[i].name);
        EXPECT_EQ(p.expects_answer(), expected[i].expects_answer);
        EXPECT_EQ(p.encoded_size(), expected[i].size);

        const Bytes bytes = p.encode();
        ASSERT_EQ(bytes.size(), expected[i].size);
        // The index is written as a little-endian u32; for example, OrbitSim's 13 becomes 0D 00 00
        // 00.
        EXPECT_EQ(Bytes(bytes.begin(), bytes.begin() + 4),
                  (Bytes{static_cast<std::uint8_t>(i), 0, 0, 0}));
        EXPECT_EQ(Packet::decode(bytes), p);
    }
}

TEST(Packet, LoginEncodesCountsThenBytes) {
    // Index 10, then each string as an 8-byte little-endian length followed by its bytes, login
    // before password.
    const Bytes expected = {0x0A, 0, 0, 0, 2, 0, 0, 0, 0, 0,   0,   0,  'a',
                            'l',  3, 0, 0, 0, 0, 0, 0, 0, 'p', 'w', 'd'};
    EXPECT_EQ(Packet(LoginPacket{{"al", "pwd"}}).encode(), expected);
}

TEST(Packet, OrbitSimCarriesTheCheckpointFieldByField) {
    const Bytes bytes = Packet(OrbitSimPacket{default_checkpoint()}).encode();
    // Walks the encoding by hand: index, angle, position count, four skipped positions, velocity
    // count, three skipped velocities, the fourth one's x, its skipped y and z, then step and the
    // four lap fields, which must end the buffer exactly.
    vessik::record::Reader r(bytes);
    EXPECT_EQ(r.u32(), 13u);
    EXPECT_EQ(r.f64(), 4.985460973623669);
    EXPECT_EQ(r.u64(), 4u);
    r.view(4 * 24);
    EXPECT_EQ(r.u64(), 4u);
    r.view(3 * 24);
    EXPECT_EQ(r.f64(), -31108.61571694756);
    r.view(16);
    EXPECT_EQ(r.u64(), 3220242u);
    EXPECT_EQ(r.u32(), 10u);
    EXPECT_EQ(r.u32(), 1118u);
    EXPECT_EQ(r.u32(), 20u);
    EXPECT_EQ(r.u32(), 15270u);
    EXPECT_EQ(r.remaining(), 0u);

    // Each list has its own count, so lengths may differ: two positions take 8 + 48 bytes, and the
    // whole packet, 196 bytes, still round-trips.
    OrbitsimCheckpoint uneven = default_checkpoint();
    uneven.position_meters.resize(2);
    const Packet p = OrbitSimPacket{uneven};
    EXPECT_EQ(p.encoded_size(), 4u + 8 + (8 + 48) + (8 + 96) + 8 + 16);
    EXPECT_EQ(Packet::decode(p.encode()), p);
}

TEST(Packet, DecodingErrors) {
    struct Case {
        const char* name;
        Bytes body;
        const char* text_part;
    };
    // A count near 2^63 or 2^64 followed by one byte reports running out of input. The non-UTF-8
    // case is complete in length, a one-byte login of 0xFF and then an empty password, so it fails
    // on content.
    const Case cases[] = {
        {"empty", {}, "unexpected end of input"},
        {"index 14", {14, 0, 0, 0}, "variant index 0 <= i < 14"},
        {"index far out", {0xFF, 0xFF, 0xFF, 0xFF}, "variant index 0 <= i < 14"},
        {"UpgradeRequired missing 2 bytes", {2, 0, 0, 0, 4, 0}, "unexpected end of input"},
        {"Init short", {0, 0, 0, 0, 1, 2, 3}, "unexpected end of input"},
        {"Login with a huge count",
         {10, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x7F, 'a'},
         "unexpected end of input"},
        {"Login not UTF-8",
         {10, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0, 0, 0, 0, 0, 0, 0, 0},
         "invalid UTF-8"},
        {"OrbitSim with a huge count",
         {13, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 1},
         "unexpected end of input"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto decoded = Packet::decode(c.body);
        ASSERT_FALSE(decoded);
        EXPECT_EQ(decoded.error().kind(), NetError::Kind::Encoding);
        EXPECT_NE(decoded.error().text().find(c.text_part), std::string::npos)
            << decoded.error().text();
    }
}

TEST(Packet, BytesAfterThePacketAreIgnored) {
    // Decoding reads only what the variant needs, and the bytes after it are left unread without
    // error.
    EXPECT_EQ(Packet::decode(Bytes{3, 0, 0, 0, 0xEE, 0xEE}), Packet(HeartbeatPacket{}));
    EXPECT_EQ(Packet::decode(Bytes{2, 0, 0, 0, 4, 0, 0, 0, 9}), Packet(UpgradeRequiredPacket{4}));
}

TEST(Packet, DebugRenderingShowsRecordsButNoCredentials) {
    // Packets render as Name(Type { field: value }), with byte arrays as decimal lists. Login and
    // password appear only as byte counts, so neither the user name nor the password shows.
    EXPECT_EQ(Packet(HeartbeatPacket{}).debug_string(), "Heartbeat(HeartbeatPacket)");
    EXPECT_EQ(fmt::format("{}", Packet(UpgradeRequiredPacket{4})),
              "UpgradeRequired(UpgradeRequiredPacket { version: 4 })");
    InitPacket init;
    init.init_nonce[0] = 200;
    EXPECT_EQ(Packet(init).debug_string().substr(0, 46),
              "Init(InitPacket { public_key: [0, 0, 0, 0, 0, ");
    EXPECT_NE(Packet(init).debug_string().find("init_nonce: [200, 0,"), std::string::npos);

    const std::string login = Packet(LoginPacket{{"al", "hunter2"}}).debug_string();
    EXPECT_EQ(login, "Login(LoginPacket { login: <2 bytes>, password: <7 bytes> })");
    const std::string reg = Packet(RegisterPacket{{"someone", "hunter2"}}).debug_string();
    EXPECT_EQ(reg.find("hunter2"), std::string::npos);
    EXPECT_EQ(reg.find("someone"), std::string::npos);

    const std::string orbit = Packet(OrbitSimPacket{default_checkpoint()}).debug_string();
    EXPECT_TRUE(
        orbit.starts_with("OrbitSim(OrbitSimPacket { checkpoint_data: OrbitsimCheckpoint { "
                          "t0_albedna_rotation: Angle(4.985460973623669), position_meters: "
                          "[Vec3 { x: 104850824234.91963, y: -133772.9690025652, "))
        << orbit;
    EXPECT_TRUE(
        orbit.ends_with("step: 3220242, lap_data: LapData { year: 10, abs_day: 1118, "
                        "year_day: 20, day_seconds: 15270 } } })"))
        << orbit;
}

// Random bodies, and truncations and bit flips of valid ones, decode or fail
// cleanly; whatever decodes encodes again to the bytes it was read from.
TEST(PacketFuzz, UntrustedBodiesNeverCrash) {
    // A fixed seed makes every run see the same inputs, so a failure reproduces.
    std::mt19937_64 rng(20261213);
    std::vector<Bytes> corpus;
    for (const Packet& p : one_of_each()) corpus.push_back(p.encode());

    // Trailing bytes are ignored, so a successful decode must re-encode to a prefix of the body;
    // the length check comes before the prefix comparison.
    auto check = [](const Bytes& body) {
        auto decoded = Packet::decode(body);
        if (!decoded) {
            EXPECT_EQ(decoded.error().kind(), NetError::Kind::Encoding);
            return;
        }
        const Bytes again = decoded->encode();
        ASSERT_LE(again.size(), body.size());
        // Floats may be NaNs with other payloads; compare the bytes, not values.
        EXPECT_TRUE(std::equal(again.begin(), again.end(), body.begin()));
    };
    // This produces 20000 bodies of 0 to 299 bytes. About three in four of those with at least 4
    // bytes get an index word in 0..13.
    for (int i = 0; i < 20000; ++i) {
        Bytes body(rng() % 300);
        for (auto& b : body) b = static_cast<std::uint8_t>(rng());
        // Mostly valid indices, so the payload decoders see the input too.
        if (body.size() >= 4 && rng() % 4 != 0) {
            body[0] = static_cast<std::uint8_t>(rng() % 14);
            body[1] = body[2] = body[3] = 0;
        }
        check(body);
    }
    // Every prefix of each valid encoding, from empty to whole, and every single-bit flip of it
    // are checked.
    for (const Bytes& valid : corpus) {
        for (std::size_t n = 0; n <= valid.size(); ++n)
            check(Bytes(valid.begin(), valid.begin() + n));
        for (std::size_t bit = 0; bit < valid.size() * 8; ++bit) {
            Bytes flipped = valid;
            flipped[bit / 8] ^= static_cast<std::uint8_t>(1u << (bit % 8));
            check(flipped);
        }
    }
}

}  // namespace
