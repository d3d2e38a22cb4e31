// Frame statistics windows and the descriptor pool's sizes: pure logic.

#include "render/renderer/stats.hpp"

#include <gtest/gtest.h>

#include "render/renderer/frame/renderer.hpp"
#include "render/renderer/setup/device.hpp"

namespace vessik::render {
namespace {

using Clock = std::chrono::steady_clock;

FrameTiming timing_of(float value) {
    FrameTiming t;
    t.fill(value);
    return t;
}

TEST(StatsWindows, PublishEarlyOnceThenEverySixtyAndSixHundredFrames) {
    StatsWindows windows;
    RenderStats stats;
    const auto start = Clock::now();
    for (int frame = 1; frame <= 9; ++frame) {
        EXPECT_FALSE(windows.add(timing_of(1.0f), stats, start + std::chrono::milliseconds(frame)));
    }
    EXPECT_EQ(stats.last_update, Clock::time_point{});
    EXPECT_EQ(stats.short_sums, FrameTiming{});

    // The tenth frame publishes the first figures, as sums over a window of
    // 60: per-frame averages come out as they will later.
    const auto t10 = start + std::chrono::milliseconds(10);
    EXPECT_TRUE(windows.add(timing_of(1.0f), stats, t10));
    EXPECT_EQ(stats.last_update, t10);
    EXPECT_FLOAT_EQ(stats.short_sums[0], 60.0f);
    EXPECT_EQ(stats.long_sums, FrameTiming{});
    for (int frame = 11; frame <= 59; ++frame) {
        EXPECT_FALSE(windows.add(timing_of(1.0f), stats, start + std::chrono::milliseconds(frame)));
    }
    EXPECT_EQ(stats.last_update, t10);

    // The first full window holds all 60 frames, the early ones included.
    const auto t60 = start + std::chrono::milliseconds(60);
    EXPECT_TRUE(windows.add(timing_of(1.0f), stats, t60));
    EXPECT_EQ(stats.last_update, t60);
    EXPECT_FLOAT_EQ(stats.short_sums[0], 60.0f);
    EXPECT_EQ(stats.long_sums, FrameTiming{});

    // Frames 61 to 599 at 2 ms: the short window sums only its own 60 frames.
    for (int frame = 61; frame <= 599; ++frame) windows.add(timing_of(2.0f), stats, t60);
    EXPECT_FLOAT_EQ(stats.short_sums[9], 120.0f);
    EXPECT_EQ(stats.long_sums, FrameTiming{});

    const auto t600 = start + std::chrono::milliseconds(600);
    EXPECT_TRUE(windows.add(timing_of(2.0f), stats, t600));
    EXPECT_EQ(stats.last_update, t600);
    EXPECT_FLOAT_EQ(stats.short_sums[0], 120.0f);
    EXPECT_FLOAT_EQ(stats.long_sums[0], 60.0f + 540.0f * 2.0f);
    EXPECT_EQ(windows.frames(), 600u);
}

TEST(StatsWindows, SlowFramesPublishAfterASecond) {
    // Two frames a second: the third frame, past a second, shows figures.
    StatsWindows windows;
    RenderStats stats;
    const auto start = Clock::now();
    EXPECT_FALSE(windows.add(timing_of(500.0f), stats, start));
    EXPECT_FALSE(windows.add(timing_of(500.0f), stats, start + std::chrono::milliseconds(500)));
    EXPECT_TRUE(windows.add(timing_of(500.0f), stats, start + std::chrono::milliseconds(1000)));
    EXPECT_FLOAT_EQ(stats.short_sums[0] / 60.0f, 500.0f);
    // Only once: the next figures come with the 60th frame.
    for (int frame = 4; frame <= 59; ++frame) {
        EXPECT_FALSE(
            windows.add(timing_of(500.0f), stats, start + std::chrono::milliseconds(500 * frame)));
    }
}

TEST(FrameTiming, FiguresFromTimestamps) {
    // Pass i spans queries 2 + 2i and 3 + 2i; the ui pass's end is below its
    // start, as after a counter wrap, and counts 0.
    std::array<std::uint64_t, kTimestampCount> stamps = {1000, 9000, 1100, 1600, 1700, 2700,
                                                         2800, 2900, 3000, 4000, 4100, 5100,
                                                         5200, 5300, 6000, 5999};
    const FrameTiming t = frame_timing(16.5, 4.25, stamps, 1000.0f);  // 1 us per tick
    const FrameTiming expected = {16.5f, 4.25f, 8.0f, 0.5f, 1.0f, 0.1f, 1.0f, 1.0f, 0.1f, 0.0f};
    for (std::size_t i = 0; i < kFigureCount; ++i) EXPECT_NEAR(t[i], expected[i], 1e-5f) << i;
    // A frame spent waiting has no negative CPU time.
    EXPECT_EQ(frame_timing(16.5, -0.25, stamps, 1.0f)[1], 0.0f);
}

TEST(DescriptorPool, EachCountIsTheLargerOfSettingAndNeed) {
    Settings defaults;
    const DescriptorNeeds plugins{.sets = 20, .uniform_buffers = 6, .combined_image_samplers = 16};
    const DescriptorNeeds needs = library_descriptor_needs() + plugins;
    const auto sizes = descriptor_pool_sizes(defaults, needs);
    // The configured defaults are below what is allocated.
    EXPECT_EQ(sizes[0].type, VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER);
    EXPECT_EQ(sizes[0].descriptorCount, needs.uniform_buffers);
    EXPECT_EQ(sizes[5].type, VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER);
    EXPECT_EQ(sizes[5].descriptorCount, needs.combined_image_samplers);
    EXPECT_EQ(descriptor_pool_max_sets(defaults, needs), needs.sets);

    Settings generous;
    generous.max_descriptor_sets = 500;
    generous.max_uniform_buffers = 300;
    generous.max_combined_image_samplers = 200;
    const auto bigger = descriptor_pool_sizes(generous, needs);
    EXPECT_EQ(bigger[0].descriptorCount, 300u);
    EXPECT_EQ(bigger[5].descriptorCount, 200u);
    EXPECT_EQ(descriptor_pool_max_sets(generous, needs), 500u);
}

TEST(DescriptorPool, TheLibraryNeedsFollowItsPassTable) {
    // Four full-screen passes of two sets each, and the camera's set; the
    // shading pass samples four images, the blurs and post one each.
    const DescriptorNeeds library = library_descriptor_needs();
    EXPECT_EQ(library.sets, 9u);
    EXPECT_EQ(library.uniform_buffers, 5u);
    EXPECT_EQ(library.combined_image_samplers, 7u);
}

}  // namespace
}  // namespace vessik::render
