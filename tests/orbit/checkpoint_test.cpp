/*
 * Tests for orbit checkpoints, which are the simulator state shipped as Base64 text or raw bytes
 * and applied to an `OrbitSim`. The default Base64 text must decode to a known table of values.
 * Encoding and decoding must round-trip with a predictable size, and any malformed byte string
 * must be rejected. A checkpoint may list fewer bodies than the simulator holds, and only the
 * listed bodies move. Any rejected checkpoint leaves the simulator untouched and logs exactly one
 * error. A server and a client that share a checkpoint must then step bit-identically.
 */
#include "orbit/orbitsim/checkpoint.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <random>
#include <span>
#include <string>
#include <vector>

#include "common/log.hpp"
#include "orbit/orbitsim/base64.hpp"
#include "orbit/orbitsim/orbit_sim.hpp"

namespace qnr::orbit {
namespace {

using ::testing::HasSubstr;

// The values `kDefaultCheckpointBase64` must decode to. Vectors are in body index order: 0 Songi,
// 1 Sarbi, 2 Albedna, 3 Nebutia, as the error messages in the rejection test show.
OrbitsimCheckpoint table_checkpoint() {
    OrbitsimCheckpoint c;
    c.t0_albedna_rotation = 4.985460973623669;
    c.position_meters = {
        {104850824234.91963, -133772.9690025652, -51928349478.32155},
        {-575469495317.0565, 765662.5548797823, 285006664052.29224},
        {-533717287865.82965, -3666445546.6384306, 261552780346.19302},
        {-586498538447.3865, 858507.6316873671, 288959583318.08887},
    };
    c.velocity_mps = {
        {1354.8431909762198, 0.007061522887847082, 2778.703484243889},
        {-7436.115273305418, -0.08344414960601923, -15251.002297172608},
        {7622.534922397624, 5209.728639633276, 12444.919057642623},
        {-31108.61571694756, 0.09307760343450228, -72748.92761265708},
    };
    c.step = 3220242;
    c.lap_data = {10, 1118, 20, 15270};
    return c;
}

TEST(Checkpoint, DefaultTextDecodesToTheTableExactly) {
    // 320 Base64 characters carry 320 / 4 * 3 = 240 bytes. That matches the record size for four
    // positions and four velocities: 8 + (8 + 96) + (8 + 96) + 8 + 16 = 240.
    EXPECT_EQ(kDefaultCheckpointBase64.size(), 320u);
    auto bytes = base64_decode(kDefaultCheckpointBase64);
    ASSERT_TRUE(bytes) << bytes.error().chained();
    EXPECT_EQ(bytes->size(), 240u);
    auto checkpoint = decode_checkpoint(*bytes);
    ASSERT_TRUE(checkpoint) << checkpoint.error().chained();
    EXPECT_EQ(*checkpoint, table_checkpoint());

    const OrbitSim sim = OrbitSim::with_default_checkpoint();
    EXPECT_EQ(sim.checkpoint(), table_checkpoint());
    EXPECT_EQ(sim.get_body(kAlbedna).name, "Albedna");
}

TEST(Checkpoint, RecordRoundTripAndSize) {
    OrbitsimCheckpoint c = table_checkpoint();
    // Position and velocity counts may differ from each other and from the body count; the record
    // encodes each list with its own count.
    c.position_meters.resize(2);
    c.velocity_mps.resize(3);
    const auto bytes = encode_checkpoint(c);
    // The rotation is 8 bytes, then each list is an 8-byte count plus 24 bytes per vector, then 8
    // bytes of step and 16 of lap data: 8 + 56 + 80 + 8 + 16 = 168.
    EXPECT_EQ(bytes.size(), 8u + (8 + 24 * 2) + (8 + 24 * 3) + 8 + 16);
    EXPECT_EQ(c.encoded_size(), bytes.size());
    auto back = decode_checkpoint(bytes);
    ASSERT_TRUE(back);
    EXPECT_EQ(*back, c);
}

TEST(Checkpoint, MalformedRecordsAreErrors) {
    const auto good = encode_checkpoint(table_checkpoint());
    struct Case {
        const char* what;
        std::vector<std::uint8_t> bytes;
        const char* cause;
    };
    std::vector<std::uint8_t> trailing = good;
    trailing.push_back(0);
    std::vector<std::uint8_t> huge_count = good;
    // Byte 15 is the top byte of the little-endian 8-byte position count that follows the 8-byte
    // rotation. Writing 0x10 there makes the count 2^60, so the decoder must notice the input runs
    // out rather than trust the count.
    huge_count[8 + 7] = 0x10;  // 2^60 positions
    const Case cases[] = {
        {"truncated", {good.begin(), good.end() - 1}, "unexpected end of input"},
        {"empty", {}, "unexpected end of input"},
        {"trailing byte", trailing, "1 bytes after its end"},
        {"count beyond the input", huge_count, "unexpected end of input"},
    };
    for (const Case& c : cases) {
        auto result = decode_checkpoint(c.bytes);
        ASSERT_FALSE(result) << c.what;
        EXPECT_THAT(result.error().chained(), HasSubstr(c.cause)) << c.what;
    }
    // Every strict prefix of a valid record, including the empty one, must fail to decode.
    for (std::size_t n = 0; n < good.size(); ++n) {
        EXPECT_FALSE(decode_checkpoint(std::span(good).first(n))) << n << " bytes";
    }
}

TEST(Checkpoint, GarbageNeverCorruptsTheSimulation) {
    // Whatever the server's packet decodes to, applying it either fails and
    // changes nothing or yields a state the simulator can step.
    std::mt19937_64 rng(7);
    // With the fixed seed 7 the 5000 mutations are the same on every run, so a failure can be
    // reproduced.
    const auto genuine = encode_checkpoint(table_checkpoint());
    OrbitSim sim = OrbitSim::with_default_checkpoint();
    for (int i = 0; i < 5000; ++i) {
        std::vector<std::uint8_t> bytes = genuine;
        // One to four bytes are overwritten with random values; the same index may be hit twice.
        for (int flips = 1 + static_cast<int>(rng() % 4); flips > 0; --flips) {
            bytes[rng() % bytes.size()] = static_cast<std::uint8_t>(rng());
        }
        auto decoded = decode_checkpoint(bytes);
        // Corrupt records that still decode are applied to one shared simulator, so successful
        // applications accumulate across iterations.
        if (!decoded) continue;
        const OrbitsimCheckpoint before = sim.checkpoint();
        if (!sim.apply_checkpoint(*decoded)) {
            ASSERT_EQ(sim.checkpoint(), before);
        }
    }
}

// Decoding is strict. Padding, whitespace and URL-safe characters are rejected, and a length that
// leaves one character over is rejected. Leftover bits in the last character must be zero. Each
// accepted text must also be exactly what `base64_encode` produces for its bytes, so the encoder
// emits no padding.
TEST(Base64, StrictDecoding) {
    struct Case {
        std::string text;
        const char* error;  // null: decodes to `bytes`
        std::vector<std::uint8_t> bytes;
    };
    const Case cases[] = {
        {"", nullptr, {}},
        {"Zg", nullptr, {'f'}},
        {"Zm8", nullptr, {'f', 'o'}},
        {"Zm9v", nullptr, {'f', 'o', 'o'}},
        {"+/+/", nullptr, {0xFB, 0xFF, 0xBF}},
        {"Zg==", "padding at offset 2 is not accepted", {}},
        {"Zm\n9", "invalid Base64 character 0x0a at offset 2", {}},
        {"Zm-v", "invalid Base64 character 0x2d at offset 2", {}},
        {"Zm9vY", "invalid Base64 length 5", {}},
        {"Zh", "non-zero trailing bits", {}},  // 'h' leaves bits that no byte holds
        {"Zm9", "non-zero trailing bits", {}},
    };
    for (const Case& c : cases) {
        auto result = base64_decode(c.text);
        if (c.error == nullptr) {
            ASSERT_TRUE(result) << c.text << ": " << result.error().chained();
            EXPECT_EQ(*result, c.bytes) << c.text;
            EXPECT_EQ(base64_encode(c.bytes), c.text);
        } else {
            ASSERT_FALSE(result) << c.text;
            // `plain()` is the Base64 error on its own. The check on `bad` below uses `chained()`,
            // which prefixes the checkpoint context.
            EXPECT_THAT(result.error().plain(), HasSubstr(c.error)) << c.text;
        }
    }
    auto bad = checkpoint_from_base64("Zg==");
    ASSERT_FALSE(bad);
    EXPECT_THAT(bad.error().chained(),
                HasSubstr("Invalid Base64 orbit checkpoint: Base64 padding"));
}

// Two positions replace bodies 0 and 1 only, while four velocities replace every body's velocity.
// The rotation, step and lap data are always replaced.
TEST(Checkpoint, PartialCheckpointMovesOnlyTheListedBodies) {
    OrbitSim sim = OrbitSim::with_default_checkpoint();
    const OrbitsimCheckpoint before = sim.checkpoint();

    OrbitsimCheckpoint partial;
    partial.t0_albedna_rotation = 1.5;
    partial.position_meters = {{1e11, 2, 3}, {-4e11, 5, 6}};
    partial.velocity_mps = {{7, 8, 9}, {10, 11, 12}, {13, 14, 15}, {16, 17, 18}};
    partial.step = 42;
    partial.lap_data = {1, 2, 3, 4};
    ASSERT_TRUE(sim.apply_checkpoint(partial));

    const OrbitsimCheckpoint after = sim.checkpoint();
    EXPECT_EQ(after.position_meters[0], (Vec3{1e11, 2, 3}));
    EXPECT_EQ(after.position_meters[1], (Vec3{-4e11, 5, 6}));
    EXPECT_EQ(after.position_meters[2], before.position_meters[2]);
    EXPECT_EQ(after.position_meters[3], before.position_meters[3]);
    EXPECT_EQ(after.velocity_mps, partial.velocity_mps);
    EXPECT_EQ(after.t0_albedna_rotation, 1.5);
    EXPECT_EQ(after.step, 42u);
    EXPECT_EQ(after.lap_data, (LapData{1, 2, 3, 4}));
}

TEST(Checkpoint, InvalidCheckpointIsRejectedWholeAndLogged) {
    std::vector<std::string> errors;
    // Collects error-level log lines so each rejected case can be shown to log exactly once.
    log::ScopedCapture capture([&](const log::Record& r) {
        if (r.level == log::Level::Error) errors.emplace_back(r.message);
    });
    OrbitSim sim = OrbitSim::with_default_checkpoint();
    const OrbitsimCheckpoint before = sim.checkpoint();

    struct Case {
        const char* what;
        OrbitsimCheckpoint checkpoint;
        const char* cause;
    };
    // Each case starts from the table with step 1 and rotation 0.5 and makes a single change, so
    // its `cause` names that change.
    auto with = [](auto change) {
        OrbitsimCheckpoint c = table_checkpoint();
        c.step = 1;
        c.t0_albedna_rotation = 0.5;
        change(c);
        return c;
    };
    const Case cases[] = {
        {"five positions", with([](auto& c) {
             c.position_meters.push_back({1, 1, 1});
         }),
         "5 positions for 4 bodies"},
        {"five velocities", with([](auto& c) {
             c.velocity_mps.push_back({1, 1, 1});
         }),
         "5 velocities for 4 bodies"},
        {"NaN position", with([](auto& c) { c.position_meters[3].y = std::nan(""); }),
         "not finite"},
        {"infinite phase", with([](auto& c) { c.t0_albedna_rotation = INFINITY; }), "not finite"},
        // Finite, but the forces between bodies at one point are 0/0.
        {"bodies at one point", with([](auto& c) {
             c.position_meters.assign(4, {1e11, 0, 0});
         }),
         "Songi and Sarbi 0 m apart"},
        {"planet inside its neighbour", with([](auto& c) {
             // The two bodies sit 8e6 m apart, below the 8.81e6 m the message gives as the limit
             // their radii allow.
             c.position_meters[3] = c.position_meters[2] + Vec3{8e6, 0, 0};
         }),
         "Albedna and Nebutia 8e+06 m apart, closer than their radii allow (8.81e+06 m)"},
        // A partial checkpoint is judged with the bodies it leaves in place.
        {"moved onto a body it does not list", with([](auto& c) {
             const Vec3 sarbi = c.position_meters[1];
             // A single listed position overwrites body 0 with body 1's position. The simulator's
             // body 1 still holds the same table value, so the pair is 0 m apart even though body
             // 1 is not listed.
             c.position_meters = {sarbi};
         }),
         "Songi and Sarbi 0 m apart"},
        {"far beyond any orbit", with([](auto& c) { c.position_meters[3].x = 1e300; }),
         "Nebutia at 1e+300 m from the origin"},
        {"faster than light", with([](auto& c) { c.velocity_mps[0].z = -3e8; }),
         "Songi moving at 3e+08 m/s, faster than light"},
    };
    for (const Case& c : cases) {
        errors.clear();
        auto status = sim.apply_checkpoint(c.checkpoint);
        ASSERT_FALSE(status) << c.what;
        EXPECT_THAT(status.error().chained(), HasSubstr(c.cause)) << c.what;
        // Rejection is all-or-nothing: the simulator still equals its state from before the loop.
        EXPECT_EQ(sim.checkpoint(), before) << c.what;
        ASSERT_EQ(errors.size(), 1u) << c.what;
        EXPECT_THAT(errors[0], HasSubstr("Invalid orbit checkpoint")) << c.what;
    }
}

TEST(Checkpoint, ServerStateRoundTripsIntoAnIdenticalClient) {
    // The development server encodes its running state; a client applying it
    // and stepping alongside must stay bit-identical.
    OrbitSim server = OrbitSim::with_default_checkpoint();
    for (int i = 0; i < 100; ++i) server.step();

    // The round trip through bytes must keep every double bit-exact, or the two simulators would
    // diverge during the shared steps.
    auto decoded = decode_checkpoint(encode_checkpoint(server.checkpoint()));
    ASSERT_TRUE(decoded);
    // A default-constructed client gets all of its state from the checkpoint.
    OrbitSim client;
    ASSERT_TRUE(client.apply_checkpoint(*decoded));
    for (int i = 0; i < 100; ++i) {
        server.step();
        client.step();
    }
    EXPECT_EQ(client.checkpoint(), server.checkpoint());
}

}  // namespace
}  // namespace qnr::orbit
