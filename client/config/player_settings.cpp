#include "client/config/player_settings.hpp"

#include <fmt/format.h>

#include <cmath>
#include <cstdlib>

#include "client/config/config_writer.hpp"

namespace qnr::client {

std::string toml_quoted(std::string_view text) {
    return toml_string(text);
}

PlayerOffer offer_range(std::string label, double least, double most, double step, int decimals,
                        std::string_view unit) {
    PlayerOffer offer{std::move(label), {}, true};
    // Counted in steps, so that rounding never drops the last value.
    const auto steps = static_cast<long>(std::lround((most - least) / step));
    for (long i = 0; i <= steps; ++i) {
        const double value = least + static_cast<double>(i) * step;
        offer.choices.push_back({toml_float(static_cast<float>(value)),
                                 fmt::format("{:.{}f}{}", value, decimals, unit)});
    }
    return offer;
}

PlayerOffer offer_switch(std::string label) {
    return {std::move(label), {{"false", "off"}, {"true", "on"}}, false};
}

PlayerOffer offer_list(std::string label, std::vector<PlayerChoice> choices) {
    return {std::move(label), std::move(choices), false};
}

std::optional<std::size_t> find_choice(const PlayerOffer& offer, std::string_view current) {
    for (std::size_t i = 0; i < offer.choices.size(); ++i) {
        if (offer.choices[i].toml == current) return i;
    }
    return std::nullopt;
}

namespace {

std::optional<double> number(std::string_view toml) {
    if (toml.empty()) return std::nullopt;
    const std::string text(toml);
    char* end = nullptr;
    const double value = std::strtod(text.c_str(), &end);
    if (end != text.c_str() + text.size() || !std::isfinite(value)) return std::nullopt;
    return value;
}

}  // namespace

std::optional<std::size_t> step_choice(const PlayerOffer& offer, std::string_view current,
                                       int direction) {
    const std::size_t count = offer.choices.size();
    if (count == 0) return std::nullopt;
    if (const auto i = find_choice(offer, current)) {
        if (direction > 0) return *i + 1 < count ? std::optional(*i + 1) : std::nullopt;
        if (direction < 0) return *i > 0 ? std::optional(*i - 1) : std::nullopt;
        return i;
    }
    // A value the player wrote by hand: the step goes to the choice beside
    // it, so the first press never jumps across the range.
    const auto value = number(current);
    if (!value) return direction < 0 ? count - 1 : 0;
    // The numbers run one way; one that breaks the run (a "none" of 0 after
    // a rising list) is no neighbour of a hand-written value: 10 frames a
    // second lie below 30, not between 240 and none.
    std::optional<std::size_t> previous;
    std::optional<std::size_t> nearest;
    double nearest_distance = 0.0;
    int order = 0;
    for (std::size_t i = 0; i < count; ++i) {
        const auto choice = number(offer.choices[i].toml);
        if (!choice) continue;
        if (previous) {
            const double a = *number(offer.choices[*previous].toml);
            const int step = *choice > a ? 1 : (*choice < a ? -1 : 0);
            if (order == 0) order = step;
            if (step != order) continue;
            if (std::min(a, *choice) < *value && *value < std::max(a, *choice)) {
                return direction < 0 ? *previous : i;
            }
        }
        const double distance = std::fabs(*choice - *value);
        if (!nearest || distance < nearest_distance) {
            nearest = i;
            nearest_distance = distance;
        }
        previous = i;
    }
    return nearest;
}

}  // namespace qnr::client
