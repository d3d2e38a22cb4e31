#include "client/input_loop.hpp"

#include <SDL2/SDL_keycode.h>
#include <gtest/gtest.h>

#include <cmath>
#include <deque>
#include <functional>
#include <optional>

#include "tests/client/state_fixture.hpp"
#include "tests/support/log_recorder.hpp"

namespace {

using namespace qnr::client;
using namespace qnr::client::input;

// Hands out one batch of events per poll, then nothing.
class Script final : public EventSource {
  public:
    explicit Script(std::deque<std::vector<WindowEvent>> batches) : batches_(std::move(batches)) {}
    void poll(const std::function<void(const WindowEvent&)>& handler) override {
        ++polls;
        if (before_poll) before_poll(polls);
        if (batches_.empty()) return;
        for (const auto& e : batches_.front()) handler(e);
        batches_.pop_front();
    }
    void capture_pointer(bool on) override { captures.push_back(on); }
    void set_fullscreen(bool on) override { fullscreens.push_back(on); }
    std::optional<DisplayScale> display_scale() const override { return display; }
    std::optional<DrawableSize> drawable_size() const override { return drawable; }
    int polls = 0;
    std::vector<bool> captures;
    std::vector<bool> fullscreens;
    std::optional<DisplayScale> display;
    std::optional<DrawableSize> drawable;
    // Called at the start of each poll with its number, from 1.
    std::function<void(int)> before_poll;

