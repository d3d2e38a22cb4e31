#include "messages/orbitsim_checkpoint.hpp"

#include <fmt/format.h>

#include "net/packets/debug_text.hpp"

namespace qnr::messages {

namespace {

constexpr std::uint64_t kVec3Size = 3 * 8;
// The encoding is little-endian IEEE and so is the host (the record library
// checks), so a run of Vec3 is its own encoding: one copy instead of three
// writes per vector keeps checkpoint frames cheap to seal and open.
static_assert(sizeof(Vec3) == kVec3Size && std::is_trivially_copyable_v<Vec3>);

void encode_vectors(const std::vector<Vec3>& v, vessik::record::Writer& w) {
    w.count(v.size());
    w.bytes(v.data(), v.size() * sizeof(Vec3));
}

std::vector<Vec3> decode_vectors(vessik::record::Reader& r) {
    const std::uint64_t n = r.count();
    std::vector<Vec3> out;
    // Grows by at most kMaxPreallocation elements before their bytes are read,
    // so a forged count cannot make us allocate much.
    while (r.ok() && out.size() < n) {
        const std::size_t old = out.size();
        out.resize(old + vessik::record::Reader::reservation(n - old));
        r.bytes(out.data() + old, (out.size() - old) * sizeof(Vec3));
    }
    if (!r.ok()) out.clear();
    return out;
}

std::string debug_vectors(const std::vector<Vec3>& v) {
    using vessik::net::debug_text::real;
    std::string out = "[";
    for (std::size_t i = 0; i < v.size(); ++i) {
        if (i) out += ", ";
        out += fmt::format("Vec3 {{ x: {}, y: {}, z: {} }}", real(v[i].x), real(v[i].y), real(v[i].z));
    }
    return out + "]";
}

}  // namespace

std::uint64_t OrbitsimCheckpoint::encoded_size() const {
    return 8 + (8 + kVec3Size * position_meters.size()) + (8 + kVec3Size * velocity_mps.size()) +
           8 + 16;
}

void OrbitsimCheckpoint::encode(vessik::record::Writer& w) const {
    w.f64(t0_albedna_rotation);
    encode_vectors(position_meters, w);
    encode_vectors(velocity_mps, w);
    w.u64(step);
    w.u32(lap_data.year);
    w.u32(lap_data.abs_day);
    w.u32(lap_data.year_day);
    w.u32(lap_data.day_seconds);
}

OrbitsimCheckpoint OrbitsimCheckpoint::decode(vessik::record::Reader& r) {
    OrbitsimCheckpoint c;
    c.t0_albedna_rotation = r.f64();
    c.position_meters = decode_vectors(r);
    c.velocity_mps = decode_vectors(r);
    c.step = r.u64();
    c.lap_data.year = r.u32();
    c.lap_data.abs_day = r.u32();
    c.lap_data.year_day = r.u32();
    c.lap_data.day_seconds = r.u32();
    return c;
}

std::string OrbitsimCheckpoint::debug_string() const {
    return fmt::format(
        "OrbitsimCheckpoint {{ t0_albedna_rotation: Angle({}), position_meters: {}, velocity_mps: "
        "{}, step: {}, lap_data: LapData {{ year: {}, abs_day: {}, year_day: {}, day_seconds: {} }} "
        "}}",
        vessik::net::debug_text::real(t0_albedna_rotation), debug_vectors(position_meters),
        debug_vectors(velocity_mps), step, lap_data.year, lap_data.abs_day, lap_data.year_day,
        lap_data.day_seconds);
}

}  // namespace qnr::messages
