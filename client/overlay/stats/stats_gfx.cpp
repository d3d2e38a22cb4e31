#include "client/overlay/stats/stats_gfx.hpp"

#include <fmt/format.h>

#include <cstdlib>
#include <iterator>
#include <string_view>
#include <variant>

#include "client/overlay/stats/pass_labels.hpp"
#include "common/log.hpp"
#include "common/panic.hpp"

namespace qnr::client {
namespace {

constexpr const char* kTarget = "qnr_client::graphics";

struct LineSpec {
    std::int32_t y_px;
    std::uint8_t size;
    std::uint8_t colour;
};

// Pen heights inside the panel: a line every 14 pixels, with a gap before
// the status lines and another before the sync line to group them. Frames
// per second and the whole-frame figures stand out from the passes'.
constexpr std::int32_t kFirstPen = 22;
constexpr std::int32_t kLineStep = 14;
constexpr std::int32_t kGroupGap = 7;
constexpr std::array<LineSpec, StatsGfx::kPanelLines> kLines = [] {
    std::array<LineSpec, StatsGfx::kPanelLines> lines{};
    std::int32_t y = kFirstPen;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const bool sync = i + 1 == lines.size();
        if (i == kTimingLines || sync) y += kGroupGap;
        const bool whole_frame = i == 0 || (i + 3 >= kTimingLines && i < kTimingLines);
        lines[i] = {y, 14, static_cast<std::uint8_t>(sync ? 4 : whole_frame ? 5 : 1)};
        y += kLineStep;
    }
    return lines;
}();
// The scale line, when shown, and the panel's height with and without it:
// the last line's pen, its descent and the bottom margin.
constexpr LineSpec kScaleLine{kLines.back().y_px + kLineStep, 14, 1};
// Under it, where "auto" is at its floor and still too slow: the scale
// line's own words go on here, which the panel's width would not hold.
constexpr LineSpec kFloorLine{kScaleLine.y_px + kLineStep, 14, 1};
constexpr std::int32_t kPanelHeight = kLines.back().y_px + 23;
constexpr std::int32_t kPanelHeightWithScale = kPanelHeight + kLineStep;
constexpr std::int32_t kPanelHeightWithFloor = kPanelHeightWithScale + kLineStep;
// The layout keeps room for the tallest panel.
static_assert(kPanelHeightWithFloor == ui::kPanelTallest);

ui::Text line_text(std::int32_t x_px, std::int32_t y_px, std::uint8_t size, std::uint8_t colour) {
    ui::Text t;
    t.text = " ";
    t.x_px = x_px;
    t.y_px = y_px;
    t.size = size;
    t.colour = colour;
    t.outline = ui::kNoOutline;
    t.font = static_cast<std::uint8_t>(ui::FontIndex::InconsolataRegular);
    t.alpha = 255;
    return t;
}

// The panel's place: in from the top right corner by the layout's margin,
// one line taller while the scale line shows and two while "auto" is at its
// floor.
ui::RectSpec panel_rect(std::int32_t height) {
    ui::RectSpec r;
    r.horizontal = ui::EndLength{{0.0f, -ui::kPanelMargin, true}, {0.0f, ui::kPanelWidth}};
    r.vertical = ui::StartLength{{0.0f, ui::kPanelMargin, false}, {0.0f, height}};
    return r;
}

ui::Window panel_window() {
    ui::Window w;
    w.rect = panel_rect(kPanelHeight);
    w.colour = {0.0f, 0.0f, 0.0f, 0.5f};
    w.opacity = 0.8f;
    return w;
}

// Writes over line: prefix, then a per-frame average of at least five
// characters, zeros after the sign.
void milliseconds(std::string& line, std::string_view prefix, float value) {
    line.assign(prefix);
    fmt::format_to(std::back_inserter(line), "{:05.2f}", value);
}

}  // namespace

void timing_lines(const vessik::render::FrameTiming& sums,
                  std::array<std::string, kTimingLines>& out) {
    namespace vr = vessik::render;
    const float frame = sums[vr::kFrameFigure];
    const float render = sums[vr::kRenderFigure];
    float passes = 0.0f;
    std::size_t line = 0;
    out[line].clear();
    fmt::format_to(std::back_inserter(out[line++]), "FPS: {:4.1f}", 60000.0f / frame);
    for (const PassLabel& label : kPassLabels) {
        const float pass = sums[vr::pass_figure(label.pass)];
        passes += pass;
        milliseconds(out[line++], label.line, pass / 60.0f);
    }
    milliseconds(out[line++], "    over:     ", (render - passes) / 60.0f);
    milliseconds(out[line++], "  ||render:   ", render / 60.0f);
    milliseconds(out[line++], "  ||cpu:      ", sums[vr::kCpuFigure] / 60.0f);
    milliseconds(out[line++], "frame:        ", frame / 60.0f);
}

