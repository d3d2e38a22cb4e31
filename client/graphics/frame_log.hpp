#pragma once
// Writes to the log at debug level when the first frame was presented, the
// renderer's figures for every window it publishes (with the scale they were
// drawn at) and for every window of 600 frames (with the heap allocations
// made meanwhile, in the counting build), each swapchain re-creation, and
// the device memory the renderer holds whenever it changes, and the present
// mode chosen for the vsync setting whenever the swapchain gets another: frame rate,
// pass times and GPU memory can be read from any run, and the frame
// benchmark reads them. It also counts the presented frames.

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "client/state/plugin_views.hpp"
#include "render/renderer/frame/plugin.hpp"

namespace qnr::client {

// Milliseconds since the kernel started this process, or a negative value
// when that cannot be read.
double ms_since_process_start();

class FrameLog final : public vessik::render::Plugin {
  public:
    // `presented` counts every presented frame, for other threads to read.
    static std::shared_ptr<FrameLog> create(PresentedFrames presented) {
        return std::make_shared<FrameLog>(std::move(presented));
    }
    explicit FrameLog(PresentedFrames presented) : presented_(std::move(presented)) {}

    vessik::render::RenderResult<bool> update(vessik::render::RenderParams& params,
                                              const vessik::render::RenderStats& stats) override;
    vessik::render::RenderStatus resize(std::uint32_t width, std::uint32_t height) override;

  private:
    PresentedFrames presented_;
    // One line per published short window, with the scale it was drawn at.
    void log_short_window(const vessik::render::RenderStats& stats);

    bool first_frame_logged_ = false;
    std::string_view logged_present_mode_;
    vessik::render::Vsync logged_vsync_ = vessik::render::Vsync::Auto;
    std::optional<std::uint64_t> short_allocations_seen_;
    std::chrono::steady_clock::time_point seen_{};
    float seen_long_frame_ = 0.0f;
    std::optional<std::uint64_t> allocations_seen_;
    std::uint64_t device_bytes_logged_ = 0;
    // The passes' figures of the line being logged.
    std::string passes_text_;
};

}  // namespace qnr::client
