/*
 * Tests for the binary record `Writer` and `Reader`. Scalars are little-endian and strings carry
 * an 8-byte length prefix. Option tags are one byte, variant indices four bytes, and characters
 * raw UTF-8. A `Writer` built without a buffer only counts bytes, while one built on a span fills
 * that span and panics on overflow. A `Reader` keeps the first error and returns zero after it,
 * caps what it reserves for claimed counts, and `finish` accepts unread trailing bytes.
 */
#include "record/record.hpp"

#include <gtest/gtest.h>

#include "common/panic.hpp"

namespace {

using vessik::record::Reader;
using vessik::record::Writer;

// Narrows each int to a byte so expected buffers can be written as literals.
std::vector<std::uint8_t> bytes(std::initializer_list<int> v) {
    std::vector<std::uint8_t> out;
    for (int b : v) out.push_back(static_cast<std::uint8_t>(b));
    return out;
}

TEST(Record, ScalarsAreLittleEndianAndCountingMatchesWriting) {
    std::vector<std::uint8_t> out;
    Writer w(out);
    w.u32(0x9F38C003);
    w.i16(-2);
    w.f32(1.0f);
    w.string("hé");
    w.option_tag(false);
    w.variant(3);
    w.character(U'°');
    // There are 28 bytes. The u32 takes 4 and the i16 -2 takes FE FF, and 1.0f takes 4 more. The
    // string takes an 8-byte length 3 plus the three UTF-8 bytes of "hé". The option tag takes 1
    // and the variant index 4, and the character takes 2 with no prefix.
    EXPECT_EQ(out,
              bytes({0x03, 0xC0, 0x38, 0x9F, 0xFE, 0xFF, 0x00, 0x00, 0x80, 0x3F, 3, 0,    0,   0, 0,
                     0,    0,    0,    'h',  0xC3, 0xA9, 0,    3,    0,    0,    0, 0xC2, 0xB0}));
    Writer counter;
    counter.u32(1);
    counter.string("hé");
    // The u32 takes 4 bytes, and the string takes an 8-byte length plus its 3 UTF-8 bytes.
    EXPECT_EQ(counter.size(), 4u + 8u + 3u);

    Reader r(out);
    EXPECT_EQ(r.u32(), 0x9F38C003u);
    EXPECT_EQ(r.i16(), -2);
    EXPECT_EQ(r.f32(), 1.0f);
    EXPECT_EQ(r.string(), "hé");
    EXPECT_FALSE(r.option_tag());
    // The argument is the number of variants; an index must be below it.
    EXPECT_EQ(r.variant(14), 3u);
    EXPECT_EQ(r.character(), U'°');
    EXPECT_TRUE(r.ok());
    EXPECT_EQ(r.remaining(), 0u);
}

TEST(Record, DecodingErrors) {
    struct Case {
        const char* name;
        std::vector<std::uint8_t> input;
        std::function<void(Reader&)> read;
        std::string expected;
    };
    const Case cases[] = {
        {"short integer", bytes({1, 2, 3}), [](Reader& r) { r.u32(); }, "unexpected end of input"},
        {"option tag 2", bytes({2}), [](Reader& r) { r.option_tag(); }, "invalid option tag 2"},
        {"string longer than input", bytes({0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x7F, 'a'}),
         [](Reader& r) { r.string(); }, "unexpected end of input"},
        {"string not utf8", bytes({2, 0, 0, 0, 0, 0, 0, 0, 0xC3, 0x28}),
         [](Reader& r) { r.string(); }, "invalid UTF-8 in string"},
        {"surrogate char", bytes({0xED, 0xA0, 0x80}), [](Reader& r) { r.character(); },
         "invalid character encoding"},
        {"variant out of range", bytes({14, 0, 0, 0}), [](Reader& r) { r.variant(14); },
         "invalid value: integer `14`, expected variant index 0 <= i < 14"},
    };
    for (const auto& c : cases) {
        Reader r(c.input);
        c.read(r);
        ASSERT_FALSE(r.ok()) << c.name;
        EXPECT_EQ(*r.error(), c.expected) << c.name;
        // After an error every read yields zero and the first error stays.
        EXPECT_EQ(r.u64(), 0u) << c.name;
        EXPECT_EQ(*r.error(), c.expected) << c.name;
    }
}

TEST(Record, HugeCountsAreNotReservedAhead) {
    // Claims 2^40 elements but holds two.
    auto input = bytes({0, 0, 0, 0, 0, 1, 0, 0, 7, 0, 0, 0, 9, 0, 0, 0});
    Reader r(input);
    auto v = r.sequence<std::uint32_t>([](Reader& rr) { return rr.u32(); });
    EXPECT_FALSE(r.ok());
    // A failed sequence read yields an empty vector rather than the elements read so far.
    EXPECT_TRUE(v.empty());
    EXPECT_LE(Reader::reservation(1ull << 40), 4096u);
}

TEST(Record, TrailingBytesAreIgnored) {
    auto input = bytes({5, 0, 0, 0, 0xAA, 0xBB});
    Reader r(input);
    EXPECT_EQ(r.u32(), 5u);
    // Unlike the checkpoint decoder's own check, `finish` here does not treat unread bytes as an
    // error.
    EXPECT_TRUE(vessik::record::finish(r).has_value());
}

}  // namespace

namespace {

TEST(Record, SpanWriterFillsInPlaceAndRefusesOverflow) {
    std::vector<std::uint8_t> buf(6);
    Writer w{std::span<std::uint8_t>(buf)};
    w.u32(0x04030201);
    w.u16(0x0605);
    EXPECT_EQ(buf, bytes({1, 2, 3, 4, 5, 6}));
    EXPECT_EQ(w.size(), 6u);
    // The six-byte span is already full, so one more byte panics instead of growing the buffer.
    EXPECT_THROW(w.u8(7), qnr::Panic);
}

// Empty fields arrive as null pointers (an empty span or vector); the
// sanitizer build catches a memcpy that is handed them.
TEST(Record, EmptyFieldsFromNullPointers) {
    std::vector<std::uint8_t> buf(8);
    Writer w{std::span<std::uint8_t>(buf)};
    w.bytes(std::span<const std::uint8_t>{}.data(), 0);
    w.string(std::string_view{});
    // The empty byte write adds nothing. The empty string still writes its 8-byte zero length,
    // which accounts for all 8 bytes.
    EXPECT_EQ(w.size(), 8u);

    Reader r{std::span<const std::uint8_t>{}};
    EXPECT_TRUE(r.bytes(nullptr, 0));
    EXPECT_TRUE(finish(r).has_value());
}

}  // namespace
