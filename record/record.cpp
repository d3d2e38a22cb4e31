/*
 * UTF-8 checking and encoding, plus the reading side of a binary record format. A Reader consumes
 * in_ from pos_; the first failure is stored in error_ and moves pos_ to the end, so each later
 * read fails at once without touching the input, and finish turns any stored error into a Status.
 * Writer::character encodes a code point into one to four bytes and passes them to bytes().
 */
#include "record/record.hpp"

namespace vessik::record {

namespace {

// Length of the UTF-8 sequence starting at p (with at most n bytes), or 0 when
// it is not a valid, shortest-form scalar value.
std::size_t utf8_sequence(const unsigned char* p, std::size_t n, char32_t* out) {
    if (n == 0) return 0;
    unsigned char b0 = p[0];
    if (b0 < 0x80) {
        *out = b0;
        return 1;
    }
    std::size_t len;
    char32_t cp;
    // The lead byte's high bits give the sequence length; bytes 0x80 to 0xBF and 0xF8 and above
    // cannot start a sequence.
    if ((b0 & 0xE0) == 0xC0) {
        len = 2;
        cp = b0 & 0x1F;
    } else if ((b0 & 0xF0) == 0xE0) {
        len = 3;
        cp = b0 & 0x0F;
    } else if ((b0 & 0xF8) == 0xF0) {
        len = 4;
        cp = b0 & 0x07;
    } else {
        return 0;
    }
    // A sequence cut off by the end of the input is rejected.
    if (n < len) return 0;
    for (std::size_t i = 1; i < len; ++i) {
        if ((p[i] & 0xC0) != 0x80) return 0;
        cp = (cp << 6) | (p[i] & 0x3F);
    }
    static constexpr char32_t kMin[] = {0, 0, 0x80, 0x800, 0x10000};
    // kMin is indexed by length, so overlong forms fail: C0 80 decodes to 0, below 0x80.
    // Surrogates and values past 0x10FFFF (F4 90 80 80 gives 0x110000) are rejected too.
    if (cp < kMin[len] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
    *out = cp;
    return len;
}

}  // namespace

bool valid_utf8(std::string_view s) {
    const auto* p = reinterpret_cast<const unsigned char*>(s.data());
    std::size_t i = 0;
    while (i < s.size()) {
        char32_t cp;
        std::size_t len = utf8_sequence(p + i, s.size() - i, &cp);
        if (len == 0) return false;
        i += len;
    }
    return true;
}

void Writer::character(char32_t c) {
    unsigned char buf[4];
    std::size_t n;
    if (c < 0x80) {
        buf[0] = static_cast<unsigned char>(c);
        n = 1;
    } else if (c < 0x800) {
        // Example: U+00E9 gives 0xC0 | 0x03 = 0xC3, then 0x80 | 0x29 = 0xA9.
        buf[0] = static_cast<unsigned char>(0xC0 | (c >> 6));
        buf[1] = static_cast<unsigned char>(0x80 | (c & 0x3F));
        n = 2;
    } else if (c < 0x10000) {
        buf[0] = static_cast<unsigned char>(0xE0 | (c >> 12));
        buf[1] = static_cast<unsigned char>(0x80 | ((c >> 6) & 0x3F));
        buf[2] = static_cast<unsigned char>(0x80 | (c & 0x3F));
        n = 3;
    } else {
        buf[0] = static_cast<unsigned char>(0xF0 | (c >> 18));
        buf[1] = static_cast<unsigned char>(0x80 | ((c >> 12) & 0x3F));
        buf[2] = static_cast<unsigned char>(0x80 | ((c >> 6) & 0x3F));
        buf[3] = static_cast<unsigned char>(0x80 | (c & 0x3F));
        n = 4;
    }
    bytes(buf, n);
}

void Reader::fail(std::string message) {
    // Only the first message is kept, so the reported error is the one that started the failure.
    if (!error_) error_ = std::move(message);
    pos_ = in_.size();
}

bool Reader::bytes(void* out, std::size_t n) {
    if (error_) return false;
    if (remaining() < n) {
        fail("unexpected end of input");
        return false;
    }
    // An empty input has a null data(); memcpy needs valid pointers even for
    // zero bytes.
    if (n != 0) std::memcpy(out, in_.data() + pos_, n);
    pos_ += n;
    return true;
}

std::span<const std::uint8_t> Reader::view(std::size_t n) {
    if (error_) return {};
    if (remaining() < n) {
        fail("unexpected end of input");
        return {};
    }
    auto v = in_.subspan(pos_, n);
    pos_ += n;
    return v;
}

bool Reader::boolean() {
    std::uint8_t v = u8();
    if (v > 1) {
        fail("invalid boolean value " + std::to_string(v));
        return false;
    }
    return v == 1;
}

std::string Reader::string() {
    std::uint64_t n = u64();
    if (!ok()) return {};
    // Checked before the cast, so a length larger than the input, or than size_t, fails instead of
    // being truncated.
    if (n > remaining()) {
        fail("unexpected end of input");
        return {};
    }
    auto v = view(static_cast<std::size_t>(n));
    std::string s(reinterpret_cast<const char*>(v.data()), v.size());
    if (!valid_utf8(s)) {
        fail("invalid UTF-8 in string");
        return {};
    }
    return s;
}

char32_t Reader::character() {
    if (error_) return 0;
    char32_t cp = 0;
    std::size_t len =
        utf8_sequence(reinterpret_cast<const unsigned char*>(in_.data() + pos_), remaining(), &cp);
    if (len == 0) {
        // A sequence cut off before the end still has bytes left, so it is reported as bad
        // encoding rather than end of input.
        fail(remaining() == 0 ? "unexpected end of input" : "invalid character encoding");
        return 0;
    }
    pos_ += len;
    return cp;
}

bool Reader::option_tag() {
    std::uint8_t tag = u8();
    if (!ok()) return false;
    if (tag > 1) {
        fail("invalid option tag " + std::to_string(tag));
        return false;
    }
    // Tag 0 means absent and 1 present; any other byte fails.
    return tag == 1;
}

std::uint32_t Reader::variant(std::uint32_t variant_count) {
    std::uint32_t index = u32();
    if (!ok()) return 0;
    // Valid indices are 0 to variant_count - 1; a count of 0 rejects every index.
    if (index >= variant_count) {
        fail("invalid value: integer `" + std::to_string(index) +
             "`, expected variant index 0 <= i < " + std::to_string(variant_count));
        return 0;
    }
    return index;
}

qnr::Status finish(const Reader& reader) {
    // A Reader that never failed yields success even if input remains unread.
    if (reader.error()) return qnr::fail(*reader.error());
    return {};
}

}  // namespace vessik::record
