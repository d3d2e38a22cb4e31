/*
 * Tests the stats overlay. It covers the pure formatting of timing and status lines, and the panel
 * StatsGfx adds to the shared UI. It also covers when update rewrites the panel's texts, the
 * lost-colour sync line, and the scale and floor lines that grow the panel. SlowFrameHint counts
 * slow seconds on a fed clock and fires at most once. update is driven by hand-built RenderStats:
 * texts are rewritten only when last_update differs from the one last seen, while the scale lines
 * follow every call.
 */
#include "client/overlay/stats/stats_gfx.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <variant>

#include "tests/client/state_fixture.hpp"

namespace qnr::client {
namespace {

using Clock = std::chrono::steady_clock;

// Sets only slot 0, which feeds the FPS and frame lines; every other slot stays zero.
vessik::render::FrameTiming sums(float frame) {
    vessik::render::FrameTiming s{};
    s[0] = frame;
    return s;
}

TEST(StatsLines, FormatsOfTheTimingLines) {
    // Sums are divided by 60: a frame sum of 1000 gives 1000 / 60 = 16.67 ms and 60000 / 1000 =
    // 60.0 FPS, and 5000 gives 83.33 ms and 12.0 FPS. Pass values are zero-padded to two integer
    // digits, for example 90 / 60 = 1.5 prints as 01.50, and 7407.36 / 60 prints as 123.46.
    const struct {
        vessik::render::FrameTiming sums;
        std::size_t line;
        std::string text;
    } cases[] = {
        {sums(1000.0f), 0, "FPS: 60.0"},
        {sums(1000.0f), 11, "frame:        16.67"},
        {sums(5000.0f), 0, "FPS: 12.0"},
        {sums(5000.0f), 11, "frame:        83.33"},
        // 7.26 frames per second: padded to four with a space.
        {sums(60000.0f / 7.26f), 0, "FPS:  7.3"},
        {sums(100.0f), 0, "FPS: 600.0"},
        // The passes took 7.2 ms more than the whole render: shown with
        // its sign first, within five characters.
        {{1000, 50, 60, 10, 10, 10, 10, 10, 10, 7.2f}, 8, "    over:     -0.12"},
        {{1000, 90, 60, 1.5f * 60, 0, 0, 0, 0, 0, 0}, 1, "    geometry: 01.50"},
        {{1000, 7407.36f, 0, 0, 0, 0, 0, 0, 0, 0}, 10, "  ||cpu:      123.46"},
        {{1000, 0, 60, 0, 0, 0, 0, 0, 0, 0}, 9, "  ||render:   01.00"},
    };
    // Each case checks a single line index. The loop below covers the remaining lines for one
    // input.
    for (const auto& c : cases) EXPECT_EQ(timing_lines(c.sums)[c.line], c.text);

    const auto labels = timing_lines(sums(1000.0f));
    for (std::size_t i = 1; i < labels.size(); ++i) {
        EXPECT_EQ(labels[i].substr(14), i + 1 == labels.size() ? "16.67" : "00.00") << labels[i];
    }
}

TEST(StatsLines, FormatsOfTheStatusLines) {
    StatusRecord status;
    status.white = 1.5f;
    status.ambient = 0.0001234f;
    status.server_sync_ms = 1234;
    // A width, but no checkpoint of this session applied yet (after a key
    // mismatch, or while the first one is caught up).
    EXPECT_EQ(status_lines(status)[2], "svr sync:   waiting");
    // Without a checkpoint applied, the line is drawn in the lost colour even though a width is
    // known.
    EXPECT_EQ(sync_line_colour(status), kLostColour);
    status.checkpoints_applied = 1;
    EXPECT_NE(sync_line_colour(status), kLostColour);
    // White is printed with four decimals and ambient with six, so 0.0001234 shows as 0.000123.
    EXPECT_EQ(status_lines(status),
              (std::array<std::string, 3>{"white:      1.5000", "ambient:    0.000123",
                                          "svr sync:   1234ms"}));
    // No width yet: the server has not answered twice.
    status.server_sync_ms = kServerSyncUnknown;
    EXPECT_EQ(status_lines(status)[2], "svr sync:   waiting");
    status.server_sync_ms = -42;
    EXPECT_EQ(status_lines(status)[2], "svr sync:   -42ms");
    status.server_lost = true;
    // The lost mark outranks any width, including a negative one.
    EXPECT_EQ(status_lines(status)[2], "svr sync:   lost");
    EXPECT_EQ(sync_line_colour(status), kLostColour);
    // Back from a lost link: waiting again until the new session's checkpoint.
    status.server_lost = false;
    // applied_before_session counts checkpoints from an earlier session. With one earlier and one
    // in total, none belongs to this session, so the line waits until the count reaches 2.
    status.applied_before_session = 1;
    EXPECT_EQ(status_lines(status)[2], "svr sync:   waiting");
    status.checkpoints_applied = 2;
    EXPECT_EQ(status_lines(status)[2], "svr sync:   -42ms");
}

class StatsGfxTest : public ::testing::Test {
  protected:
    qnr::test::StateAssets assets;
    std::shared_ptr<State> state = assets.make_state();
    // Default render parameters; these tests vary only the stats passed to update.
    vessik::render::RenderParams params{};

