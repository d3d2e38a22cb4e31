#pragma once
// The resolution scale: which part of the render targets the scene passes
// draw into, and, when it is automatic, how it follows the frame. The
// controller is plain arithmetic on the figures the renderer measures, so
// that it is tested without a device.

#include <chrono>
#include <cstdint>

#include "render/renderer/vk.hpp"
#include "render/settings.hpp"

namespace vessik::render {

// The automatic scale stays within these: below 0.35 the picture is too
// coarse to be worth the frame rate.
inline constexpr float kAutoScaleMin = 0.35f;
inline constexpr float kAutoScaleMax = 1.0f;
// It moves on a grid of this step, so that it can settle on a value.
inline constexpr float kAutoScaleStep = 0.05f;
// The frame time it holds the frame under: 30 frames a second.
inline constexpr float kAutoTargetMs = 1000.0f / 30.0f;
// At most two changes a second.
inline constexpr std::chrono::milliseconds kAutoMinInterval{500};

// The scene's part of a surface of `full`: each side scaled and rounded, at
// least one texel.
VkExtent2D scaled_extent(VkExtent2D full, float scale);

// What one frame cost: its whole time (sleeps of the frame cap left out), and
// the GPU time of the passes that draw at the scaled size.
struct FrameCost {
    float frame_ms = 0.0f;
    float scene_passes_ms = 0.0f;
};

class ScaleController {
  public:
    using Clock = std::chrono::steady_clock;

    explicit ScaleController(RenderScale configured);

    float scale() const { return scale_; }
    bool automatic() const { return automatic_; }
    // Automatic, at kAutoScaleMin, and the frames there still miss
    // kAutoTargetMs: it says so once they do, and takes it back only once
    // they fit with the margin a lowered scale aims for, so that a frame
    // time near the target does not make it come and go.
    bool at_floor() const { return at_floor_; }

    // Between the configured scale and "auto"; a configured "auto" switches
    // with the full scale. The automatic scale starts where the scale is.
    void toggle();

    // Adds a frame measured at the current scale; true when the scale
    // changed. Frames are averaged over at least kAutoMinInterval before
    // anything is decided, and the count starts again after each change.
    bool observe(const FrameCost& cost, Clock::time_point now);

  private:
    // The scale the averaged figures call for, on the grid.
    float choose(float frame_ms, float scene_ms) const;
    void restart(Clock::time_point now);

    RenderScale configured_;
    bool automatic_;
    float scale_;
    Clock::time_point since_{};
    bool started_ = false;
    bool at_floor_ = false;
    std::uint32_t frames_ = 0;
    float frame_sum_ = 0.0f;
    float scene_sum_ = 0.0f;
};

}  // namespace vessik::render
