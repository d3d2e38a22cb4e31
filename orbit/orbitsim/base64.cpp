/*
 * Converts between bytes and unpadded standard-alphabet Base64 by streaming bits through a small
 * accumulator. The encoder shifts in 8 bits per byte and emits 6-bit groups; the decoder shifts in
 * 6 bits per character and emits whole bytes. A 256-entry table built at compile time maps each
 * character to its value or to an invalid marker.
 */
#include "orbit/orbitsim/base64.hpp"

#include <fmt/format.h>

#include <array>

namespace qnr::orbit {

namespace {

constexpr std::string_view kAlphabet =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr std::uint8_t kInvalid = 0xFF;

// Every byte outside the alphabet keeps kInvalid, which is how '=' and whitespace end up refused.
constexpr std::array<std::uint8_t, 256> make_table() {
    std::array<std::uint8_t, 256> table{};
    table.fill(kInvalid);
    for (std::size_t i = 0; i < kAlphabet.size(); ++i) {
        table[static_cast<unsigned char>(kAlphabet[i])] = static_cast<std::uint8_t>(i);
    }
    return table;
}

constexpr auto kTable = make_table();

}  // namespace

qnr::Result<std::vector<std::uint8_t>> base64_decode(std::string_view text) {
    // A remainder of 1 leaves only 6 bits, less than a byte; remainders 2 and 3 carry 12 and 18
    // bits, which make one and two bytes.
    if (text.size() % 4 == 1) {
        return qnr::fail(
            fmt::format("invalid Base64 length {} (a lone final character)", text.size()));
    }
    std::vector<std::uint8_t> out;
    out.reserve(text.size() / 4 * 3 + 2);
    std::uint32_t acc = 0;
    int bits = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        const std::uint8_t v = kTable[c];
        if (v == kInvalid) {
            if (c == '=')
                return qnr::fail(fmt::format("Base64 padding at offset {} is not accepted", i));
            return qnr::fail(fmt::format("invalid Base64 character 0x{:02x} at offset {}", c, i));
        }
        acc = (acc << 6) | v;
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            out.push_back(static_cast<std::uint8_t>(acc >> bits));
            // Keeps only the bits not yet emitted, so acc never holds more than 12 bits.
            acc &= (1u << bits) - 1;
        }
    }
    // Example: "QQ" yields one byte with four spare zero bits, while "QR" sets one of those bits
    // and is refused. This gives each byte string exactly one accepted text.
    if (acc != 0) return qnr::fail("non-zero trailing bits in the last Base64 character");
    return out;
}

std::string base64_encode(std::span<const std::uint8_t> bytes) {
    std::string out;
    out.reserve((bytes.size() * 4 + 2) / 3);
    std::uint32_t acc = 0;
    int bits = 0;
    for (std::uint8_t b : bytes) {
        acc = (acc << 8) | b;
        bits += 8;
        while (bits >= 6) {
            bits -= 6;
            out.push_back(kAlphabet[(acc >> bits) & 0x3F]);
        }
        acc &= (1u << bits) - 1;
    }
    // Flushes the 2 or 4 leftover bits left-aligned and zero-filled, which is what the decoder's
    // trailing-bit check expects.
    if (bits > 0) out.push_back(kAlphabet[(acc << (6 - bits)) & 0x3F]);
    return out;
}

}  // namespace qnr::orbit
