#include "render/renderer/kit/descriptor_writer.hpp"

#include "common/panic.hpp"

namespace vessik::render {

VkWriteDescriptorSet& DescriptorWriter::next(std::uint32_t binding, VkDescriptorType type) {
    QNR_ASSERT(count_ < kMaxWrites, "more descriptor writes than one writer holds");
    VkWriteDescriptorSet& w = writes_[count_];
    w = VkWriteDescriptorSet{};
    w.sType = VK_STRUCTURE_TYPE_WRITE_DESCRIPTOR_SET;
    w.dstSet = set_;
    w.dstBinding = binding;
    w.descriptorCount = 1;
    w.descriptorType = type;
    return w;
}

DescriptorWriter& DescriptorWriter::buffer(std::uint32_t binding, VkBuffer buffer,
                                           VkDeviceSize range, VkDeviceSize offset,
                                           VkDescriptorType type) {
    VkWriteDescriptorSet& w = next(binding, type);
    buffers_[count_] = {buffer, offset, range};
    w.pBufferInfo = &buffers_[count_++];
    return *this;
}

DescriptorWriter& DescriptorWriter::image(std::uint32_t binding, VkSampler sampler,
                                          VkImageView view) {
    VkWriteDescriptorSet& w = next(binding, VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER);
    images_[count_] = {sampler, view, VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL};
    w.pImageInfo = &images_[count_++];
    return *this;
}

DescriptorWriter& DescriptorWriter::texel_buffer(std::uint32_t binding, VkBufferView view) {
    VkWriteDescriptorSet& w = next(binding, VK_DESCRIPTOR_TYPE_UNIFORM_TEXEL_BUFFER);
    texels_[count_] = view;
    w.pTexelBufferView = &texels_[count_++];
    return *this;
}

void DescriptorWriter::write() {
    if (count_ == 0) return;
    device_->fns().vkUpdateDescriptorSets(device_->handle(), static_cast<std::uint32_t>(count_),
                                          writes_.data(), 0, nullptr);
    count_ = 0;
}

}  // namespace vessik::render
