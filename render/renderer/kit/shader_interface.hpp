#pragma once
// A shader's interface as the build reads it from the SPIR-V (spirv-cross's
// reflection, turned into a header per shader by cmake/shader_interface.cmake),
// and the descriptor set that a plug-in's shaders declare together. The GLSL
// is the one description of a binding: the set's layout and the plug-in's
// descriptor needs follow from it, and the C++ names a binding by its GLSL
// name, so a name the shaders do not declare stops the build there.

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <utility>

#include "render/renderer/kit/descriptor_needs.hpp"
#include "render/renderer/pipeline.hpp"

namespace vessik::render {

struct ShaderBinding {
    // The block's name for a uniform or storage block, else the variable's.
    std::string_view name;
    std::uint32_t set = 0;
    std::uint32_t binding = 0;
    VkDescriptorType type = VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER;
    std::uint32_t count = 1;
    // Bytes of a block; 0 for everything else.
    std::uint32_t block_size = 0;
};

struct ShaderInput {
    std::string_view name;
    std::uint32_t location = 0;
    std::string_view type;  // as GLSL writes it: "vec3", "float", ...
};

// A binding of a set, found by its GLSL name.
struct SetBinding {
    std::string_view name;
    std::uint32_t binding = 0;
    VkDescriptorType type = VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER;
    std::uint32_t block_size = 0;
};

// A set's bindings without their count in the type, for the descriptor
// writer's check.
struct SetLayoutView {
    std::span<const DescriptorBinding> bindings;
    std::span<const std::string_view> names;
    std::string_view shaders;  // "terrain.vert + terrain.frag"
};

// Never defined: reached during constant evaluation, each stops the build
// with its name as the reason and the caller's arguments in the trace.
void no_binding_of_this_name_in_the_shaders(std::string_view name);
void shaders_declare_one_binding_differently(std::string_view name);
void only_a_uniform_block_can_be_dynamic(std::string_view name);
void descriptor_type_the_pool_is_not_sized_for(std::string_view name);

// The shaders are in the type so that a build stopped by a lookup names
// them beside the name the C++ asked for.
template <std::size_t N, class... Shaders>
class ShaderSet {
  public:
    // The binding the shaders call `name`.
    consteval SetBinding operator[](std::string_view name) const {
        for (std::size_t i = 0; i < size_; ++i) {
            if (names_[i] == name) {
                return {names_[i], layout_[i].binding, layout_[i].type, block_sizes_[i]};
            }
        }
        no_binding_of_this_name_in_the_shaders(name);
        return {};
    }

    // The same set with the uniform block `name` bound at a dynamic offset,
    // which the GLSL cannot say.
    consteval ShaderSet dynamic(std::string_view name) const {
        ShaderSet out = *this;
        for (std::size_t i = 0; i < size_; ++i) {
            if (names_[i] != name) continue;
            if (layout_[i].type != VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER) {
                only_a_uniform_block_can_be_dynamic(name);
            }
            out.layout_[i].type = VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER_DYNAMIC;
            return out;
        }
        no_binding_of_this_name_in_the_shaders(name);
        return out;
    }

    constexpr std::span<const DescriptorBinding> bindings() const {
        return {layout_.data(), size_};
    }
    constexpr std::size_t size() const { return size_; }
    SetLayoutView view() const {
        return {bindings(), {names_.data(), size_}, {shaders_.data(), shaders_length_}};
    }

    // One set and its descriptors, by type.
    consteval DescriptorNeeds needs() const {
        constexpr std::pair<VkDescriptorType, std::uint32_t DescriptorNeeds::*> kCounts[] = {
            {VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER, &DescriptorNeeds::uniform_buffers},
            {VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER_DYNAMIC, &DescriptorNeeds::dynamic_uniform_buffers},
            {VK_DESCRIPTOR_TYPE_UNIFORM_TEXEL_BUFFER, &DescriptorNeeds::uniform_texel_buffers},
            {VK_DESCRIPTOR_TYPE_SAMPLER, &DescriptorNeeds::samplers},
            {VK_DESCRIPTOR_TYPE_SAMPLED_IMAGE, &DescriptorNeeds::sampled_images},
            {VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER, &DescriptorNeeds::combined_image_samplers}};
        DescriptorNeeds n{.sets = 1};
        for (std::size_t i = 0; i < size_; ++i) {
            bool counted = false;
            for (const auto& [type, member] : kCounts) {
                if (type != layout_[i].type) continue;
                n.*member += layout_[i].count;
                counted = true;
            }
            if (!counted) descriptor_type_the_pool_is_not_sized_for(names_[i]);
        }
        return n;
    }

    // Adds the bindings of one shader's set `set`; a binding two shaders
    // share must agree in type and count, and gains the second's stage.
    consteval void add(std::string_view shader, VkShaderStageFlags stage,
                       std::span<const ShaderBinding> declared, std::uint32_t set) {
        append_shader(shader);
        for (const ShaderBinding& b : declared) {
            if (b.set != set) continue;
            std::size_t i = 0;
            while (i < size_ && layout_[i].binding != b.binding) ++i;
            if (i == size_) {
                layout_[i] = {b.binding, b.type, b.count, 0};
                names_[i] = b.name;
                block_sizes_[i] = b.block_size;
                ++size_;
            } else if (layout_[i].type != b.type || layout_[i].count != b.count ||
                       names_[i] != b.name || block_sizes_[i] != b.block_size) {
                shaders_declare_one_binding_differently(b.name);
            }
            layout_[i].stages |= stage;
        }
        // Binding order, which is what a reader of the GLSL sees.
        for (std::size_t i = 1; i < size_; ++i) {
            for (std::size_t j = i; j > 0 && layout_[j - 1].binding > layout_[j].binding; --j) {
                std::swap(layout_[j - 1], layout_[j]);
                std::swap(names_[j - 1], names_[j]);
                std::swap(block_sizes_[j - 1], block_sizes_[j]);
            }
        }
    }

  private:
    consteval void append_shader(std::string_view shader) {
        if (shaders_length_ > 0) {
            for (char c : std::string_view(" + ")) shaders_[shaders_length_++] = c;
        }
        for (char c : shader) shaders_[shaders_length_++] = c;
    }

    std::array<DescriptorBinding, N> layout_{};
    std::array<std::string_view, N> names_{};
    std::array<std::uint32_t, N> block_sizes_{};
    std::size_t size_ = 0;
    // The shaders' names joined by " + ".
    std::array<char, ((Shaders::kName.size() + 3) + ... + 0)> shaders_{};
    std::size_t shaders_length_ = 0;
};

// Set `Set` as the shaders of one plug-in declare it, e.g.
// shader_set<1, shaders::terrain_vert, shaders::terrain_frag>().
template <std::uint32_t Set, class... Shaders>
consteval auto shader_set() {
    ShaderSet<(Shaders::kBindings.size() + ... + 0), Shaders...> out;
    (out.add(Shaders::kName, Shaders::kStage, Shaders::kBindings, Set), ...);
    return out;
}

}  // namespace vessik::render
