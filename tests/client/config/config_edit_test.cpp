// The menu's saving: one value changed in the player's own file, everything
// else kept byte for byte, and the file replaced whole or not at all.

#include "client/config/config_edit.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/support/temp_dir.hpp"

namespace qnr::client {
namespace {

namespace fs = std::filesystem;

// One edit scenario: the text before, the edits applied in order, and the exact text expected
// after.
struct EditCase {
    const char* name;
    std::string before;
    // Each TomlEdit gives the table path, the key, and the value as TOML text, so a string value
    // carries its own quotes, as in "\"Clamp\"". An empty table path means the top level.
    std::vector<TomlEdit> edits;
    std::string after;
};

TEST(ConfigEdit, ChangesOnlyWhatItIsAskedTo) {
    // The cases fix where a new key lands: after the table's last key, above the comments of the
    // next table, or above the first table for a top-level key. They also cover edits inside
    // inline tables and dotted keys, quoted keys, CRLF ends, a byte order mark, and text that only
    // looks like a setting.
    const std::vector<EditCase> cases = {
        {"value changed, same-line comment kept",
         "# mine\nui_scale = 1.0   # big screen\n\n[window]\nfullscreen = false\n",
         {{"", "ui_scale", "2.0"}},
         "# mine\nui_scale = 2.0   # big screen\n\n[window]\nfullscreen = false\n"},
        {"key added to an existing table, before the next table's comment",
         "[window]\nwidth = 800 # wide\n\n# the server\n[network]\nconnect_on_startup = true\n",
         {{"window", "fullscreen", "true"}},
         "[window]\nwidth = 800 # wide\nfullscreen = true\n\n# the server\n[network]\n"
         "connect_on_startup = true\n"},
        {"key added to an empty table",
         "[window]\n[network]\n",
         {{"window", "fullscreen", "true"}},
         "[window]\nfullscreen = true\n[network]\n"},
        {"table added at the end, unknown table kept",
         "ui_scale = 1.0\n\n[mystery.deep]\nanswer = 42 # who knows\n",
         {{"graphics.renderer", "tonemapper", "\"Clamp\""}},
         "ui_scale = 1.0\n\n[mystery.deep]\nanswer = 42 # who knows\n\n[graphics.renderer]\n"
         "tonemapper = \"Clamp\"\n"},
        {"top-level key added above the first table and its comments",
         "# my settings\n\n# the window\n[window]\nfullscreen = true\n",
         {{"", "ui_scale", "2.0"}},
         "# my settings\n\nui_scale = 2.0\n\n# the window\n[window]\nfullscreen = true\n"},
        {"top-level key added after the other top-level keys",
         "code_log_level = \"info\"\n\n[window]\n",
         {{"", "ui_scale", "\"auto\""}},
         "code_log_level = \"info\"\nui_scale = \"auto\"\n\n[window]\n"},
        {"inline table: value changed and key added inside the braces",
         "graphics = { renderer = { fps_cap = 60 }, star_pixelation = \"SubPixel\" }\n",
         {{"graphics.renderer", "fps_cap", "30"}, {"graphics.renderer", "tonemapper", "\"Clamp\""}},
         "graphics = { renderer = { fps_cap = 30, tonemapper = \"Clamp\" }, star_pixelation = "
         "\"SubPixel\" }\n"},
        {"empty inline table",
         "[graphics]\nrenderer = {}\n",
         {{"graphics.renderer", "fps_cap", "30"}},
         "[graphics]\nrenderer = { fps_cap = 30 }\n"},
        {"CRLF line ends kept, and used for new lines",
         "[window]\r\nwidth = 800\r\n",
         {{"window", "fullscreen", "true"}, {"graphics", "star_pixelation", "\"SinglePixel\""}},
         "[window]\r\nwidth = 800\r\nfullscreen = true\r\n\r\n[graphics]\r\n"
         "star_pixelation = \"SinglePixel\"\r\n"},
        {"array over several lines replaced whole",
         "[keys]\nwalk_forward = [\n  \"W\", # main\n  \"Up\",\n] # both\n# after\n",
         {{"keys", "walk_forward", "[\"Z\", \"Up\"]"}},
         "[keys]\nwalk_forward = [\"Z\", \"Up\"] # both\n# after\n"},
        {"table made of dotted keys grows by a dotted key",
         "[graphics]\nrenderer.fps_cap = 60\nstar_pixelation = \"SubPixel\"\n",
         {{"graphics.renderer", "tonemapper", "\"Clamp\""}},
         "[graphics]\nrenderer.fps_cap = 60\nrenderer.tonemapper = \"Clamp\"\n"
         "star_pixelation = \"SubPixel\"\n"},
        {"dotted key at the top level",
         "graphics.renderer.fps_cap = 60\n",
         {{"graphics", "star_pixelation", "\"SinglePixel\""}},
         "graphics.renderer.fps_cap = 60\ngraphics.star_pixelation = \"SinglePixel\"\n"},
        {"quoted keys and headers",
         "\"ui_scale\" = 1.0\n[ \"window\" ]\n'fullscreen' = false\n",
         {{"", "ui_scale", "1.5"}, {"window", "fullscreen", "true"}},
         "\"ui_scale\" = 1.5\n[ \"window\" ]\n'fullscreen' = true\n"},
        {"look-alikes inside a multi-line string are text, not settings",
         "note = \"\"\"\n[window]\nfullscreen = false\n\"\"\"\n[window]\nfullscreen = false\n",
         {{"window", "fullscreen", "true"}},
         "note = \"\"\"\n[window]\nfullscreen = false\n\"\"\"\n[window]\nfullscreen = true\n"},
        {"an array of tables is not the table",
         "[[window]]\nfullscreen = 1\n",
         {{"", "ui_scale", "2.0"}},
         "ui_scale = 2.0\n\n[[window]]\nfullscreen = 1\n"},
        {"no newline at the end",
         "[window]\nwidth = 800",
         {{"window", "fullscreen", "true"}},
         "[window]\nwidth = 800\nfullscreen = true\n"},
        {"empty file", "", {{"window", "fullscreen", "true"}}, "[window]\nfullscreen = true\n"},
        {"byte order mark kept",
         "\xEF\xBB\xBF[window]\nfullscreen = false\n",
         {{"window", "fullscreen", "true"}},
         "\xEF\xBB\xBF[window]\nfullscreen = true\n"},
        {"top-level key added after the byte order mark",
         "\xEF\xBB\xBF[window]\n",
         {{"", "ui_scale", "2.0"}},
         "\xEF\xBB\xBFui_scale = 2.0\n\n[window]\n"},
    };
    for (const EditCase& c : cases) {
        // SCOPED_TRACE adds the case's name to any failure below it.
        SCOPED_TRACE(c.name);
        const auto edited = edit_toml_text(c.before, c.edits);
        // ASSERT ends the loop at the first case that cannot be edited, because *edited would then
        // hold no text to compare.
        ASSERT_TRUE(edited.has_value()) << edited.error().chained();
        EXPECT_EQ(*edited, c.after);
    }
}

// Each pair is a file text and one edit. edit_toml_text must return no value for any of them.
TEST(ConfigEdit, RefusesWhatItCannotDoCleanly) {
    std::string deep_key = "a";
    // Builds a dotted key of 100001 parts: a, followed by 100000 copies of .a.
    for (int i = 0; i < 100000; ++i) deep_key += ".a";
    const std::vector<std::pair<std::string, TomlEdit>> cases = {
        {"[window\nfullscreen = true\n", {"window", "fullscreen", "false"}},  // not TOML
        {"window = 5\n", {"window", "fullscreen", "false"}},                  // not a table
        {"[window]\n", {"window", "fullscreen", "tru"}},                      // not a value
        // A key deeper than the loader takes, written after start-up: the
        // parser's recursion would overflow the stack.
        {deep_key + " = 1\n", {"window", "fullscreen", "true"}},
    };
    for (const auto& [text, edit] : cases) {
        SCOPED_TRACE(text);
        // std::span(&edit, 1) passes the single TomlEdit as a one-element span.
        EXPECT_FALSE(edit_toml_text(text, std::span(&edit, 1)).has_value());
    }
}

// Reads in binary mode, so CRLF and every other byte come back unchanged.
std::string read_file(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// The temporary stream truncates any existing file and closes at the end of the statement. A file
// that already exists keeps its mode.
void write_file(const fs::path& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

// Directory order is unspecified, so callers compare against a single name or sort the list first.
std::vector<std::string> names_in(const fs::path& dir) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir))
        names.push_back(entry.path().filename().string());
    return names;
}

// Writes a first text, sets mode 0640, then rewrites the file with an added comment, an added key
// and an unknown table. The save must work from this second text, not the first.
TEST(ConfigSave, EditsTheFileAsItIsOnDiskNow) {
    test::TempDir dir;
    const fs::path file = dir.path() / "qnr.toml";
    write_file(file, "# as the game read it\n[window]\nfullscreen = false\n");
    ::chmod(file.c_str(), 0640);
    // The player edits the file while the game runs.
    write_file(file,
               "# as the game read it\n# and a note added later\n[window]\n"
               "fullscreen = false\nwidth = 1024\n\n[mine]\nx = 1\n");
    const TomlEdit edit{"window", "fullscreen", "true"};
    // save_toml_edits is given only the path, so the result below can come only from the text now
    // on disk.
    ASSERT_TRUE(save_toml_edits(file, std::span(&edit, 1)).has_value());
    EXPECT_EQ(read_file(file),
              "# as the game read it\n# and a note added later\n[window]\n"
              "fullscreen = true\nwidth = 1024\n\n[mine]\nx = 1\n");
    struct stat st {};
    ASSERT_EQ(::stat(file.c_str(), &st), 0);
    // The mode set before saving, 0640, is kept.
    EXPECT_EQ(st.st_mode & 0777, 0640u);
    // Nothing but the file itself is left in the folder after the save.
    EXPECT_EQ(names_in(dir.path()), std::vector<std::string>{"qnr.toml"});
}

TEST(ConfigSave, CreatesAMissingFileWithItsFolderAndAHeader) {
    test::TempDir dir;
    // Neither the config folder nor the quennar folder exists before the save.
    const fs::path file = dir.path() / "config" / "quennar" / "qnr.toml";
    const TomlEdit edit{"", "ui_scale", "1.5"};
    ASSERT_TRUE(save_toml_edits(file, std::span(&edit, 1)).has_value());
    // A newly made file starts with kSavedFileHeader, followed by the edited lines.
    EXPECT_EQ(read_file(file), std::string(kSavedFileHeader) + "ui_scale = 1.5\n");
}

TEST(ConfigSave, AFileItCreatesHasTheModeTheUmaskLeaves) {
    test::TempDir dir;
    const TomlEdit edit{"", "ui_scale", "1.5"};
    // Each mask applies to one save. 0666 & ~mask gives 0600 for 077, 0640 for 027 and 0644 for
    // 022.
    for (const mode_t mask : {mode_t{077}, mode_t{027}, mode_t{022}}) {
        SCOPED_TRACE(mask);
        const fs::path file = dir.path() / ("qnr-" + std::to_string(mask) + ".toml");
        // umask returns the old mask, which is restored right after the save. No ASSERT below can
        // then leave the process with the test's mask.
        const mode_t before = ::umask(mask);
        const auto saved = save_toml_edits(file, std::span(&edit, 1));
        ::umask(before);
        ASSERT_TRUE(saved.has_value()) << saved.error().chained();
        struct stat st {};
        ASSERT_EQ(::stat(file.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0666u & ~mask);
    }
}

TEST(ConfigSave, FollowsALinkToTheFileItNames) {
    test::TempDir dir;
    write_file(dir.path() / "real.toml", "[window]\n");
    // The link's target is relative, so it names real.toml in the link's own folder.
    fs::create_symlink("real.toml", dir.path() / "qnr.toml");
    const TomlEdit edit{"window", "fullscreen", "true"};
    ASSERT_TRUE(save_toml_edits(dir.path() / "qnr.toml", std::span(&edit, 1)).has_value());
    // The link must still be a link afterwards, and the edit must land in the file it points to.
    EXPECT_TRUE(fs::is_symlink(dir.path() / "qnr.toml"));
    EXPECT_EQ(read_file(dir.path() / "real.toml"), "[window]\nfullscreen = true\n");
}

TEST(ConfigSave, LeavesAFileItCannotWriteAsItWas) {
    test::TempDir dir;
    const TomlEdit edit{"window", "fullscreen", "true"};

    const fs::path read_only = dir.path() / "read-only.toml";
    write_file(read_only, "[window] # mine\n");
    ::chmod(read_only.c_str(), 0444);
    // The file has mode 0444. The save fails with permission_denied, and the text stays as it was.
    const auto refused = save_toml_edits(read_only, std::span(&edit, 1));
    ASSERT_FALSE(refused.has_value());
    EXPECT_EQ(refused.error().code(), std::errc::permission_denied);
    EXPECT_EQ(read_file(read_only), "[window] # mine\n");

    const fs::path folder = dir.path() / "folder.toml";
    fs::create_directory(folder);
    // A directory at the path fails with is_a_directory.
    const auto is_folder = save_toml_edits(folder, std::span(&edit, 1));
    ASSERT_FALSE(is_folder.has_value());
    EXPECT_EQ(is_folder.error().code(), std::errc::is_a_directory);

    const fs::path broken = dir.path() / "broken.toml";
    write_file(broken, "[window\n");
    // Text that is not TOML is refused, and the file is left byte for byte.
    EXPECT_FALSE(save_toml_edits(broken, std::span(&edit, 1)).has_value());
    EXPECT_EQ(read_file(broken), "[window\n");

    auto names = names_in(dir.path());
    // The sort makes the order fixed. Only the three entries made above remain, so no refused save
    // left another file behind.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"broken.toml", "folder.toml", "read-only.toml"}));
}

TEST(ConfigSave, RefusesWhatIsNotAPlainFile) {
    test::TempDir dir;
    const TomlEdit edit{"window", "fullscreen", "true"};
    // Read without a writer, a pipe would wait for one for ever.
    const fs::path pipe = dir.path() / "qnr.toml";
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0644), 0);
    // A FIFO at the path is refused with invalid_argument. It must still be a FIFO afterwards and
    // the only entry in the folder.
    const auto refused = save_toml_edits(pipe, std::span(&edit, 1));
    ASSERT_FALSE(refused.has_value());
    EXPECT_EQ(refused.error().code(), std::errc::invalid_argument);
    EXPECT_TRUE(fs::is_fifo(pipe));
    EXPECT_EQ(names_in(dir.path()), std::vector<std::string>{"qnr.toml"});
}

}  // namespace
}  // namespace qnr::client
