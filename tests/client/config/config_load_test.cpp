/*
 * Checks how the client finds and loads its settings file. load_config_file reads one path.
 * choose_config_path and user_config_path pick that path from the arguments, QNR_CONFIG_FILE, the
 * current folder and the user's config folder, and load combines the two and adds notes about
 * missing files and unknown settings. The fixtures change process-wide state, environment
 * variables and the current folder, so SetUp saves each one and TearDown puts it back.
 * ConfigChoice calls ConfigLoad's SetUp first and its TearDown last, so the changes unwind in
 * reverse order.
 */
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "client/config/config.hpp"
#include "tests/client/config/config_test_support.hpp"
#include "tests/support/temp_dir.hpp"

namespace qnr::client {
namespace {

namespace fs = std::filesystem;
using qnr::test::no_server;

// A scratch directory, and QNR_CONFIG_FILE restored afterwards.
class ConfigLoad : public ::testing::Test {
  protected:
    void SetUp() override {
        // Saves QNR_CONFIG_FILE and unsets it, so a value from the shell cannot change which file
        // a test loads.
        if (const char* env = getenv("QNR_CONFIG_FILE")) saved_env_ = env;
        unsetenv("QNR_CONFIG_FILE");
    }
    void TearDown() override {
        // Restores the saved value, or unsets the variable if there was none, since tests set it
        // themselves.
        if (saved_env_) {
            setenv("QNR_CONFIG_FILE", saved_env_->c_str(), 1);
        } else {
            unsetenv("QNR_CONFIG_FILE");
        }
    }

    // Writes the bytes in binary mode into the scratch folder and returns the file's path.
    fs::path write(const std::string& name, const std::string& bytes) {
        const fs::path path = dir_.path() / name;
        std::ofstream(path, std::ios::binary) << bytes;
        return path;
    }

    // The messages of the error chain, outermost first.
    static std::vector<std::string> chain(const Error& error) {
        std::vector<std::string> out;
        // Follows cause() from the given error until it returns null.
        for (const Error* e = &error; e != nullptr; e = e->cause()) out.push_back(e->message());
        return out;
    }

    qnr::test::TempDir dir_{"qnr-config"};
    std::optional<std::string> saved_env_;
};

TEST_F(ConfigLoad, MissingFileGivesDefaults) {
    const auto config = load_config_file(dir_.path() / "absent.toml", no_server());
    ASSERT_TRUE(config) << config.error().chained();
    EXPECT_EQ(*config, default_config(no_server()));
    // A path through a regular file cannot exist either.
    const auto through_file = load_config_file(write("f", "") / "qnr.toml", no_server());
    ASSERT_TRUE(through_file) << through_file.error().chained();
}

TEST_F(ConfigLoad, EmptyFileGivesDefaults) {
    const auto config = load_config_file(write("empty.toml", ""), no_server());
    ASSERT_TRUE(config) << config.error().chained();
    EXPECT_EQ(*config, default_config(no_server()));
}

TEST_F(ConfigLoad, ReadsTheFile) {
    const auto config =
        load_config_file(write("q.toml", "code_log_level = \"info\"\n"), no_server());
    ASSERT_TRUE(config) << config.error().chained();
    EXPECT_EQ(config->code_log_level, CodeLogLevel::Info);
}

TEST_F(ConfigLoad, FailuresNameTheFileAndTheirStep) {
    // Opening a folder as the file gives four messages: the step, the path, the operation that
    // failed, and the system's text.
    const auto directory = load_config_file(dir_.path(), no_server());
    ASSERT_FALSE(directory);
    EXPECT_EQ(chain(directory.error()),
              (std::vector<std::string>{"Failed to load config file", dir_.path().string(),
                                        "Failed to open config file", "Is a directory"}));

    const fs::path l1 = write("l1.toml", "app = \"caf\xe9\"\n");
    // The reader refuses this file's bytes. The chain still names the path and the read step, four
    // messages in all.
    const auto latin1 = load_config_file(l1, no_server());
    ASSERT_FALSE(latin1);
    EXPECT_EQ(chain(latin1.error()).at(1), l1.string());
    EXPECT_EQ(chain(latin1.error()).at(2), "Failed to read config file");
    EXPECT_EQ(chain(latin1.error()).size(), 4u);

    const fs::path b = write("b.toml", "[window]\nwidth = 0\n");
    const auto zero = load_config_file(b, no_server());
    ASSERT_FALSE(zero);
    EXPECT_EQ(zero.error().chained(),
              "Failed to load config file: " + b.string() +
                  ": Failed to interpret configfile as TOML: invalid value 0 for `window.width`, "
                  "expected an integer from 1 to 4294967295 (line 2, column 9)");
}

// Runs in a scratch current directory with HOME and XDG_CONFIG_HOME of the
// test's choosing, all put back afterwards.
class ConfigChoice : public ConfigLoad {
  protected:
    void SetUp() override {
        // The base SetUp runs first, so QNR_CONFIG_FILE is saved too. HOME and XDG_CONFIG_HOME are
        // saved as nullopt when unset, and the current folder moves into the scratch folder here.
        ConfigLoad::SetUp();
        for (const char* name : {"HOME", "XDG_CONFIG_HOME"}) {
            const char* value = getenv(name);
            saved_.emplace_back(name, value ? std::optional<std::string>(value) : std::nullopt);
        }
        cwd_ = fs::current_path();
        fs::create_directory(dir_.path() / "here");
        fs::current_path(dir_.path() / "here");
    }
    void TearDown() override {
        // Undoes the changes in reverse order: the current folder, then the variables, then the
        // base class's variable.
        fs::current_path(cwd_);
        for (const auto& [name, value] : saved_) {
            if (value) {
                setenv(name.c_str(), value->c_str(), 1);
            } else {
                unsetenv(name.c_str());
            }
        }
        ConfigLoad::TearDown();
    }

