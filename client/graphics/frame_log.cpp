#include "client/graphics/frame_log.hpp"

#include <fmt/format.h>
#include <time.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <string>

#include "common/log.hpp"

// Defined only in the counting build of the client (alloc_counter.cpp): the
// calling thread's heap allocations so far.
extern "C" [[gnu::weak]] std::uint64_t qnr_heap_allocations();

namespace qnr::client {
namespace {

constexpr const char* kTarget = "qnr_client::graphics";

}  // namespace

// Milliseconds since the kernel started this process, or a negative value
// when that cannot be read.
double ms_since_process_start() {
    std::ifstream in("/proc/self/stat");
    std::string stat;
    std::getline(in, stat);
    // The command name (field 2) may hold spaces; the fields after it are
    // counted from its closing parenthesis. Start time is field 22.
    const auto close = stat.rfind(')');
    if (close == std::string::npos) return -1.0;
    std::istringstream fields(stat.substr(close + 2));
    std::string field;
    for (int i = 3; i <= 22 && fields >> field; ++i) {
        if (i == 22) {
            const double ticks = std::stod(field);
            timespec now{};
            clock_gettime(CLOCK_BOOTTIME, &now);
            const double boot_ms = now.tv_sec * 1e3 + now.tv_nsec / 1e6;
            return boot_ms - ticks * 1e3 / static_cast<double>(sysconf(_SC_CLK_TCK));
        }
    }
    return -1.0;
}

vessik::render::RenderResult<bool> FrameLog::update(vessik::render::RenderParams&,
                                                    const vessik::render::RenderStats& stats) {
    presented_.fetch_add(1, std::memory_order_relaxed);
    if (!first_frame_logged_) {
        // update follows the present, so the first call comes right after
        // the first frame was handed to the window system.
        first_frame_logged_ = true;
        QNR_LOG_DEBUG(kTarget, "First frame presented {:.0f} ms after the process started",
                      ms_since_process_start());
    }
    // Logged as it changes, so that a long run shows whether it grows.
    if (stats.device_memory_bytes != device_bytes_logged_) {
        device_bytes_logged_ = stats.device_memory_bytes;
        QNR_LOG_DEBUG(kTarget, "Device memory held by the renderer: {} bytes",
                      device_bytes_logged_);
    }
    if (stats.last_update == seen_) return false;
    seen_ = stats.last_update;
    log_short_window(stats);
    // Every publication moves the time; only a new 600-frame window is logged.
    const auto& sums = stats.long_sums;
    if (sums[0] == seen_long_frame_ || sums[0] <= 0.0f) return false;
    seen_long_frame_ = sums[0];
    const float n = static_cast<float>(vessik::render::kLongWindow);
    QNR_LOG_DEBUG(
        kTarget,
        "Last 600 frames: {:.1f} fps, cpu {:.3f} ms, gpu {:.3f} ms (geometry {:.3f}, "
        "shading {:.3f}, trans {:.3f}, blur1 {:.3f}, blur2 {:.3f}, post {:.3f}, ui {:.3f})",
        n * 1000.0f / sums[0], sums[1] / n, sums[2] / n, sums[3] / n, sums[4] / n, sums[5] / n,
        sums[6] / n, sums[7] / n, sums[8] / n, sums[9] / n);
    if (qnr_heap_allocations != nullptr) {
        const std::uint64_t now = qnr_heap_allocations();
        if (allocations_seen_) {
            QNR_LOG_DEBUG(kTarget, "Graphics thread heap allocations in the last 600 frames: {}",
                          now - *allocations_seen_);
        }
        allocations_seen_ = now;
    }
    return false;
}

void FrameLog::log_short_window(const vessik::render::RenderStats& stats) {
    const auto& sums = stats.short_sums;
    if (sums[0] <= 0.0f) return;
    const float n = static_cast<float>(vessik::render::kShortWindow);
    std::string allocations;
    if (qnr_heap_allocations != nullptr) {
        const std::uint64_t now = qnr_heap_allocations();
        if (short_allocations_seen_) {
            allocations = fmt::format(", {} heap allocations", now - *short_allocations_seen_);
        }
        short_allocations_seen_ = now;
    }
    QNR_LOG_DEBUG(kTarget,
                  "Frame window: {:.1f} fps at scale {:.2f}{}, cpu {:.3f} ms, gpu {:.3f} ms "
                  "(geometry {:.3f}, shading {:.3f}, trans {:.3f}, blur1 {:.3f}, blur2 {:.3f}, "
                  "post {:.3f}, ui {:.3f}){}",
                  n * 1000.0f / sums[0], stats.render_scale, stats.render_scale_auto ? " auto" : "",
                  sums[1] / n, sums[2] / n, sums[3] / n, sums[4] / n, sums[5] / n, sums[6] / n,
                  sums[7] / n, sums[8] / n, sums[9] / n, allocations);
}

vessik::render::RenderStatus FrameLog::resize(std::uint32_t width, std::uint32_t height) {
    QNR_LOG_DEBUG(kTarget, "Swapchain re-created at {}x{}", width, height);
    return {};
}

}  // namespace qnr::client
