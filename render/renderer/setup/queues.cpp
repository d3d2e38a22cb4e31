#include "render/renderer/setup/queues.hpp"

#include <algorithm>
#include <optional>

namespace vessik::render {
namespace {

using Families = std::vector<std::uint32_t>;

// Family sets are kept in ascending order, so "a member" is always the lowest
// index: the choice is then the same on every run.
std::optional<std::uint32_t> first(const Families& set) {
    if (set.empty()) return std::nullopt;
    return set.front();
}

bool contains(const Families& set, std::uint32_t family) {
    return std::find(set.begin(), set.end(), family) != set.end();
}

template <class Pred>
Families filter(const Families& set, Pred pred) {
    Families out;
    std::copy_if(set.begin(), set.end(), std::back_inserter(out), pred);
    return out;
}

}  // namespace

std::expected<QueueIndices, std::string> choose_queues(
    std::span<const VkQueueFamilyProperties> families, const std::vector<bool>& can_present) {
    Families present, graphics, transfer;
    for (std::uint32_t i = 0; i < families.size(); ++i) {
        if (families[i].queueCount == 0) continue;
        if (i < can_present.size() && can_present[i]) present.push_back(i);
        if (families[i].queueFlags & VK_QUEUE_GRAPHICS_BIT) graphics.push_back(i);
        if (families[i].queueFlags & VK_QUEUE_TRANSFER_BIT) transfer.push_back(i);
    }
    if (present.empty()) return std::unexpected("No suitable presentation queue found");
    if (graphics.empty()) return std::unexpected("No suitable graphics queue found");
    if (transfer.empty()) return std::unexpected("No suitable transfer queue found");

    auto draws = [&](std::uint32_t f) { return contains(graphics, f); };
    auto presents = [&](std::uint32_t f) { return contains(present, f); };

    // Transfer: prefer a family that does nothing else, so uploads overlap drawing.
    std::uint32_t t = *first(transfer);
    for (const Families& candidates :
         {filter(transfer, [&](auto f) { return !draws(f) && !presents(f); }),
          filter(transfer, [&](auto f) { return !draws(f); }),
          filter(transfer, [&](auto f) { return !presents(f); })}) {
        if (auto f = first(candidates)) {
            t = *f;
            break;
        }
    }
    const std::uint32_t t_count = families[t].queueCount;

    QueueIndices q;
    q.transfer = {t, 0};
    const Families other_graphics = filter(graphics, [&](auto f) { return f != t; });
    if (auto g = first(filter(other_graphics, presents))) {
        q.graphics = {*g, 0};
    } else if (auto g2 = first(other_graphics)) {
        q.graphics = {*g2, 0};
    } else {
        // Graphics shares the transfer family: a queue of its own when there
        // are three or more, else queue 0. A single-queue family still works
        // with every role on queue 0, which is what most GPUs offer.
        q.graphics = {t, t_count > 2 ? 1u : 0u};
    }

    if (presents(q.graphics.family)) {
        q.present = q.graphics;
    } else {
        const Families other_present = filter(present, [&](auto f) { return f != t; });
        if (presents(t) && other_present.size() <= 1) {
            q.present = {t, t_count > 1 ? 1u : 0u};
        } else {
            q.present = {*first(other_present), 0};
        }
    }
    return q;
}

std::vector<QueueFamilyRequest> queue_requests(const QueueIndices& queues) {
    std::vector<QueueFamilyRequest> out;
    for (const QueuePair& pair : {queues.transfer, queues.graphics, queues.present}) {
        auto it = std::find_if(out.begin(), out.end(),
                               [&](const auto& r) { return r.family == pair.family; });
        if (it == out.end()) {
            out.push_back({pair.family, pair.index + 1});
        } else {
            it->count = std::max(it->count, pair.index + 1);
        }
    }
    std::sort(out.begin(), out.end(), [](auto& a, auto& b) { return a.family < b.family; });
    return out;
}

std::optional<OwnershipTransfer> ownership_transfer(const QueueIndices& queues) {
    if (queues.transfer.family == queues.graphics.family) return std::nullopt;
    return OwnershipTransfer{queues.transfer.family, queues.graphics.family};
}

}  // namespace vessik::render
