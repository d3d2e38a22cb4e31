#pragma once
// The protocol layer's closed set of failures. Each kind has a fixed display
// text; the kinds that wrap a lower-level failure (I/O, record encoding, slice
// length, impossible conversion) also hand that failure on as the cause when
// the error joins an application error chain.

#include <cstdint>
#include <expected>
#include <string>
#include <system_error>

#include "common/error.hpp"

namespace vessik::net {

class NetError {
  public:
    enum class Kind : std::uint8_t {
        Io,
        Crypto,
        Encoding,
        Slice,
        ConvertInfallible,
        General,
        InvalidPacket,
        NotSynchronized,
        PartialSend,
        SendingFailed,
        Shutdown,
        UpgradeRequired,
        RemoteFailedChallenge,
        DecryptionFailed,
    };

    static NetError io(std::error_code code);
    static NetError crypto(std::string inner);
    static NetError encoding(std::string inner);
    static NetError slice(std::string inner);
    static NetError convert_infallible(std::string inner);
    static NetError general(std::string message);
    static NetError upgrade_required(std::uint32_t version);
    // The kinds without a payload.
    static NetError of(Kind kind);

    Kind kind() const { return kind_; }
    // The inner error's text, or the message of General; empty otherwise.
    const std::string& inner() const { return inner_; }
    std::error_code io_code() const { return io_code_; }
    std::uint32_t version() const { return version_; }

    // The fixed display text of the kind, with its payload.
    std::string text() const;
    // As an application error: the display text, with the inner error as the
    // cause for the wrapping kinds.
    qnr::Error to_error() const;

    bool operator==(Kind kind) const { return kind_ == kind; }

  private:
    NetError(Kind kind, std::string inner) : kind_(kind), inner_(std::move(inner)) {}

    Kind kind_;
    std::string inner_;
    std::error_code io_code_;
    std::uint32_t version_ = 0;
};

template <class T>
using NetResult = std::expected<T, NetError>;
using NetStatus = std::expected<void, NetError>;

inline std::unexpected<NetError> net_fail(NetError error) {
    return std::unexpected(std::move(error));
}
inline std::unexpected<NetError> net_fail(NetError::Kind kind) {
    return std::unexpected(NetError::of(kind));
}

// The kinds as error codes: an application error made from a NetError carries
// its kind, so callers can tell a shutdown from a failed decryption without
// reading text. The message of a code is the kind's fixed text without payload.
const std::error_category& net_category();
std::error_code make_error_code(NetError::Kind kind);

// An application error whose cause is the protocol error: "outer: <text>".
inline qnr::Error wrap(std::string message, const NetError& error) {
    return qnr::Error(std::move(message), error.to_error());
}

}  // namespace vessik::net

template <>
struct std::is_error_code_enum<vessik::net::NetError::Kind> : std::true_type {};
