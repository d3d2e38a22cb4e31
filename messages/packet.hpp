#pragma once
// The game's message set: every frame carries exactly one Packet, encoded as
// a u32 variant index followed by the variant's payload record. Indices 0-6
// are the protocol layer's control messages, 7-13 the game's own.

#include <fmt/format.h>

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <variant>
#include <vector>

#include "messages/account.hpp"
#include "net/net_error.hpp"
#include "net/packets/control.hpp"
#include "orbit/orbitsim/checkpoint.hpp"
#include "record/record.hpp"

namespace qnr::messages {

using vessik::net::HeartbeatAckPacket;
using vessik::net::HeartbeatPacket;
using vessik::net::InitAckPacket;
using vessik::net::InitPacket;
using vessik::net::ShutdownCompletePacket;
using vessik::net::ShutdownPacket;
using vessik::net::UpgradeRequiredPacket;

using qnr::orbit::LapData;
using qnr::orbit::OrbitsimCheckpoint;
using qnr::orbit::Vec3;

struct OrbitSimPacket {
    static constexpr std::string_view kName = "OrbitSimPacket";
    OrbitsimCheckpoint checkpoint_data;

    // Straight from the counts, so sizing a frame does not walk the record;
    // sealing asserts that the encoding agrees.
    std::uint64_t encoded_size() const {
        return 8 + (8 + 24 * checkpoint_data.position_meters.size()) +
               (8 + 24 * checkpoint_data.velocity_mps.size()) + 8 + 16;
    }
    void encode(vessik::record::Writer& w) const { checkpoint_data.encode(w); }
    static OrbitSimPacket decode(vessik::record::Reader& r) {
        return {OrbitsimCheckpoint::decode(r)};
    }
    std::string debug_string() const;
    bool operator==(const OrbitSimPacket&) const = default;
};

namespace detail {
template <class T, class Variant>
struct IndexIn;
template <class T, class... Ts>
struct IndexIn<T, std::variant<Ts...>> {
    static constexpr std::size_t value = [] {
        constexpr bool same[] = {std::is_same_v<T, Ts>...};
        std::size_t i = 0;
        while (i < sizeof...(Ts) && !same[i]) ++i;
        return i;
    }();
    static_assert(value < sizeof...(Ts), "not a payload of the variant");
};
}  // namespace detail

class Packet {
  public:
    // In wire index order.
    using Value = std::variant<InitPacket, InitAckPacket, UpgradeRequiredPacket, HeartbeatPacket,
                               HeartbeatAckPacket, ShutdownPacket, ShutdownCompletePacket,
                               RegisterPacket, RegisterSuccessPacket, RegisterFailurePacket,
                               LoginPacket, LoginSuccessPacket, LoginFailurePacket, OrbitSimPacket>;
    static constexpr std::uint32_t kVariantCount = std::variant_size_v<Value>;
    // The wire index of a payload type.
    template <class T>
    static constexpr std::uint32_t index_of = detail::IndexIn<T, Value>::value;

    // The protocol's message count: a payload added to Value stops the build
    // here until it has its kind below.
    static_assert(kVariantCount == 14, "each payload of Packet::Value needs its Packet::Kind");

    // Each kind is its payload's index in Value, so the two cannot fall out
    // of step, and a kind whose type is not a payload does not compile.
    enum class Kind : std::uint32_t {
        Init = index_of<InitPacket>,
        InitAck = index_of<InitAckPacket>,
        UpgradeRequired = index_of<UpgradeRequiredPacket>,
        Heartbeat = index_of<HeartbeatPacket>,
        HeartbeatAck = index_of<HeartbeatAckPacket>,
        Shutdown = index_of<ShutdownPacket>,
        ShutdownComplete = index_of<ShutdownCompletePacket>,
        Register = index_of<RegisterPacket>,
        RegisterSuccess = index_of<RegisterSuccessPacket>,
        RegisterFailure = index_of<RegisterFailurePacket>,
        Login = index_of<LoginPacket>,
        LoginSuccess = index_of<LoginSuccessPacket>,
        LoginFailure = index_of<LoginFailurePacket>,
        OrbitSim = index_of<OrbitSimPacket>,
    };

    template <class T>
    requires std::is_constructible_v<Value, T&&> Packet(T&& payload)
        : value_(std::forward<T>(payload)) {}

    Kind kind() const { return static_cast<Kind>(value_.index()); }
    std::uint32_t index() const { return static_cast<std::uint32_t>(value_.index()); }
    const Value& value() const { return value_; }
    template <class T>
    const T* get_if() const {
        return std::get_if<T>(&value_);
    }

    // The short name used in log messages: "Heartbeat", "OrbitSim", ...
    std::string_view name() const;
    // Requests whose answer may carry a clock sample: Init, Heartbeat,
    // Register, Login.
    bool expects_answer() const;

    // 4 for the index plus the payload, computed without encoding.
    std::uint64_t encoded_size() const;
    void encode(vessik::record::Writer& w) const;
    std::vector<std::uint8_t> encode() const;
    // Trailing bytes after the packet are ignored; an index of 14 or more,
    // a short body or a malformed field is an Encoding error.
    static vessik::net::NetResult<Packet> decode(std::span<const std::uint8_t> body);

    // "Heartbeat(HeartbeatPacket)", "UpgradeRequired(UpgradeRequiredPacket { version: 4 })".
    std::string debug_string() const;

    bool operator==(const Packet&) const = default;

  private:
    Value value_;
};

inline std::string_view packet_name(const Packet& packet) {
    return packet.name();
}
inline bool expects_answer(const Packet& packet) {
    return packet.expects_answer();
}

}  // namespace qnr::messages

template <>
struct fmt::formatter<qnr::messages::Packet> : fmt::formatter<std::string_view> {
    auto format(const qnr::messages::Packet& packet, format_context& ctx) const {
        return fmt::formatter<std::string_view>::format(packet.debug_string(), ctx);
    }
};
