#pragma once
// Frame timing: CPU figures from the frame loop, GPU figures from the
// timestamps each command buffer writes (around the buffer and around each
// pass), summed and published in windows of 60 and 600 frames so that what
// the overlay shows changes slowly.

#include <array>
#include <chrono>
#include <cstdint>
#include <span>
#include <string_view>

#include "render/renderer/passes/pass_table.hpp"
#include "render/settings.hpp"

namespace vessik::render {

// The command buffer's first and last timestamps, then a pair around each
// pass in pass order.
inline constexpr std::uint32_t kFrameStartStamp = 0;
inline constexpr std::uint32_t kFrameEndStamp = 1;
constexpr std::uint32_t pass_start_stamp(std::size_t pass) {
    return 2 + 2 * static_cast<std::uint32_t>(pass);
}
constexpr std::uint32_t pass_end_stamp(std::size_t pass) {
    return pass_start_stamp(pass) + 1;
}
inline constexpr std::uint32_t kTimestampCount = pass_start_stamp(kPassCount);

// The figures: frame, cpu and render (the command buffers' spans: the
// frame's, and the layer's where it was drawn), then one per pass in pass
// order.
inline constexpr std::size_t kFrameFigure = 0;
inline constexpr std::size_t kCpuFigure = 1;
inline constexpr std::size_t kRenderFigure = 2;
inline constexpr std::size_t kFirstPassFigure = 3;
inline constexpr std::size_t kFigureCount = kFirstPassFigure + kPassCount;
constexpr std::size_t pass_figure(Pass pass) {
    return kFirstPassFigure + static_cast<std::size_t>(pass);
}
inline constexpr std::uint64_t kShortWindow = 60;
inline constexpr std::uint64_t kLongWindow = 600;
// A slow device takes many seconds to its first window of 60 frames, so the
// first figures come early: after this many frames, or after a second with
// at least kEarlyMinFrames, averaged as if over a full window.
inline constexpr std::uint64_t kEarlyWindow = 10;
inline constexpr std::uint64_t kEarlyMinFrames = 3;
inline constexpr std::chrono::milliseconds kEarlyAfter{1000};

// Milliseconds, in the order of the figures above.
using FrameTiming = std::array<float, kFigureCount>;

struct RenderStats {
    std::chrono::steady_clock::time_point last_update{};
    std::array<float, kFigureCount> short_sums{};
    // The median and the 95th percentile of the frame times in the window
    // of short_sums (milliseconds): the mean alone hides uneven pacing.
    float short_median_ms = 0.0f;
    float short_p95_ms = 0.0f;
    std::array<float, kFigureCount> long_sums{};
    // Device memory the memory manager holds, as of the last frame.
    std::uint64_t device_memory_bytes = 0;
    // The resolution scale the scene is drawn at now, and whether the
    // renderer chooses it.
    float render_scale = 1.0f;
    bool render_scale_auto = false;
    // The automatic scale is at its floor and the frame still misses the
    // time it aims for: nothing the scale can do is left.
    bool render_scale_floor = false;
    // The swapchain's present mode (its name) and the vsync setting it was
    // chosen for.
    std::string_view present_mode;
    Vsync vsync = Vsync::Auto;
};

// A frame's figures from its CPU times and its timestamps: a span whose
// end is below its start (the counter wrapped) counts as 0.
FrameTiming frame_timing(double frame_ms, double cpu_ms,
                         std::span<const std::uint64_t, kTimestampCount> stamps,
                         float timestamp_period_ns);

class StatsWindows {
  public:
    // Adds one frame; publishes into `stats` on multiples of 60 and 600,
    // and once early (see kEarlyWindow): its short sums are then the frames
    // so far scaled to a window of 60. Returns true when it published.
    bool add(const FrameTiming& timing, RenderStats& stats,
             std::chrono::steady_clock::time_point now);
    std::uint64_t frames() const { return frames_; }

  private:
    std::uint64_t frames_ = 0;
    std::chrono::steady_clock::time_point first_{};
    bool published_ = false;
    std::array<float, kFigureCount> short_running_{};
    std::array<float, kFigureCount> long_running_{};
    // The frame times of the short window so far, in arrival order.
    std::array<float, kShortWindow> short_frames_{};
    std::size_t short_count_ = 0;
};

// The median and the 95th percentile (nearest rank) of `times`, which it
// reorders; zeros for none.
struct FramePercentiles {
    float median_ms = 0.0f;
    float p95_ms = 0.0f;
};
FramePercentiles frame_percentiles(std::span<float> times);

}  // namespace vessik::render
