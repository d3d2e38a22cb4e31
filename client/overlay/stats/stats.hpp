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

#include "client/state/state.hpp"
#include "render/renderer/frame/plugin.hpp"

namespace qnr::client {

// The texts of the twelve timing lines from the ten 60-frame sums (frame,
// cpu, render, geometry, shading, trans, blur1, blur2, post, ui), in
// milliseconds: frames per second, then average milliseconds per frame.
std::array<std::string, 12> timing_lines(const std::array<float, 10>& sums);
// The panel's last three lines: white level, ambient light, sync width (or
// "lost" while the server does not answer).
std::array<std::string, 3> status_lines(const StatusRecord& status);
// The text colour index of the sync line: red while the server is lost.
inline constexpr std::uint8_t kLostColour = 2;
std::uint8_t sync_line_colour(const StatusRecord& status);
// The same texts written over out, whose strings keep their storage: the
// overlay rewrites them on the graphics thread without allocating.
void timing_lines(const std::array<float, 10>& sums, std::array<std::string, 12>& out);
void status_lines(const StatusRecord& status, std::array<std::string, 3>& out);

class StatsGfx final : public vessik::render::Plugin {
  public:
    static constexpr std::size_t kPanelLines = 15;

    // Adds the panel, its fifteen lines and the calendar line to the UI.
    static std::shared_ptr<StatsGfx> create(std::shared_ptr<State> state);

    vessik::render::RenderResult<bool> update(vessik::render::RenderParams& params,
                                              const vessik::render::RenderStats& stats) override;

    std::uint64_t panel() const { return panel_; }
    const std::array<std::uint64_t, kPanelLines>& lines() const { return lines_; }
    std::uint64_t calendar() const { return calendar_; }

  private:
    explicit StatsGfx(std::shared_ptr<State> state);

    std::shared_ptr<State> state_;
    std::chrono::steady_clock::time_point shown_;
    std::uint64_t panel_ = 0;
    std::array<std::uint64_t, kPanelLines> lines_{};
    std::uint64_t calendar_ = 0;
    std::array<std::string, 12> timing_texts_;
    std::array<std::string, 3> status_texts_;
    std::string date_text_;
};

}  // namespace qnr::client
