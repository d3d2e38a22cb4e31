/*
 * Tests the zstd helpers: compress at a given level, decompress a whole buffer, and decode_file.
 * decode_file streams a file's decoded bytes to a sink in pieces and returns the total byte count.
 * On failure it returns an error tagged with the stage where it failed: Open, Setup or Read.
 * Concatenated frames decode in order, and a sink error or an optional byte limit stops decoding.
 */
#include "common/zstd_file.hpp"

#include <gtest/gtest.h>

#include "tests/support/temp_dir.hpp"

namespace {

using namespace qnr::zstd;

// Bytes that compress but not to nothing, and longer than the decoder's
// output buffer so that decoding takes several rounds.
std::vector<std::uint8_t> pattern(std::size_t n) {
    std::vector<std::uint8_t> v(n);
    std::uint32_t x = 12345;
    for (auto& b : v) {
        // A linear congruential step; keeping four of the high bits gives byte values from 0 to
        // 15.
        x = x * 1103515245u + 12345u;
        b = static_cast<std::uint8_t>((x >> 24) & 0x0F);
    }
    return v;
}

TEST(ZstdFile, StreamsEveryFrameOfAFileInOrder) {
    qnr::test::TempDir dir;
    const auto first = pattern(300000);
    const auto second = pattern(1000);
    // The file holds two frames compressed at different levels, one after the other.
    auto file = compress(first, 3);
    const auto tail = compress(second, 1);
    file.insert(file.end(), tail.begin(), tail.end());
    dir.write("two.zst", file);

    std::vector<std::uint8_t> out;
    int pieces = 0;
    auto total = decode_file(dir.path() / "two.zst", [&](std::span<const std::uint8_t> piece) {
        ++pieces;
        out.insert(out.end(), piece.begin(), piece.end());
        // An empty Status accepts the piece; a failed Status stops decoding, as the refuse case
        // shows.
        return qnr::Status{};
    });
    // The error holds both the stage and the error chain; the chained text is printed when the
    // assertion fails.
    ASSERT_TRUE(total.has_value()) << total.error().error.chained();
    EXPECT_EQ(*total, first.size() + second.size());
    EXPECT_GT(pieces, 1);
    std::vector<std::uint8_t> expected = first;
    expected.insert(expected.end(), second.begin(), second.end());
    EXPECT_EQ(out, expected);
    EXPECT_EQ(*decompress(file), expected);
    // Compressing the same input at the same level gives the same bytes.
    EXPECT_EQ(compress(first, 3), compress(first, 3));
}

TEST(ZstdFile, FailuresNameTheirStage) {
    qnr::test::TempDir dir;
    const auto data = pattern(5000);
    auto good = compress(data, 3);
    dir.write("good.zst", good);
    auto cut = good;
    // Halving the file cuts it inside its only frame.
    cut.resize(cut.size() / 2);
    dir.write("cut.zst", cut);
    auto garbage_after = good;
    garbage_after.insert(garbage_after.end(), {1, 2, 3, 4, 5, 6, 7, 8});
    dir.write("garbage_after.zst", garbage_after);
    dir.write("plain.txt", data);

    auto refuse = [](std::span<const std::uint8_t>) -> qnr::Status {
        return qnr::fail("destination full");
    };
    auto keep = [](std::span<const std::uint8_t>) -> qnr::Status { return {}; };
    struct Case {
        const char* file;
        Sink sink;
        std::uint64_t limit;
        Stage stage;
        std::string text;
    };
    // plain.txt fails at Setup because its start is checked for a frame before any reading. The
    // bytes after a good frame are read as a further frame and fail at Read.
    const Case cases[] = {
        {"missing.zst", keep, kNoLimit, Stage::Open, "No such file or directory"},
        {"plain.txt", keep, kNoLimit, Stage::Setup, "the file does not start with a zstd frame"},
        {"cut.zst", keep, kNoLimit, Stage::Read,
         "zstd: the stream ends inside a frame (truncated file)"},
        {"garbage_after.zst", keep, kNoLimit, Stage::Read, "zstd: Unknown frame descriptor"},
        {"good.zst", refuse, kNoLimit, Stage::Read, "destination full"},
        {"good.zst", keep, 4999, Stage::Read, "decoded data exceeds 4999 bytes"},
    };
    for (const Case& c : cases) {
        auto total = decode_file(dir.path() / c.file, c.sink, c.limit);
        ASSERT_FALSE(total.has_value()) << c.file;
        EXPECT_EQ(total.error().stage, c.stage) << c.file;
        EXPECT_EQ(total.error().error.chained(), c.text) << c.file;
    }
    // A limit equal to the decoded size, 5000, passes while 4999 fails, so the limit is inclusive.
    EXPECT_EQ(*decode_file(dir.path() / "good.zst", keep, 5000), 5000u);
    // decompress also refuses the cut buffer.
    EXPECT_FALSE(decompress(cut).has_value());
}

}  // namespace
