// The graphics thread's work when the UI changes, in the steady state: the
// statistics rewritten, the tree re-placed after a chat line, the text laid
// out again. This program is linked with the counting operator new of the
// benchmark build, so each thread's heap allocations can be read.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>

#include "client/overlay/stats/stats_gfx.hpp"
#include "client/overlay/text/text_layout.hpp"
#include "tests/client/state_fixture.hpp"

extern "C" std::uint64_t qnr_heap_allocations();

namespace qnr::client {
namespace {

// Every printable ASCII character, so the layout emits glyphs for all the
// overlay's texts and logs nothing.
TextFonts ascii_fonts() {
    FontAtlas atlas;
    atlas.font_name = "Test";
    atlas.line_height = 20.0f;
    for (char32_t c = U' '; c <= U'~'; ++c) atlas.map[c] = CInfo{{0, 0, 8, 12}, 1.0f, 10.0f, 2.0f};
    return {atlas, atlas, atlas, atlas};
}

TEST(SteadyState, UiChangesOnTheGraphicsThreadAllocateNothingOnceWarm) {
    qnr::test::StateAssets assets;
    std::shared_ptr<State> state = assets.make_state();
    auto stats = StatsGfx::create(state);
    const TextFonts fonts = ascii_fonts();
    TextLayout layout;
    layout.vertices.reserve(kMaxGlyphVertices);
    std::vector<ui::UiPlacement> scratch;
    std::vector<ui::UiPlacement> placements;
    vessik::render::RenderParams params{};
    vessik::render::RenderStats published{};
    const auto start = std::chrono::steady_clock::now();

    // Figures of changing widths, a calendar that ticks, and a chat line
    // (written by the network thread) that moves the tree.
    auto round = [&](int i) {
        published.last_update = start + std::chrono::seconds(i + 1);
        published.short_sums = {
            1000.0f + 700.0f * (i % 5), 90.0f * i, 60.0f, 7.0f * i, 1, 2, 3, 4, 5, 6};
        state->status.write()->server_sync_ms = (i % 2 == 0) ? kServerSyncUnknown : i;
        stats->update(params, published);
        state->ui.invalidate_placements();
        layout_text(state->ui, fonts, 1280.0f, 720.0f, layout, scratch);
        state->ui.placements(1280.0f, 720.0f, placements);
    };
    // The first rounds grow every string and list to its size.
    for (int i = 0; i < 5; ++i) round(i);
    ASSERT_GT(layout.vertices.size(), 0u);

    const std::uint64_t before = qnr_heap_allocations();
    for (int i = 5; i < 60; ++i) round(i);
    EXPECT_EQ(qnr_heap_allocations() - before, 0u);
}

}  // namespace
}  // namespace qnr::client
