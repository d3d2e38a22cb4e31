/*
 * Turns one frame's CPU times and GPU timestamps into per-figure milliseconds, and accumulates
 * those figures into a short and a long window that StatsWindows::add publishes into RenderStats,
 * along with the median and 95th percentile of the short window's frame times.
 */
#include "render/renderer/stats.hpp"

#include <algorithm>

namespace vessik::render {

FrameTiming frame_timing(double frame_ms, double cpu_ms,
                         std::span<const std::uint64_t, kTimestampCount> stamps,
                         float timestamp_period_ns) {
    auto span_ms = [&](std::size_t start, std::size_t end) {
        if (stamps[end] < stamps[start]) return 0.0f;
        // Ticks times the period in nanoseconds gives nanoseconds; times 1e-6 gives milliseconds,
        // e.g. 2,000,000 ticks at 1 ns is 2 ms.
        const double ticks = static_cast<double>(stamps[end] - stamps[start]);
        return static_cast<float>(ticks * timestamp_period_ns * 1e-6);
    };
    FrameTiming t{};
    t[kFrameFigure] = static_cast<float>(frame_ms);
    // A negative or zero CPU time is published as 0.
    t[kCpuFigure] = cpu_ms > 0.0 ? static_cast<float>(cpu_ms) : 0.0f;
    t[kRenderFigure] = span_ms(kFrameStartStamp, kFrameEndStamp);
    for (std::size_t pass = 0; pass < kPassCount; ++pass) {
        const float ms = span_ms(pass_start_stamp(pass), pass_end_stamp(pass));
        t[pass_figure(static_cast<Pass>(pass))] = ms;
        // A layer's command buffer runs before the frame's, outside its span.
        if (kPasses[pass].drawn == Drawn::Layer) t[kRenderFigure] += ms;
    }
    return t;
}

FramePercentiles frame_percentiles(std::span<float> times) {
    const std::size_t n = times.size();
    if (n == 0) return {};
    std::sort(times.begin(), times.end());
    const float median = n % 2 == 1 ? times[n / 2] : 0.5f * (times[n / 2 - 1] + times[n / 2]);
    // Nearest rank: the smallest time at or above 95 % of the frames.
    const std::size_t rank = (95 * n + 99) / 100;
    // Worked rank: n = 60 gives (5700 + 99) / 100 = 57, so times[56]; n = 1 gives 1, so times[0].
    return {median, times[rank - 1]};
}

bool StatsWindows::add(const FrameTiming& timing, RenderStats& stats,
                       std::chrono::steady_clock::time_point now) {
    for (std::size_t i = 0; i < kFigureCount; ++i) {
        short_running_[i] += timing[i];
        long_running_[i] += timing[i];
    }
    // At most 60 frame times are kept; short_count_ is reset when the short window publishes.
    if (short_count_ < short_frames_.size()) short_frames_[short_count_++] = timing[kFrameFigure];
    auto publish_percentiles = [&] {
        // A copy is sorted because frame_percentiles reorders its input, while short_frames_ must
        // stay in arrival order.
        std::array<float, kShortWindow> sorted = short_frames_;
        const FramePercentiles p = frame_percentiles(std::span(sorted.data(), short_count_));
        stats.short_median_ms = p.median_ms;
        stats.short_p95_ms = p.p95_ms;
    };
    // The post-increment makes the very first frame record first_.
    if (frames_++ == 0) first_ = now;
    bool published = false;
    // The early publish happens at most once, only before any other publish and before frame 60;
    // at frame 10 the sums are scaled by 60 / 10 = 6.
    if (!published_ && frames_ < kShortWindow &&
        (frames_ >= kEarlyWindow || (frames_ >= kEarlyMinFrames && now - first_ >= kEarlyAfter))) {
        const float to_window = static_cast<float>(kShortWindow) / static_cast<float>(frames_);
        for (std::size_t i = 0; i < kFigureCount; ++i)
            stats.short_sums[i] = short_running_[i] * to_window;
        publish_percentiles();
        stats.last_update = now;
        published = true;
    }
    // On frame 600 both this and the short check below fire, since 600 is also a multiple of 60.
    if (frames_ % kLongWindow == 0) {
        stats.long_sums = long_running_;
        long_running_ = {};
        stats.last_update = now;
        published = true;
    }
    if (frames_ % kShortWindow == 0) {
        stats.short_sums = short_running_;
        short_running_ = {};
        publish_percentiles();
        short_count_ = 0;
        stats.last_update = now;
        published = true;
    }
    // Once anything has been published, the early path stays closed.
    published_ = published_ || published;
    return published;
}

}  // namespace vessik::render
