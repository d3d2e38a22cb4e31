// Frame statistics windows and the descriptor pool's sizes: pure logic.

#include "render/renderer/stats.hpp"

#include <gtest/gtest.h>

#include <vector>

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
    // The UI layer's command buffer runs before the frame's: where it was
    // drawn, its pass adds to the render time.
    stamps[15] = 6500;
    const FrameTiming drawn = frame_timing(16.5, 4.25, stamps, 1000.0f);
    EXPECT_NEAR(drawn[pass_figure(Pass::Ui)], 0.5f, 1e-5f);
    EXPECT_NEAR(drawn[kRenderFigure], 8.5f, 1e-5f);
}

TEST(FrameTiming, MedianAndNinetyFifthPercentile) {
    struct Case {
        std::vector<float> times;
        float median, p95;
    };
    const Case cases[] = {
        {{}, 0.0f, 0.0f},
        {{7.0f}, 7.0f, 7.0f},
        {{4.0f, 1.0f, 3.0f, 2.0f}, 2.5f, 4.0f},
        // Twenty frames: the 95th percentile is the 19th, one stall of two
        // does not move the median.
        {{10, 10, 10, 10, 10, 10, 10, 10, 10, 10, 10, 10, 10, 10, 10, 10, 10, 10, 30, 90},
         10.0f,
         30.0f},
    };
    for (const Case& c : cases) {
        std::vector<float> times = c.times;
        const FramePercentiles p = frame_percentiles(times);
        EXPECT_EQ(p.median_ms, c.median) << c.times.size() << " frames";
        EXPECT_EQ(p.p95_ms, c.p95) << c.times.size() << " frames";
    }

    // A window publishes its own frames' figures: 56 frames of 20 ms and
    // four of 100 ms.
    StatsWindows windows;
    RenderStats stats;
    const auto start = Clock::now();
    for (int frame = 1; frame <= 60; ++frame) {
        windows.add(timing_of(frame % 15 == 0 ? 100.0f : 20.0f), stats, start);
    }
    EXPECT_EQ(stats.short_median_ms, 20.0f);
    EXPECT_EQ(stats.short_p95_ms, 100.0f);
    for (int frame = 61; frame <= 120; ++frame) windows.add(timing_of(30.0f), stats, start);
    EXPECT_EQ(stats.short_median_ms, 30.0f);
    EXPECT_EQ(stats.short_p95_ms, 30.0f);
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
    // shading pass samples four images, blur 1 one, blur 2 (the scene and
    // the bloom) and post (the scene and the UI layer) two each.
    const DescriptorNeeds library = library_descriptor_needs();
    EXPECT_EQ(library.sets, 9u);
    EXPECT_EQ(library.uniform_buffers, 5u);
    EXPECT_EQ(library.combined_image_samplers, 9u);
}

}  // namespace
}  // namespace vessik::render
