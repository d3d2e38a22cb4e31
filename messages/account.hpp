#pragma once
// Payload records of the account messages. The client speaks none of them,
// but they belong to the protocol and must decode.
//
// The strings of Register and Login are credentials: their debug rendering
// shows only their lengths, so no trace log ever holds a password.

#include <cstdint>
#include <string>
#include <string_view>

#include "net/packets/control.hpp"
#include "record/record.hpp"

namespace qnr::messages {

struct Credentials {
    std::string login;
    std::string password;

    std::uint64_t encoded_size() const { return 16 + login.size() + password.size(); }
    void encode(vessik::record::Writer& w) const {
        w.string(login);
        w.string(password);
    }
    static Credentials decode_fields(vessik::record::Reader& r) {
        Credentials c;
        c.login = r.string();
        c.password = r.string();
        return c;
    }
    // "Name { login: <2 bytes>, password: <3 bytes> }".
    std::string debug_fields(std::string_view name) const;
    bool operator==(const Credentials&) const = default;
};

struct RegisterPacket : Credentials {
    static constexpr std::string_view kName = "RegisterPacket";
    static RegisterPacket decode(vessik::record::Reader& r) { return {decode_fields(r)}; }
    std::string debug_string() const { return debug_fields(kName); }
};

struct LoginPacket : Credentials {
    static constexpr std::string_view kName = "LoginPacket";
    static LoginPacket decode(vessik::record::Reader& r) { return {decode_fields(r)}; }
    std::string debug_string() const { return debug_fields(kName); }
};

struct RegisterSuccessPacket : vessik::net::FieldlessRecord<RegisterSuccessPacket> {
    static constexpr std::string_view kName = "RegisterSuccessPacket";
};
struct RegisterFailurePacket : vessik::net::FieldlessRecord<RegisterFailurePacket> {
    static constexpr std::string_view kName = "RegisterFailurePacket";
};
struct LoginSuccessPacket : vessik::net::FieldlessRecord<LoginSuccessPacket> {
    static constexpr std::string_view kName = "LoginSuccessPacket";
};
struct LoginFailurePacket : vessik::net::FieldlessRecord<LoginFailurePacket> {
    static constexpr std::string_view kName = "LoginFailurePacket";
};

}  // namespace qnr::messages
