// Screenshots without a GPU: where they go (user-dirs.dirs), how a captured
// frame's texels become RGB, and how the file is written and named, full
// disk included.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <png.h>

#include <array>
#include <cstring>
#include <fstream>

#include "client/overlay/screenshot/frame_pixels.hpp"
#include "client/overlay/screenshot/picture_dir.hpp"
#include "client/overlay/screenshot/png_file.hpp"
#include "client/overlay/screenshot/screenshot_saver.hpp"
#include "common/unique_fd.hpp"
#include "tests/support/temp_dir.hpp"

namespace qnr::client {
namespace {

namespace fs = std::filesystem;

// Each case feeds a user-dirs text and a home to the parser. The result is an absolute path, or
// nullopt when no line sets the pictures key in an accepted form.
TEST(PicturesDir, FromUserDirs) {
    const fs::path home = "/home/ada";
    struct Case {
        const char* what;
        const char* text;
        std::optional<fs::path> want;
    };
    // These are accepted: a double-quoted value, spaces around '=', a trailing CR, $HOME or
    // ${HOME} as a prefix, and backslash escapes. A later good line overrides an earlier one, but
    // a malformed later line keeps the earlier value. An unquoted, relative or trailing-text
    // value, a longer variable name, another key and a comment are all rejected.
    const Case cases[] = {
        {"as xdg-user-dirs writes it",
         "# comment\nXDG_DESKTOP_DIR=\"$HOME/Desktop\"\nXDG_PICTURES_DIR=\"$HOME/Bilder\"\n",
         "/home/ada/Bilder"},
        {"braces and spaces", "  XDG_PICTURES_DIR = \"${HOME}/My Pictures\"\r\n",
         "/home/ada/My Pictures"},
        {"an absolute path", "XDG_PICTURES_DIR=\"/srv/pics\"", "/srv/pics"},
        {"$HOME alone is the home itself", "XDG_PICTURES_DIR=\"$HOME/\"", "/home/ada"},
        {"escaped characters", "XDG_PICTURES_DIR=\"$HOME/a\\\"b\\\\c\"", "/home/ada/a\"b\\c"},
        {"the last line counts",
         "XDG_PICTURES_DIR=\"$HOME/First\"\nXDG_PICTURES_DIR=\"$HOME/Second\"", "/home/ada/Second"},
        {"a malformed line after a good one is passed over",
         "XDG_PICTURES_DIR=\"$HOME/Good\"\nXDG_PICTURES_DIR=\"$HOME/open", "/home/ada/Good"},
        {"no quotes", "XDG_PICTURES_DIR=$HOME/Pics", std::nullopt},
        {"a relative path", "XDG_PICTURES_DIR=\"Pics\"", std::nullopt},
        {"a variable that only starts like HOME", "XDG_PICTURES_DIR=\"$HOMEWORK/x\"", std::nullopt},
        {"text after the closing quote", "XDG_PICTURES_DIR=\"$HOME/a\" b\"", std::nullopt},
        {"another key", "XDG_PICTURES_DIRS=\"$HOME/x\"\nXDG_MUSIC_DIR=\"$HOME/Music\"",
         std::nullopt},
        {"a comment", "# XDG_PICTURES_DIR=\"$HOME/x\"", std::nullopt},
        {"empty", "", std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(pictures_dir_from_user_dirs(c.text, home), c.want) << c.what;
    }
}

TEST(PicturesDir, ConfigHomeElseDotConfigElsePictures) {
    test::TempDir dir("qnr-shot");
    const fs::path home = dir.path() / "home";
    const std::string line = "XDG_PICTURES_DIR=\"$HOME/Fotos\"\n";
    const std::span<const std::uint8_t> bytes(reinterpret_cast<const std::uint8_t*>(line.data()),
                                              line.size());
    // No user-dirs.dirs anywhere: ~/Pictures.
    EXPECT_EQ(screenshot_dir(home.c_str(), nullptr), home / "Pictures" / "Quennar");
    // Once a user-dirs file exists under the fake home's .config, its Fotos entry is used, with
    // the same subfolder appended.
    dir.write("home/.config/user-dirs.dirs", bytes);
    EXPECT_EQ(screenshot_dir(home.c_str(), nullptr), home / "Fotos" / "Quennar");
    // XDG_CONFIG_HOME wins over ~/.config; a relative one is ignored, as the
    // base-directory rules say.
    EXPECT_EQ(screenshot_dir(home.c_str(), (dir.path() / "elsewhere").c_str()),
              home / "Pictures" / "Quennar");
    // The absolute config home before this holds no user-dirs file, and the result is ~/Pictures
    // even though ~/.config has one, so a set config home does not fall back to ~/.config. A
    // relative config home counts as unset, so ~/.config's Fotos applies again.
    EXPECT_EQ(screenshot_dir(home.c_str(), "relative"), home / "Fotos" / "Quennar");
}

// tm_year counts from 1900 and tm_mon from 0. The first picture in a second carries no counter;
// from 2 on, the counter follows a dash.
TEST(ScreenshotName, LocalDateAndTimeThenACounter) {
    std::tm t{};
    t.tm_year = 2026 - 1900;
    t.tm_mon = 11;
    t.tm_mday = 14;
    t.tm_hour = 9;
    t.tm_min = 4;
    t.tm_sec = 7;
    EXPECT_EQ(screenshot_name(t, 1), "quennar-2026-12-14_09-04-07.png");
    EXPECT_EQ(screenshot_name(t, 2), "quennar-2026-12-14_09-04-07-2.png");
}

std::vector<std::byte> bytes_of(std::initializer_list<std::uint8_t> values) {
    std::vector<std::byte> out;
    for (std::uint8_t v : values) out.push_back(static_cast<std::byte>(v));
    return out;
}

// Copies each word in the machine's byte order, as a packed 32-bit texel is read as one whole
// word.
std::vector<std::byte> words_of(std::initializer_list<std::uint32_t> words) {
    std::vector<std::byte> out(words.size() * 4);
    std::memcpy(out.data(), std::data(words), out.size());
    return out;
}

// Two texels each: the first has distinct channels, so a swapped pair shows.
TEST(FramePixels, EveryFormatTheSwapchainMayHaveBecomesRgb) {
    struct Case {
        VkFormat format;
        std::vector<std::byte> texels;
        std::vector<std::uint8_t> rgb;
    };
    // The first bgra texel is blue 10, green 20, red 30, which gives RGB 30, 20, 10. rgba holds
    // the same two colours in R, G, B, A order, and both layouts must give the same output, with
    // alpha dropped.
    const std::vector<std::byte> bgra = bytes_of({10, 20, 30, 255, 0, 128, 255, 0});
    const std::vector<std::byte> rgba = bytes_of({30, 20, 10, 255, 255, 128, 0, 0});
    // A2B10G10R10: red in the low ten bits, alpha in the top two. Full
    // scale is 255; 512/1023 rounds to 128, 2/1023 to 0 and 3/1023 to 1.
    const std::vector<std::byte> packed = words_of({
        (3u << 30) | (0u << 20) | (512u << 10) | 1023u,
        (0u << 30) | (1023u << 20) | (2u << 10) | 3u,
    });
    // The first packed word is red 1023, green 512, blue 0, which gives 255, 128, 0. The second is
    // red 3, green 2, blue 1023, which gives 1, 0, 255.
    const Case cases[] = {
        {VK_FORMAT_B8G8R8A8_UNORM, bgra, {30, 20, 10, 255, 128, 0}},
        {VK_FORMAT_B8G8R8A8_SRGB, bgra, {30, 20, 10, 255, 128, 0}},
        {VK_FORMAT_R8G8B8A8_UNORM, rgba, {30, 20, 10, 255, 128, 0}},
        {VK_FORMAT_A2B10G10R10_UNORM_PACK32, packed, {255, 128, 0, 1, 0, 255}},
    };
    for (const Case& c : cases) {
        auto image = frame_to_rgb(c.texels, 2, 1, c.format);
        ASSERT_TRUE(image) << c.format;
        EXPECT_EQ(image->width, 2u);
        EXPECT_EQ(image->height, 1u);
        EXPECT_EQ(image->rgb, c.rgb) << c.format;
    }
    // An unsupported format gives no image. So does a buffer too small for the size: 3×1 texels
    // need 12 bytes, and bgra has 8.
    EXPECT_FALSE(frame_to_rgb(bgra, 2, 1, VK_FORMAT_R16G16B16A16_SFLOAT));
    EXPECT_FALSE(frame_to_rgb(bgra, 3, 1, VK_FORMAT_B8G8R8A8_UNORM)) << "too few texels";
}

// Each byte is i·7 cut to 8 bits, so neighbouring channels differ and any shift of a row or
// channel on the round trip shows.
RgbImage gradient(std::uint32_t width, std::uint32_t height) {
    RgbImage image{width, height, std::vector<std::uint8_t>(std::size_t{width} * height * 3)};
    for (std::size_t i = 0; i < image.rgb.size(); ++i)
        image.rgb[i] = static_cast<std::uint8_t>(i * 7);
    return image;
}

// Uses libpng's simplified read API. format is set before PNG_IMAGE_SIZE because the buffer size
// depends on it, and a row stride of 0 means packed rows. Any failure gives nullopt.
std::optional<RgbImage> read_png(const fs::path& path) {
    png_image png{};
    png.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&png, path.c_str())) return std::nullopt;
    png.format = PNG_FORMAT_RGB;
    RgbImage out{png.width, png.height, std::vector<std::uint8_t>(PNG_IMAGE_SIZE(png))};
    if (!png_image_finish_read(&png, nullptr, out.rgb.data(), 0, nullptr)) return std::nullopt;
    return out;
}

TEST(PngFile, SavedPicturesReadBackAndTakeTheNextFreeName) {
    test::TempDir dir("qnr-shot");
    const fs::path shots = dir.path() / "Pictures" / "Quennar";
    std::tm t{};
    t.tm_year = 126;
    t.tm_mday = 1;
    const RgbImage image = gradient(5, 3);
    // Two saves in the same second: the first gets the plain name and the second gets -2, so the
    // second does not overwrite the first.
    auto first = save_png(shots, t, image);
    ASSERT_TRUE(first) << first.error().reason;
    auto second = save_png(shots, t, image);
    ASSERT_TRUE(second) << second.error().reason;
    EXPECT_EQ(*first, shots / "quennar-2026-01-01_00-00-00.png");
    EXPECT_EQ(*second, shots / "quennar-2026-01-01_00-00-00-2.png");
    auto back = read_png(*second);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->width, 5u);
    EXPECT_EQ(back->height, 3u);
    // The read-back pixels equal the written ones byte for byte, so the 8-bit RGB is stored
    // unchanged.
    EXPECT_EQ(back->rgb, image.rgb);
}

