// Our block encoders' output, decoded by a real Vulkan implementation (the
// software driver on our machines) and compared with our own decoders: the
// previews and the codec tests only mean something if the GPU reads the
// blocks the same way.

#include <dlfcn.h>
#include <gtest/gtest.h>

#ifndef VK_NO_PROTOTYPES
#define VK_NO_PROTOTYPES
#endif
#include <vulkan/vulkan_core.h>

#include <cstring>
#include <optional>

#include "tools/assetgen/bc7.hpp"
#include "tools/assetgen/bc7_mode1.hpp"
#include "tools/assetgen/random.hpp"
#include "tools/assetgen/squish_codec.hpp"

namespace {

using namespace qnr::assetgen;

// One entry a line; clang-format 14 re-wraps this list differently on every pass.
// clang-format off
#define QNR_VK_FUNCTIONS(X) \
    X(vkCreateInstance) \
    X(vkDestroyInstance) \
    X(vkEnumeratePhysicalDevices) \
    X(vkGetPhysicalDeviceQueueFamilyProperties) \
    X(vkGetPhysicalDeviceFormatProperties) \
    X(vkGetPhysicalDeviceMemoryProperties) \
    X(vkCreateDevice) \
    X(vkDestroyDevice) \
    X(vkGetDeviceQueue) \
    X(vkCreateBuffer) \
    X(vkDestroyBuffer) \
    X(vkGetBufferMemoryRequirements) \
    X(vkAllocateMemory) \
    X(vkFreeMemory) \
    X(vkBindBufferMemory) \
    X(vkMapMemory) \
    X(vkCreateImage) \
    X(vkDestroyImage) \
    X(vkGetImageMemoryRequirements) \
    X(vkBindImageMemory) \
    X(vkCreateCommandPool) \
    X(vkDestroyCommandPool) \
    X(vkAllocateCommandBuffers) \
    X(vkBeginCommandBuffer) \
    X(vkEndCommandBuffer) \
    X(vkCmdPipelineBarrier) \
    X(vkCmdCopyBufferToImage) \
    X(vkCmdBlitImage) \
    X(vkCmdCopyImageToBuffer) \
    X(vkQueueSubmit) \
    X(vkQueueWaitIdle)
// clang-format on

struct Vk {
#define QNR_DECLARE(name) PFN_##name name = nullptr;
    QNR_VK_FUNCTIONS(QNR_DECLARE)
#undef QNR_DECLARE
};

constexpr int kSize = 16;

// A zeroed Vulkan structure with its type set.
template <class T>
T info(VkStructureType type) {
    T t{};
    t.sType = type;
    return t;
}

// A small GPU context: one device, one queue, a command pool. Everything is
// torn down with the device at the end of the test.
class GpuDecoder {
  public:
    static std::optional<GpuDecoder> open() {
        GpuDecoder g;
        g.lib_ = dlopen("libvulkan.so.1", RTLD_NOW | RTLD_LOCAL);
        if (!g.lib_) return std::nullopt;
        auto gipa =
            reinterpret_cast<PFN_vkGetInstanceProcAddr>(dlsym(g.lib_, "vkGetInstanceProcAddr"));
        if (!gipa) return std::nullopt;
        g.vk_.vkCreateInstance =
            reinterpret_cast<PFN_vkCreateInstance>(gipa(nullptr, "vkCreateInstance"));
        auto app = info<VkApplicationInfo>(VK_STRUCTURE_TYPE_APPLICATION_INFO);
        app.apiVersion = VK_API_VERSION_1_0;
        auto ici = info<VkInstanceCreateInfo>(VK_STRUCTURE_TYPE_INSTANCE_CREATE_INFO);
        ici.pApplicationInfo = &app;
        if (!g.vk_.vkCreateInstance ||
            g.vk_.vkCreateInstance(&ici, nullptr, &g.instance_) != VK_SUCCESS) {
            return std::nullopt;
        }
#define QNR_LOAD(name) g.vk_.name = reinterpret_cast<PFN_##name>(gipa(g.instance_, #name));
        QNR_VK_FUNCTIONS(QNR_LOAD)
#undef QNR_LOAD
        std::uint32_t count = 1;
        if (g.vk_.vkEnumeratePhysicalDevices(g.instance_, &count, &g.physical_) < 0 || count == 0) {
            return std::nullopt;
        }
        std::uint32_t families = 0;
        g.vk_.vkGetPhysicalDeviceQueueFamilyProperties(g.physical_, &families, nullptr);
        std::vector<VkQueueFamilyProperties> props(families);
        g.vk_.vkGetPhysicalDeviceQueueFamilyProperties(g.physical_, &families, props.data());
        std::uint32_t family = 0;
        while (family < families && !(props[family].queueFlags & VK_QUEUE_GRAPHICS_BIT)) ++family;
        if (family == families) return std::nullopt;
        float priority = 1;
        auto qci = info<VkDeviceQueueCreateInfo>(VK_STRUCTURE_TYPE_DEVICE_QUEUE_CREATE_INFO);
        qci.queueFamilyIndex = family;
        qci.queueCount = 1;
        qci.pQueuePriorities = &priority;
        VkPhysicalDeviceFeatures features{};
        features.textureCompressionBC = VK_TRUE;
        auto dci = info<VkDeviceCreateInfo>(VK_STRUCTURE_TYPE_DEVICE_CREATE_INFO);
        dci.queueCreateInfoCount = 1;
        dci.pQueueCreateInfos = &qci;
        dci.pEnabledFeatures = &features;
        if (g.vk_.vkCreateDevice(g.physical_, &dci, nullptr, &g.device_) != VK_SUCCESS) {
            return std::nullopt;
        }
        g.vk_.vkGetDeviceQueue(g.device_, family, 0, &g.queue_);
        auto pci = info<VkCommandPoolCreateInfo>(VK_STRUCTURE_TYPE_COMMAND_POOL_CREATE_INFO);
        pci.queueFamilyIndex = family;
        g.vk_.vkCreateCommandPool(g.device_, &pci, nullptr, &g.pool_);
        return g;
    }

