#include "client/graphics/frame_log.hpp"

#include <fmt/format.h>
#include <time.h>
#include <unistd.h>

#include <fstream>
#include <iterator>
#include <sstream>
#include <string>

#include "client/overlay/stats/pass_labels.hpp"
#include "common/log.hpp"

// Defined only in the counting build of the client (alloc_counter.cpp): the
// calling thread's heap allocations so far.
extern "C" [[gnu::weak]] std::uint64_t qnr_heap_allocations();

namespace qnr::client {
namespace {

constexpr const char* kTarget = "qnr_client::graphics";

namespace vr = vessik::render;

// "geometry 0.123, shading 0.456, ...": each pass's average over `frames`,
// written over out, which keeps its storage.
void pass_figures(std::string& out, const vr::FrameTiming& sums, float frames) {
    out.clear();
    for (const PassLabel& label : kPassLabels) {
        if (!out.empty()) out.append(", ");
        fmt::format_to(std::back_inserter(out), "{} {:.3f}", label.name,
                       sums[vr::pass_figure(label.pass)] / frames);
    }
}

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
    presented_.add_one();
    QNR_LOG_TRACE(kTarget, "Frame {} presented", ++frames_);
    if (!first_frame_logged_) {
        // update follows the present, so the first call comes right after
        // the first frame was handed to the window system.
        first_frame_logged_ = true;
        QNR_LOG_DEBUG(kTarget, "First frame presented {:.0f} ms after the process started",
                      ms_since_process_start());
    }
    // The present mode each vsync setting gets, as the swapchain is made.
    if (stats.present_mode != logged_present_mode_ || stats.vsync != logged_vsync_) {
        logged_present_mode_ = stats.present_mode;
        logged_vsync_ = stats.vsync;
        QNR_LOG_INFO(kTarget, "Vsync {}: present mode {}",
                     vessik::render::variant_name(stats.vsync), stats.present_mode);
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
    const float frame = sums[vr::kFrameFigure];
    if (frame == seen_long_frame_ || frame <= 0.0f) return false;
    seen_long_frame_ = frame;
    const float n = static_cast<float>(vr::kLongWindow);
    pass_figures(passes_text_, sums, n);
    QNR_LOG_DEBUG(kTarget, "Last 600 frames: {:.1f} fps, cpu {:.3f} ms, gpu {:.3f} ms ({})",
                  n * 1000.0f / frame, sums[vr::kCpuFigure] / n, sums[vr::kRenderFigure] / n,
                  passes_text_);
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
    const float frame = sums[vr::kFrameFigure];
    if (frame <= 0.0f) return;
    const float n = static_cast<float>(vr::kShortWindow);
    std::string allocations;
    if (qnr_heap_allocations != nullptr) {
        const std::uint64_t now = qnr_heap_allocations();
        if (short_allocations_seen_) {
            allocations = fmt::format(", {} heap allocations", now - *short_allocations_seen_);
        }
        short_allocations_seen_ = now;
    }
    pass_figures(passes_text_, sums, n);
    QNR_LOG_DEBUG(kTarget,
                  "Frame window: {:.1f} fps at scale {:.2f}{}{}, frame median {:.1f} ms, p95 "
                  "{:.1f} ms, cpu {:.3f} ms, gpu {:.3f} ms ({}){}",
                  n * 1000.0f / frame, stats.render_scale, stats.render_scale_auto ? " auto" : "",
                  stats.render_scale_floor ? " at its floor" : "", stats.short_median_ms,
                  stats.short_p95_ms, sums[vr::kCpuFigure] / n, sums[vr::kRenderFigure] / n,
                  passes_text_, allocations);
}

vessik::render::RenderStatus FrameLog::resize(std::uint32_t width, std::uint32_t height) {
    QNR_LOG_DEBUG(kTarget, "Swapchain re-created at {}x{}", width, height);
    return {};
}

}  // namespace qnr::client
