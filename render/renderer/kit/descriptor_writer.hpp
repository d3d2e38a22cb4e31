#pragma once
// Fills a descriptor set in one vkUpdateDescriptorSets: each call names a
// binding and what it points at, and `write` sends them all.
//
// A writer made with the shaders' set (shader_interface.hpp) names bindings
// by their GLSL name and checks itself against the shaders at `write`: every
// binding written once, as the kind of descriptor the shader declares, and a
// uniform range no smaller than the block. A disagreement is a programming
// error whose message names the shader's binding and the C++ that wrote it.

#include <array>
#include <cstdint>
#include <optional>
#include <source_location>
#include <string>

#include "render/renderer/kit/shader_interface.hpp"
#include "render/renderer/setup/device.hpp"

namespace vessik::render {

class DescriptorWriter {
  public:
    static constexpr std::size_t kMaxWrites = 16;

    // For sets whose layout the library builds from its pass table.
    DescriptorWriter(const DevicePtr& device, VkDescriptorSet set) : device_(device), set_(set) {}
    DescriptorWriter(const DevicePtr& device, VkDescriptorSet set, SetLayoutView shaders,
                     std::source_location where = std::source_location::current())
        : device_(device), set_(set), shaders_(shaders), where_(where) {}

    // A uniform buffer range (dynamic where the set says so); the whole
    // buffer by default.
    DescriptorWriter& buffer(const SetBinding& binding, VkBuffer buffer,
                             VkDeviceSize range = VK_WHOLE_SIZE, VkDeviceSize offset = 0);
    // A combined image sampler over an image in shader-read-only layout.
    DescriptorWriter& image(const SetBinding& binding, VkSampler sampler, VkImageView view);
    DescriptorWriter& texel_buffer(const SetBinding& binding, VkBufferView view);

    DescriptorWriter& buffer(std::uint32_t binding, VkBuffer buffer,
                             VkDeviceSize range = VK_WHOLE_SIZE, VkDeviceSize offset = 0,
                             VkDescriptorType type = VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER);
    DescriptorWriter& image(std::uint32_t binding, VkSampler sampler, VkImageView view);
    DescriptorWriter& texel_buffer(std::uint32_t binding, VkBufferView view);

    // Where the writes so far and the shaders' set disagree, naming both
    // sides; empty when they agree or the writer has no shaders' set.
    std::string mismatch() const;
    // Panics on a mismatch, then sends the writes.
    void write();

  private:
    VkWriteDescriptorSet& next(std::uint32_t binding, VkDescriptorType type);
    // Notes what the C++ side wrote to a named binding, for the check.
    void note(const SetBinding& binding, VkDescriptorType written, VkDeviceSize range);

    DevicePtr device_;
    VkDescriptorSet set_;
    std::optional<SetLayoutView> shaders_;
    std::source_location where_;
    std::size_t count_ = 0;
    std::array<VkWriteDescriptorSet, kMaxWrites> writes_{};
    std::array<VkDescriptorBufferInfo, kMaxWrites> buffers_{};
    std::array<VkDescriptorImageInfo, kMaxWrites> images_{};
    std::array<VkBufferView, kMaxWrites> texels_{};
    std::array<std::string_view, kMaxWrites> names_{};
    std::string problems_;
};

}  // namespace vessik::render
