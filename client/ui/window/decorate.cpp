/*
 * Builds window chrome as children of an existing UI window: nine atlas images form a frame
 * kFrameWidth pixels thick, an optional title goes into the top bar, and an inner window inset by
 * the frame is added last. Callers put their content into that inner window through the id that
 * decorate returns.
 */
#include "client/ui/window/decorate.hpp"

#include "common/panic.hpp"

namespace qnr::client::ui {

namespace {

// Every frame piece takes a kCell-square source rectangle from the atlas. The nine pieces differ
// only in the corner where that rectangle starts.
constexpr float kCell = static_cast<float>(kFrameWidth);

Anchor start(std::int32_t px) {
    return {0.0f, px, false};
}
Anchor far_edge(std::int32_t px) {
    return {0.0f, px, true};
}
constexpr Extent kLength12{0.0f, kFrameWidth};

// The pieces along one axis: the near bar, the stretch in between, the far bar.
AxisSpan near_bar() {
    return StartLength{start(0), kLength12};
}
AxisSpan first_tile() {
    return StartLength{start(kFrameWidth), kLength12};
}
AxisSpan far_bar() {
    return EndLength{far_edge(0), kLength12};
}
// Anchored kFrameWidth in from both ends, so the stretched pieces fill only the space between the
// near and far bars.
AxisSpan stretch() {
    return Between{start(kFrameWidth), far_edge(-kFrameWidth)};
}

// An empty id from ui.add trips the assertion rather than being dereferenced, so every call here
// either yields a real child id or stops.
std::uint64_t add_child(Ui& ui, UiElement element, std::uint64_t parent) {
    auto id = ui.add(std::move(element), parent);
    QNR_ASSERT(id.has_value(), "decorating a window that does not exist");
    return *id;
}

}  // namespace

std::uint64_t decorate(Ui& ui, std::uint64_t window, std::optional<std::string> title) {
    struct Piece {
        float source_x, source_y;
        RectSpec tile;
        RectSpec area;
    };
    // Edges and centre repeat a 12-pixel tile whose first repetition starts
    // 12 pixels in; corners are drawn once.
    const Piece pieces[] = {
        {0, 0, {near_bar(), near_bar()}, {near_bar(), near_bar()}},
        {24, 0, {far_bar(), near_bar()}, {far_bar(), near_bar()}},
        {12, 0, {first_tile(), near_bar()}, {stretch(), near_bar()}},
        {0, 12, {near_bar(), first_tile()}, {near_bar(), stretch()}},
        {24, 12, {far_bar(), first_tile()}, {far_bar(), stretch()}},
        {12, 12, {first_tile(), first_tile()}, {stretch(), stretch()}},
        {0, 36, {near_bar(), far_bar()}, {near_bar(), far_bar()}},
        {24, 36, {far_bar(), far_bar()}, {far_bar(), far_bar()}},
        {12, 36, {first_tile(), far_bar()}, {stretch(), far_bar()}},
    };
    // Each piece becomes an Image whose source is a kCell square at (source_x, source_y),
    // positioned by its tile spec and confined to its area spec.
    for (const Piece& p : pieces) {
        add_child(ui, Image{{p.source_x, p.source_y, kCell, kCell}, p.tile, p.area}, window);
    }
    if (title) {
        Text text;
        text.text = std::move(*title);
        text.x_px = 17;
        text.y_px = 10;
        text.size = 8;
        text.colour = 0;
        text.outline = kNoOutline;
        text.font = static_cast<std::uint8_t>(FontIndex::InconsolataRegular);
        text.alpha = 255;
        add_child(ui, std::move(text), window);
    }
    // The content window is added after the frame and the title, and its id is the one returned.
    // Its area is stretch() on both axes, so it lies inside all four bars.
    return add_child(ui, Window{{stretch(), stretch()}, {0, 0, 0, 0}, 1.0f}, window);
}

}  // namespace qnr::client::ui
