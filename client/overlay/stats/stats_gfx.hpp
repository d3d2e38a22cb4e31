#pragma once
// The statistics overlay: frame timings, the sky's light values and the
// network clock-sync width as text in a translucent panel at the top right,
// and the calendar under the title. It draws nothing itself: it owns UI
// elements and rewrites their texts whenever the renderer publishes new
// statistics; the window and text plug-ins draw them.

#include <array>
#include <chrono>
#include <cstdint>
#include <memory>
#include <string>

#include "client/state/plugin_views.hpp"
#include "render/renderer/frame/plugin.hpp"

namespace qnr::client {

// The timing lines: frames per second, one line per pass in pass order, the
// render time the passes leave over, render, cpu and frame.
inline constexpr std::size_t kTimingLines = vessik::render::kPassCount + 5;
inline constexpr std::size_t kStatusLines = 3;

// The texts of the timing lines from the renderer's 60-frame sums of its
// figures, in milliseconds: frames per second, then average milliseconds per
// frame.
std::array<std::string, kTimingLines> timing_lines(const vessik::render::FrameTiming& sums);
// The panel's last three lines: white level, ambient light, sync width (or
// "lost" while the server does not answer).
std::array<std::string, kStatusLines> status_lines(const StatusRecord& status);
// The text colour index of the sync line: red while the server is lost.
inline constexpr std::uint8_t kLostColour = 2;
std::uint8_t sync_line_colour(const StatusRecord& status);
// The same texts written over out, whose strings keep their storage: the
// overlay rewrites them on the graphics thread without allocating.
void timing_lines(const vessik::render::FrameTiming& sums,
                  std::array<std::string, kTimingLines>& out);
void status_lines(const StatusRecord& status, std::array<std::string, kStatusLines>& out);
// The resolution-scale line, shown under the panel's others while the scale
// is not the full one or is chosen automatically; empty otherwise. With
// `at_floor` ("auto" at its floor, still too slow) it ends in a comma: the
// line under it says "at its floor".
void scale_line_text(float scale, bool automatic, std::string& out, bool at_floor = false);

// Tells a player once that the scale key makes a slow frame fluid: when the
// scene is drawn at full scale and every one of kSlowSeconds whole seconds
// in a row showed fewer than kSlowFps frames. Fed once per frame. Never
// once "auto" was seen at its floor and still too slow: the promise would
// not be kept.
class SlowFrameHint {
  public:
    using Clock = std::chrono::steady_clock;
    static constexpr double kSlowFps = 20.0;
    static constexpr double kSlowSeconds = 10.0;

    // A picture test sets QNR_NO_SLOW_FRAME_HINT: whether the hint comes
    // depends on how busy the machine is, and it would move the chat's rows.
    SlowFrameHint();
    explicit SlowFrameHint(bool wanted) : given_(!wanted) {}

    // True on the one frame at which the hint is due.
    bool frame(Clock::time_point now, bool full_scale, bool floor_too_slow = false);

  private:
    bool given_ = false;
    bool started_ = false;
    Clock::time_point second_start_{};
    int frames_in_second_ = 0;
    double slow_seconds_ = 0.0;
};

// The chat lines of the hint; `key` is the key bound to the scale switch,
// empty when none is.
std::array<std::string, 2> slow_frame_hint_lines(std::string_view key);

class StatsGfx final : public vessik::render::Plugin {
  public:
    static constexpr std::size_t kPanelLines = kTimingLines + kStatusLines;

    // Adds the panel, its timing and status lines, the calendar line and the
    // (usually empty) scale line to the UI. `scale_key` names the key that
    // switches the resolution scale, for the hint about it.
    static std::shared_ptr<StatsGfx> create(StatusView view, std::string scale_key = "F5");

    vessik::render::RenderResult<bool> update(vessik::render::RenderParams& params,
                                              const vessik::render::RenderStats& stats) override;

    std::uint64_t panel() const { return panel_; }
    const std::array<std::uint64_t, kPanelLines>& lines() const { return lines_; }
    std::uint64_t calendar() const { return calendar_; }
    std::uint64_t scale_line() const { return scale_line_; }
    std::uint64_t floor_line() const { return floor_line_; }

  private:
    StatsGfx(StatusView view, std::string scale_key);
    // Shows, changes or hides the scale line, growing the panel to hold it.
    void show_scale(const vessik::render::RenderStats& stats);

    StatusView view_;
    std::chrono::steady_clock::time_point shown_;
    std::uint64_t panel_ = 0;
    std::array<std::uint64_t, kPanelLines> lines_{};
    std::uint64_t calendar_ = 0;
    std::uint64_t scale_line_ = 0;
    std::uint64_t floor_line_ = 0;
    float shown_scale_ = 1.0f;
    bool shown_auto_ = false;
    bool shown_floor_ = false;
    std::string scale_text_;
    std::string scale_key_;
    SlowFrameHint hint_;
    std::array<std::string, kTimingLines> timing_texts_;
    std::array<std::string, kStatusLines> status_texts_;
    std::string date_text_;
};

}  // namespace qnr::client