TEST(PngFile, FailuresNameTheReasonAndThePath) {
    test::TempDir dir("qnr-shot");
    // A file where the directory should be: nothing can be made below it
    // (a test that runs as root cannot rely on permissions).
    const std::uint8_t byte = 0;
    const fs::path blocker = dir.write("Pictures", std::span(&byte, 1));
    // A plain file named Pictures stands where a directory is needed, so making the path below it
    // fails. The error carries the system's text for that failure and the path that could not be
    // made.
    auto blocked = save_png(blocker / "Quennar", std::tm{}, gradient(2, 2));
    ASSERT_FALSE(blocked);
    EXPECT_EQ(blocked.error().reason, "Not a directory");
    EXPECT_EQ(blocked.error().path, blocker / "Quennar");
    EXPECT_EQ(screenshot_failed_line(blocked.error()),
              "Screenshot failed: Not a directory (" + (blocker / "Quennar").string() + ")");

    // A full disk.
    UniqueFd full(::open("/dev/full", O_WRONLY | O_CLOEXEC));
    if (!full.valid()) GTEST_SKIP() << "no /dev/full";
    auto written = write_png(full.get(), gradient(64, 64));
    ASSERT_FALSE(written);
    EXPECT_EQ(written.error(), "No space left on device");
}

TEST(ScreenshotSaver, SavesOnItsThreadAndReportsEachPicture) {
    test::TempDir dir("qnr-shot");
    std::vector<std::pair<std::string, bool>> lines;
    {
        // The first callback gives the target directory and the second gets each report line with
        // a saved flag. The test reads lines only after the saver is destroyed.
        ScreenshotSaver saver(
            [&] { return std::optional<fs::path>(dir.path() / "shots"); },
            [&](std::string line, bool saved) { lines.emplace_back(line, saved); });
        ScreenshotSaver::Job job;
        // One BGRA texel 1, 2, 3, 4 becomes RGB 3, 2, 1, which the read-back checks.
        job.texels = bytes_of({1, 2, 3, 4});
        job.width = 1;
        job.height = 1;
        job.format = VK_FORMAT_B8G8R8A8_UNORM;
        job.local.tm_year = 126;
        job.local.tm_mday = 1;
        saver.save(job);
        // The same job again, with a format outside those the conversion accepts, so the second
        // report is a failure line.
        job.format = VK_FORMAT_D32_SFLOAT;
        saver.save(job);
    }  // the destructor finishes the queue
    ASSERT_EQ(lines.size(), 2u);
    const fs::path saved = dir.path() / "shots" / "quennar-2026-01-01_00-00-00.png";
    EXPECT_EQ(lines[0], std::make_pair("Screenshot saved: " + saved.string(), true));
    EXPECT_FALSE(lines[1].second);
    EXPECT_TRUE(lines[1].first.starts_with("Screenshot failed: ")) << lines[1].first;
    auto back = read_png(saved);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->rgb, (std::vector<std::uint8_t>{3, 2, 1}));
}