    GpuDecoder() = default;
    GpuDecoder(GpuDecoder&& o) noexcept {
        *this = std::move(o);
    }
    GpuDecoder& operator=(GpuDecoder&& o) noexcept {
        std::swap(lib_, o.lib_);
        std::swap(vk_, o.vk_);
        std::swap(instance_, o.instance_);
        std::swap(physical_, o.physical_);
        std::swap(device_, o.device_);
        std::swap(queue_, o.queue_);
        std::swap(pool_, o.pool_);
        std::swap(buffers_, o.buffers_);
        std::swap(images_, o.images_);
        std::swap(memories_, o.memories_);
        return *this;
    }
    ~GpuDecoder() {
        // Vulkan wants every child gone before its device.
        for (VkBuffer b : buffers_) vk_.vkDestroyBuffer(device_, b, nullptr);
        for (VkImage i : images_) vk_.vkDestroyImage(device_, i, nullptr);
        for (VkDeviceMemory m : memories_) vk_.vkFreeMemory(device_, m, nullptr);
        if (pool_) vk_.vkDestroyCommandPool(device_, pool_, nullptr);
        if (device_) vk_.vkDestroyDevice(device_, nullptr);
        if (instance_) vk_.vkDestroyInstance(instance_, nullptr);
        if (lib_) dlclose(lib_);
    }

    bool can_blit_from(VkFormat format) const {
        VkFormatProperties p{};
        vk_.vkGetPhysicalDeviceFormatProperties(physical_, format, &p);
        return (p.optimalTilingFeatures & VK_FORMAT_FEATURE_BLIT_SRC_BIT) != 0;
    }

