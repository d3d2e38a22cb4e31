/*
 * Encodes and decodes the handshake payloads as fixed-length byte runs written one after another,
 * with no lengths or tags. decode must read the fields in exactly the order and sizes that encode
 * writes them, or every later field shifts. The debug strings show each byte array as a list of
 * decimal numbers.
 */
#include "net/packets/control.hpp"

#include <fmt/format.h>

#include <algorithm>

#include "net/packets/debug_text.hpp"

namespace vessik::net {

void InitPacket::encode(record::Writer& w) const {
    w.bytes(public_key.data(), public_key.size());
    w.bytes(init_nonce.data(), init_nonce.size());
}

// Fields are read into the zero-initialized arrays in the same order encode wrote them: key first,
// then nonce.
InitPacket InitPacket::decode(record::Reader& r) {
    InitPacket p;
    r.bytes(p.public_key.data(), p.public_key.size());
    r.bytes(p.init_nonce.data(), p.init_nonce.size());
    return p;
}

std::string InitPacket::debug_string() const {
    return fmt::format("InitPacket {{ public_key: {}, init_nonce: {} }}",
                       debug_text::bytes(public_key), debug_text::bytes(init_nonce));
}

// The 64-byte signature is the two halves joined: nonce_response_1 fills bytes 0 to 31 and
// nonce_response_2 fills bytes 32 to 63.
Signature64 InitAckPacket::signature() const {
    Signature64 sig;
    std::copy(nonce_response_1.begin(), nonce_response_1.end(), sig.begin());
    std::copy(nonce_response_2.begin(), nonce_response_2.end(), sig.begin() + 32);
    return sig;
}

void InitAckPacket::encode(record::Writer& w) const {
    w.bytes(public_key.data(), public_key.size());
    w.bytes(nonce_response_1.data(), nonce_response_1.size());
    w.bytes(nonce_response_2.data(), nonce_response_2.size());
}

InitAckPacket InitAckPacket::decode(record::Reader& r) {
    InitAckPacket p;
    r.bytes(p.public_key.data(), p.public_key.size());
    r.bytes(p.nonce_response_1.data(), p.nonce_response_1.size());
    r.bytes(p.nonce_response_2.data(), p.nonce_response_2.size());
    return p;
}

// The doubled braces are fmt's escape for literal braces around the field list.
std::string InitAckPacket::debug_string() const {
    return fmt::format(
        "InitAckPacket {{ public_key: {}, nonce_response_1: {}, nonce_response_2: {} }}",
        debug_text::bytes(public_key), debug_text::bytes(nonce_response_1),
        debug_text::bytes(nonce_response_2));
}

std::string UpgradeRequiredPacket::debug_string() const {
    return fmt::format("UpgradeRequiredPacket {{ version: {} }}", version);
}

}  // namespace vessik::net
