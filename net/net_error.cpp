#include "net/net_error.hpp"

#include "common/panic.hpp"

namespace vessik::net {

NetError NetError::io(std::error_code code) {
    NetError e(Kind::Io, code.message());
    e.io_code_ = code;
    return e;
}

NetError NetError::crypto(std::string inner) { return NetError(Kind::Crypto, std::move(inner)); }
NetError NetError::encoding(std::string inner) { return NetError(Kind::Encoding, std::move(inner)); }
NetError NetError::slice(std::string inner) { return NetError(Kind::Slice, std::move(inner)); }
NetError NetError::convert_infallible(std::string inner) {
    return NetError(Kind::ConvertInfallible, std::move(inner));
}
NetError NetError::general(std::string message) { return NetError(Kind::General, std::move(message)); }

NetError NetError::upgrade_required(std::uint32_t version) {
    NetError e(Kind::UpgradeRequired, {});
    e.version_ = version;
    return e;
}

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

std::string NetError::text() const {
    switch (kind_) {
        case Kind::Io: return "I/O error: " + inner_;
        case Kind::Crypto: return "Crypto error: " + inner_;
        case Kind::Encoding: return "Record encoding error: " + inner_;
        case Kind::Slice: return "Slice error: " + inner_;
        case Kind::ConvertInfallible: return "Convert infallable error: " + inner_;
        case Kind::General: return inner_;
        case Kind::InvalidPacket: return "Invalid Packet";
        case Kind::NotSynchronized: return "Not Synchronized";
        case Kind::PartialSend: return "Packet not fully sent";
        case Kind::SendingFailed: return "Packet sending failed";
        case Kind::Shutdown: return "Shutdown";
        case Kind::UpgradeRequired: return "Upgrade to version " + std::to_string(version_) + " required";
        case Kind::RemoteFailedChallenge: return "Remote failed challenge";
        case Kind::DecryptionFailed: return "Decryption failed";
    }
    return "unknown network error";
}

qnr::Error NetError::to_error() const {
    // The inner error is the cause, so the outer message is the text without
    // it: the chain then reads exactly as text() and says everything once.
    switch (kind_) {
        case Kind::Io:
            return qnr::Error("I/O error", qnr::Error(inner_));
        case Kind::Encoding:
            return qnr::Error("Record encoding error", qnr::Error(inner_));
        case Kind::Slice:
            return qnr::Error("Slice error", qnr::Error(inner_));
        case Kind::ConvertInfallible:
            return qnr::Error("Convert infallable error", qnr::Error(inner_));
        default:
            return qnr::Error(text());
    }
}

}  // namespace vessik::net