  private:
    std::deque<std::vector<WindowEvent>> batches_;
};

constexpr Modifiers kLogo{false, false, false, true};

bool is_shutdown(const qnr::messages::Packet& p) {
    return p.kind() == qnr::messages::Packet::Kind::Shutdown;
}

TEST(InputLoop, WalksUntilLogoEscapeThenQueuesShutdown) {
    qnr::test::StateAssets assets;
    auto state = assets.make_state();
    std::deque<std::vector<WindowEvent>> batches = {
        {KeyboardInput{VirtualKey::W, true, {}, SDLK_w}}};
    for (int i = 0; i < 5; ++i) batches.push_back({});
    batches.push_back({KeyboardInput{VirtualKey::Escape, true, kLogo, SDLK_ESCAPE},
                       KeyboardInput{VirtualKey::Escape, false, kLogo, SDLK_ESCAPE}});
    Script script(std::move(batches));

    ASSERT_TRUE(run_input_loop(script, *state));
    EXPECT_TRUE(state->shutdown);
    EXPECT_EQ(script.polls, 7);
    // Six ticks of about 1/60 s each walked the camera forward.
    EXPECT_GT(state->camera.read()->inverse_view[14], 1.0f);
    auto packet = state->packet_sender->pop();
    ASSERT_TRUE(packet.has_value());
    EXPECT_TRUE(is_shutdown(*packet));
    EXPECT_FALSE(state->packet_sender->pop().has_value());
}

TEST(InputLoop, ARightDragTurnsAndTiltsTheView) {
    qnr::test::StateAssets assets;
    auto state = assets.make_state();
    const float s = qnr::client::kDefaultMouseSensitivity;
    Script script(
        {{MouseButtonInput{MouseButton::Right, true}, MouseMotion{600, 0}, MouseMotion{400, -100}},
         {MouseButtonInput{MouseButton::Right, false}, MouseMotion{300, 300}},
         {CloseRequested{}}});
    ASSERT_TRUE(run_input_loop(script, *state));
    // A thousand pixels to the right is about a half-turn to the right.
    const Pose pose = state->walker.read()->pose;
    EXPECT_NEAR(pose.yaw, -1000 * s, 1e-5f);
    EXPECT_NEAR(pose.yaw, -3.14f, 1e-3f);
    EXPECT_NEAR(pose.pitch, 100 * s, 1e-6f);
    EXPECT_EQ(script.captures, (std::vector<bool>{true, false}));
    // The camera followed on the next tick, with no key held.
    const auto view = state->camera.read()->inverse_view;
    EXPECT_NEAR(view[8], -std::sin(pose.yaw) * std::cos(pose.pitch), 1e-5f);
}

// What apply_settings changes reaches the input loop within a tick: the
// mouse, full screen and the UI scale, whose "auto" is decided again when
// the window's display changes.
TEST(InputLoop, FollowsSettingsAppliedWhileRunningAndTheDisplaysScale) {
    qnr::test::StateAssets assets;
    auto state = assets.make_state();
    Script script({{},
                   {MouseButtonInput{MouseButton::Right, true}, MouseMotion{0, -100},
                    MouseButtonInput{MouseButton::Right, false}},
                   {},
                   {Resized{1280, 720}},
                   {DisplayChanged{}},
                   {CloseRequested{}}});
    script.display = DisplayScale{2.0f, std::nullopt};
    std::vector<float> scales;
    script.before_poll = [&](int poll) {
        scales.push_back(state->ui.scale());
        Config next = *state->settings.read();
        if (poll == 1) {
            next.controls.mouse_sensitivity = 0.01f;
            next.controls.invert_mouse_y = true;
            next.window.fullscreen = true;
            next.ui_scale = UiScale{false, 1.5f};
        } else if (poll == 3) {
            next.ui_scale = UiScale{true, 1.0f};
        } else if (poll == 5) {
            // Moved to a display of 144 DPI that does not scale the drawable.
            script.display = DisplayScale{1.0f, 144.0f};
            return;
        } else {
            return;
        }
        state->apply_settings(next);
    };
    ASSERT_TRUE(run_input_loop(script, *state));
    // Moving the mouse up tilted the view down.
    EXPECT_NEAR(state->walker.read()->pose.pitch, -1.0f, 1e-5f);
    EXPECT_EQ(script.fullscreens, (std::vector<bool>{true}));
    // Before each poll: 1 at start, 1.5 as set, "auto" on a display that
    // doubles, unchanged by a resize that keeps the ratio, then 1.5 at 144 DPI.
    EXPECT_EQ(scales, (std::vector<float>{1.0f, 1.5f, 1.5f, 2.0f, 2.0f, 1.5f}));
}

// A UI scale the window cannot fit is lowered while the window is that
// small, and comes back when it grows.
TEST(InputLoop, LowersAScaleTheWindowCannotFitUntilItGrows) {
    qnr::test::StateAssets assets;
    auto state = assets.make_state();
    Script script({{}, {Resized{800, 450}}, {}, {Resized{1280, 720}}, {CloseRequested{}}});
    script.drawable = DrawableSize{1280, 720};
    std::vector<float> scales;
    script.before_poll = [&](int poll) {
        scales.push_back(state->ui.scale());
        if (poll == 1) {
            Config next = *state->settings.read();
            next.ui_scale = UiScale{false, 2.0f};
            state->apply_settings(next);
        } else if (poll == 2) {
            script.drawable = DrawableSize{800, 450};
        } else if (poll == 4) {
            script.drawable = DrawableSize{1280, 720};
        }
    };
    ASSERT_TRUE(run_input_loop(script, *state));
    // 800 x 450 at 1.25 is the least window the layout fits, 640 x 360.
    EXPECT_EQ(scales, (std::vector<float>{1.0f, 2.0f, 1.25f, 1.25f, 2.0f}));
}

// A new scale the window cannot fit either is told, though the UI keeps
// the scale it was lowered to; a resize that changes nothing says nothing.
TEST(InputLoop, TellsEveryScaleAskedForThatTheWindowLowers) {
    qnr::test::StateAssets assets;
    auto state = assets.make_state();
    Script script({{}, {}, {Resized{800, 450}}, {CloseRequested{}}});
    script.drawable = DrawableSize{800, 450};
    script.before_poll = [&](int poll) {
        if (poll > 2) return;
        Config next = *state->settings.read();
        next.ui_scale = UiScale{false, poll == 1 ? 2.0f : 1.75f};
        state->apply_settings(next);
    };
    qnr::test::LogRecorder log;
    ASSERT_TRUE(run_input_loop(script, *state));
    EXPECT_EQ(state->ui.scale(), 1.25f);
    EXPECT_EQ(
        log.messages("qnr_client::ui", qnr::log::Level::Info),
        (std::vector<std::string>{"UI scale 2 does not fit the 800x450 window; using 1.25",
                                  "UI scale 1.75 does not fit the 800x450 window; using 1.25"}));
}

TEST(InputLoop, MouseTiltStopsWhereTheTiltKeysStop) {
    qnr::test::StateAssets assets;
    assets.config().controls.mouse_sensitivity = 0.01f;
    auto state = assets.make_state();
    // Still looking when the loop ends: the pointer is given back.
    Script script(
        {{MouseButtonInput{MouseButton::Right, true}, MouseMotion{0, -1000}}, {CloseRequested{}}});
    ASSERT_TRUE(run_input_loop(script, *state, assets.config().controls));
    EXPECT_EQ(state->walker.read()->pose.pitch, qnr::client::kMaxPitch);
    EXPECT_EQ(script.captures, (std::vector<bool>{true, false}));
}

TEST(InputLoop, AShutdownSetElsewhereEndsTheLoopAtTheNextIteration) {
    qnr::test::StateAssets assets;
    auto state = assets.make_state();
    state->shutdown = true;
    Script script({{Resized{10, 10}}});
    ASSERT_TRUE(run_input_loop(script, *state));
    EXPECT_EQ(script.polls, 1);
    EXPECT_TRUE(state->resized);
}

TEST(InputLoop, AFullQueueFailsTheShutdownPacket) {
    qnr::test::StateAssets assets;
    auto state = assets.make_state();
    while (state->packet_sender->send(qnr::messages::HeartbeatPacket{})) {
    }
    Script script({{CloseRequested{}}});
    auto result = run_input_loop(script, *state);
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().message(), "Failed to send shutdown packet");
    EXPECT_NE(result.error().cause(), nullptr);
    EXPECT_TRUE(state->shutdown);
}

}  // namespace
