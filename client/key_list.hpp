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
    static constexpr std::uint8_t kTextSize = ui::kKeyTextSize;

    // What the panel shows for this table, row by row; an empty row is a gap.
    static std::vector<KeyListRow> rows(const KeyTable& keys);
    // How wide each row's texts are, for the layout to flow them into
    // columns (ui/screen_layout.hpp).
    static std::vector<ui::KeyRowWidths> row_widths(const ui::Ui& ui, const KeyTable& keys);

    // Adds the panel to ui, hidden. The UI's layout places it and its rows
    // for each window size.
    KeyList(ui::Ui& ui, const KeyTable& keys);

    // While the list shows, the game's own panels are put away, as the menu
    // does: the list needs most of a small window, and laid over the chat
    // or the statistics it would leave both half readable.
    void show(ui::Ui& ui, bool on);
    // Shows the keys of this table: the menu rebinds them while the game runs.
    void set_keys(ui::Ui& ui, const KeyTable& keys);
    std::uint64_t window() const { return window_; }

  private:
    std::uint64_t window_ = 0;
    // The key column's texts, one per row that is not a gap.
    std::vector<std::uint64_t> key_texts_;
    std::vector<std::uint64_t> put_away_;
};

}  // namespace qnr::client
