#pragma once
// What the statistics panel and the frame log call each pass. These short
// names are older than the pass table's and are read by people and by the
// frame benchmark, so they stay as they are; the table holds them in pass
// order, and everything else about the pass lines follows from the rows.

#include <array>
#include <cstddef>
#include <string_view>

#include "render/renderer/passes/pass_table.hpp"

namespace qnr::client {

struct PassLabel {
    vessik::render::Pass pass;
    // In the frame log.
    std::string_view name;
    // In the panel, before the figure.
    std::string_view line;
};

inline constexpr std::array<PassLabel, vessik::render::kPassCount> kPassLabels{{
    {vessik::render::Pass::Geometry, "geometry", "    geometry: "},
    {vessik::render::Pass::Shading, "shading", "    shading:  "},
    {vessik::render::Pass::Transparent, "trans", "    trans:    "},
    {vessik::render::Pass::Blur1, "blur1", "    blur1:    "},
    {vessik::render::Pass::Blur2, "blur2", "    blur2:    "},
    {vessik::render::Pass::Post, "post", "    post:     "},
    {vessik::render::Pass::Ui, "ui", "    ui:       "},
}};

static_assert(
    [] {
        for (std::size_t p = 0; p < kPassLabels.size(); ++p) {
            if (kPassLabels[p].pass != vessik::render::kPasses[p].pass) return false;
            if (kPassLabels[p].name.empty() || kPassLabels[p].line.empty()) return false;
        }
        return true;
    }(),
    "every pass has its labels, in the order of kPasses");

}  // namespace qnr::client
