#pragma once
// Writes the renderer's long-window figures and its swapchain re-creations
// to the log at debug level, so that frame rate and pass times can be read
// from any run (and by the frame benchmark) without the overlay.

#include <chrono>

#include "render/renderer/frame/plugin.hpp"

namespace qnr::client {

class FrameLog final : public vessik::render::Plugin {
  public:
    vessik::render::RenderResult<bool> update(vessik::render::RenderParams& params,
                                              const vessik::render::RenderStats& stats) override;
    vessik::render::RenderStatus resize(std::uint32_t width, std::uint32_t height) override;

  private:
    std::chrono::steady_clock::time_point seen_{};
    float seen_long_frame_ = 0.0f;
};

}  // namespace qnr::client
