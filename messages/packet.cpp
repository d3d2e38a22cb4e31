/*
 * Wraps the Value variant of message payloads with a name, debug text, size, encoding and
 * decoding. Tables built at compile time from Value's alternatives map each variant index to a
 * short name and to a decoder. name() and decode() index these arrays. Encoding writes the variant
 * index and then the payload. Decoding reads the index and runs the matching decoder on the rest
 * of the body, failing with an encoding error whenever the reader reports one.
 */
#include "messages/packet.hpp"

#include <array>

#include "common/panic.hpp"
#include "net/packets/debug_text.hpp"

namespace qnr::messages {

namespace {

// The short name is the payload's own name less its "Packet" suffix, so a
// payload added to Value brings its name with it.
constexpr std::string_view kPacketSuffix = "Packet";

// For example, a kName of LoginPacket gives Login; a name that is just Packet, or that lacks the
// suffix, fails to compile.
template <class T>
constexpr std::string_view short_name() {
    static_assert(T::kName.ends_with(kPacketSuffix) && T::kName.size() > kPacketSuffix.size(),
                  "a payload's kName is its type name, ending in Packet");
    return T::kName.substr(0, T::kName.size() - kPacketSuffix.size());
}

template <std::size_t... I>
constexpr auto make_names(std::index_sequence<I...>) {
    return std::array<std::string_view, sizeof...(I)>{
        short_name<std::variant_alternative_t<I, Packet::Value>>()...};
}

constexpr auto kNames = make_names(std::make_index_sequence<Packet::kVariantCount>{});

// Decoders by index, so the variant index read from the wire selects one
// without a hand-written switch that could fall out of step with Value.
template <std::size_t... I>
constexpr auto make_decoders(std::index_sequence<I...>) {
    using Decoder = Packet::Value (*)(vessik::record::Reader&);
    // Each captureless lambda decays to a plain function pointer. in_place_index puts the payload
    // at index I, the same index that is read from the wire.
    return std::array<Decoder, sizeof...(I)>{[](vessik::record::Reader& r) -> Packet::Value {
        using T = std::variant_alternative_t<I, Packet::Value>;
        return Packet::Value(std::in_place_index<I>, T::decode(r));
    }...};
}

constexpr auto kDecoders = make_decoders(std::make_index_sequence<Packet::kVariantCount>{});

std::string debug_vectors(const std::vector<Vec3>& v) {
    using vessik::net::debug_text::real;
    std::string out = "[";
    for (std::size_t i = 0; i < v.size(); ++i) {
        if (i) out += ", ";
        out +=
            fmt::format("Vec3 {{ x: {}, y: {}, z: {} }}", real(v[i].x), real(v[i].y), real(v[i].z));
    }
    return out + "]";
}

}  // namespace

std::string OrbitSimPacket::debug_string() const {
    const OrbitsimCheckpoint& c = checkpoint_data;
    return fmt::format(
        "OrbitSimPacket {{ checkpoint_data: OrbitsimCheckpoint {{ t0_albedna_rotation: Angle({}), "
        "position_meters: {}, velocity_mps: {}, step: {}, lap_data: LapData {{ year: {}, abs_day: "
        "{}, year_day: {}, day_seconds: {} }} }} }}",
        vessik::net::debug_text::real(c.t0_albedna_rotation), debug_vectors(c.position_meters),
        debug_vectors(c.velocity_mps), c.step, c.lap_data.year, c.lap_data.abs_day,
        c.lap_data.year_day, c.lap_data.day_seconds);
}

std::string_view Packet::name() const {
    return kNames[value_.index()];
}

// Init, Heartbeat, Register and Login are the kinds that await a reply; every other kind returns
// false.
bool Packet::expects_answer() const {
    switch (kind()) {
        case Kind::Init:
        case Kind::Heartbeat:
        case Kind::Register:
        case Kind::Login:
            return true;
        default:
            return false;
    }
}

std::uint64_t Packet::encoded_size() const {
    // The 4 counts the variant tag that encode writes before the payload; Packet::encode() asserts
    // that this sum equals the bytes actually written.
    return 4 +
           std::visit([](const auto& payload) -> std::uint64_t { return payload.encoded_size(); },
                      value_);
}

void Packet::encode(vessik::record::Writer& w) const {
    w.variant(index());
    std::visit([&w](const auto& payload) { payload.encode(w); }, value_);
}

std::vector<std::uint8_t> Packet::encode() const {
    std::vector<std::uint8_t> out;
    out.reserve(static_cast<std::size_t>(encoded_size()));
    vessik::record::Writer w(out);
    encode(w);
    QNR_ASSERT(out.size() == encoded_size(), "encoded packet differs from its computed size");
    return out;
}

vessik::net::NetResult<Packet> Packet::decode(std::span<const std::uint8_t> body) {
    vessik::record::Reader r(body);
    // The index is read against kVariantCount and picks a decoder only after the reader reports no
    // error.
    const std::uint32_t index = r.variant(kVariantCount);
    if (!r.ok()) return vessik::net::net_fail(vessik::net::NetError::encoding(*r.error()));
    Packet packet(kDecoders[index](r));
    if (!r.ok()) return vessik::net::net_fail(vessik::net::NetError::encoding(*r.error()));
    return packet;
}

// For example: Login(LoginPacket { login: <2 bytes>, password: <3 bytes> }).
std::string Packet::debug_string() const {
    return std::string(name()) + "(" +
           std::visit([](const auto& payload) { return payload.debug_string(); }, value_) + ")";
}

}  // namespace qnr::messages
