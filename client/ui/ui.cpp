/*
 * Keeps the UI model: loads the four font atlases, measures text from glyph metrics, and holds an
 * id-keyed map of elements linked into a tree of roots and children. Adding an element, changing
 * text and hiding set the dirty flags the drawing plug-ins watch, and every change except a text
 * change also bumps the generation. placements() first fits the screen's panels to the window in
 * standard pixels, then walks the roots depth first, emitting each element after its descendants.
 * It scales the list back to drawable pixels and caches it under the generation read just after
 * fitting.
 */
#include "client/ui/ui.hpp"

#include "client/ui/utf8.hpp"
#include "common/panic.hpp"

namespace qnr::client::ui {

// Atlases load in the order of kFontAtlasNames; the first failure ends the load, and its message
// tells a file that could not be opened from one that could not be deserialized.
qnr::Result<UiFonts> load_ui_fonts(const std::filesystem::path& asset_dir) {
    UiFonts fonts;
    for (std::size_t i = 0; i < kFontAtlasNames.size(); ++i) {
        const std::string name(kFontAtlasNames[i]);
        auto atlas = load_font_atlas(asset_dir, i);
        if (!atlas) {
            const bool opening = atlas.error().stage == DataFileError::Stage::Open;
            return qnr::fail(opening ? "Failed to open " + name + ".bin font file"
                                     : "Failed to deserialize " + name + " font",
                             atlas.error().error);
        }
        fonts[i] = std::move(*atlas);
    }
    return fonts;
}

// The scale is size over the atlas's line height: size 18 and line height 36 give 0.5. A glyph at
// pen 0 with x_offset 2, width 10, y_offset 4 and height 20 then inks left 1, right 6, bottom 2,
// top -8.
TextExtent text_extent(const FontAtlas& atlas, std::string_view text, std::uint8_t size) {
    TextExtent out;
    // A zero, negative or NaN line height returns an empty extent rather than dividing by it.
    if (!(atlas.line_height > 0.0f)) return out;
    const float scale = static_cast<float>(size) / atlas.line_height;
    bool inked = false;
    float pen = 0.0f;
    for (std::size_t i = 0; i < text.size();) {
        char32_t c;
        if (!next_code_point(text, i, c)) continue;
        auto it = atlas.map.find(c);
        if (it == atlas.map.end()) continue;
        const CInfo& g = it->second;
        // As the text is drawn: the box's bottom y_offset below the pen.
        if (g.bounds.width > 0.0f && g.bounds.height > 0.0f) {
            const float left = pen + g.x_offset * scale;
            const float bottom = g.y_offset * scale;
            const float right = left + g.bounds.width * scale;
            const float top = bottom - g.bounds.height * scale;
            // The first inked glyph seeds the box, so the zero defaults do not stretch it toward
            // the pen; glyphs without a box, such as spaces, only advance it.
            if (!inked) {
                out.left = left;
                out.top = top;
                out.right = right;
                out.bottom = bottom;
                inked = true;
            } else {
                out.left = std::min(out.left, left);
                out.top = std::min(out.top, top);
                out.right = std::max(out.right, right);
                out.bottom = std::max(out.bottom, bottom);
            }
        }
        pen += g.advance * scale;
    }
    out.advance = pen;
    return out;
}

// screen_ is declared after fonts_, so it is built from the moved-in fonts; it measures
// kCalendarWidest with them.
Ui::Ui(UiFonts fonts)
    : fonts_(std::move(fonts)),
      screen_(*this, ui::text_extent(fonts_[kCalendarFont], kCalendarWidest, kCalendarSize)) {
    elements_.reserve(64);
}

std::shared_ptr<Ui::Entry> Ui::find(std::uint64_t id) const {
    std::shared_lock lock(elements_lock_);
    auto it = elements_.find(id);
    return it == elements_.end() ? nullptr : it->second;
}

// Stored before it is linked, like add, but inserted at the front of the roots so the walk gives
// it the lowest order numbers.
std::uint64_t Ui::add_behind(UiElement element) {
    const std::uint64_t id = next_id_.fetch_add(1, std::memory_order_relaxed);
    const std::size_t kind = element.index();
    auto entry = std::make_shared<Entry>();
    entry->element = std::move(element);
    {
        std::unique_lock lock(elements_lock_);
        elements_.emplace(id, std::move(entry));
    }
    {
        std::unique_lock lock(roots_lock_);
        roots_.insert(roots_.begin(), id);
    }
    invalidate_placements();
    (kind == 0 ? window_dirty : kind == 1 ? image_dirty : text_dirty).store(true);
    return id;
}

std::optional<std::uint64_t> Ui::add(UiElement element, std::optional<std::uint64_t> parent) {
    // Elements are never removed, so a parent found now exists for good; the
    // id is drawn only once the add cannot fail, so ids are never given back
    // and concurrent adds can never share one.
    std::shared_ptr<Entry> parent_entry;
    if (parent) {
        parent_entry = find(*parent);
        if (!parent_entry) return std::nullopt;
    }
    const std::uint64_t id = next_id_.fetch_add(1, std::memory_order_relaxed);
    const std::size_t kind = element.index();

    // Stored before it is linked, so a placement walk never meets a linked id
    // without its entry.
    auto entry = std::make_shared<Entry>();
    entry->element = std::move(element);
    {
        std::unique_lock lock(elements_lock_);
        elements_.emplace(id, std::move(entry));
    }
    if (parent_entry) {
        std::unique_lock lock(parent_entry->lock);
        parent_entry->children.push_back(id);
    } else {
        std::unique_lock lock(roots_lock_);
        roots_.push_back(id);
    }

    // Flags last: whoever sees one set also finds the element.
    invalidate_placements();
    // The flag follows the element's alternative in UiElement: the first, the second, or any later
    // one.
    switch (kind) {
        case 0:
            window_dirty.store(true);
            break;
        case 1:
            image_dirty.store(true);
            break;
        default:
            text_dirty.store(true);
            break;
    }
    return id;
}

// Only the entry's own lock is held while writing. A text change raises text_dirty but not the
// generation, so cached placements stay valid.
template <class S>
bool Ui::replace_text(std::uint64_t id, S&& text) {
    auto entry = find(id);
    if (!entry) return false;
    {
        std::unique_lock lock(entry->lock);
        auto* t = std::get_if<Text>(&entry->element);
        if (!t) return false;
        t->text = std::forward<S>(text);
    }
    text_dirty.store(true);
    return true;
}

bool Ui::set_text(std::uint64_t id, std::string text) {
    return replace_text(id, std::move(text));
}

bool Ui::assign_text(std::uint64_t id, std::string_view text) {
    return replace_text(id, text);
}

TextExtent Ui::text_extent(std::string_view text, std::uint8_t size, std::uint8_t font) const {
    if (font >= fonts_.size()) return {};
    return ui::text_extent(fonts_[font], text, size);
}

// Sums advances only, not ink: at size 15 with a line height of 30, each advance counts half.
float Ui::text_width(std::string_view text, std::uint8_t size, std::uint8_t font) const {
    if (font >= fonts_.size()) return 0.0f;
    const FontAtlas& atlas = fonts_[font];
    const float scale = static_cast<float>(size) / atlas.line_height;
    float width = 0.0f;
    for (std::size_t i = 0; i < text.size();) {
        char32_t c;
        if (!next_code_point(text, i, c)) continue;
        auto it = atlas.map.find(c);
        if (it != atlas.map.end()) width += scale * it->second.advance;
    }
    return width;
}

// True when a list was computed for the current generation, whatever size it was computed for.
bool Ui::placements_valid() const {
    std::shared_lock lock(cache_lock_);
    return cache_.generation != 0 &&
           cache_.generation == generation_.load(std::memory_order_acquire);
}

std::vector<UiPlacement> Ui::placements(float width, float height) {
    std::vector<UiPlacement> out;
    placements(width, height, out);
    return out;
}

// Every placement and every drawn size depends on the scale, so all three plug-ins re-record.
void Ui::set_scale(float scale) {
    scale_.store(scale, std::memory_order_release);
    invalidate_placements();
    window_dirty.store(true);
    image_dirty.store(true);
    text_dirty.store(true);
}

bool Ui::hidden(std::uint64_t id) const {
    auto entry = find(id);
    if (!entry) return false;
    std::shared_lock lock(entry->lock);
    return entry->hidden;
}

std::vector<std::uint64_t> Ui::roots() const {
    std::shared_lock lock(roots_lock_);
    return roots_;
}

bool Ui::set_hidden(std::uint64_t id, bool hidden) {
    auto entry = find(id);
    if (!entry) return false;
    {
        std::unique_lock lock(entry->lock);
        // An unchanged value returns early, so repeated calls force no re-recording.
        if (entry->hidden == hidden) return true;
        entry->hidden = hidden;
    }
    // Any kind may sit under the element: every drawing plug-in re-records.
    invalidate_placements();
    window_dirty.store(true);
    image_dirty.store(true);
    text_dirty.store(true);
    return true;
}

void Ui::set_all_hidden(bool hidden) {
    // exchange returns the old value; setting what is already set does nothing.
    if (all_hidden_.exchange(hidden, std::memory_order_acq_rel) == hidden) return;
    invalidate_placements();
    window_dirty.store(true);
    image_dirty.store(true);
    text_dirty.store(true);
}

void Ui::placements(float width, float height, std::vector<UiPlacement>& out) {
    // The cache is left untouched, so showing the UI again can reuse it if nothing changed.
    if (all_hidden()) {
        out.clear();
        return;
    }
    const std::uint64_t generation = generation_.load(std::memory_order_acquire);
    const float scale = this->scale();
    {
        std::shared_lock lock(cache_lock_);
        if (cache_.generation == generation && cache_.width == width && cache_.height == height &&
            cache_.scale == scale) {
            out = cache_.list;
            return;
        }
    }
    // Recomputations run one at a time, since they share walk_roots_ and walk_pending_.
    std::lock_guard walking(walk_lock_);
    // The panels move to their places for this size first; what that
    // changes belongs to the list made now.
    screen_.fit(width / scale, height / scale);
    // Read after fitting, because the fit can change elements and bump the generation; a change
    // that lands during the walk leaves the cache one generation old, so the next call recomputes.
    const std::uint64_t fitted = generation_.load(std::memory_order_acquire);
    {
        std::shared_lock lock(roots_lock_);
        // Copied so the walk does not hold roots_lock_ while it locks elements.
        walk_roots_ = roots_;
    }
    out.clear();
    walk_pending_.clear();
    std::uint64_t counter = 0;
    for (std::uint64_t root : walk_roots_)
        counter =
            walk(root, {0.0f, 0.0f, width / scale, height / scale}, counter, out, walk_pending_);
    // For example, 1920 x 1080 at scale 1.5 is walked as 1280 x 720 and each rectangle multiplied
    // by 1.5.
    if (scale != 1.0f) {
        for (UiPlacement& p : out) {
            p.x *= scale;
            p.y *= scale;
            p.width *= scale;
            p.height *= scale;
        }
    }

    std::unique_lock lock(cache_lock_);
    cache_.generation = fitted;
    cache_.width = width;
    cache_.height = height;
    cache_.scale = scale;
    cache_.list = out;
}

// pending holds the children still to visit of every element on the way
// down, each level's after the level above: one list for the whole walk.
std::uint64_t Ui::walk(std::uint64_t id, const Rect& parent, std::uint64_t counter,
                       std::vector<UiPlacement>& out, std::vector<std::uint64_t>& pending) const {
    // Windows are laid out inside the parent's rectangle; texts and images take the parent's
    // rectangle. A text's opacity is its alpha over 255, an image's is 1.
    auto entry = find(id);
    QNR_ASSERT(entry != nullptr, "UI element linked but not stored");
    Rect rect = parent;
    float opacity = 1.0f;
    const std::size_t first = pending.size();
    {
        std::shared_lock lock(entry->lock);
        // Its order number is not drawn either: what follows keeps its depth.
        if (entry->hidden) return counter;
        if (const auto* w = std::get_if<Window>(&entry->element)) {
            rect = layout(w->rect, parent);
            opacity = w->opacity;
        } else if (const auto* t = std::get_if<Text>(&entry->element)) {
            opacity = static_cast<float>(t->alpha) / 255.0f;
        }
        // Children are copied while the lock is held and visited after it is released, so no two
        // element locks are ever held at once.
        pending.insert(pending.end(), entry->children.begin(), entry->children.end());
    }
    const std::size_t last = pending.size();
    const std::uint64_t order = counter + 1;
    std::uint64_t deepest = order;
    // Indexed by position, since deeper levels append to pending and may reallocate it. Every
    // child gets order as its counter, so siblings share one order number.
    for (std::size_t i = first; i < last; ++i)
        deepest = std::max(deepest, walk(pending[i], rect, order, out, pending));
    // Drops this element's children, leaving pending as the caller handed it over.
    pending.resize(first);
    // Pushed after its descendants, so parents follow them in the list.
    out.push_back({id, order, rect.x, rect.y, rect.width, rect.height, opacity});
    return deepest;
}

std::optional<Ui::ElementRef> Ui::get(std::uint64_t id) const {
    auto entry = find(id);
    if (!entry) return std::nullopt;
    return ElementRef(std::move(entry));
}

// While the handle lives the element's write lock is held, so set_text, set_hidden and a walk
// reaching it wait. Edits through it raise no flag and no generation.
std::optional<Ui::ElementMut> Ui::get_mut(std::uint64_t id) {
    auto entry = find(id);
    if (!entry) return std::nullopt;
    return ElementMut(std::move(entry));
}

// A copy taken under the read lock, unaffected by later adds.
std::vector<std::uint64_t> Ui::children(std::uint64_t id) const {
    auto entry = find(id);
    if (!entry) return {};
    std::shared_lock lock(entry->lock);
    return entry->children;
}

}  // namespace qnr::client::ui
