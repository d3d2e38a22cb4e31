#include "client/asset_dir.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "tests/support/temp_dir.hpp"

namespace qnr::client {
namespace {

namespace fs = std::filesystem;

// An install tree and a build tree side by side, each with its program.
struct Trees {
    test::TempDir dir{"qnr-asset-dir"};
    fs::path installed = dir.path() / "prefix" / "bin" / "qnr-client";
    fs::path built = dir.path() / "build" / "client" / "qnr-client";
    fs::path installed_assets = dir.path() / "prefix" / "share" / "quennar" / "assets";
    fs::path built_assets = dir.path() / "build" / "assets";

    Trees() {
        fs::create_directories(installed.parent_path());
        fs::create_directories(built.parent_path());
    }
};

TEST(AssetDir, ConfiguredDirectoryFirstThenInstallThenBuildTree) {
    Trees t;
    const fs::path missing = "no-such-assets-here";
    ASSERT_FALSE(fs::exists(missing));

    // A relative directory that exists from the working directory is used
    // even when one beside the executable exists too.
    fs::create_directories(t.installed_assets);
    fs::create_directories(t.built_assets);
    const fs::path relative = fs::relative(t.dir.path(), fs::current_path());
    EXPECT_EQ(find_asset_dir(relative, t.installed).value(), relative);

    EXPECT_EQ(find_asset_dir(missing, t.installed).value(), t.installed_assets);
    // The install's directory wins over the build tree's.
    fs::create_directories(t.dir.path() / "build" / "share" / "quennar" / "assets");
    EXPECT_EQ(find_asset_dir(missing, t.built).value(),
              t.dir.path() / "build" / "share" / "quennar" / "assets");
    fs::remove(t.dir.path() / "build" / "share" / "quennar" / "assets");
    EXPECT_EQ(find_asset_dir(missing, t.built).value(), t.built_assets);

    // An absolute path is taken as it is, there or not: its loader names it.
    const fs::path absent = t.dir.path() / "elsewhere";
    EXPECT_EQ(find_asset_dir(absent, t.installed).value(), absent);
}

TEST(AssetDir, ErrorNamesEveryDirectoryTried) {
    Trees t;
    // A file where the directory should be does not count.
    t.dir.write("prefix/share/quennar/assets", {});
    const auto found = find_asset_dir("no-such-assets-here", t.installed);
    ASSERT_FALSE(found);
    const std::string text = found.error().message();
    EXPECT_EQ(text, "No asset directory found; tried " +
                        (fs::current_path() / "no-such-assets-here").string() + ", " +
                        t.installed_assets.string() + ", " +
                        (t.dir.path() / "prefix" / "assets").string());

    // An executable the system does not name leaves only the configured one.
    const auto alone = find_asset_dir("no-such-assets-here", {});
    ASSERT_FALSE(alone);
    EXPECT_EQ(alone.error().message(), "No asset directory found; tried " +
                                           (fs::current_path() / "no-such-assets-here").string());
}

}  // namespace
}  // namespace qnr::client
