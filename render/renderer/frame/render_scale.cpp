#include "render/renderer/frame/render_scale.hpp"

#include <algorithm>
#include <cmath>

namespace vessik::render {
namespace {

// Raised only when the frame is predicted to fit with this much to spare,
// lowered only when it does not fit at all: between the two the scale
// stays, so it cannot swing between two neighbours.
constexpr float kRaiseBelow = 0.8f * kAutoTargetMs;
constexpr float kLowerAbove = kAutoTargetMs;
// Where a lowered frame aims, a little under the target.
constexpr float kLowerTo = 0.9f * kAutoTargetMs;
// Frames after a change that are not averaged: the first one may still
// carry the re-recording.
constexpr std::uint32_t kSettleFrames = 1;

float on_grid_below(float scale) {
    const float steps = std::floor((scale - kAutoScaleMin) / kAutoScaleStep + 1e-4f);
    return std::clamp(kAutoScaleMin + steps * kAutoScaleStep, kAutoScaleMin, kAutoScaleMax);
}

}  // namespace

VkExtent2D scaled_extent(VkExtent2D full, float scale) {
    auto side = [scale](std::uint32_t n) {
        const auto scaled = static_cast<std::uint32_t>(std::lround(static_cast<double>(n) * scale));
        return std::clamp<std::uint32_t>(scaled, 1, std::max<std::uint32_t>(n, 1));
    };
    return {side(full.width), side(full.height)};
}

ScaleController::ScaleController(RenderScale configured)
    : configured_(configured),
      automatic_(configured.automatic),
      scale_(configured.automatic ? kAutoScaleMax : configured.value) {}

void ScaleController::toggle() {
    at_floor_ = false;
    if (automatic_) {
        automatic_ = false;
        scale_ = configured_.automatic ? kAutoScaleMax : configured_.value;
    } else {
        automatic_ = true;
        scale_ = std::clamp(scale_, kAutoScaleMin, kAutoScaleMax);
    }
    started_ = false;
}

void ScaleController::restart(Clock::time_point now) {
    since_ = now;
    started_ = true;
    frames_ = 0;
    frame_sum_ = 0.0f;
    scene_sum_ = 0.0f;
}

float ScaleController::choose(float frame_ms, float scene_ms) const {
    // Without pass timings, take the whole frame as drawn at the scale:
    // the estimate errs towards small steps.
    if (scene_ms <= 0.0f || scene_ms > frame_ms) scene_ms = frame_ms;
    const float fixed_ms = frame_ms - scene_ms;
    // The scene passes cost about their pixel count, the square of the scale.
    auto predicted = [&](float s) { return fixed_ms + scene_ms * (s * s) / (scale_ * scale_); };

    if (frame_ms > kLowerAbove) {
        const float budget = kLowerTo - fixed_ms;
        float wanted = budget > 0.0f ? scale_ * std::sqrt(budget / scene_ms) : kAutoScaleMin;
        wanted = on_grid_below(wanted);
        // A frame that does not fit always gives up at least one step.
        if (wanted >= scale_) wanted = on_grid_below(scale_ - kAutoScaleStep);
        return std::max(wanted, kAutoScaleMin);
    }
    if (scale_ >= kAutoScaleMax) return scale_;
    if (predicted(kAutoScaleMax) <= kRaiseBelow) return kAutoScaleMax;
    float raised = scale_;
    for (float s = on_grid_below(scale_) + kAutoScaleStep; s <= kAutoScaleMax + 1e-4f;
         s += kAutoScaleStep) {
        if (predicted(s) > kRaiseBelow) break;
        raised = std::min(s, kAutoScaleMax);
    }
    return raised;
}

bool ScaleController::observe(const FrameCost& cost, Clock::time_point now) {
    if (!automatic_) return false;
    if (!started_) restart(now);
    if (frames_++ < kSettleFrames) {
        since_ = now;
        return false;
    }
    frame_sum_ += cost.frame_ms;
    scene_sum_ += cost.scene_passes_ms;
    if (now - since_ < kAutoMinInterval) return false;
    const auto n = static_cast<float>(frames_ - kSettleFrames);
    const float frame_ms = frame_sum_ / n;
    const float chosen = choose(frame_ms, scene_sum_ / n);
    restart(now);
    const bool changed = std::fabs(chosen - scale_) >= 1e-4f;
    if (changed) scale_ = chosen;
    const bool at_min = scale_ <= kAutoScaleMin + 1e-4f;
    if (!at_min) {
        at_floor_ = false;
    } else if (!changed) {
        // Measured at the floor itself: a frame from a higher scale says
        // nothing about it.
        if (frame_ms > kLowerAbove) at_floor_ = true;
        if (frame_ms <= kLowerTo) at_floor_ = false;
    }
    return changed;
}

}  // namespace vessik::render
