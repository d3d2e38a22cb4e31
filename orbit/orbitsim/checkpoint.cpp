/*
 * Serialises an orbit checkpoint through the record Writer and reads it back with the Reader,
 * field for field in the same order. The member encode and decode work inside a larger record.
 * decode_checkpoint also requires the reader to finish cleanly with no bytes left, and
 * checkpoint_from_base64 puts Base64 decoding in front of it.
 */
#include "orbit/orbitsim/checkpoint.hpp"

#include "orbit/orbitsim/base64.hpp"

namespace qnr::orbit {

using vessik::record::Reader;
using vessik::record::Writer;

const std::string_view kDefaultCheckpointBase64 =
    "usp0rhzxE0AEAAAAAAAAAG3rKpyYaThCumqEwGdUAMGipEx2Vy4ows+hgvSUv2DC7DMZHL1dJ0G0El0k7pZQQhl17uAB"
    "EV/CBm5UnTBR68G1GB1a4XJOQl7seS/BEWHCzoZsQxczKkGwhRVV1dFQQgQAAAAAAAAAlox0bV8rlUBZ6M8di+x8P4I5"
    "Fi9otaVA3ySNgh0MvcDCspmFmFy1v50URkuAyc3AsZus8IjGvUB9gyCIulm0QBpLrqN1TshAVw7oZydh3sA0wr0O79O3"
    "P5hegNfOwvHAEiMxAAAAAAAKAAAAXgQAABQAAACmOwAA";

void encode(Writer& w, const Vec3& v) {
    w.f64(v.x);
    w.f64(v.y);
    w.f64(v.z);
}

void encode(Writer& w, const LapData& lap) {
    w.u32(lap.year);
    w.u32(lap.abs_day);
    w.u32(lap.year_day);
    w.u32(lap.day_seconds);
}

std::uint64_t OrbitsimCheckpoint::encoded_size() const {
    // Runs the real encoding into a default-constructed Writer and returns its size, so the figure
    // always follows any change to encode.
    Writer counter;
    encode(counter);
    return counter.size();
}

void OrbitsimCheckpoint::encode(Writer& w) const {
    w.f64(t0_albedna_rotation);
    // Each vector is written with its count first and read back by that count, so this encoding
    // does not force four bodies.
    w.count(position_meters.size());
    for (const Vec3& p : position_meters) orbit::encode(w, p);
    w.count(velocity_mps.size());
    for (const Vec3& v : velocity_mps) orbit::encode(w, v);
    w.u64(step);
    orbit::encode(w, lap_data);
}

Vec3 decode_vec3(Reader& r) {
    Vec3 v;
    v.x = r.f64();
    v.y = r.f64();
    v.z = r.f64();
    return v;
}

LapData decode_lap_data(Reader& r) {
    LapData lap;
    lap.year = r.u32();
    lap.abs_day = r.u32();
    lap.year_day = r.u32();
    lap.day_seconds = r.u32();
    return lap;
}

OrbitsimCheckpoint OrbitsimCheckpoint::decode(Reader& r) {
    OrbitsimCheckpoint checkpoint;
    checkpoint.t0_albedna_rotation = r.f64();
    // Reads must match encode's order exactly; a mismatch would shift every later field.
    checkpoint.position_meters = r.sequence<Vec3>([](Reader& in) { return decode_vec3(in); });
    checkpoint.velocity_mps = r.sequence<Vec3>([](Reader& in) { return decode_vec3(in); });
    checkpoint.step = r.u64();
    checkpoint.lap_data = decode_lap_data(r);
    return checkpoint;
}

std::vector<std::uint8_t> encode_checkpoint(const OrbitsimCheckpoint& checkpoint) {
    std::vector<std::uint8_t> out;
    Writer w(out);
    checkpoint.encode(w);
    return out;
}

qnr::Result<OrbitsimCheckpoint> decode_checkpoint(std::span<const std::uint8_t> bytes) {
    Reader r(bytes);
    OrbitsimCheckpoint checkpoint = OrbitsimCheckpoint::decode(r);
    // Read errors from decode stay in the reader and surface only here, through finish.
    if (auto status = vessik::record::finish(r); !status) {
        return qnr::fail("Invalid orbit checkpoint record", status.error());
    }
    // A valid record followed by extra bytes is refused, so the buffer must hold exactly one
    // checkpoint.
    if (r.remaining() != 0) {
        return qnr::fail("Invalid orbit checkpoint record",
                         qnr::Error(std::to_string(r.remaining()) + " bytes after its end"));
    }
    return checkpoint;
}

qnr::Result<OrbitsimCheckpoint> checkpoint_from_base64(std::string_view text) {
    auto bytes = base64_decode(text);
    if (!bytes) return qnr::fail("Invalid Base64 orbit checkpoint", bytes.error());
    return decode_checkpoint(*bytes);
}

}  // namespace qnr::orbit
