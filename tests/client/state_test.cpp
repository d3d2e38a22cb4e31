/*
 * Exercises the shared client State built from a throwaway asset directory. It covers the order in
 * which construction steps fail, the initial camera, tuning and status values, and what the
 * network system writes. It also covers environment overrides for the sky clock and test pose,
 * zoom clamping, settings applied at runtime, bloom tuning, forced exposure, per-tick camera
 * motion and the sky-offset keys. Each test builds its own state through StateAssets, and the
 * tests that set environment variables unset them before asserting.
 */
#include "client/state/state.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <numbers>
#include <thread>

#include "client/input/handler.hpp"
#include "client/state/app_state_access.hpp"
#include "common/log.hpp"
#include "tests/client/state_fixture.hpp"

namespace {

using namespace qnr::client;
using qnr::test::StateAssets;

TEST(State, ConstructionFailuresNameTheirStep) {
    StateAssets assets;
    // With only the buffers gone, the fonts still load and the terrain step is the one that fails.
    std::filesystem::remove_all(assets.path() / "buffers");
    ::testing::internal::CaptureStdout();
    auto no_terrain = State::create(assets.config());
    const std::string out = ::testing::internal::GetCapturedStdout();
    ASSERT_FALSE(no_terrain);
    EXPECT_EQ(no_terrain.error().message(), "Failed to create a new terrain");
    // The sky is built, and its maximum printed, before the terrain loads.
    EXPECT_TRUE(out.starts_with("Max ambient is ")) << out;
    EXPECT_EQ(out.back(), '\n');
    // Searching from index 14 skips the letters of the prefix, so any 'e' found would be an
    // exponent in the printed number.
    EXPECT_EQ(out.find('e', 14), std::string::npos) << "no exponent: " << out;

    // With both directories gone, the UI error is the one reported, so the UI is built before the
    // terrain.
    std::filesystem::remove_all(assets.path() / "fonts");
    auto no_ui = State::create(assets.config());
    ASSERT_FALSE(no_ui);
    EXPECT_EQ(no_ui.error().message(), "Unable to create a new UI");
    // The step's own message wraps the file-level error as its cause.
    EXPECT_EQ(no_ui.error().cause()->message(), "Failed to open Gudea-Regular.bin font file");
}

TEST(State, InitialValues) {
    StateAssets assets;
    assets.config().window.width = 1920;
    assets.config().window.height = 1080;
    auto state = assets.make_state();
    EXPECT_FALSE(state->shutdown);
    EXPECT_FALSE(state->resized);
    {
        auto cam = state->camera.read();
        EXPECT_EQ(cam->width, 1920u);
        EXPECT_EQ(cam->height, 1080u);
        // The default field of view is pi/3 radians, 60 degrees.
        EXPECT_EQ(cam->fov, 1.0471976f);
        EXPECT_EQ(cam->view, identity_matrix());
    }
    auto tuning = state->render_tuning.read();
    EXPECT_EQ(tuning->bloom_strength, 0.6f);
    EXPECT_EQ(tuning->bloom_cliff, 0.35f);
    EXPECT_EQ(tuning->blur, 0.0f);
    auto status = state->status.read();
    EXPECT_EQ(status->date_text, "");
    EXPECT_EQ(status->server_sync_ms, kServerSyncUnknown);
    EXPECT_FALSE(status->server_lost);
    EXPECT_FALSE(state->sky.read()->orbit_synced);
    // The chat window is the UI's first root.
    EXPECT_EQ(state->chat.read()->window(), 1u);
    EXPECT_EQ(state->terrain_height_at(0, 0), 30.0f);
}

// What the network system writes into the state: the lost mark and the sync
// width, under the status lock, and chat lines.
TEST(State, TheNetworkSystemsViewMarksALostLinkAndForgetsItsSyncWidth) {
    StateAssets assets;
    auto state = assets.make_state();
    AppStateAccess access(state);
    // A width of 7 is set first so the test can see set_link_lost(true) reset it to unknown. A
    // width of 4, set while lost, survives clearing the mark.
    access.with_server_sync_ms([](std::int32_t& ms) { ms = 7; });
    access.set_link_lost(true);
    EXPECT_TRUE(state->status.read()->server_lost);
    EXPECT_EQ(state->status.read()->server_sync_ms, kServerSyncUnknown);
    access.with_server_sync_ms([](std::int32_t& ms) { ms = 4; });
    access.set_link_lost(false);
    EXPECT_FALSE(state->status.read()->server_lost);
    EXPECT_EQ(state->status.read()->server_sync_ms, 4);
    const std::uint64_t before = state->chat.read()->count();
    // Chat lines are counted rather than read back, so only the increase by one is checked.
    access.add_chat_line("Reconnected");
    EXPECT_EQ(state->chat.read()->count(), before + 1);
}

// The pose variable counts only while the sky clock is pinned.
TEST(State, TestPoseNeedsAPinnedSky) {
    StateAssets assets;
    ::setenv("QNR_TEST_POSE", "5,-3,0.5,1", 1);
    ::testing::internal::CaptureStdout();
    // Without QNR_SKY_TIME the pose variable is ignored and the walker keeps its default pose.
    EXPECT_EQ(assets.make_state()->walker.read()->pose, Pose{});
    ::setenv("QNR_SKY_TIME", "1765627200", 1);
    const Pose placed = assets.make_state()->walker.read()->pose;
    // The four comma-separated values fill x, z and the last two fields, while y is taken from the
    // terrain height of 30.
    EXPECT_EQ(placed, (Pose{5.0f, 30.0f, -3.0f, 0.5f, 1.0f}));
    ::setenv("QNR_TEST_POSE", "5,-3", 1);
    // Two values instead of four make creation fail, with the variable named in the error message.
    auto bad = State::create(assets.config());
    ::testing::internal::GetCapturedStdout();
    ::unsetenv("QNR_SKY_TIME");
    ::unsetenv("QNR_TEST_POSE");
    // The environment is cleared before the assertions, so a failed assertion cannot leave it set
    // for later tests.
    ASSERT_FALSE(bad.has_value());
    EXPECT_NE(bad.error().message().find("QNR_TEST_POSE"), std::string::npos);
}

TEST(State, ZoomClampsTheFieldOfView) {
    StateAssets assets;
    auto state = assets.make_state();
    // Two hundred steps outward overshoot the upper bound of 1.9198622 radians (110 degrees). A
    // hundred steps inward stop at pi/4 (45 degrees).
    for (int i = 0; i < 200; ++i) state->zoom(input::kZoomStep);
    EXPECT_EQ(state->camera.read()->fov, 1.9198622f);
    auto fresh = assets.make_state();
    for (int i = 0; i < 100; ++i) fresh->zoom(-input::kZoomStep);
    EXPECT_EQ(fresh->camera.read()->fov, std::numbers::pi_v<float> / 4);
}

TEST(State, StartsWithTheConfiguredFieldOfViewAndBloom) {
    StateAssets assets;
    assets.config().field_of_view = 90.0f;
    assets.config().graphics.bloom_strength = 0.25f;
    assets.config().graphics.bloom_cliff = 1.0f;
    auto state = assets.make_state();
    // A configured 90 degrees becomes pi/2 radians on the camera.
    EXPECT_FLOAT_EQ(state->camera.read()->fov, std::numbers::pi_v<float> / 2);
    EXPECT_EQ(state->render_tuning.read()->bloom_strength, 0.25f);
    EXPECT_EQ(state->render_tuning.read()->bloom_cliff, 1.0f);
    // The default is exactly the camera's own start.
    EXPECT_EQ(StateAssets().make_state()->camera.read()->fov, kInitialFov);
}

// A setting applied while the game runs reaches the tick, which changes
// only what moved: the session's F3 zoom survives a change of the bloom.
TEST(State, AppliedSettingsReachTheNextTickAndKeepSessionValuesTheyDoNotChange) {
    StateAssets assets;
    auto state = assets.make_state();
    // Each apply_settings call bumps settings_version by one, even when the config is unchanged,
    // as the third block shows.
    const std::uint64_t before = state->settings_version.load();
    Config next = *state->settings.read();
    next.field_of_view = 100.0f;
    state->apply_settings(next);
    EXPECT_EQ(state->settings_version.load(), before + 1);
    // The new field of view reaches the camera on the next tick, converted from degrees to
    // radians.
    state->tick();
    EXPECT_FLOAT_EQ(state->camera.read()->fov, 100.0f * std::numbers::pi_v<float> / 180.0f);

    state->zoom(input::kZoomStep);
    const float zoomed = state->camera.read()->fov;
    next.graphics.bloom_strength = 0.9f;
    state->apply_settings(next);
    state->tick();
    // A change to bloom alone leaves the zoomed field of view in place, because the field-of-view
    // setting itself did not move.
    EXPECT_EQ(state->camera.read()->fov, zoomed);
    EXPECT_EQ(state->render_tuning.read()->bloom_strength, 0.9f);

    std::uint64_t seen = state->settings_version.load();
    // settings_since returns nothing while the version is unchanged. After an apply it returns the
    // config and advances seen to the current version.
    EXPECT_FALSE(state->settings_since(seen).has_value());
    state->apply_settings(next);
    const auto changed = state->settings_since(seen);
    ASSERT_TRUE(changed.has_value());
    EXPECT_EQ(changed->graphics.bloom_strength, 0.9f);
    EXPECT_EQ(seen, state->settings_version.load());
}

TEST(State, TuningStaysInRangeAndLogsStrengthAndCliff) {
    StateAssets assets;
    auto state = assets.make_state();
    std::vector<std::string> lines;
    {
        qnr::log::ScopedCapture capture([&](const qnr::log::Record& r) {
            if (r.target == "qnr_client::state" && r.level == qnr::log::Level::Info) {
                lines.emplace_back(r.message);
            }
        });
        // Raises of 0.01 from 0.6 reach 1 after 40 steps, and the clamp then keeps logging "1".
        // Blur changes log no Info line, so 50 strength lines plus one cliff line make 51.
        for (int i = 0; i < 50; ++i) state->adjust_bloom_strength(true);
        state->adjust_bloom_cliff(false);
        state->adjust_blur(false);
        state->adjust_blur(true);
    }
    ASSERT_EQ(lines.size(), 51u);
    EXPECT_EQ(lines[0], "Bloom strength = 0.61");
    EXPECT_EQ(lines[48], "Bloom strength = 1");
    EXPECT_EQ(lines[49], "Bloom strength = 1");
    EXPECT_EQ(lines[50], "Bloom cliff = 0.34");
    auto tuning = state->render_tuning.read();
    EXPECT_EQ(tuning->bloom_strength, 1.0f);
    EXPECT_FLOAT_EQ(tuning->bloom_cliff, 0.34f);
    // Blur starts at 0 and its lowering is clamped there, so the following raise leaves 0.01.
    EXPECT_FLOAT_EQ(tuning->blur, 0.01f);
}

TEST(State, ForcedExposureFixesTheWhiteLevel) {
    const std::pair<ForceExposure, float> cases[] = {{ForceExposure::Day, 100.0f},
                                                     {ForceExposure::Night, 0.0005f}};
    for (const auto& [force, expected] : cases) {
        StateAssets assets;
        assets.config().graphics.force_exposure = force;
        auto state = assets.make_state();
        state->tick();
        // A forced exposure fixes the white level regardless of the sky, while ambient is still
        // computed and stays positive.
        EXPECT_EQ(state->status.read()->white, expected);
        EXPECT_GT(state->status.read()->ambient, 0.0f);
    }
}

TEST(State, TickLeavesAnUnsyncedSkyAndMovesTheCamera) {
    StateAssets assets;
    auto state = assets.make_state();
    // The step count is kept to show that ticks never advance an unsynchronised simulation.
    const auto steps = state->sky.read()->orbit_sim.step_count();
    state->tick();
    const std::string date = state->status.read()->date_text;
    // The built-in state lies years back: no clock to show from it.
    EXPECT_EQ(date, kCalendarWaiting);

    state->set_key(input::kForward, true);
    // The sleep gives the next tick measurable elapsed time for the held forward key to move the
    // camera.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    state->tick();
    EXPECT_EQ(state->sky.read()->orbit_sim.step_count(), steps);
    EXPECT_EQ(state->status.read()->date_text, date);
    auto cam = state->camera.read();
    EXPECT_GT(cam->inverse_view[14], 0.25f);  // at least 20 ms at 15 units/s
    // Standing on the flat ground (height 30), eyes above it: up is -y.
    EXPECT_EQ(cam->inverse_view[13], 30.0f - State::kEyeHeight);
    EXPECT_EQ(state->walker.read()->pose.z, 0.0f);  // the record moves on key events only
}

TEST(State, SkyKeysMoveOnlyTheShownInstantAndTheCalendarNamesTheOffset) {
    ::setenv("QNR_SKY_TIME", "1575159380", 1);
    StateAssets assets;
    auto state = assets.make_state();
    ::unsetenv("QNR_SKY_TIME");
    const auto pinned = state->sky_clock.now();
    state->tick();
    const std::string date = state->status.read()->date_text;
    const float ambient_now = state->status.read()->ambient;

    state->shift_sky(1);
    state->shift_sky(5);
    EXPECT_EQ(state->sky_offset_hours(), 6);
    // Six offset hours move the shown instant by 900 seconds, so each offset hour is 150 seconds
    // of sky time.
    EXPECT_EQ(state->sky_now() - pinned, std::chrono::seconds(900));
    state->tick();
    EXPECT_EQ(state->status.read()->date_text, date + "  +6 h");
    EXPECT_NE(state->status.read()->ambient, ambient_now);
    // The simulation itself is where it was: only what is shown moved.
    EXPECT_EQ(state->sky_clock.now(), pinned);

    state->shift_sky(-9);
    state->tick();
    EXPECT_EQ(state->status.read()->date_text, date + "  -3 h");
    // sky_to_now clears the offset and exactly restores the pinned instant, the plain date and the
    // earlier ambient.
    state->sky_to_now();
    state->tick();
    EXPECT_EQ(state->sky_now(), pinned);
    EXPECT_EQ(state->status.read()->date_text, date);
    EXPECT_EQ(state->status.read()->ambient, ambient_now);

    // Shifts clamp at plus or minus kMaxSkyOffsetHours instead of accumulating beyond it.
    state->shift_sky(5000);
    EXPECT_EQ(state->sky_offset_hours(), kMaxSkyOffsetHours);
    state->shift_sky(-3 * kMaxSkyOffsetHours);
    EXPECT_EQ(state->sky_offset_hours(), -kMaxSkyOffsetHours);
}

}  // namespace
