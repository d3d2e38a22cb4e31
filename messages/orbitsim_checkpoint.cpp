#include "messages/orbitsim_checkpoint.hpp"

#include <fmt/format.h>

#include "net/packets/debug_text.hpp"

namespace qnr::messages {

namespace {

constexpr std::uint64_t kVec3Size = 3 * 8;

void encode_vectors(const std::vector<Vec3>& v, vessik::record::Writer& w) {
    w.count(v.size());
    for (const Vec3& e : v) {
        w.f64(e.x);
        w.f64(e.y);
        w.f64(e.z);
    }
}

std::vector<Vec3> decode_vectors(vessik::record::Reader& r) {
    return r.sequence<Vec3>([](vessik::record::Reader& in) {
        Vec3 e;
        e.x = in.f64();
        e.y = in.f64();
        e.z = in.f64();
        return e;
    });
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
