/*
 * Builds NetError values through named factories and renders them for logs and error chains.
 * kind_text holds each kind's fixed wording; text() adds the payload (inner text or version) to
 * it, and to_error() turns the error into a qnr::Error whose kind is readable as a std::error_code
 * through the category defined here. of() accepts only the kinds that carry no payload.
 */
#include "net/net_error.hpp"

#include "common/panic.hpp"

namespace vessik::net {

// Keeps both the code's message, as inner text, and the code itself, so to_error can hand the
// original system code on as the cause.
NetError NetError::io(std::error_code code) {
    NetError e(Kind::Io, code.message());
    e.io_code_ = code;
    return e;
}

NetError NetError::crypto(std::string inner) {
    return NetError(Kind::Crypto, std::move(inner));
}
NetError NetError::encoding(std::string inner) {
    return NetError(Kind::Encoding, std::move(inner));
}
NetError NetError::slice(std::string inner) {
    return NetError(Kind::Slice, std::move(inner));
}
NetError NetError::convert_infallible(std::string inner) {
    return NetError(Kind::ConvertInfallible, std::move(inner));
}
NetError NetError::general(std::string message) {
    return NetError(Kind::General, std::move(message));
}

// The inner text stays empty; text() builds the message from the version, e.g. 4 gives "Upgrade to
// version 4 required".
NetError NetError::upgrade_required(std::uint32_t version) {
    NetError e(Kind::UpgradeRequired, {});
    e.version_ = version;
    return e;
}

// Any kind outside this list needs a payload that only its own factory can supply, so asking for
// it here panics rather than building an error without one.
NetError NetError::of(Kind kind) {
    switch (kind) {
        case Kind::InvalidPacket:
        case Kind::NotSynchronized:
        case Kind::PartialSend:
        case Kind::SendingFailed:
        case Kind::Shutdown:
        case Kind::RemoteFailedChallenge:
        case Kind::DecryptionFailed:
            return NetError(kind, {});
        default:
            qnr::panic("NetError::of needs a kind without payload");
    }
}

namespace {

// The fixed part of each kind's text; the wrapping kinds follow it with ": "
// and their inner error.
std::string_view kind_text(NetError::Kind kind) {
    using Kind = NetError::Kind;
    switch (kind) {
        case Kind::Io:
            return "I/O error";
        case Kind::Crypto:
            return "Crypto error";
        case Kind::Encoding:
            return "Record encoding error";
        case Kind::Slice:
            return "Slice error";
        case Kind::ConvertInfallible:
            return "Convert infallable error";
        case Kind::General:
            return "General error";
        case Kind::InvalidPacket:
            return "Invalid Packet";
        case Kind::NotSynchronized:
            return "Not Synchronized";
        case Kind::PartialSend:
            return "Packet not fully sent";
        case Kind::SendingFailed:
            return "Packet sending failed";
        case Kind::Shutdown:
            return "Shutdown";
        case Kind::UpgradeRequired:
            return "Upgrade required";
        case Kind::RemoteFailedChallenge:
            return "Remote failed challenge";
        case Kind::DecryptionFailed:
            return "Decryption failed";
    }
    // Reached only for a value that names no enumerator, such as an arbitrary int passed to
    // NetCategory::message.
    return "unknown network error";
}

class NetCategory final : public std::error_category {
  public:
    const char* name() const noexcept override { return "vessik_net"; }
    // The int is cast back to a Kind, so a code from make_error_code reads as the kind's fixed
    // text, without payload.
    std::string message(int value) const override {
        return std::string(kind_text(static_cast<NetError::Kind>(value)));
    }
};

}  // namespace

const std::error_category& net_category() {
    // A single function-local instance: std::error_category compares by address, so every code
    // made here must share this object.
    static const NetCategory category;
    return category;
}

std::error_code make_error_code(NetError::Kind kind) {
    return {static_cast<int>(kind), net_category()};
}

std::string NetError::text() const {
    switch (kind_) {
        case Kind::Io:
        case Kind::Crypto:
        case Kind::Encoding:
        case Kind::Slice:
        case Kind::ConvertInfallible:
            // The wrapping kinds prefix the inner error, e.g. encoding("short body") gives "Record
            // encoding error: short body".
            return std::string(kind_text(kind_)) + ": " + inner_;
        case Kind::General:
            // General shows only its own message, without its kind's text.
            return inner_;
        case Kind::UpgradeRequired:
            return "Upgrade to version " + std::to_string(version_) + " required";
        default:
            return std::string(kind_text(kind_));
    }
}

qnr::Error NetError::to_error() const {
    // The inner error is the cause, so the outer message is the text without
    // it: the chain then reads exactly as text() and says everything once.
    switch (kind_) {
        case Kind::Io:
            // Only Io passes its error code on to the cause; Crypto falls to the default branch,
            // so its inner text appears only inside the single message.
            return qnr::Error(std::string(kind_text(kind_)), kind_, qnr::Error(inner_, io_code_));
        case Kind::Encoding:
        case Kind::Slice:
        case Kind::ConvertInfallible:
            return qnr::Error(std::string(kind_text(kind_)), kind_, qnr::Error(inner_));
        default:
            return qnr::Error(text(), kind_);
    }
}

}  // namespace vessik::net
