#pragma once
// The settings a player changes in the game's menu. The one list of settings
// (read_config in config_parse.cpp) marks each of them with `player(...)`
// right before the setting: what the menu calls it and which values it
// offers. The menu's Settings page is made from these marks alone, so a
// setting marked there gets its row with no other code; its value is read
// as the writer would write it and set through the parser's own checks.

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "client/config/config.hpp"

namespace qnr::client {

struct PlayerChoice {
    std::string toml;   // the value as the file holds it: "0.75", "\"auto\"", "true"
    std::string shown;  // what the menu shows: "75 %", "auto", "on"
};

struct PlayerOffer {
    std::string label;
    // In the order Left/Right walk them; numbers rise along the list.
    std::vector<PlayerChoice> choices;
    // A range of numbers: the menu lets the player drag along it.
    bool slider = false;
};

// Numbers from `least` to `most` in steps of `step`, shown with `decimals`
// digits after the point and the unit after them.
PlayerOffer offer_range(std::string label, double least, double most, double step, int decimals,
                        std::string_view unit = {});
// Off and on.
PlayerOffer offer_switch(std::string label);
// The listed values, in the order given.
PlayerOffer offer_list(std::string label, std::vector<PlayerChoice> choices);
std::string toml_quoted(std::string_view text);
// The values of a variant, shown as the file spells them.
template <std::size_t N>
PlayerOffer offer_variants(std::string label, const std::array<std::string_view, N>& names) {
    PlayerOffer offer{std::move(label), {}, false};
    for (std::string_view name : names)
        offer.choices.push_back({toml_quoted(name), std::string(name)});
    return offer;
}

struct PlayerSetting {
    std::string table;  // dotted, empty for the top level
    std::string key;
    PlayerOffer offer;
};

// Every setting the list marks as the player's, in the list's order.
const std::vector<PlayerSetting>& player_settings();

// A setting's value in config as the file would hold it; empty for a path
// that is not a setting.
std::string setting_toml(const Config& config, std::string_view table, std::string_view key);

// config with one value set from TOML text, checked as the parser checks
// the file ("invalid value ... for `ui_scale`" and the like on failure).
Result<Config> with_setting(const Config& config, std::string_view table, std::string_view key,
                            std::string_view toml);

// Where `current` lies among the offer's choices: its own index, else for
// a number between two choices the one a step in `direction` (+1, -1)
// reaches from it; none where no choice lies that way.
std::optional<std::size_t> step_choice(const PlayerOffer& offer, std::string_view current,
                                       int direction);
// The choice equal to current, if any.
std::optional<std::size_t> find_choice(const PlayerOffer& offer, std::string_view current);

}  // namespace qnr::client