std::array<std::string, kTimingLines> timing_lines(const vessik::render::FrameTiming& sums) {
    std::array<std::string, kTimingLines> out;
    timing_lines(sums, out);
    return out;
}

void status_lines(const StatusRecord& status, std::array<std::string, kStatusLines>& out) {
    for (std::string& line : out) line.clear();
    fmt::format_to(std::back_inserter(out[0]), "white:      {:.4f}", status.white);
    fmt::format_to(std::back_inserter(out[1]), "ambient:    {:.6f}", status.ambient);
    if (status.server_lost) {
        out[2].assign("svr sync:   lost");
    } else if (sync_waiting(status)) {
        out[2].assign("svr sync:   waiting");
    } else {
        fmt::format_to(std::back_inserter(out[2]), "svr sync:   {}ms", status.server_sync_ms);
    }
}

void scale_line_text(float scale, bool automatic, std::string& out, bool at_floor) {
    out.clear();
    if (!automatic && scale >= 1.0f) return;
    fmt::format_to(std::back_inserter(out), "scale:      {:.2f}{}", scale,
                   automatic ? (at_floor ? " auto," : " auto") : "");
}

bool SlowFrameHint::frame(Clock::time_point now, bool full_scale, bool floor_too_slow) {
    // "auto" at its floor did not hold the frame rate either: the hint's
    // promise would not be kept, so it is not given (again).
    if (floor_too_slow) given_ = true;
    if (given_) return false;
    if (!full_scale) {
        started_ = false;
        slow_seconds_ = 0.0;
        return false;
    }
    if (!started_) {
        started_ = true;
        second_start_ = now;
        frames_in_second_ = 0;
        return false;
    }
    ++frames_in_second_;
    const double elapsed = std::chrono::duration<double>(now - second_start_).count();
    if (elapsed < 1.0) return false;
    // A frame that took several seconds counts every one of them.
    slow_seconds_ = frames_in_second_ / elapsed < kSlowFps ? slow_seconds_ + elapsed : 0.0;
    second_start_ = now;
    frames_in_second_ = 0;
    if (slow_seconds_ < kSlowSeconds) return false;
    given_ = true;
    return true;
}

SlowFrameHint::SlowFrameHint() {
    const char* off = std::getenv("QNR_NO_SLOW_FRAME_HINT");
    given_ = off != nullptr && *off != 0;
}

std::array<std::string, 2> slow_frame_hint_lines(std::string_view key) {
    if (key.empty()) {
        return {"The frame is slow at full resolution:",
                "render_scale = \"auto\" in qnr.toml keeps it fluid."};
    }
    return {"The frame is slow at full resolution:",
            fmt::format("{} draws it fluid at a lower resolution.", key)};
}

std::uint8_t sync_line_colour(const StatusRecord& status) {
    // Waiting is as much out of sync as lost, and the calendar says so too.
    return status.server_lost || sync_waiting(status) ? kLostColour : kLines.back().colour;
}

std::array<std::string, kStatusLines> status_lines(const StatusRecord& status) {
    std::array<std::string, kStatusLines> out;
    status_lines(status, out);
    return out;
}

StatsGfx::StatsGfx(StatusView view, std::string scale_key)
    : view_(std::move(view)),
      shown_(std::chrono::steady_clock::now()),
      scale_key_(std::move(scale_key)) {}

std::shared_ptr<StatsGfx> StatsGfx::create(StatusView view, std::string scale_key) {
    std::shared_ptr<StatsGfx> gfx(new StatsGfx(std::move(view), std::move(scale_key)));
    ui::Ui& ui = gfx->view_.ui();
    // Every add has a parent made just before it, or none, so none can fail.
    auto added = [](std::optional<std::uint64_t> id) {
        QNR_ASSERT(id.has_value(), "statistics overlay element was not added");
        return *id;
    };
    gfx->panel_ = added(ui.add(panel_window(), std::nullopt));
    for (std::size_t i = 0; i < kPanelLines; ++i) {
        gfx->lines_[i] = added(
            ui.add(line_text(10, kLines[i].y_px, kLines[i].size, kLines[i].colour), gfx->panel_));
    }
    ui::Text calendar = line_text(ui::kCalendarX, ui::kCalendarBaseline, ui::kCalendarSize, 1);
    calendar.font = ui::kCalendarFont;
    gfx->calendar_ = added(ui.add(std::move(calendar), std::nullopt));
    gfx->scale_line_ = added(
        ui.add(line_text(10, kScaleLine.y_px, kScaleLine.size, kScaleLine.colour), gfx->panel_));
    gfx->floor_line_ = added(
        ui.add(line_text(10, kFloorLine.y_px, kFloorLine.size, kFloorLine.colour), gfx->panel_));
    return gfx;
}