// The chat holds about 59 characters of Inconsolata; a plain count stands in
// for the measurement here.
TEST(ScreenshotChatLine, HomeBecomesTildeAndLongPathsLoseTheirMiddle) {
    struct Case {
        const char* name;
        std::string line;
        const char* home;
        std::size_t room;
        std::string shown;
    };
    const std::string saved = "Screenshot saved: ";
    const std::string file = "quennar-2026-12-14_12-30-05.png";
    const std::string deep = "/home/ann/Pictures/a-rather-long-folder/and-another/Quennar/";
    // A leading home becomes ~ only at a path boundary, and never for a home of / or an empty
    // home. When fits rejects the line, the path's middle gives way to an ellipsis. For example,
    // 18 + "~/Pi…nnar/" (10) + a 31-character name is exactly 59, and in the other cut 18 + 7 + 1
    // + 14 is exactly 40.
    const Case cases[] = {
        {"home_only", saved + "/home/ann/Pictures/Quennar/" + file, "/home/ann", 200,
         saved + "~/Pictures/Quennar/" + file},
        {"home_with_slash", saved + "/home/ann/x.png", "/home/ann/", 200, saved + "~/x.png"},
        {"other_user_untouched", saved + "/home/anna/x.png", "/home/ann", 200,
         saved + "/home/anna/x.png"},
        {"root_home_untouched", saved + "/x.png", "/", 200, saved + "/x.png"},
        {"no_home", saved + "/data/x.png", "", 200, saved + "/data/x.png"},
        {"failure_path_in_brackets", "Screenshot failed: disk full (/home/ann/P/x.png)",
         "/home/ann", 200, "Screenshot failed: disk full (~/P/x.png)"},
        // 18 + 57 characters after "~": too wide for 59, so the middle goes.
        {"directories_lose_their_middle", saved + deep + file, "/home/ann", 59,
         saved + "~/Pi\u2026nnar/quennar-2026-12-14_12-30-05.png"},
        // Not even the file name fits: more of its end than of its start.
        {"name_loses_its_middle",
         saved + "/d/" + std::string(30, 'n') + "-" + std::string(30, 'e') + ".png", "", 40,
         saved + "/d/nnnn\u2026eeeeeeeeee.png"},
        {"room_for_nothing_but_the_head", saved + "/data/x.png", "", 1, saved + "\u2026"},
    };
    for (const Case& c : cases) {
        const auto fits = [&](std::string_view text) {
            // Code points, so that the ellipsis counts as one.
            std::size_t n = 0;
            // Bytes of the form 10xxxxxx continue a character and are not counted.
            for (char ch : text) n += (static_cast<unsigned char>(ch) & 0xC0) != 0x80;
            return n <= c.room;
        };
        const std::string shown = fit_chat_line(c.line, c.home, fits);
        EXPECT_EQ(shown, c.shown) << c.name;
        // With room 1, even the head plus the ellipsis overflows, and it is returned anyway rather
        // than cutting into the head. So the fit check is skipped there.
        if (c.room > 1) {
            EXPECT_TRUE(fits(shown)) << c.name;
        }
    }
}

TEST(ScreenshotChatLine, NeverSplitsACharacter) {
    const std::string line = "Screenshot saved: /data/" + std::string(40, 'a') +
                             "\u00e9\u00e9\u00e9" + std::string(40, 'b') + ".png";
    // From room enough for the head, the ellipsis and a little of each end.
    for (std::size_t room = 30; room < 100; ++room) {
        const std::string shown =
            fit_chat_line(line, "", [&](std::string_view text) { return text.size() <= room; });
        // Every continuation byte follows a lead byte or another continuation.
        for (std::size_t i = 0; i < shown.size(); ++i) {
            if ((static_cast<unsigned char>(shown[i]) & 0xC0) == 0x80) {
                ASSERT_GT(i, 0u);
                ASSERT_GE(static_cast<unsigned char>(shown[i - 1]), 0x80) << room << ": " << shown;
            }
        }
        EXPECT_TRUE(shown.ends_with(".png")) << room;
    }
}

}  // namespace
}  // namespace qnr::client
