// The resolution scale without a device: the scene's extent at a scale, and
// the automatic scale against modelled devices whose frame costs a fixed
// part plus a part that grows with the scene's pixels.

#include "render/renderer/frame/render_scale.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace vessik::render {
namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

TEST(RenderScale, SceneExtentIsEachSideScaledAndRounded) {
    struct Case {
        VkExtent2D full;
        float scale;
        VkExtent2D scene;
    } cases[] = {
        {{1280, 720}, 1.0f, {1280, 720}}, {{1280, 720}, 0.5f, {640, 360}},
        {{1281, 721}, 0.5f, {641, 361}},  {{1280, 720}, 0.35f, {448, 252}},
        {{3, 1}, 0.25f, {1, 1}},          {{1, 1}, 0.25f, {1, 1}},
    };
    for (const Case& c : cases) {
        const VkExtent2D got = scaled_extent(c.full, c.scale);
        EXPECT_EQ(got.width, c.scene.width) << c.full.width << " at " << c.scale;
        EXPECT_EQ(got.height, c.scene.height) << c.full.height << " at " << c.scale;
    }
}

// A device whose frame at scale s costs fixed + scene(s) milliseconds.
struct Device {
    float fixed_ms;
    std::function<float(float)> scene_ms;
};

struct Drive {
    std::vector<float> scales;  // after each change
    std::vector<Clock::time_point> changes;
    float last_frame_ms = 0.0f;
    Clock::time_point end;
};

// Feeds `seconds` of frames from `start`, each at the cost the device gives
// at the controller's current scale.
Drive drive(ScaleController& controller, const Device& device, double seconds,
            Clock::time_point start = Clock::time_point{} + std::chrono::hours(1)) {
    Drive run;
    auto now = start;
    const auto end =
        now + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
    while (now < end) {
        const float s = controller.scale();
        const float scene = device.scene_ms(s);
        const float frame = device.fixed_ms + scene;
        run.last_frame_ms = frame;
        now += std::chrono::duration_cast<Clock::duration>(
            std::chrono::duration<float, std::milli>(frame));
        if (controller.observe({frame, scene}, now)) {
            run.scales.push_back(controller.scale());
            run.changes.push_back(now);
        }
    }
    run.end = now;
    return run;
}

TEST(RenderScale, AFixedScaleNeverMoves) {
    ScaleController fixed(RenderScale{false, 0.5f});
    const Drive run = drive(fixed, {25.0f, [](float s) { return 116.0f * s * s; }}, 20.0);
    EXPECT_TRUE(run.changes.empty());
    EXPECT_FLOAT_EQ(fixed.scale(), 0.5f);
}

TEST(RenderScale, AutoSettlesWithoutSwingingAndChangesAtMostTwiceASecond) {
    struct Case {
        const char* name;
        Device device;
        float settled_min, settled_max;
        bool fluid;  // whether 30 frames a second can be reached at all
    } cases[] = {
        // This machine's lavapipe at 1280x720: the fixed part alone is most
        // of the budget, so the scale goes to its floor.
        {"slow device", {25.0f, [](float s) { return 116.0f * s * s; }}, 0.35f, 0.35f, false},
        {"middling device", {10.0f, [](float s) { return 60.0f * s * s; }}, 0.45f, 0.6f, true},
        // Passes with a cost of their own that does not shrink with pixels.
        {"passes with overheads",
         {8.0f, [](float s) { return 6.0f + 50.0f * s * s; }},
         0.35f,
         0.6f,
         true},
        {"fast device", {5.0f, [](float s) { return 15.0f * s * s; }}, 1.0f, 1.0f, true},
    };
    for (const Case& c : cases) {
        ScaleController controller(RenderScale{true, 1.0f});
        const Drive run = drive(controller, c.device, 60.0);
        for (std::size_t i = 1; i < run.changes.size(); ++i) {
            EXPECT_GE(run.changes[i] - run.changes[i - 1], milliseconds(500)) << c.name;
        }
        // Settled within the first 10 seconds: nothing moves afterwards.
        const auto settled_by =
            Clock::time_point{} + std::chrono::hours(1) + std::chrono::seconds(10);
        for (const auto& at : run.changes) EXPECT_LT(at, settled_by) << c.name;
        EXPECT_GE(controller.scale(), c.settled_min - 1e-4f) << c.name;
        EXPECT_LE(controller.scale(), c.settled_max + 1e-4f) << c.name;
        if (c.fluid) {
            EXPECT_LE(run.last_frame_ms, kAutoTargetMs) << c.name;
        }
        // It says so where nothing is left for the scale to do.
        EXPECT_EQ(controller.at_floor(), !c.fluid) << c.name;
    }
}