    // Uploads the blocks into an image of the format, blits it into an RGBA8
    // image (which decodes it) and reads that back.
    Image decode(VkFormat format, const std::vector<std::uint8_t>& blocks, int size = kSize) {
        const auto extent = static_cast<std::uint32_t>(size);
        const VkDeviceSize out_bytes = static_cast<VkDeviceSize>(size) * size * 4;
        VkBuffer up = buffer(blocks.size(), VK_BUFFER_USAGE_TRANSFER_SRC_BIT);
        std::memcpy(mapped_, blocks.data(), blocks.size());
        VkBuffer down = buffer(out_bytes, VK_BUFFER_USAGE_TRANSFER_DST_BIT);
        void* down_map = mapped_;
        VkImage src = image(format, extent,
                            VK_IMAGE_USAGE_TRANSFER_DST_BIT | VK_IMAGE_USAGE_TRANSFER_SRC_BIT);
        VkImage dst = image(VK_FORMAT_R8G8B8A8_UNORM, extent,
                            VK_IMAGE_USAGE_TRANSFER_DST_BIT | VK_IMAGE_USAGE_TRANSFER_SRC_BIT);

        auto ai = info<VkCommandBufferAllocateInfo>(VK_STRUCTURE_TYPE_COMMAND_BUFFER_ALLOCATE_INFO);
        ai.commandPool = pool_;
        ai.level = VK_COMMAND_BUFFER_LEVEL_PRIMARY;
        ai.commandBufferCount = 1;
        VkCommandBuffer cmd;
        vk_.vkAllocateCommandBuffers(device_, &ai, &cmd);
        auto bi = info<VkCommandBufferBeginInfo>(VK_STRUCTURE_TYPE_COMMAND_BUFFER_BEGIN_INFO);
        vk_.vkBeginCommandBuffer(cmd, &bi);
        barrier(cmd, src, VK_IMAGE_LAYOUT_UNDEFINED, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL);
        barrier(cmd, dst, VK_IMAGE_LAYOUT_UNDEFINED, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL);
        VkBufferImageCopy copy{};
        copy.imageSubresource = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 0, 1};
        copy.imageExtent = {extent, extent, 1};
        vk_.vkCmdCopyBufferToImage(cmd, up, src, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, 1, &copy);
        barrier(cmd, src, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL,
                VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL);
        VkImageBlit blit{};
        blit.srcSubresource = blit.dstSubresource = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 0, 1};
        blit.srcOffsets[1] = blit.dstOffsets[1] = {size, size, 1};
        vk_.vkCmdBlitImage(cmd, src, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL, dst,
                           VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, 1, &blit, VK_FILTER_NEAREST);
        barrier(cmd, dst, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL,
                VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL);
        vk_.vkCmdCopyImageToBuffer(cmd, dst, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL, down, 1, &copy);
        vk_.vkEndCommandBuffer(cmd);
        auto si = info<VkSubmitInfo>(VK_STRUCTURE_TYPE_SUBMIT_INFO);
        si.commandBufferCount = 1;
        si.pCommandBuffers = &cmd;
        vk_.vkQueueSubmit(queue_, 1, &si, VK_NULL_HANDLE);
        vk_.vkQueueWaitIdle(queue_);
        Image out(size, size);
        std::memcpy(out.pixels.data(), down_map, out_bytes);
        return out;
    }

  private:
    std::uint32_t memory_type(std::uint32_t bits, VkMemoryPropertyFlags want) {
        VkPhysicalDeviceMemoryProperties mp{};
        vk_.vkGetPhysicalDeviceMemoryProperties(physical_, &mp);
        for (std::uint32_t i = 0; i < mp.memoryTypeCount; ++i) {
            if ((bits & (1u << i)) && (mp.memoryTypes[i].propertyFlags & want) == want) return i;
        }
        return 0;
    }

    VkBuffer buffer(VkDeviceSize size, VkBufferUsageFlags usage) {
        auto ci = info<VkBufferCreateInfo>(VK_STRUCTURE_TYPE_BUFFER_CREATE_INFO);
        ci.size = size;
        ci.usage = usage;
        VkBuffer b;
        vk_.vkCreateBuffer(device_, &ci, nullptr, &b);
        VkMemoryRequirements req;
        vk_.vkGetBufferMemoryRequirements(device_, b, &req);
        auto ai = info<VkMemoryAllocateInfo>(VK_STRUCTURE_TYPE_MEMORY_ALLOCATE_INFO);
        ai.allocationSize = req.size;
        ai.memoryTypeIndex =
            memory_type(req.memoryTypeBits,
                        VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT | VK_MEMORY_PROPERTY_HOST_COHERENT_BIT);
        VkDeviceMemory m;
        vk_.vkAllocateMemory(device_, &ai, nullptr, &m);
        vk_.vkBindBufferMemory(device_, b, m, 0);
        buffers_.push_back(b);
        memories_.push_back(m);
        vk_.vkMapMemory(device_, m, 0, VK_WHOLE_SIZE, 0, &mapped_);
        return b;
    }

    VkImage image(VkFormat format, std::uint32_t extent, VkImageUsageFlags usage) {
        auto ci = info<VkImageCreateInfo>(VK_STRUCTURE_TYPE_IMAGE_CREATE_INFO);
        ci.imageType = VK_IMAGE_TYPE_2D;
        ci.format = format;
        ci.extent = {extent, extent, 1};
        ci.mipLevels = 1;
        ci.arrayLayers = 1;
        ci.samples = VK_SAMPLE_COUNT_1_BIT;
        ci.tiling = VK_IMAGE_TILING_OPTIMAL;
        ci.usage = usage;
        ci.initialLayout = VK_IMAGE_LAYOUT_UNDEFINED;
        VkImage img;
        vk_.vkCreateImage(device_, &ci, nullptr, &img);
        VkMemoryRequirements req;
        vk_.vkGetImageMemoryRequirements(device_, img, &req);
        auto ai = info<VkMemoryAllocateInfo>(VK_STRUCTURE_TYPE_MEMORY_ALLOCATE_INFO);
        ai.allocationSize = req.size;
        ai.memoryTypeIndex = memory_type(req.memoryTypeBits, 0);
        VkDeviceMemory m;
        vk_.vkAllocateMemory(device_, &ai, nullptr, &m);
        vk_.vkBindImageMemory(device_, img, m, 0);
        images_.push_back(img);
        memories_.push_back(m);
        return img;
    }

    void barrier(VkCommandBuffer cmd, VkImage img, VkImageLayout from, VkImageLayout to) {
        auto b = info<VkImageMemoryBarrier>(VK_STRUCTURE_TYPE_IMAGE_MEMORY_BARRIER);
        b.srcAccessMask = VK_ACCESS_TRANSFER_WRITE_BIT;
        b.dstAccessMask = VK_ACCESS_TRANSFER_READ_BIT | VK_ACCESS_TRANSFER_WRITE_BIT;
        b.oldLayout = from;
        b.newLayout = to;
        b.srcQueueFamilyIndex = b.dstQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
        b.image = img;
        b.subresourceRange = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 1, 0, 1};
        vk_.vkCmdPipelineBarrier(cmd, VK_PIPELINE_STAGE_TRANSFER_BIT,
                                 VK_PIPELINE_STAGE_TRANSFER_BIT, 0, 0, nullptr, 0, nullptr, 1, &b);
    }

    void* lib_ = nullptr;
    Vk vk_;
    VkInstance instance_ = VK_NULL_HANDLE;
    VkPhysicalDevice physical_ = VK_NULL_HANDLE;
    VkDevice device_ = VK_NULL_HANDLE;
    VkQueue queue_ = VK_NULL_HANDLE;
    VkCommandPool pool_ = VK_NULL_HANDLE;
    void* mapped_ = nullptr;
    std::vector<VkBuffer> buffers_;
    std::vector<VkImage> images_;
    std::vector<VkDeviceMemory> memories_;
};

