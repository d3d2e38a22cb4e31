#pragma once
// The UI model shared by the input, network and graphics threads. It locks
// itself: one reader-writer lock per element, one over the root list, one over
// the placement cache. No operation holds two element locks at once.

#include <array>
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <shared_mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "client/data/font_atlas.hpp"
#include "client/ui/element.hpp"
#include "client/ui/screen_fit.hpp"
#include "common/error.hpp"

namespace qnr::client::ui {

using UiFonts = std::array<FontAtlas, 4>;

// Reads the four atlas records from <asset_dir>/fonts/<Name>.bin.
qnr::Result<UiFonts> load_ui_fonts(const std::filesystem::path& asset_dir);

// The ink of text drawn at size with atlas, relative to its pen, and its
// advance; unknown characters add nothing.
TextExtent text_extent(const FontAtlas& atlas, std::string_view text, std::uint8_t size);

class Ui {
    struct Entry {
        mutable std::shared_mutex lock;
        UiElement element;
        std::vector<std::uint64_t> children;
        // A hidden element and its descendants have no placement.
        bool hidden = false;
    };

  public:
    // Shared access to one element; holds the element's read lock while alive.
    class ElementRef {
      public:
        const UiElement& operator*() const { return entry_->element; }
        const UiElement* operator->() const { return &entry_->element; }

      private:
        friend class Ui;
        explicit ElementRef(std::shared_ptr<const Entry> e)
            : entry_(std::move(e)), lock_(entry_->lock) {}
        std::shared_ptr<const Entry> entry_;
        std::shared_lock<std::shared_mutex> lock_;
    };

    // Exclusive access to one element; holds the element's write lock while alive.
    class ElementMut {
      public:
        UiElement& operator*() const { return entry_->element; }
        UiElement* operator->() const { return &entry_->element; }

      private:
        friend class Ui;
        explicit ElementMut(std::shared_ptr<Entry> e) : entry_(std::move(e)), lock_(entry_->lock) {}
        std::shared_ptr<Entry> entry_;
        std::unique_lock<std::shared_mutex> lock_;
    };

    explicit Ui(UiFonts fonts);

    Ui(const Ui&) = delete;
    Ui& operator=(const Ui&) = delete;

    // Adds element as the last child of parent, or as the last root. None when
    // the parent does not exist; such a call draws no id.
    std::optional<std::uint64_t> add(UiElement element, std::optional<std::uint64_t> parent);
    // Adds element as the first root, behind everything else of the UI (yet
    // in front of the scene): a veil that dims the scene under every panel.
    std::uint64_t add_behind(UiElement element);
    // Replaces a Text element's text. False when id is absent or not a Text.
    bool set_text(std::uint64_t id, std::string text);
    // The same, copying into the text's own storage: once that has grown to
    // the longest text it held, a change allocates nothing (per-frame callers).
    bool assign_text(std::uint64_t id, std::string_view text);
    // Width in pixels of text drawn at size with font; unknown characters add nothing.
    float text_width(std::string_view text, std::uint8_t size, std::uint8_t font) const;
    // Its ink and advance (text_extent above), in standard pixels.
    TextExtent text_extent(std::string_view text, std::uint8_t size, std::uint8_t font) const;

    // Where the game's panels go by the window's size (screen_fit.hpp):
    // placements() fits them to each size before it places anything.
    ScreenFit& screen() { return screen_; }
    const ScreenFit& screen() const { return screen_; }
    // Every element placed for a window of width x height, parents after their
    // descendants. Cached per size until the tree changes.
    std::vector<UiPlacement> placements(float width, float height);
    // The same list written over out, whose storage is reused: the drawing
    // plug-ins ask for it on every recording and keep one list each.
    void placements(float width, float height, std::vector<UiPlacement>& out);

    std::optional<ElementRef> get(std::uint64_t id) const;
    std::optional<ElementMut> get_mut(std::uint64_t id);
    std::vector<std::uint64_t> children(std::uint64_t id) const;

    // Takes an element with everything under it off the screen, or puts it
    // back; elements are never removed, so a panel that comes and goes is
    // hidden in between. False when id is absent.
    bool set_hidden(std::uint64_t id, bool hidden);
    bool hidden(std::uint64_t id) const;
    // The top-level elements, back to front.
    std::vector<std::uint64_t> roots() const;

    // Takes the whole UI off the screen (a clean screenshot), or puts it
    // back as the model then stands: what changed meanwhile, a chat line
    // say, shows when it returns.
    void set_all_hidden(bool hidden);
    bool all_hidden() const { return all_hidden_.load(std::memory_order_acquire); }

    // The UI's size factor: every placement is laid out for the window
    // divided by it and then multiplied by it, so that the UI of a window
    // scaled by f is the UI of the smaller window, scaled by f. Text sizes,
    // pen offsets and image tiles are the drawing plug-ins' to multiply.
    // Set at start-up, and again when the window's display changes.
    void set_scale(float scale);
    float scale() const { return scale_.load(std::memory_order_acquire); }

    // Makes the next placements() recompute.
    void invalidate_placements() { generation_.fetch_add(1, std::memory_order_acq_rel); }
    bool placements_valid() const;

    // Set when an element of that kind was added or (text) changed; the drawing
    // plug-ins clear them once they have re-recorded.
    std::atomic<bool> text_dirty{true};
    std::atomic<bool> window_dirty{true};
    std::atomic<bool> image_dirty{true};

  private:
    std::shared_ptr<Entry> find(std::uint64_t id) const;
    // Replaces a Text element's text by copy or move, as S allows.
    template <class S>
    bool replace_text(std::uint64_t id, S&& text);
    std::uint64_t walk(std::uint64_t id, const Rect& parent, std::uint64_t counter,
                       std::vector<UiPlacement>& out, std::vector<std::uint64_t>& pending) const;

    UiFonts fonts_;
    ScreenFit screen_;

    mutable std::shared_mutex elements_lock_;
    std::unordered_map<std::uint64_t, std::shared_ptr<Entry>> elements_;

    mutable std::shared_mutex roots_lock_;
    std::vector<std::uint64_t> roots_;

    std::atomic<std::uint64_t> next_id_{1};
    std::atomic<float> scale_{1.0f};
    std::atomic<bool> all_hidden_{false};

    // The tree's generation: bumped by every change that can move a placement.
    // A cached list is valid only for the generation it was computed from, so
    // a change racing with a walk can never leave a stale list marked valid.
    std::atomic<std::uint64_t> generation_{1};

    struct Cache {
        std::uint64_t generation = 0;  // 0: never computed
        float width = 0.0f;
        float height = 0.0f;
        float scale = 1.0f;
        std::vector<UiPlacement> list;
    };
    mutable std::shared_mutex cache_lock_;
    Cache cache_;
    // Scratch space of the walk, kept so that a recomputation reuses it.
    std::mutex walk_lock_;
    std::vector<std::uint64_t> walk_roots_;
    std::vector<std::uint64_t> walk_pending_;
};

}  // namespace qnr::client::ui
