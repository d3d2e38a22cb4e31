#pragma once
// A checkpoint is the whole dynamic state of the simulation at one step. The
// server sends them; the client replaces its state with them. Encoded with the
// record encoding: t0 (f64), positions and velocities (u64 count + x, y, z
// f64 each), step (u64), lap data (4 x u32).

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "common/error.hpp"
#include "orbit/orbitsim/dates.hpp"
#include "orbit/orbitsim/linalg.hpp"
#include "record/record.hpp"

namespace qnr::orbit {

struct OrbitsimCheckpoint {
    double t0_albedna_rotation = 0.0;   // radians
    std::vector<Vec3> position_meters;  // in body index order
    std::vector<Vec3> velocity_mps;     // in body index order
    std::uint64_t step = 0;
    LapData lap_data;

    // 8 + (8 + 24 p) + (8 + 24 v) + 8 + 16 bytes; 240 for four bodies.
    std::uint64_t encoded_size() const;
    void encode(vessik::record::Writer& w) const;
    // Decodes inside a larger record (a packet); errors stay in the reader.
    // Any number of entries decodes: apply_checkpoint judges them.
    static OrbitsimCheckpoint decode(vessik::record::Reader& r);

    friend bool operator==(const OrbitsimCheckpoint&, const OrbitsimCheckpoint&) = default;
};

void encode(vessik::record::Writer& w, const Vec3& v);
void encode(vessik::record::Writer& w, const LapData& lap);
Vec3 decode_vec3(vessik::record::Reader& r);
LapData decode_lap_data(vessik::record::Reader& r);

std::vector<std::uint8_t> encode_checkpoint(const OrbitsimCheckpoint& checkpoint);
// Decodes a buffer holding exactly one checkpoint.
qnr::Result<OrbitsimCheckpoint> decode_checkpoint(std::span<const std::uint8_t> bytes);
// Decodes a checkpoint stored as unpadded standard Base64.
qnr::Result<OrbitsimCheckpoint> checkpoint_from_base64(std::string_view text);

// A plausible sky for the time before the server's first checkpoint: step
// 3220242 (mid-November 2019), year 10, day 20.
extern const std::string_view kDefaultCheckpointBase64;

}  // namespace qnr::orbit
