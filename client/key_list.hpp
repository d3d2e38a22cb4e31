#pragma once
// The panel F1 opens over the scene: the menu and the quit first, then every
// action of the key table with the keys it has now, then the other keys that
// are not in the table (mouse look, text mode, full screen, the list itself). It reads the table it
// is given, so a rebinding shows as the player wrote it and a new action needs no change here.
// Built on first use as the last root of the UI, so it lies in front of everything else; closed, it
// stays in the tree, hidden.

#include <cstdint>
#include <string>
#include <vector>

#include "client/config/key_table.hpp"
#include "client/ui/ui.hpp"

namespace qnr::client {

struct KeyListRow {
    std::string label;
    std::string keys;
    bool operator==(const KeyListRow&) const = default;
};

class KeyList {
  public:
    static constexpr std::uint8_t kTextSize = 15;
    static constexpr std::int32_t kRowHeight = 17;
    // Between the frame and the text, and between the two columns.
    static constexpr std::int32_t kPadding = 10;
    static constexpr std::int32_t kColumnGap = 24;

    // What the panel shows for this table, row by row; an empty row is a gap.
    static std::vector<KeyListRow> rows(const KeyTable& keys);

    // Adds the panel to ui, hidden.
    KeyList(ui::Ui& ui, const KeyTable& keys);

    void show(ui::Ui& ui, bool on);
    // Shows the keys of this table: the menu rebinds them while the game runs.
    void set_keys(ui::Ui& ui, const KeyTable& keys);
    std::uint64_t window() const { return window_; }
    std::int32_t width() const { return width_; }
    std::int32_t height() const { return height_; }

  private:
    std::uint64_t window_ = 0;
    std::int32_t width_ = 0;
    std::int32_t height_ = 0;
    std::int32_t keys_x_ = 0;
    // The key column's texts, one per row that is not a gap.
    std::vector<std::uint64_t> key_texts_;
};

}  // namespace qnr::client