// Translucent ramps above, opaque spots of four colours below (what mode 1
// is for), so every block differs.
Image test_picture() {
    static const Rgba8 kSpots[4] = {
        {200, 40, 30, 255}, {30, 180, 60, 255}, {40, 60, 220, 255}, {240, 240, 230, 255}};
    Rng rng(11);
    Image img(kSize, kSize);
    for (int y = 0; y < kSize; ++y) {
        for (int x = 0; x < kSize; ++x) {
            img.at(x, y) = y < 8 ? Rgba8{static_cast<std::uint8_t>(x * 16),
                                         static_cast<std::uint8_t>(255 - y * 20),
                                         static_cast<std::uint8_t>((x * y) & 255),
                                         static_cast<std::uint8_t>(120 + x * 8)}
                                 : kSpots[rng.next() % 4];
        }
    }
    return img;
}

int worst_difference(const Image& a, const Image& b, int channels) {
    int worst = 0;
    for (std::size_t i = 0; i < a.pixels.size(); ++i) {
        const int va[4] = {a.pixels[i].r, a.pixels[i].g, a.pixels[i].b, a.pixels[i].a};
        const int vb[4] = {b.pixels[i].r, b.pixels[i].g, b.pixels[i].b, b.pixels[i].a};
        for (int c = 0; c < channels; ++c) worst = std::max(worst, std::abs(va[c] - vb[c]));
    }
    return worst;
}

