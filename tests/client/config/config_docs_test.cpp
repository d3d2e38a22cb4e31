// The README's tables and the written file's comments name the same settings
// as the list the parser reads: a setting added to one of them and not the
// others is caught here, by name.

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "client/config/config.hpp"
#include "client/config/config_writer.hpp"
#include "client/config/key_table.hpp"

namespace qnr::client {
namespace {

using Paths = std::set<std::string, std::less<>>;

std::string readme() {
    std::ifstream in(QNR_SOURCE_DIR "/README.md", std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// The lines of the section whose heading is `heading` ("## Configuration
// keys"), up to the next heading of any level.
std::vector<std::string> section(const std::string& text, const std::string& heading) {
    std::vector<std::string> out;
    std::istringstream in(text);
    bool inside = false;
    for (std::string line; std::getline(in, line);) {
        if (line.starts_with("#")) {
            if (inside) break;
            inside = line == heading;
            continue;
        }
        if (inside) out.push_back(line);
    }
    return out;
}

// The cells of a table row "| a | b |", trimmed.
std::vector<std::string> cells(const std::string& row) {
    std::vector<std::string> out;
    std::size_t start = row.find('|');
    while (start != std::string::npos) {
        const std::size_t end = row.find('|', start + 1);
        if (end == std::string::npos) break;
        std::string cell = row.substr(start + 1, end - start - 1);
        cell.erase(0, cell.find_first_not_of(' '));
        cell.erase(cell.find_last_not_of(' ') + 1);
        out.push_back(cell);
        start = end;
    }
    return out;
}

// Every `quoted` name in a cell.
std::vector<std::string> code_spans(const std::string& cell) {
    static const std::regex span("`([^`]+)`");
    std::vector<std::string> out;
    for (std::sregex_iterator it(cell.begin(), cell.end(), span), end; it != end; ++it)
        out.push_back((*it)[1]);
    return out;
}

// The settings the table of "Configuration keys" has a row for: a row's key
// cell is "`key`", "`[table]` `key`" or "`[table]` `a`, `b`, `c`".
Paths readme_settings(const std::string& text) {
    Paths out;
    for (const std::string& line : section(text, "## Configuration keys")) {
        if (!line.starts_with("| `")) continue;
        std::string table;
        for (const std::string& name : code_spans(cells(line).at(0))) {
            if (name.starts_with("[") && name.ends_with("]")) {
                table = name.substr(1, name.size() - 2);
            } else {
                out.insert(table.empty() ? name : table + "." + name);
            }
        }
    }
    return out;
}

// The actions the table under "Keys" lists: the first and third cells of
// each row, which name one or two actions and may explain them after.
Paths readme_actions(const std::string& text) {
    static const std::regex action_name("[a-z_]+");
    Paths out;
    for (const std::string& line : section(text, "### Keys")) {
        if (!line.starts_with("| `")) continue;
        const std::vector<std::string> row = cells(line);
        for (const std::size_t column : {0u, 2u}) {
            if (column >= row.size()) continue;
            for (const std::string& name : code_spans(row[column]))
                if (std::regex_match(name, action_name)) out.insert(name);
        }
    }
    return out;
}

// "a, b" for the paths in `a` that `b` lacks.
std::string missing_from(const Paths& a, const Paths& b) {
    std::string out;
    for (const std::string& path : a)
        if (!b.contains(path)) out += (out.empty() ? "" : ", ") + path;
    return out;
}

TEST(ConfigDocs, TheReadmesTableHasARowForEverySettingAndNoOther) {
    const std::string text = readme();
    ASSERT_FALSE(text.empty()) << "no README at " << QNR_SOURCE_DIR;
    Paths listed;
    // The key table is a table of its own below, with one row per action.
    for (const std::string& path : setting_paths().settings)
        if (path != "keys") listed.insert(path);
    const Paths documented = readme_settings(text);
    EXPECT_EQ(missing_from(listed, documented), "")
        << "settings without a row in README.md's \"Configuration keys\"";
    EXPECT_EQ(missing_from(documented, listed), "")
        << "rows in README.md's \"Configuration keys\" that are no setting";

    Paths actions;
    for (std::size_t i = 0; i < kKeyActionCount; ++i)
        actions.insert(std::string(action_name(static_cast<KeyAction>(i))));
    const Paths documented_actions = readme_actions(text);
    EXPECT_EQ(missing_from(actions, documented_actions), "")
        << "actions missing from README.md's table of keys";
    EXPECT_EQ(missing_from(documented_actions, actions), "")
        << "names in README.md's table of keys that are no action";
}

TEST(ConfigDocs, TheCommentsAreForTheSettingsAndTablesAndNoOther) {
    const SettingPaths known = setting_paths();
    Paths expected(known.settings.begin(), known.settings.end());
    expected.insert(known.tables.begin(), known.tables.end());
    for (std::size_t i = 0; i < kKeyActionCount; ++i)
        expected.insert("keys." + std::string(action_name(static_cast<KeyAction>(i))));
    Paths commented;
    for (std::string_view path : commented_paths()) {
        EXPECT_TRUE(commented.insert(std::string(path)).second) << path << " has two comments";
    }
    EXPECT_EQ(missing_from(expected, commented), "")
        << "settings without a comment in client/config/config_comments.cpp";
    EXPECT_EQ(missing_from(commented, expected), "")
        << "comments in client/config/config_comments.cpp for no setting";
}

}  // namespace
}  // namespace qnr::client
