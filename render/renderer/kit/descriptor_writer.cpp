/*
 * Collects up to kMaxWrites descriptor writes and sends them in one vkUpdateDescriptorSets. Each
 * write's info lives in a member array at the same index as the write, so the pointers stored in
 * the writes point into this object. The overloads taking a SetBinding forward to the numbered
 * ones and then call note(), which appends type and uniform-size disagreements to problems_.
 * mismatch() adds write counts per declared binding and writes to undeclared bindings, and write()
 * panics if that text is nonempty before sending.
 */
#include "render/renderer/kit/descriptor_writer.hpp"

#include <fmt/format.h>

#include "common/panic.hpp"

namespace vessik::render {
namespace {

// Phrases for the mismatch messages; any type not listed gets the generic phrase.
std::string_view type_name(VkDescriptorType type) {
    switch (type) {
        case VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER:
            return "a uniform buffer";
        case VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER_DYNAMIC:
            return "a dynamic uniform buffer";
        case VK_DESCRIPTOR_TYPE_UNIFORM_TEXEL_BUFFER:
            return "a uniform texel buffer";
        case VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER:
            return "a combined image sampler";
        case VK_DESCRIPTOR_TYPE_SAMPLER:
            return "a sampler";
        case VK_DESCRIPTOR_TYPE_SAMPLED_IMAGE:
            return "a sampled image";
        case VK_DESCRIPTOR_TYPE_STORAGE_BUFFER:
            return "a storage buffer";
        default:
            return "another kind of descriptor";
    }
}

bool is_uniform_buffer(VkDescriptorType type) {
    return type == VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER ||
           type == VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER_DYNAMIC;
}

// Keeps the text after the last '/', so "render/passes/bloom.cpp" becomes "bloom.cpp"; a path with
// no '/' comes back whole.
std::string_view file_name(const std::source_location& where) {
    std::string_view path = where.file_name();
    const std::size_t slash = path.rfind('/');
    return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

}  // namespace

// The slot is zeroed first so fields from an earlier batch, after write() reset count_, do not
// carry over; the caller sets the info pointer and advances count_.
VkWriteDescriptorSet& DescriptorWriter::next(std::uint32_t binding, VkDescriptorType type) {
    QNR_ASSERT(count_ < kMaxWrites, "more descriptor writes than one writer holds");
    VkWriteDescriptorSet& w = writes_[count_];
    w = VkWriteDescriptorSet{};
    w.sType = VK_STRUCTURE_TYPE_WRITE_DESCRIPTOR_SET;
    w.dstSet = set_;
    w.dstBinding = binding;
    w.descriptorCount = 1;
    w.descriptorType = type;
    names_[count_] = {};
    return w;
}

void DescriptorWriter::note(const SetBinding& binding, VkDescriptorType written,
                            VkDeviceSize range) {
    names_[count_] = binding.name;
    // A declared dynamic uniform buffer written as a plain one, or an image written where a buffer
    // is declared, lands here.
    if (written != binding.type) {
        problems_ += fmt::format(
            "; '{}' (binding {}) is {} in the shaders, and the C++ at {}:{} writes {} to it",
            binding.name, binding.binding, type_name(binding.type), file_name(where_),
            where_.line(), type_name(written));
    }
    // VK_WHOLE_SIZE and non-uniform writes skip the size check; with a 64-byte block, a range of
    // 48 is reported and 64 or more passes.
    if (is_uniform_buffer(written) && range != VK_WHOLE_SIZE && range < binding.block_size) {
        problems_ += fmt::format(
            "; the shaders' block '{}' (binding {}) is {} bytes, and the C++ at {}:{} binds {}",
            binding.name, binding.binding, binding.block_size, file_name(where_), where_.line(),
            range);
    }
}

DescriptorWriter& DescriptorWriter::buffer(const SetBinding& binding, VkBuffer buffer,
                                           VkDeviceSize range, VkDeviceSize offset) {
    // A declared dynamic uniform buffer keeps its type; any other declared type gets a plain
    // uniform buffer write, which note() then reports.
    const VkDescriptorType type =
        is_uniform_buffer(binding.type) ? binding.type : VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER;
    this->buffer(binding.binding, buffer, range, offset, type);
    note(binding, type, range);
    return *this;
}

DescriptorWriter& DescriptorWriter::image(const SetBinding& binding, VkSampler sampler,
                                          VkImageView view) {
    image(binding.binding, sampler, view);
    note(binding, VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER, 0);
    return *this;
}

DescriptorWriter& DescriptorWriter::texel_buffer(const SetBinding& binding, VkBufferView view) {
    texel_buffer(binding.binding, view);
    note(binding, VK_DESCRIPTOR_TYPE_UNIFORM_TEXEL_BUFFER, 0);
    return *this;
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
    // The layout is always shader-read-only, so the image must be in that layout when the set is
    // used.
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

std::string DescriptorWriter::mismatch() const {
    // A writer without the shaders' set is never checked.
    if (!shaders_) return {};
    std::string out = problems_;
    const SetLayoutView& s = *shaders_;
    // Counts writes per declared binding; a binding written zero or two times is reported with its
    // count.
    for (std::size_t i = 0; i < s.bindings.size(); ++i) {
        std::size_t written = 0;
        for (std::size_t w = 0; w < count_; ++w) {
            if (writes_[w].dstBinding == s.bindings[i].binding) ++written;
        }
        if (written != 1) {
            out += fmt::format("; '{}' (binding {}, {}) is written {} times by the C++ at {}:{}",
                               s.names[i], s.bindings[i].binding, type_name(s.bindings[i].type),
                               written, file_name(where_), where_.line());
        }
    }
    // Writes aimed at a binding number the shaders' set does not declare.
    for (std::size_t w = 0; w < count_; ++w) {
        bool declared = false;
        for (const DescriptorBinding& b : s.bindings)
            declared |= b.binding == writes_[w].dstBinding;
        if (!declared) {
            out +=
                fmt::format("; the C++ at {}:{} writes {} to binding {} ('{}'), which they lack",
                            file_name(where_), where_.line(), type_name(writes_[w].descriptorType),
                            writes_[w].dstBinding, names_[w]);
        }
    }
    if (out.empty()) return out;
    // Each problem already starts with "; ", so they chain after the shaders' name.
    return fmt::format("{} and their C++ disagree{}", s.shaders, out);
}

void DescriptorWriter::write() {
    // The check runs before anything is sent, so a mismatched batch never reaches the device.
    if (const std::string problem = mismatch(); !problem.empty()) qnr::panic(problem);
    if (count_ == 0) return;
    device_->fns().vkUpdateDescriptorSets(device_->handle(), static_cast<std::uint32_t>(count_),
                                          writes_.data(), 0, nullptr);
    // A later batch starts again from the first slot.
    count_ = 0;
}

}  // namespace vessik::render
