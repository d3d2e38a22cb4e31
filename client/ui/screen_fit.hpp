#pragma once
// The layout of screen_layout.hpp applied to the elements the game's parts
// add. Each part tells it which of its elements is which as it adds them;
// the Ui calls fit() before it places anything for a window size (or scale)
// it has not placed yet, so the placements of every size come from that
// size's layout, and a part added later is fitted at the next placement.

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "client/ui/screen_layout.hpp"

namespace qnr::client::ui {

class Ui;

class ScreenFit {
  public:
    // The key list's texts, row by row; a gap row has neither (0).
    struct KeyListIds {
        std::uint64_t window = 0;
        std::vector<std::uint64_t> labels;
        std::vector<std::uint64_t> keys;
    };

    // Before the parts are added the layout keeps room for what they will
    // show: the calendar's widest line is measured here. Every change of
    // a part makes ui place its elements anew.
    ScreenFit(Ui& ui, const TextExtent& calendar);
    ScreenFit(const ScreenFit&) = delete;
    ScreenFit& operator=(const ScreenFit&) = delete;

    // The banner's forms, longest first; the element shows the first.
    void set_title(const TextExtent& ink);
    void set_banner(std::uint64_t id, std::vector<std::string> forms, std::vector<TextExtent> inks);
    void set_version(const TextExtent& ink);
    void set_chat(std::uint64_t id);
    // What the key list will show, before it exists (the scale must leave
    // room for it) and whenever its keys change.
    void set_key_rows(std::vector<KeyRowWidths> rows);
    void set_key_list(KeyListIds ids);

    ScreenContent content() const;

    // Moves the elements to their places in a window of width x height
    // standard pixels. Cheap when neither the size nor the parts changed,
    // and allocates nothing then.
    void fit(float width, float height);

  private:
    // Under lock_: the parts changed, the next fit lays them out again.
    void changed();
    void apply(const ScreenLayout& layout);

    Ui& ui_;
    mutable std::mutex lock_;
    ScreenContent content_;
    std::uint64_t banner_ = 0;
    std::vector<std::string> banner_forms_;
    std::uint64_t chat_ = 0;
    KeyListIds key_list_;
    // What the last fit was for; changed parts clear it.
    bool fitted_ = false;
    float width_ = 0.0f;
    float height_ = 0.0f;
};

}  // namespace qnr::client::ui