    std::string text_of(std::uint64_t id) {
        auto e = state->ui.get(id);
        return std::get<ui::Text>(**e).text;
    }
};

TEST_F(StatsGfxTest, AddsThePanelAndLinesEachShowingASpace) {
    auto stats = StatsGfx::create(state);
    auto panel = state->ui.get(stats->panel());
    ASSERT_TRUE(panel);
    // The panel is a Window at 0.8 opacity. Its children are the timing and status lines, then the
    // scale line, then the floor line, in that order; the calendar text is not among them.
    ASSERT_TRUE(std::holds_alternative<ui::Window>(**panel));
    EXPECT_EQ(std::get<ui::Window>(**panel).opacity, 0.8f);
    panel.reset();
    std::vector<std::uint64_t> children(stats->lines().begin(), stats->lines().end());
    children.push_back(stats->scale_line());
    children.push_back(stats->floor_line());
    EXPECT_EQ(state->ui.children(stats->panel()), children);
    EXPECT_EQ(text_of(stats->scale_line()), " ");
    EXPECT_EQ(text_of(stats->floor_line()), " ");
    for (std::uint64_t id : stats->lines()) EXPECT_EQ(text_of(id), " ");
    EXPECT_EQ(text_of(stats->calendar()), " ");

    // A 167 x 255 panel 5 pixels from the right and top edges.
    for (const ui::UiPlacement& p : state->ui.placements(1280, 720)) {
        if (p.id != stats->panel()) continue;
        // A width of 167 placed 5 pixels in from the right gives x = 1280 - 5 - 167 = 1108.
        EXPECT_EQ(p.x, 1280 - 5 - 167);
        EXPECT_EQ(p.y, 5);
        EXPECT_EQ(p.width, 167);
        EXPECT_EQ(p.height, 255);
    }

    // Nothing published yet: the lines keep their space.
    vessik::render::RenderStats none{};
    // An all-default RenderStats leaves every line at its initial space, and update reports false.
    EXPECT_EQ(stats->update(params, none), false);
    EXPECT_EQ(text_of(stats->lines()[0]), " ");
}

TEST_F(StatsGfxTest, RewritesTheTextsOncePerPublication) {
    auto stats = StatsGfx::create(state);
    {
        auto status = state->status.write();
        status->white = 100.0f;
        status->ambient = 0.5f;
        status->date_text = "Year 3, day 12";
    }
    vessik::render::RenderStats published{};
    published.last_update = Clock::now() + std::chrono::seconds(1);
    published.short_sums = sums(1000.0f);
    // text_dirty is cleared so the test can see whether update sets it when a text changes.
    state->ui.text_dirty.store(false);
    EXPECT_EQ(stats->update(params, published), false);
    EXPECT_TRUE(state->ui.text_dirty.load());
    EXPECT_EQ(text_of(stats->lines()[0]), "FPS: 60.0");
    EXPECT_EQ(text_of(stats->lines()[11]), "frame:        16.67");
    EXPECT_EQ(text_of(stats->lines()[12]), "white:      100.0000");
    EXPECT_EQ(text_of(stats->lines()[13]), "ambient:    0.500000");
    EXPECT_EQ(text_of(stats->lines()[14]), "svr sync:   waiting");
    EXPECT_EQ(text_of(stats->calendar()), "Year 3, day 12");

    // The same publication again touches nothing.
    state->ui.text_dirty.store(false);
    // The status and sums change but last_update does not, so neither the lines nor the calendar
    // move and text_dirty stays clear.
    state->status.write()->date_text = "changed";
    published.short_sums = sums(5000.0f);
    EXPECT_EQ(stats->update(params, published), false);
    EXPECT_FALSE(state->ui.text_dirty.load());
    EXPECT_EQ(text_of(stats->lines()[0]), "FPS: 60.0");
    EXPECT_EQ(text_of(stats->calendar()), "Year 3, day 12");

    // Moving last_update makes this a new publication, which picks up both the 5000 sum and the
    // changed date.
    published.last_update += std::chrono::seconds(1);
    stats->update(params, published);
    EXPECT_EQ(text_of(stats->lines()[0]), "FPS: 12.0");
    EXPECT_EQ(text_of(stats->calendar()), "changed");
}

TEST_F(StatsGfxTest, ALostServerTurnsTheSyncLineRedUntilItIsBack) {
    auto stats = StatsGfx::create(state);
    auto colour_of = [&](std::uint64_t id) {
        return std::get<ui::Text>(**state->ui.get(id)).colour;
    };
    // The sync line is the last of the lines.
    const std::uint64_t sync = stats->lines().back();
    const std::uint8_t usual = colour_of(sync);
    vessik::render::RenderStats published{};
    published.last_update = Clock::now();
    published.short_sums = sums(1000.0f);

    state->status.write()->server_lost = true;
    stats->update(params, published);
    EXPECT_EQ(text_of(sync), "svr sync:   lost");
    EXPECT_EQ(colour_of(sync), kLostColour);
    EXPECT_NE(usual, kLostColour);

    {
        auto status = state->status.write();
        status->server_lost = false;
        status->server_sync_ms = 3;
        // The new session's first checkpoint is in.
        status->checkpoints_applied = 1;
    }
    published.last_update += std::chrono::seconds(1);
    state->ui.text_dirty.store(false);
    // Only with the link back and a checkpoint of this session applied does the line show the
    // width in its usual colour and mark the texts dirty.
    stats->update(params, published);
    EXPECT_EQ(text_of(sync), "svr sync:   3ms");
    EXPECT_EQ(colour_of(sync), usual);
    EXPECT_TRUE(state->ui.text_dirty.load());
}

TEST_F(StatsGfxTest, TheScaleLineShowsWhileTheSceneIsScaledOrChosenAutomatically) {
    auto stats = StatsGfx::create(state);
    // Returns -1 if the panel has no placement.
    auto panel_height = [&] {
        for (const ui::UiPlacement& p : state->ui.placements(1280, 720)) {
            if (p.id == stats->panel()) return p.height;
        }
        return -1.0f;
    };
    struct Step {
        float scale;
        bool automatic;
        bool floor;
        const char* line;
        const char* floor_line;
        float height;
    } steps[] = {
        {1.0f, false, false, " ", " ", 255},
        {0.5f, false, false, "scale:      0.50", " ", 269},
        {0.5f, true, false, "scale:      0.50 auto", " ", 269},
        {0.35f, true, false, "scale:      0.35 auto", " ", 269},
        // "auto" at its floor and still too slow says so, on one more line.
        {0.35f, true, true, "scale:      0.35 auto,", "            at its floor", 283},
        {0.35f, true, false, "scale:      0.35 auto", " ", 269},
        {1.0f, true, false, "scale:      1.00 auto", " ", 269},
        {1.0f, false, false, " ", " ", 255},
        // Only "auto" has a floor to be at.
        {0.35f, false, true, "scale:      0.35", " ", 269},
    };
    // Between publications too: the scale changes on its own schedule.
    vessik::render::RenderStats frame{};
    for (const Step& s : steps) {
        // Every step keeps the default last_update, so the scale and floor lines change without
        // any new publication.
        frame.render_scale = s.scale;
        frame.render_scale_auto = s.automatic;
        frame.render_scale_floor = s.floor;
        stats->update(params, frame);
        EXPECT_EQ(text_of(stats->scale_line()), s.line);
        EXPECT_EQ(text_of(stats->floor_line()), s.floor_line);
        // The base panel height is 255, the scale line adds 14 to make 269, and the floor line
        // adds another 14 to make 283.
        EXPECT_EQ(panel_height(), s.height) << s.line;
    }
}

TEST(SlowFrameHint, ComesOnceAfterTenSlowSecondsInARowAtFullScale) {
    using namespace std::chrono_literals;
    // Advances the fed clock by 1/fps per frame for fps times seconds frames, and counts the
    // frames on which the hint reports itself due.
    auto frames = [](SlowFrameHint& hint, Clock::time_point& now, double fps, double seconds,
                     bool full_scale = true, bool floor_too_slow = false) {
        int due = 0;
        const auto step =
            std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(1.0 / fps));
        for (int i = 0; i < static_cast<int>(fps * seconds); ++i) {
            now += step;
            due += hint.frame(now, full_scale, floor_too_slow);
        }
        return due;
    };
    Clock::time_point now{};
    SlowFrameHint hint;
    // At 7 fps, 9.5 slow seconds stay below the ten-second run.
    EXPECT_EQ(frames(hint, now, 7.0, 9.5), 0);
    // A fluid second starts the count again.
    EXPECT_EQ(frames(hint, now, 40.0, 1.5), 0);
    EXPECT_EQ(frames(hint, now, 7.0, 9.5), 0);
    // So does a lower scale.
    EXPECT_EQ(frames(hint, now, 7.0, 3.0, false), 0);
    EXPECT_EQ(frames(hint, now, 7.0, 9.5), 0);
    // Nine and a half slow seconds plus two more form an unbroken run past ten, so the hint fires
    // once.
    EXPECT_EQ(frames(hint, now, 7.0, 2.0), 1);
    // Once only.
    EXPECT_EQ(frames(hint, now, 7.0, 30.0), 0);

