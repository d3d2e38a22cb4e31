#pragma once
// The complete dynamic state of the orbit simulation at one step, as the
// server sends it: body positions and velocities, the step count, the home
// planet's rotation phase and the calendar counters.
//
// Decoding takes any number of entries; whoever applies a checkpoint rejects
// one with more entries than there are bodies.

#include <cstdint>
#include <string>
#include <vector>

#include "record/record.hpp"

namespace qnr::messages {

struct Vec3 {
    double x = 0;
    double y = 0;
    double z = 0;
    bool operator==(const Vec3&) const = default;
};

struct LapData {
    std::uint32_t year = 0;
    std::uint32_t abs_day = 0;
    std::uint32_t year_day = 0;
    std::uint32_t day_seconds = 0;
    bool operator==(const LapData&) const = default;
};

struct OrbitsimCheckpoint {
    static constexpr std::string_view kName = "OrbitsimCheckpoint";

    double t0_albedna_rotation = 0;  // an Angle in radians
    std::vector<Vec3> position_meters;
    std::vector<Vec3> velocity_mps;
    std::uint64_t step = 0;
    LapData lap_data;

    // 8 + (8 + 24 p) + (8 + 24 v) + 8 + 16.
    std::uint64_t encoded_size() const;
    void encode(vessik::record::Writer& w) const;
    static OrbitsimCheckpoint decode(vessik::record::Reader& r);
    std::string debug_string() const;
    bool operator==(const OrbitsimCheckpoint&) const = default;
};

}  // namespace qnr::messages