    std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
    fs::path cwd_;
};

TEST_F(ConfigChoice, ArgumentThenEnvironmentThenHereThenTheUserFolder) {
    const char* no_args[] = {"qnr-client", nullptr};
    const char* with_arg[] = {"qnr-client", "/from/arg.toml", nullptr};
    setenv("HOME", "/home/ada", 1);
    setenv("XDG_CONFIG_HOME", "/xdg", 1);
    // With an absolute XDG_CONFIG_HOME set, both functions give quennar/qnr.toml under it.
    EXPECT_EQ(choose_config_path(1, no_args), fs::path("/xdg/quennar/qnr.toml"));
    EXPECT_EQ(user_config_path(), fs::path("/xdg/quennar/qnr.toml"));

    // A relative or empty XDG_CONFIG_HOME is ignored, as the base directory
    // rules ask.
    for (const char* ignored : {"xdg", ""}) {
        setenv("XDG_CONFIG_HOME", ignored, 1);
        // A relative or empty XDG_CONFIG_HOME falls back to .config under HOME.
        EXPECT_EQ(choose_config_path(1, no_args), fs::path("/home/ada/.config/quennar/qnr.toml"))
            << "XDG_CONFIG_HOME=" << ignored;
    }

    // Anything named qnr.toml here, even a dangling link, comes first.
    fs::create_symlink("/nowhere/at/all", "qnr.toml");
    // The link lies in the scratch current folder. It is chosen even though its target does not
    // exist.
    EXPECT_EQ(choose_config_path(1, no_args), fs::path("./qnr.toml"));

    setenv("QNR_CONFIG_FILE", "/from/env.toml", 1);
    // The environment beats the current folder, and the argument beats the environment.
    EXPECT_EQ(choose_config_path(1, no_args), fs::path("/from/env.toml"));
    EXPECT_EQ(choose_config_path(2, with_arg), fs::path("/from/arg.toml"));

    // A variable that is not text counts as unset.
    setenv("QNR_CONFIG_FILE", "/bad\xff.toml", 1);
    // A variable that is not valid text falls back to the current folder's file.
    EXPECT_EQ(choose_config_path(1, no_args), fs::path("./qnr.toml"));
}

TEST_F(ConfigChoice, TheUserFolderIsReadWhenNothingIsHere) {
    setenv("HOME", (dir_.path() / "home").c_str(), 1);
    unsetenv("XDG_CONFIG_HOME");
    // HOME points into the scratch folder and XDG_CONFIG_HOME is unset, so user_config_path lies
    // under home/.config; write_default_config makes the folders.
    ASSERT_TRUE(write_default_config(user_config_path()));
    // The written file is the player's to edit.
    std::string text = default_config_text();
    const auto at = text.find("screen_number = 0\n");
    ASSERT_NE(at, std::string::npos);
    // "screen_number = 0" is 17 characters, so replacing 17 characters from at keeps the line's
    // newline.
    text.replace(at, 17, "screen_number = 3");
    std::ofstream(user_config_path(), std::ios::trunc) << text;
    const char* no_args[] = {"qnr-client", nullptr};
    // No argument is given, no variable is set and the current folder holds no qnr.toml, so load
    // reads the user folder's file.
    const auto config = load(1, no_args, no_server());
    ASSERT_TRUE(config) << config.error().report();
    EXPECT_EQ(config->window.screen_number, 3u);
}

TEST_F(ConfigLoad, MissingArgumentFileBeatsTheEnvironment) {
    setenv("QNR_CONFIG_FILE", write("env.toml", "code_log_level = \"trace\"\n").c_str(), 1);
    const std::string missing = (dir_.path() / "missing.toml").string();
    const char* argv[] = {"qnr-client", missing.c_str(), nullptr};
    // The named file does not exist, so load uses the defaults (Warn) rather than falling through
    // to the environment's file set to trace.
    const auto config = load(2, argv, no_server());
    ASSERT_TRUE(config) << config.error().chained();
    EXPECT_EQ(config->code_log_level, CodeLogLevel::Warn);

    const char* no_args[] = {"qnr-client", nullptr};
    // Without the argument, the environment's file is read.
    const auto from_env = load(1, no_args, no_server());
    ASSERT_TRUE(from_env) << from_env.error().chained();
    EXPECT_EQ(from_env->code_log_level, CodeLogLevel::Trace);
}

TEST_F(ConfigLoad, ANamedFileThatIsNotThereAndUnknownSettingsAreNoted) {
    const std::string missing = (dir_.path() / "qnr.tmol").string();
    const char* argv[] = {"qnr-client", missing.c_str(), nullptr};
    std::vector<std::string> notes;
    // A missing named file gives exactly one note, naming its path, and load still succeeds.
    ASSERT_TRUE(load(2, argv, no_server(), &notes));
    EXPECT_EQ(notes,
              (std::vector<std::string>{"No config file found, using the defaults: " + missing}));

    // The same by the environment; the file found there names its slips.
    notes.clear();
    setenv("QNR_CONFIG_FILE", missing.c_str(), 1);
    const char* no_args[] = {"qnr-client", nullptr};
    ASSERT_TRUE(load(1, no_args, no_server(), &notes));
    // A missing file named through the environment also gives one note.
    EXPECT_EQ(notes.size(), 1u);
    notes.clear();
    setenv("QNR_CONFIG_FILE",
           write("typo.toml", "ui_scael = 2\n[window]\nwidht = 9\ntitle = \"x\"\n").c_str(), 1);
    // A close typo gets a suggestion, while title has none close enough. The expected order puts
    // window.title before window.widht, although the file has widht first.
    const auto config = load(1, no_args, no_server(), &notes);
    ASSERT_TRUE(config) << config.error().chained();
    EXPECT_EQ(notes, (std::vector<std::string>{
                         "`ui_scael` is not a setting; did you mean `ui_scale`?",
                         "`window.title` is not a setting",
                         "`window.widht` is not a setting; did you mean `window.width`?"}));
}

TEST(SettingPaths, EverySettingOnceAndTheClosestSuggested) {
    const SettingPaths known = setting_paths();
    // Only these four tables are listed, in this order.
    EXPECT_EQ(known.tables,
              (std::vector<std::string>{"window", "graphics", "graphics.renderer", "network"}));
    for (const char* path : {"ui_scale", "window.width", "graphics.renderer.vulkan_layers",
                             "network.handshake_key", "keys"}) {
        // Each path appears exactly once, and keys is counted as a single setting.
        EXPECT_EQ(std::count(known.settings.begin(), known.settings.end(), path), 1) << path;
    }
    struct Case {
        const char* path;
        const char* note;
    } cases[] = {
        {"fps_cap", "`fps_cap` is not a setting; did you mean `graphics.renderer.fps_cap`?"},
        {"graphics.renderer.fps_cpa",
         "`graphics.renderer.fps_cpa` is not a setting; did you mean `graphics.renderer.fps_cap`?"},
        {"windwo", "`windwo` is not a setting; did you mean `window`?"},
        {"zzz", "`zzz` is not a setting"},
    };
    // A bare fps_cap is matched to its full path, windwo to a table name, and zzz to nothing.
    for (const Case& c : cases) EXPECT_EQ(unknown_setting_note(c.path, known), c.note) << c.path;
}

}  // namespace
}  // namespace qnr::client
