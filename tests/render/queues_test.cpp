/*
 * Checks choose_queues, which takes the queue family properties and a parallel list of per-family
 * presentation support and picks a (family, queue) pair for transfer, graphics and present, in
 * that brace order, or names the first role it cannot fill. The results then feed queue_requests,
 * which builds the device's per-family queue requests, and ownership_transfer, which decides
 * whether uploads hand resources between families. Families are built by the family helper, which
 * sets only flags and queue count.
 */
#include "render/renderer/setup/queues.hpp"

#include <gtest/gtest.h>

namespace vessik::render {
namespace {

// Short aliases that let the case tables fit on one line.
constexpr VkQueueFlags G = VK_QUEUE_GRAPHICS_BIT;
constexpr VkQueueFlags T = VK_QUEUE_TRANSFER_BIT;
constexpr VkQueueFlags C = VK_QUEUE_COMPUTE_BIT;

// All other fields of the properties stay zero.
VkQueueFamilyProperties family(VkQueueFlags flags, std::uint32_t count) {
    VkQueueFamilyProperties p{};
    p.queueFlags = flags;
    p.queueCount = count;
    return p;
}

// In a single family, one or two queues put every role on queue 0. Three or more keep transfer on
// queue 0 and give graphics and present queue 1 together. For example, count 3 gives transfer
// {0,0}, graphics {0,1}, present {0,1}.
TEST(QueueChoice, SingleFamilyByQueueCount) {
    struct Case {
        std::uint32_t count;
        QueueIndices expected;
    };
    // One queue: every role shares queue 0 (as on lavapipe and most GPUs).
    const Case cases[] = {
        {1, {{0, 0}, {0, 0}, {0, 0}}},
        {2, {{0, 0}, {0, 0}, {0, 0}}},
        {3, {{0, 0}, {0, 1}, {0, 1}}},
        {16, {{0, 0}, {0, 1}, {0, 1}}},
    };
    for (const auto& c : cases) {
        const VkQueueFamilyProperties families[] = {family(G | T | C, c.count)};
        // The presentation list is indexed like the families: {true} means family 0 can present.
        auto q = choose_queues(families, {true});
        ASSERT_TRUE(q) << c.count;
        EXPECT_EQ(*q, c.expected) << c.count;
    }
}

TEST(QueueChoice, TransferOnlyFamilyTakesTransfer) {
    const VkQueueFamilyProperties families[] = {family(G | T | C, 1), family(T, 2)};
    // Family 1 has only the transfer bit, so transfer moves there while graphics and present stay
    // on family 0.
    auto q = choose_queues(families, {true, false});
    ASSERT_TRUE(q);
    EXPECT_EQ(*q, (QueueIndices{{1, 0}, {0, 0}, {0, 0}}));
}

TEST(QueueChoice, PresentOnlyFamilyServesPresent) {
    // Graphics cannot present; the dedicated present family does.
    const VkQueueFamilyProperties families[] = {family(G | T, 4), family(T, 1), family(C, 1)};
    // A compute-only family serves presentation because it is the only one marked as able to
    // present.
    auto q = choose_queues(families, {false, false, true});
    ASSERT_TRUE(q);
    EXPECT_EQ(q->transfer, (QueuePair{1, 0}));
    EXPECT_EQ(q->graphics, (QueuePair{0, 0}));
    EXPECT_EQ(q->present, (QueuePair{2, 0}));
}

TEST(QueueChoice, PresentFallsBackToTransferFamily) {
    // Family 0 draws but cannot present; the transfer family 1 can present.
    const VkQueueFamilyProperties families[] = {family(G | T, 1), family(T, 2)};
    // Family 1 holds transfer on queue 0, so present takes its second queue, {1, 1}, rather than
    // sharing.
    auto q = choose_queues(families, {false, true});
    ASSERT_TRUE(q);
    EXPECT_EQ(q->transfer, (QueuePair{1, 0}));
    EXPECT_EQ(q->graphics, (QueuePair{0, 0}));
    EXPECT_EQ(q->present, (QueuePair{1, 1}));
}

// Family 1 is the first with graphics, but it cannot present. Graphics goes to family 2, which
// can, and present then shares that same queue.
TEST(QueueChoice, GraphicsPrefersAFamilyThatPresents) {
    const VkQueueFamilyProperties families[] = {family(T, 1), family(G, 1), family(G | T, 1)};
    auto q = choose_queues(families, {false, false, true});
    ASSERT_TRUE(q);
    EXPECT_EQ(q->transfer, (QueuePair{0, 0}));
    EXPECT_EQ(q->graphics, (QueuePair{2, 0}));
    EXPECT_EQ(q->present, (QueuePair{2, 0}));
}

// The roles are checked in the order presentation, graphics, transfer. The message names the first
// missing one, so an empty list reports presentation.
TEST(QueueChoice, MissingRolesInOrder) {
    struct Case {
        std::vector<VkQueueFamilyProperties> families;
        std::vector<bool> present;
        const char* reason;
    };
    const Case cases[] = {
        {{family(G | T, 1)}, {false}, "No suitable presentation queue found"},
        {{family(T | C, 1)}, {true}, "No suitable graphics queue found"},
        {{family(G | C, 1)}, {true}, "No suitable transfer queue found"},
        // A family without queues counts for nothing.
        {{family(G | T, 0), family(T, 1)}, {true, false}, "No suitable presentation queue found"},
        {{}, {}, "No suitable presentation queue found"},
    };
    for (const auto& c : cases) {
        auto q = choose_queues(c.families, c.present);
        ASSERT_FALSE(q) << c.reason;
        EXPECT_EQ(q.error(), c.reason);
    }
}

TEST(QueueChoice, DeviceRequestsOneEntryPerFamily) {
    // Pairs in the same family merge into one request, listed by ascending family index, with a
    // count covering the queue indices used. Family 2 with queues 0 and 1 asks for 2.
    EXPECT_EQ(queue_requests({{0, 0}, {0, 1}, {0, 1}}), (std::vector<QueueFamilyRequest>{{0, 2}}));
    // Families come out in ascending order even though family 2 appears first in the input.
    EXPECT_EQ(queue_requests({{2, 0}, {0, 0}, {2, 1}}),
              (std::vector<QueueFamilyRequest>{{0, 1}, {2, 2}}));
}

// Uploads hand their resources from the transfer family to the graphics
// family only when the chosen queues sit in different families.
TEST(QueueChoice, OwnershipTransferOnlyAcrossFamilies) {
    struct Case {
        const char* device;
        std::vector<VkQueueFamilyProperties> families;
        std::vector<bool> present;
        std::optional<OwnershipTransfer> expected;
    };
    // No transfer is needed whenever transfer and graphics share a family, even on separate
    // queues. Otherwise the result is {transfer family, graphics family}. When the transfer family
    // is listed first this gives {0, 1}.
    const Case cases[] = {
        {"one family, one queue (lavapipe)", {family(G | T | C, 1)}, {true}, std::nullopt},
        {"one family, separate queues", {family(G | T | C, 16)}, {true}, std::nullopt},
        {"dedicated transfer family",
         {family(G | T | C, 16), family(T, 2), family(C | T, 8)},
         {true, false, false},
         OwnershipTransfer{1, 0}},
        {"transfer family listed first",
         {family(T | C, 2), family(G | T | C, 1)},
         {false, true},
         OwnershipTransfer{0, 1}},
        {"graphics family that cannot present",
         {family(G | T, 1), family(T, 2)},
         {false, true},
         OwnershipTransfer{1, 0}},
    };
    // Each case must first yield a full choice, so only ownership_transfer is under test.
    for (const auto& c : cases) {
        auto q = choose_queues(c.families, c.present);
        ASSERT_TRUE(q) << c.device;
        EXPECT_EQ(ownership_transfer(*q), c.expected) << c.device;
    }
}

}  // namespace
}  // namespace vessik::render
