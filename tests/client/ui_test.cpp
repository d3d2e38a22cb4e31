/*
 * Exercises the UI element tree: adding windows, texts and images under parents, the per-kind
 * dirty flags, text edits and measuring, hiding, scaling and font loading. Each rectangle comes
 * from anchor specs laid out against its parent. placements walks each root's tree post-order,
 * children before parents, with a depth counter that runs on from one root to the next. The result
 * is cached per window size and dropped when the tree or the hidden set changes, but not when a
 * text changes. The last test drives adds, edits and walks from several threads at once.
 */
#include "client/ui/ui.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <set>
#include <thread>

#include "tests/client/ui_fixture.hpp"

namespace {

using namespace qnr::client::ui;
using qnr::test::small_fonts;

// Every window built by this helper shows 1.0 as its placement opacity.
Window window(RectSpec rect) {
    return Window{std::move(rect), {0, 0, 0, 0}, 1.0f};
}
// Both axes run from the parent's near edge to its far edge with no offset, so the window covers
// its parent exactly, e.g. 0, 0, 100 x 100 in a 100 x 100 window.
Window full_window() {
    return window({Between{{0, 0, false}, {0, 0, true}}, Between{{0, 0, false}, {0, 0, true}}});
}
// Alpha 51 shows up as the placement opacity 51 / 255, which is 0.2.
Text text(std::string s) {
    Text t;
    t.text = std::move(s);
    t.size = 10;
    t.alpha = 51;
    return t;
}

// Only the parent's far edge cuts a span. A span pushed past the near edge is moved back onto it
// with its length kept, while one running past the far edge loses the part that sticks out.
TEST(UiLayout, ClampsOnlyTheFarSideShortens) {
    const Rect parent{0, 0, 100, 100};
    const AxisSpan full = Between{{0, 0, false}, {0, 0, true}};
    // Anchors read as a fraction of the parent's length, a pixel offset and whether they count
    // from the far edge; extents read as a fraction and pixels. E.g. fractions: start 0.25 × 100 +
    // 5 = 30, end 100 − 0.25 × 100 = 75, width 45. Extent: 10 + 0.5 × 200 = 110, length 0.1 × 200
    // + 4 = 24. Far edge: 100 + 200 − 12 = 288.
    struct Case {
        const char* name;
        Rect parent;
        AxisSpan horizontal;
        float x, width;
    } cases[] = {
        {"near clamp keeps length", parent, StartLength{{0, -10, false}, {0, 50}}, 0, 50},
        {"far clamp cuts", parent, StartLength{{0, 80, false}, {0, 50}}, 80, 20},
        {"end length from far edge", {100, 0, 200, 10}, EndLength{{0, 0, true}, {0, 12}}, 288, 12},
        {"between with fractions", parent, Between{{0.25f, 5, false}, {-0.25f, 0, true}}, 30, 45},
        {"extent with fraction",
         {10, 0, 200, 10},
         StartLength{{0.5f, 0, false}, {0.1f, 4}},
         110,
         24},
    };
    for (const auto& c : cases) {
        // The vertical span covers the whole parent, so y and height must come out equal to the
        // parent's.
        const Rect r = layout({c.horizontal, full}, c.parent);
        EXPECT_EQ(r.x, c.x) << c.name;
        EXPECT_EQ(r.width, c.width) << c.name;
        EXPECT_EQ(r.y, c.parent.y) << c.name;
        EXPECT_EQ(r.height, c.parent.height) << c.name;
    }
}

// A new Ui counts every kind as changed and has no cached placements. Ids start at 1, not 0.
TEST(Ui, FreshUiIsDirtyAndCountsIdsFromOne) {
    Ui ui(small_fonts());
    EXPECT_TRUE(ui.text_dirty && ui.window_dirty && ui.image_dirty);
    EXPECT_FALSE(ui.placements_valid());
    EXPECT_EQ(ui.add(full_window(), std::nullopt), 1u);
}

TEST(Ui, AddUnderAbsentParentUsesNoId) {
    Ui ui(small_fonts());
    ASSERT_EQ(ui.add(full_window(), std::nullopt), 1u);
    ui.window_dirty = false;
    // Adding under an id that does not exist fails without using up an id or touching the flags,
    // so the next good add still gets 2.
    EXPECT_EQ(ui.add(text("x"), 42), std::nullopt);
    EXPECT_FALSE(ui.window_dirty);
    EXPECT_EQ(ui.add(text("y"), 1), 2u);
    EXPECT_EQ(ui.children(1), std::vector<std::uint64_t>{2});
}

// Each add raises the flag of its own kind and leaves the other two down.
TEST(Ui, AddSetsTheDirtyFlagOfItsKind) {
    Ui ui(small_fonts());
    auto clear = [&] { ui.text_dirty = ui.window_dirty = ui.image_dirty = false; };
    clear();
    ui.add(full_window(), std::nullopt);
    EXPECT_TRUE(ui.window_dirty && !ui.text_dirty && !ui.image_dirty);
    clear();
    ui.add(Image{}, 1);
    EXPECT_TRUE(!ui.window_dirty && !ui.text_dirty && ui.image_dirty);
    clear();
    ui.add(text("t"), 1);
    EXPECT_TRUE(!ui.window_dirty && ui.text_dirty && !ui.image_dirty);
}

TEST(Ui, SetTextOnlyChangesTexts) {
    Ui ui(small_fonts());
    const auto w = *ui.add(full_window(), std::nullopt);
    const auto t = *ui.add(text("old"), w);
    ui.text_dirty = false;
    // set_text fails on a window and on an unknown id alike, and in both cases leaves text_dirty
    // down.
    EXPECT_FALSE(ui.set_text(w, "not a text"));
    EXPECT_FALSE(ui.set_text(99, "absent"));
    EXPECT_FALSE(ui.text_dirty);
    EXPECT_TRUE(ui.set_text(t, "new"));
    EXPECT_TRUE(ui.text_dirty);
    EXPECT_EQ(std::get<Text>(**ui.get(t)).text, "new");
    EXPECT_FALSE(ui.get(99).has_value());
}

TEST(Ui, TextWidthScalesKnownCharactersOnly) {
    Ui ui(small_fonts());
    // Scale 10 / 20 on an advance of 10: 5 pixels per 'a'.
    EXPECT_EQ(ui.text_width("aaa", 10, 0), 15.0f);
    // Characters the font lacks and a byte that is not valid UTF-8 add no width, and the walk goes
    // on past them.
    EXPECT_EQ(ui.text_width("a\xc3\xa9z\xff"
                            "a",
                            10, 1),
              10.0f);
    EXPECT_EQ(ui.text_width("xyz", 10, 0), 0.0f);
    EXPECT_EQ(ui.text_width("", 10, 0), 0.0f);
    EXPECT_EQ(ui.text_width("aaa", 10, 7), 0.0f);
}

// Children come before their parent. Depth counts on across roots: the first tree uses depths 1 to
// 3, so the root added later gets 4.
TEST(Ui, PlacementsArePostOrderWithDepthPerRoot) {
    Ui ui(small_fonts());
    const auto r = *ui.add(
        window({StartLength{{0, 10, false}, {0, 200}}, StartLength{{0, 20, false}, {0, 100}}}),
        std::nullopt);
    const auto a = *ui.add(
        window({StartLength{{0, 5, false}, {0, 50}}, StartLength{{0, 5, false}, {0, 50}}}), r);
    const auto b = *ui.add(full_window(), r);
    const auto t = *ui.add(text("t"), a);

    auto list = ui.placements(800, 600);
    ASSERT_EQ(list.size(), 4u);
    // a sits at 5, 5 inside r at 10, 20, so it lands at 15, 25. t fills a and b fills r. Only the
    // text has opacity 51 / 255.
    const std::vector<UiPlacement> expected = {
        {t, 3, 15, 25, 50, 50, 51.0f / 255.0f},
        {a, 2, 15, 25, 50, 50, 1.0f},
        {b, 2, 10, 20, 200, 100, 1.0f},
        {r, 1, 10, 20, 200, 100, 1.0f},
    };
    EXPECT_EQ(list, expected);

    const auto second = *ui.add(text("root text"), std::nullopt);
    list = ui.placements(800, 600);
    ASSERT_EQ(list.size(), 5u);
    EXPECT_EQ(list.back(), (UiPlacement{second, 4, 0, 0, 800, 600, 51.0f / 255.0f}));
}

// Placements are kept per window size. A text edit keeps them, another size recomputes them, and
// an added element drops them.
TEST(Ui, PlacementCacheFollowsSizeAndTreeButNotText) {
    Ui ui(small_fonts());
    const auto w = *ui.add(
        window({StartLength{{0.5f, 0, false}, {0, 10}}, StartLength{{0, 0, false}, {0, 10}}}),
        std::nullopt);
    const auto t = *ui.add(text("a"), w);
    const auto first = ui.placements(100, 100);
    EXPECT_TRUE(ui.placements_valid());
    EXPECT_EQ(ui.placements(100, 100), first);
    ui.set_text(t, "b");
    EXPECT_TRUE(ui.placements_valid());
    EXPECT_EQ(ui.placements(100, 100), first);

    const auto wider = ui.placements(200, 100);
    // w's left edge is at half the width, 0.5 × 200 = 100. It is at index 1 because its text t
    // comes first.
    EXPECT_EQ(wider[1].x, 100.0f);
    // Asking for the old size again gives the old result, not the wider one.
    EXPECT_EQ(ui.placements(100, 100), first);

    ui.add(Image{}, w);
    EXPECT_FALSE(ui.placements_valid());
    // The image joins w and t, so there are three placements.
    EXPECT_EQ(ui.placements(100, 100).size(), 3u);
}

TEST(Ui, AHiddenSubtreeHasNoPlacementsAndLeavesTheOrdersOfOthers) {
    Ui ui(small_fonts());
    const auto first = *ui.add(full_window(), std::nullopt);
    const auto panel = *ui.add(full_window(), std::nullopt);
    const auto inner = *ui.add(text("a"), panel);
    const auto last = *ui.add(full_window(), std::nullopt);
    const auto shown = ui.placements(100, 100);
    ASSERT_EQ(shown.size(), 4u);

    // The flags are atomics. They are cleared here so that set_hidden's effect on them can be
    // seen.
    for (auto* flag : {&ui.text_dirty, &ui.window_dirty, &ui.image_dirty}) flag->store(false);
    // Hiding marks every kind dirty and drops the cached placements.
    ASSERT_TRUE(ui.set_hidden(panel, true));
    EXPECT_FALSE(ui.placements_valid());
    EXPECT_TRUE(ui.text_dirty && ui.window_dirty && ui.image_dirty);
    const auto hidden = ui.placements(100, 100);
    // The hidden panel takes its text along, and the depths close up: last goes from 4 to 2.
    EXPECT_EQ(hidden, (std::vector<UiPlacement>{{first, 1, 0, 0, 100, 100, 1.0f},
                                                {last, 2, 0, 0, 100, 100, 1.0f}}));

    // A hidden child goes alone; its parent stays.
    ASSERT_TRUE(ui.set_hidden(panel, false));
    ASSERT_TRUE(ui.set_hidden(inner, true));
    EXPECT_EQ(ui.placements(100, 100).size(), 3u);
    ASSERT_TRUE(ui.set_hidden(inner, false));
    EXPECT_EQ(ui.placements(100, 100), shown);
    // An unknown id cannot be hidden.
    EXPECT_FALSE(ui.set_hidden(999, true));
}

TEST(Ui, AScaledWindowShowsTheUiOfTheSmallerWindowEnlarged) {
    // The chat's and the statistics panel's rectangles, a framed child and a
    // centred one: at scale 2, 2560 x 1440 is 1280 x 720 at scale 1, doubled.
    const auto build = [](Ui& ui) {
        // The chat sits 6 pixels from the left and 6 above the bottom, 470 x 150 before scaling.
        const auto chat = *ui.add(
            window({StartLength{{0, 6, false}, {0, 470}}, EndLength{{0, -6, true}, {0, 150}}}),
            std::nullopt);
        ui.add(window({Between{{0, 12, false}, {0, -12, true}},
                       Between{{0, 12, false}, {0, -12, true}}}),
               chat);
        ui.add(window({EndLength{{0, -5, true}, {0, 167}}, StartLength{{0, 5, false}, {0, 255}}}),
               std::nullopt);
        ui.add(window({StartLength{{0.5f, -201, false}, {0, 403}},
                       StartLength{{0.5f, -150, false}, {0, 301}}}),
               std::nullopt);
    };
    Ui one(small_fonts());
    build(one);
    Ui two(small_fonts());
    build(two);
    const auto cached = two.placements(2560, 1440);
    for (auto* flag : {&two.text_dirty, &two.window_dirty, &two.image_dirty}) flag->store(false);
    // set_scale marks every kind dirty, and placements taken at the same size before the change no
    // longer hold.
    two.set_scale(2.0f);
    EXPECT_TRUE(two.text_dirty && two.window_dirty && two.image_dirty);

    auto want = one.placements(1280, 720);
    for (UiPlacement& p : want) {
        p.x *= 2;
        p.y *= 2;
        p.width *= 2;
        p.height *= 2;
    }
    // At height 720 the chat's top is 720 − 6 − 150 = 564, which doubles to 1128. The chat is at
    // index 1 because its framed child, id 2, comes first.
    const auto scaled = two.placements(2560, 1440);
    EXPECT_EQ(scaled, want);
    EXPECT_NE(scaled, cached);
    // The chat keeps its corner: 12 pixels from the left, 12 from the bottom.
    EXPECT_EQ(scaled[1], (UiPlacement{1, 1, 12, 1128, 940, 300, 1.0f}));
}

TEST(Ui, LoadFontsNamesTheFailingFileAndStep) {
    qnr::test::TempDir dir("ui-fonts");
    auto missing = load_ui_fonts(dir.path());
    ASSERT_FALSE(missing);
    // A missing file fails at the opening step, with the file named and the underlying error kept
    // as its cause.
    EXPECT_EQ(missing.error().message(), "Failed to open Gudea-Regular.bin font file");
    ASSERT_NE(missing.error().cause(), nullptr);

    qnr::test::write_ui_fonts(dir.path());
    auto loaded = load_ui_fonts(dir.path());
    ASSERT_TRUE(loaded) << loaded.error().chained();
    // Once the test fonts are written, font 3 has the 'a' advance of 10 that the width test relies
    // on.
    EXPECT_EQ((*loaded)[3].map.at(U'a').advance, 10.0f);

    // Trailing bytes after the record are ignored.
    auto bytes = qnr::test::encode_font(qnr::test::small_font());
    bytes.push_back(0xAB);
    qnr::test::write_file(dir.path() / "fonts" / "Gudea-Regular.bin", bytes);
    EXPECT_TRUE(load_ui_fonts(dir.path()));

    // A file cut to half its record fails at decoding, and the message names the font without the
    // file's extension.
    bytes.resize(bytes.size() / 2);
    qnr::test::write_file(dir.path() / "fonts" / "Inconsolata-Regular.bin", bytes);
    auto broken = load_ui_fonts(dir.path());
    ASSERT_FALSE(broken);
    EXPECT_EQ(broken.error().message(), "Failed to deserialize Inconsolata-Regular font");
}

// Adds, text changes and placement walks from several threads at once: ids
// stay unique, every element ends up placed, and the last walk sees them all.
TEST(UiConcurrency, AddsTextsAndPlacementsFromManyThreads) {
    Ui ui(small_fonts());
    const auto root = *ui.add(full_window(), std::nullopt);
    constexpr int kThreads = 4;
    constexpr int kAdds = 200;
    std::vector<std::vector<std::uint64_t>> ids(kThreads);
    std::atomic<bool> stop{false};

    // The reader walks the placements and looks up each placed id while the writers add, clearing
    // text_dirty on each pass.
    std::thread reader([&] {
        while (!stop.load()) {
            for (const auto& p : ui.placements(640, 480)) {
                if (auto e = ui.get(p.id)) (void)(*e)->index();
            }
            ui.text_dirty.exchange(false);
        }
    });
    std::vector<std::thread> writers;
    for (int k = 0; k < kThreads; ++k) {
        writers.emplace_back([&, k] {
            std::uint64_t parent = root;
            for (int i = 0; i < kAdds; ++i) {
                // Every 50th add starts a new root. Every third element is a window that becomes
                // the parent of the ones after it, so the trees grow deep.
                const bool as_root = i % 50 == 0;
                auto id = ui.add(i % 3 == 0 ? UiElement(full_window()) : UiElement(text("a")),
                                 as_root ? std::nullopt : std::optional(parent));
                ASSERT_TRUE(id.has_value());
                ids[k].push_back(*id);
                if (i % 3 == 0) parent = *id;
                // set_text returns false on windows and its result is not checked; these edits run
                // alongside the reader's walks.
                ui.set_text(*id, "changed");
                if (auto e = ui.get_mut(*id)) {
                    if (auto* t = std::get_if<Text>(&**e)) t->size = 12;
                }
                ui.placements(320 + k, 240);
            }
        });
    }
    for (auto& w : writers) w.join();
    stop = true;
    reader.join();

    std::set<std::uint64_t> all{root};
    for (const auto& v : ids) all.insert(v.begin(), v.end());
    // One root plus 4 × 200 adds gives 801 distinct ids. The largest being 801 shows they run from
    // 1 with no gap.
    EXPECT_EQ(all.size(), 1u + kThreads * kAdds);
    EXPECT_EQ(*all.rbegin(), all.size());
    const auto list = ui.placements(640, 480);
    std::set<std::uint64_t> placed;
    for (const auto& p : list) placed.insert(p.id);
    EXPECT_EQ(placed, all);
}

}  // namespace
