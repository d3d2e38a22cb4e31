// The settings file --write-config writes: every setting with a comment, and
// a text the parser reads back to the defaults.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "client/config/config.hpp"
#include "client/config/config_writer.hpp"
#include "tests/client/config/config_test_support.hpp"
#include "tests/support/temp_dir.hpp"

namespace qnr::client {
namespace {

namespace fs = std::filesystem;
using qnr::test::no_server;

// Splits the text at newlines. getline drops the newline, and a final newline adds no empty last
// entry.
std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// Reads in binary mode, so the bytes can be compared exactly with default_config_text.
std::string read_all(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST(ConfigFile, DefaultsReadBackToTheSameConfigAndDump) {
    // The written defaults must parse back to exactly default_config. They must also dump to the
    // same text, so anything the dump shows matches as well.
    const auto config = parse_config(default_config_text(), no_server());
    ASSERT_TRUE(config) << config.error().report() << "\n" << default_config_text();
    EXPECT_EQ(*config, default_config(no_server()));
    EXPECT_EQ(dump_config(*config), dump_config(default_config(no_server())));
}

// A setting someone adds to the parser's list shows up in the text at once;
// this is where its missing comment is caught, by name.
TEST(ConfigFile, EverySettingAndTableHasAOneLineComment) {
    const auto lines = lines_of(default_config_text());
    // The optional "# " prefix lets commented-out settings count too, so they also need a comment
    // above them.
    const std::regex setting(R"(^(# )?([a-z0-9_]+) = .+$)");
    const std::regex table(R"(^\[([a-z0-9_.]+)\]$)");
    int settings = 0;
    // The loop starts at 1 because each matched line checks the line before it.
    for (std::size_t i = 1; i < lines.size(); ++i) {
        std::smatch m;
        std::string what;
        if (std::regex_match(lines[i], m, setting)) {
            what = m[2];
            ++settings;
        } else if (std::regex_match(lines[i], m, table)) {
            what = "[" + std::string(m[1]) + "]";
        } else {
            continue;
        }
        const std::string& above = lines[i - 1];
        // The line above must be # plus at least two more characters, and it must not contain " =
        // ", which rules out a commented-out setting standing in as the comment.
        EXPECT_TRUE(above.size() > 3 && above.starts_with("# ") &&
                    above.find(" = ") == std::string::npos)
            << what << " has no comment above it; add one to client/config/config_comments.cpp";
    }
    // Every key of the key table, and the settings outside it.
    EXPECT_GT(settings, static_cast<int>(kKeyActionCount) + 30);
}

TEST(ConfigFile, ListsVariantsAndLeavesLookedUpAndBuiltInValuesAsComments) {
    const std::string text = default_config_text();
    // The fragments show defaults written as live settings, the list of values an enum accepts,
    // and server_socket_addr and the two keys written only as commented lines, each after a blank
    // line.
    for (const char* expected : {
             "code_log_level = \"warn\"\n",
             "One of \"error\", \"warn\", \"info\", \"debug\", \"trace\".\n",
             "[graphics.renderer]\n",
             "vulkan_layers = []\n",
             "mouse_sensitivity = 0.00314\n",
             "\n# server_socket_addr = \"127.0.0.1:5555\"\n",
             "\n# server_public_key = [169, 169, 44,",
             "\n# handshake_key = [113, 110, 114,",
             "[keys]\n",
             "walk_forward = [\"W\", \"Up\"]\n",
             "screenshot = [\"PrintScreen\"]\n",
         }) {
        EXPECT_NE(text.find(expected), std::string::npos) << expected << "\n--- in:\n" << text;
    }
    // Top-level settings come before the first table, or TOML would put
    // them into it.
    EXPECT_LT(text.find("mouse_sensitivity ="), text.find("\n["));
}

// The player's settings a file may hold, away from their defaults, read
// back from the text --write-config would write for them.
TEST(ConfigFile, PlayerSettingsRoundTripThroughTheWrittenText) {
    // Starts from a default Config and moves each player setting away from its default.
    Config changed;
    changed.brightness = -1.25f;
    changed.field_of_view = 100.0f;
    changed.controls.invert_mouse_y = true;
    changed.controls.mouse_look = MouseLook::Toggle;
    changed.graphics.bloom_strength = 0.05f;
    changed.graphics.bloom_cliff = 1.0f;
    changed.graphics.renderer.background_fps_cap = 30;
    changed.controls.keys[KeyAction::HideUi] = {key_from_name("H").value()};
    // The same changed Config is written and read back once per Vsync mode, with every other
    // changed field kept set.
    for (const auto vsync :
         {vessik::render::Vsync::Auto, vessik::render::Vsync::On, vessik::render::Vsync::Off}) {
        changed.graphics.renderer.vsync = vsync;
        const std::string text = config_text(changed);
        const auto read = parse_config(text, no_server());
        ASSERT_TRUE(read) << read.error().chained() << "\n" << text;
        // Compares the whole Config, so a field that config_text leaves out or writes wrong fails
        // here.
        EXPECT_EQ(*read, changed) << text;
    }
    const std::string defaults = default_config_text();
    // The leading newline means each default must start a line of its own, not match inside a
    // longer line.
    for (const char* line :
         {"\nbrightness = 0.0\n", "\nfield_of_view = 60.0\n", "\ninvert_mouse_y = false\n",
          "\nmouse_look = \"hold\"\n", "\nbloom_strength = 0.6\n", "\nbloom_cliff = 0.35\n",
          "\nvsync = \"auto\"\n", "\nbackground_fps_cap = 15\n", "\nhide_ui = [\"F2\"]\n"}) {
        EXPECT_NE(defaults.find(line), std::string::npos) << line;
    }
}

TEST(ConfigFile, StringsAndFloatsReadBackExactly) {
    // Each string goes through toml_string into asset_path and must come back equal. The values
    // include quotes, backslashes, a tab, a newline, other control bytes and non-ASCII bytes.
    for (const std::string value :
         {"assets", "", "with \"quotes\" and \\ back\\slashes", "tab\tnew\nline\x01\x7f",
          "Gr\xc3\xbc\xc3\x9f\x65 \xe2\x98\x80"}) {
        const auto config = parse_config(
            "[graphics.renderer]\nasset_path = " + toml_string(value) + "\n", no_server());
        ASSERT_TRUE(config) << toml_string(value) << ": " << config.error().chained();
        EXPECT_EQ(config->graphics.renderer.asset_path, value);
    }
    // Each float written by toml_float must parse back to the same float under ==. The text
    // therefore needs enough digits for values such as 0.1f or 1e-7f.
    for (const float value : {0.00314f, 1.0f, -0.5f, 1e-7f, 0.1f, 0.0f, 0.99999994f}) {
        const auto config =
            parse_config("mouse_sensitivity = " + toml_float(value) + "\n", no_server());
        ASSERT_TRUE(config) << toml_float(value) << ": " << config.error().chained();
        EXPECT_EQ(config->controls.mouse_sensitivity, value) << toml_float(value);
    }
}

class WriteConfig : public ::testing::Test {
  protected:
    // Each test gets its own scratch folder from TempDir.
    qnr::test::TempDir dir_{"qnr-write-config"};
};

TEST_F(WriteConfig, MakesTheFolderAndWritesTheText) {
    const fs::path path = dir_.path() / "home" / ".config" / "quennar" / "qnr.toml";
    // None of home, .config or quennar exists before the call. write_default_config makes them,
    // and the file must hold exactly default_config_text.
    ASSERT_TRUE(write_default_config(path));
    EXPECT_EQ(read_all(path), default_config_text());
    const auto loaded = load_config_file(path, no_server());
    ASSERT_TRUE(loaded) << loaded.error().report();
    EXPECT_EQ(*loaded, default_config(no_server()));
}

TEST_F(WriteConfig, NeverReplacesWhatIsThere) {
    const fs::path file = dir_.path() / "mine.toml";
    std::ofstream(file) << "code_log_level = \"trace\"\n";
    const fs::path dangling = dir_.path() / "link.toml";
    fs::create_symlink(dir_.path() / "nowhere.toml", dangling);
    // An existing file, a dangling link and a folder each make write_default_config fail with
    // EEXIST.
    for (const fs::path& path : {file, dangling, dir_.path()}) {
        const auto written = write_default_config(path);
        ASSERT_FALSE(written) << path;
        EXPECT_EQ(written.error().code(), std::error_code(EEXIST, std::generic_category())) << path;
    }
    EXPECT_EQ(read_all(file), "code_log_level = \"trace\"\n");
    // The dangling link's target must not be created through the link.
    EXPECT_FALSE(fs::exists(dir_.path() / "nowhere.toml"));
}

TEST_F(WriteConfig, AFolderThatCannotBeMadeIsAnError) {
    const fs::path blocker = dir_.path() / "file";
    std::ofstream(blocker) << "x";
    // blocker is a plain file, so no folder can be made under it. The error names that step.
    const auto written = write_default_config(blocker / "quennar" / "qnr.toml");
    ASSERT_FALSE(written);
    EXPECT_EQ(written.error().message(), "Failed to make the configuration's folder");
}

}  // namespace
}  // namespace qnr::client