    // Frames slower than one a second still count their seconds.
    SlowFrameHint slow;
    Clock::time_point then{};
    // At 0.5 fps, frames are two seconds apart; 15 frames span 30 seconds, and the hint still
    // comes once.
    EXPECT_EQ(frames(slow, then, 0.5, 30.0), 1);

    // Once "auto" was seen at its floor and still too slow, the switch to
    // it would not make the frame fluid: no hint, even back at full scale.
    SlowFrameHint hopeless;
    Clock::time_point later{};
    // Two seconds below full scale with the floor flag set disable the hint for good, so thirty
    // slow seconds at full scale produce nothing.
    EXPECT_EQ(frames(hopeless, later, 25.0, 2.0, false, true), 0);
    EXPECT_EQ(frames(hopeless, later, 7.0, 30.0), 0);

    // Not wanted (a picture test): never, however slow.
    SlowFrameHint unwanted(false);
    Clock::time_point never{};
    EXPECT_EQ(frames(unwanted, never, 0.5, 60.0), 0);
}

TEST(SlowFrameHint, NamesTheBoundKeyOrTheSetting) {
    EXPECT_EQ(slow_frame_hint_lines("F5")[1], "F5 draws it fluid at a lower resolution.");
    // With no key bound, the hint names the config setting instead of a key.
    EXPECT_EQ(slow_frame_hint_lines("")[1], "render_scale = \"auto\" in qnr.toml keeps it fluid.");
}

}  // namespace
}  // namespace qnr::client