void StatsGfx::show_scale(const vessik::render::RenderStats& stats) {
    const bool at_floor = stats.render_scale_auto && stats.render_scale_floor;
    if (stats.render_scale == shown_scale_ && stats.render_scale_auto == shown_auto_ &&
        at_floor == shown_floor_) {
        return;
    }
    if (at_floor && !shown_floor_) {
        QNR_LOG_INFO(kTarget,
                     "Resolution scale {:.2f} auto is at its floor: the frame still "
                     "misses 30 frames a second",
                     stats.render_scale);
    }
    // The switch between a fixed scale and the automatic one is the
    // player's; the automatic scale's own steps are not worth a line.
    if (stats.render_scale_auto != shown_auto_) {
        if (stats.render_scale_auto) {
            QNR_LOG_INFO(kTarget, "Resolution scale: auto");
        } else {
            QNR_LOG_INFO(kTarget, "Resolution scale: {:.2f}", stats.render_scale);
        }
    }
    shown_scale_ = stats.render_scale;
    shown_auto_ = stats.render_scale_auto;
    shown_floor_ = at_floor;
    ui::Ui& ui = view_.ui();
    scale_line_text(shown_scale_, shown_auto_, scale_text_, at_floor);
    const bool shown = !scale_text_.empty();
    if (!shown) scale_text_.assign(" ");
    ui.assign_text(scale_line_, scale_text_);
    ui.assign_text(floor_line_, at_floor ? "            at its floor" : " ");
    if (auto panel = ui.get_mut(panel_)) {
        if (auto* window = std::get_if<ui::Window>(&**panel)) {
            window->rect = panel_rect(at_floor ? kPanelHeightWithFloor
                                      : shown  ? kPanelHeightWithScale
                                               : kPanelHeight);
        }
        panel.reset();  // the element's lock, before the flags that have it redrawn
        ui.invalidate_placements();
        ui.window_dirty.store(true);
        ui.text_dirty.store(true);
    }
}

vessik::render::RenderResult<bool> StatsGfx::update(vessik::render::RenderParams&,
                                                    const vessik::render::RenderStats& stats) {
    show_scale(stats);
    if (hint_.frame(std::chrono::steady_clock::now(),
                    !stats.render_scale_auto && stats.render_scale >= 1.0f,
                    stats.render_scale_auto && stats.render_scale_floor)) {
        auto lines = slow_frame_hint_lines(scale_key_);
        QNR_LOG_INFO(kTarget, "{} {}", lines[0], lines[1]);
        for (std::string& line : lines) view_.chat().add(std::move(line));
    }
    // Nothing is published before the 60th frame; until then the lines keep
    // their single space rather than dividing by empty sums.
    if (stats.last_update == shown_ ||
        stats.last_update == std::chrono::steady_clock::time_point{}) {
        return false;
    }
    shown_ = stats.last_update;
    ui::Ui& ui = view_.ui();
    timing_lines(stats.short_sums, timing_texts_);
    for (std::size_t i = 0; i < timing_texts_.size(); ++i)
        ui.assign_text(lines_[i], timing_texts_[i]);
    std::uint8_t sync_colour;
    {
        auto status = view_.status();
        status_lines(*status, status_texts_);
        date_text_.assign(status->date_text);
        sync_colour = sync_line_colour(*status);
    }
    for (std::size_t i = 0; i < status_texts_.size(); ++i) {
        ui.assign_text(lines_[timing_texts_.size() + i], status_texts_[i]);
    }
    if (auto line = ui.get_mut(lines_.back())) {
        auto* text = std::get_if<ui::Text>(&**line);
        if (text && text->colour != sync_colour) {
            text->colour = sync_colour;
            line.reset();  // the element's lock, before the flag that has it redrawn
            ui.text_dirty.store(true);
        }
    }
    ui.assign_text(calendar_, date_text_);
    return false;
}

}  // namespace qnr::client
