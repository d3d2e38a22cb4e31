#pragma once
// Fills a descriptor set in one vkUpdateDescriptorSets: each call names a
// binding and what it points at, and `write` sends them all.

#include <array>
#include <cstdint>

#include "render/renderer/setup/device.hpp"

namespace vessik::render {

class DescriptorWriter {
  public:
    static constexpr std::size_t kMaxWrites = 16;

    DescriptorWriter(const DevicePtr& device, VkDescriptorSet set) : device_(device), set_(set) {}

    // A uniform (or other) buffer range; the whole buffer by default.
    DescriptorWriter& buffer(std::uint32_t binding, VkBuffer buffer,
                             VkDeviceSize range = VK_WHOLE_SIZE, VkDeviceSize offset = 0,
                             VkDescriptorType type = VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER);
    // A combined image sampler over an image in shader-read-only layout.
    DescriptorWriter& image(std::uint32_t binding, VkSampler sampler, VkImageView view);
    DescriptorWriter& texel_buffer(std::uint32_t binding, VkBufferView view);
    void write();

  private:
    VkWriteDescriptorSet& next(std::uint32_t binding, VkDescriptorType type);

    DevicePtr device_;
    VkDescriptorSet set_;
    std::size_t count_ = 0;
    std::array<VkWriteDescriptorSet, kMaxWrites> writes_{};
    std::array<VkDescriptorBufferInfo, kMaxWrites> buffers_{};
    std::array<VkDescriptorImageInfo, kMaxWrites> images_{};
    std::array<VkBufferView, kMaxWrites> texels_{};
};

}  // namespace vessik::render
