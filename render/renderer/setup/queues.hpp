#pragma once
// Which queue serves transfer, graphics and presentation. A pure function of
// the queue families and their presentation support, so every device shape
// can be tried without a GPU.

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "render/renderer/vk.hpp"

namespace vessik::render {

struct QueuePair {
    std::uint32_t family = 0;
    std::uint32_t index = 0;  // queue index within the family
    bool operator==(const QueuePair&) const = default;
};

// Several roles may name the same pair, and so share one VkQueue.
struct QueueIndices {
    QueuePair transfer;
    QueuePair graphics;
    QueuePair present;
    bool operator==(const QueueIndices&) const = default;
};

// `can_present[i]` tells whether family i can present to the surface. Fails
// with the reason the device is unsuitable.
std::expected<QueueIndices, std::string> choose_queues(
    std::span<const VkQueueFamilyProperties> families, const std::vector<bool>& can_present);

// One entry per distinct family: how many queues the device must create there
// (the highest index used plus one).
struct QueueFamilyRequest {
    std::uint32_t family = 0;
    std::uint32_t count = 0;
    bool operator==(const QueueFamilyRequest&) const = default;
};
std::vector<QueueFamilyRequest> queue_requests(const QueueIndices& queues);

// Exclusive resources belong to one queue family at a time. What the transfer
// queue fills in another family than the graphics queue's must be released by
// the transfer queue and acquired by the graphics queue before drawing uses
// it; queues of one family share ownership and need nothing.
struct OwnershipTransfer {
    std::uint32_t from = 0;  // the transfer family
    std::uint32_t to = 0;    // the graphics family
    bool operator==(const OwnershipTransfer&) const = default;
};
std::optional<OwnershipTransfer> ownership_transfer(const QueueIndices& queues);

}  // namespace vessik::render
