/*
 * Checks find_deep_dotted_key, which returns the 1-based line of the first key with more dots than
 * the limit, or nothing. Dots in quoted keys, string values, comments, floats and date-times are
 * not counted. Spaces around dots in a table header do not hide them, and each key of an inline
 * table is measured on its own.
 */
#include "client/config/toml_depth.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace qnr::client {
namespace {

struct DepthCase {
    const char* text;
    std::optional<std::size_t> line;  // of the first run with more than 2 dots
};

TEST(TomlDepth, CountsDotsOfKeysOnly) {
    const DepthCase cases[] = {
        {"a.b.c = 1\n", std::nullopt},
        {"a.b.c.d = 1\n", 1},
        {"x = 1\n[a . \"b\" . 'c' . d]\n", 2},
        {"\"a.b.c.d\" = 1\n", std::nullopt},
        {"a = \"x.y.z.w\"\nb = 'x.y.z.w'\n", std::nullopt},
        {"s = \"\"\"\n.\n.\n.\n.\"\"\"\na.b.c.d = 2\n", 6},
        {"s = '''a.b.c.d'''\n", std::nullopt},
        {"e = \"\\\".a.b.c\\\"\"\n", std::nullopt},
        {"# a.b.c.d.e\nv = [1.5, 2.5, 3.5, 4.5]\n", std::nullopt},
        {"t = 1979-05-27T07:32:00.999\n", std::nullopt},
        {"i = { a.b = 1, c.d.e = 2 }\n", std::nullopt},
        {"i = { a.b.c.d = 1 }\n", 1},
        // An unterminated string ends at its line; the rest is still measured.
        {"s = \"open\na.b.c.d = 1\n", 2},
        {"s = \"\"\"never closed a.b.c.d", std::nullopt},
        {"s = \"trailing escape \\", std::nullopt},
    };
    for (const auto& c : cases) {
        // With a limit of 2, c.d.e (two dots) passes and a.b.c.d (three dots) is reported.
        EXPECT_EQ(find_deep_dotted_key(c.text, 2), c.line) << c.text;
    }
}

}  // namespace
}  // namespace qnr::client