TEST(RenderScale, AutoGoesBackToFullScaleOnceTheFullFrameFits) {
    ScaleController controller(RenderScale{true, 1.0f});
    drive(controller, {25.0f, [](float s) { return 116.0f * s * s; }}, 10.0);
    ASSERT_LT(controller.scale(), 1.0f);
    // The load that made it slow is gone (another program ended, say).
    drive(controller, {4.0f, [](float s) { return 12.0f * s * s; }}, 3.0);
    EXPECT_FLOAT_EQ(controller.scale(), 1.0f);
}

TEST(RenderScale, AtItsFloorItSaysSoWithoutComingAndGoing) {
    // At 0.35 the scene costs 2 ms, whatever comes before it the rest.
    auto at_floor_costs = [](float frame_ms) {
        const float k = 2.0f / (kAutoScaleMin * kAutoScaleMin);
        return Device{frame_ms - 2.0f, [k](float s) { return k * s * s; }};
    };
    ScaleController controller(RenderScale{true, 1.0f});
    const Drive slow = drive(controller, at_floor_costs(36.0f), 10.0);
    ASSERT_FLOAT_EQ(controller.scale(), kAutoScaleMin);
    EXPECT_TRUE(controller.at_floor());
    // Just under the target: the floor is still no place to rest, and the
    // line does not come and go with each half second.
    const Drive near = drive(controller, at_floor_costs(32.0f), 10.0, slow.end);
    EXPECT_TRUE(near.changes.empty());
    EXPECT_TRUE(controller.at_floor());
    // Room to spare: taken back, and the scale rises.
    const Drive spare = drive(controller, at_floor_costs(22.0f), 10.0, near.end);
    EXPECT_FALSE(controller.at_floor());
    EXPECT_GT(controller.scale(), kAutoScaleMin);
    // A toggle starts afresh.
    drive(controller, at_floor_costs(36.0f), 10.0, spare.end);
    controller.toggle();
    EXPECT_FALSE(controller.at_floor());
}

TEST(RenderScale, TheToggleSwitchesBetweenTheConfiguredScaleAndAuto) {
    ScaleController half(RenderScale{false, 0.5f});
    EXPECT_FALSE(half.automatic());
    half.toggle();
    EXPECT_TRUE(half.automatic());
    EXPECT_FLOAT_EQ(half.scale(), 0.5f);  // auto starts where the frame was
    drive(half, {25.0f, [](float s) { return 116.0f * s * s; }}, 5.0);
    EXPECT_FLOAT_EQ(half.scale(), kAutoScaleMin);
    half.toggle();
    EXPECT_FALSE(half.automatic());
    EXPECT_FLOAT_EQ(half.scale(), 0.5f);

    // Configured "auto": the other side of the switch is the full scale.
    ScaleController automatic(RenderScale{true, 1.0f});
    drive(automatic, {25.0f, [](float s) { return 116.0f * s * s; }}, 5.0);
    automatic.toggle();
    EXPECT_FALSE(automatic.automatic());
    EXPECT_FLOAT_EQ(automatic.scale(), 1.0f);
    // A scale below the automatic floor is raised to it when auto takes over.
    ScaleController quarter(RenderScale{false, 0.25f});
    quarter.toggle();
    EXPECT_FLOAT_EQ(quarter.scale(), kAutoScaleMin);
}

}  // namespace
}  // namespace vessik::render