TEST(GpuDecode, VulkanReadsOurBlocksAsOurDecodersDo) {
    auto gpu = GpuDecoder::open();
    if (!gpu) GTEST_SKIP() << "no Vulkan device";
    const Image picture = test_picture();
    struct Case {
        const char* name;
        VkFormat format;
        std::vector<std::uint8_t> blocks;
        qnr::Result<Image> ours;
        int channels;
        int tolerance;  // BC1 and BC4 leave the interpolation's rounding to the implementation
    };
    auto bc7 = encode_bc7(picture);
    // The picture must exercise both BC7 modes we write: 1 (opaque noise and
    // edges) and 6 (the translucent ramps).
    int mode1 = 0, mode6 = 0;
    for (std::size_t b = 0; b < bc7.size(); b += 16) {
        if ((bc7[b] & 0x03) == 0x02) ++mode1;
        if ((bc7[b] & 0x7F) == 0x40) ++mode6;
    }
    EXPECT_GT(mode1, 0);
    EXPECT_GT(mode6, 0);
    auto bc1 = encode_bc1(picture);
    auto bc4 = encode_bc4(picture);
    Case cases[] = {
        {"BC7", VK_FORMAT_BC7_UNORM_BLOCK, bc7, decode_bc7(bc7, kSize, kSize), 4, 0},
        {"BC1", VK_FORMAT_BC1_RGB_UNORM_BLOCK, bc1, decode_bc1(bc1, kSize, kSize), 3, 3},
        {"BC4", VK_FORMAT_BC4_UNORM_BLOCK, bc4, decode_bc4(bc4, kSize, kSize), 1, 1},
    };
    for (Case& c : cases) {
        ASSERT_TRUE(c.ours) << c.name;
        if (!gpu->can_blit_from(c.format)) {
            ADD_FAILURE() << c.name << ": the device cannot blit from this format";
            continue;
        }
        Image theirs = gpu->decode(c.format, c.blocks);
        EXPECT_LE(worst_difference(*c.ours, theirs, c.channels), c.tolerance) << c.name;
    }
}

// Mode 1 blocks of every one of the 64 partitions, with random endpoints and
// indices, written bit by bit: the driver's partition and anchor tables must
// agree with ours on each of them, whatever our encoder would choose.
TEST(GpuDecode, EveryTwoSubsetPartitionDecodesAlike) {
    auto gpu = GpuDecoder::open();
    if (!gpu) GTEST_SKIP() << "no Vulkan device";
    ASSERT_TRUE(gpu->can_blit_from(VK_FORMAT_BC7_UNORM_BLOCK));
    const int side = 32;  // 8 x 8 blocks, block p of partition p
    Rng rng(64);
    std::vector<std::uint8_t> blocks(64 * 16);
    for (int p = 0; p < 64; ++p) {
        bc7::Block b;
        bc7::BitWriter w(b);
        w.put(2, 2);
        w.put(static_cast<unsigned>(p), 6);
        for (int k = 0; k < 12; ++k) w.put(static_cast<unsigned>(rng.next() & 63), 6);
        w.put(static_cast<unsigned>(rng.next() & 3), 2);
        for (int i = 0; i < 16; ++i) {
            const bool anchor = i == 0 || i == bc7::second_anchor(p);
            w.put(static_cast<unsigned>(rng.next() & 7), anchor ? 2 : 3);
        }
        std::memcpy(&blocks[static_cast<std::size_t>(p) * 16], b.data(), 16);
    }
    // Blocks are laid out row by row: 8 per row of the 32-pixel image.
    auto ours = decode_bc7(blocks, side, side);
    ASSERT_TRUE(ours);
    Image theirs = gpu->decode(VK_FORMAT_BC7_UNORM_BLOCK, blocks, side);
    for (int p = 0; p < 64; ++p) {
        int worst = 0;
        for (int i = 0; i < 16; ++i) {
            const int x = (p % 8) * 4 + i % 4, y = (p / 8) * 4 + i / 4;
            const Rgba8 &a = ours->at(x, y), &t = theirs.at(x, y);
            worst =
                std::max({worst, std::abs(a.r - t.r), std::abs(a.g - t.g), std::abs(a.b - t.b)});
        }
        EXPECT_EQ(worst, 0) << "partition " << p;
    }
}

}  // namespace
