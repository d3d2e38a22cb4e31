#include "client/graphics/frame_log.hpp"

#include "common/log.hpp"

namespace qnr::client {
namespace {

constexpr const char* kTarget = "qnr_client::graphics";

}  // namespace

vessik::render::RenderResult<bool> FrameLog::update(vessik::render::RenderParams&,
                                                    const vessik::render::RenderStats& stats) {
    if (stats.last_update == seen_) return false;
    seen_ = stats.last_update;
    // Every publication moves the time; only a new 600-frame window is logged.
    const auto& sums = stats.long_sums;
    if (sums[0] == seen_long_frame_ || sums[0] <= 0.0f) return false;
    seen_long_frame_ = sums[0];
    const float n = static_cast<float>(vessik::render::kLongWindow);
    QNR_LOG_DEBUG(kTarget,
                  "Last 600 frames: {:.1f} fps, cpu {:.3f} ms, gpu {:.3f} ms (geometry {:.3f}, "
                  "shading {:.3f}, trans {:.3f}, blur1 {:.3f}, blur2 {:.3f}, post {:.3f}, ui {:.3f})",
                  n * 1000.0f / sums[0], sums[1] / n, sums[2] / n, sums[3] / n, sums[4] / n,
                  sums[5] / n, sums[6] / n, sums[7] / n, sums[8] / n, sums[9] / n);
    return false;
}

vessik::render::RenderStatus FrameLog::resize(std::uint32_t width, std::uint32_t height) {
    QNR_LOG_DEBUG(kTarget, "Swapchain re-created at {}x{}", width, height);
    return {};
}

}  // namespace qnr::client
