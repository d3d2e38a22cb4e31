#pragma once
// The ground: one draw of a triangle strip whose vertices the shader makes
// from the vertex index and the height field (a texel buffer of the terrain
// file's samples), covered with the five lawn maps. Nothing changes per frame.

#include <array>
#include <cstdint>
#include <memory>
#include <string_view>

#include "common/error.hpp"
#include "render/renderer/frame/renderer.hpp"

namespace qnr::client {

// 512 pairs of rows, each adding 1025 vertices to the strip, plus its first vertex.
inline constexpr std::uint32_t kTerrainVertexCount = 512 * 1025 + 1;

inline constexpr std::array<std::string_view, 5> kLawnTextures = {
    "lawn_albedo_BC7", "lawn_normal_BC7", "lawn_ao_BC4", "lawn_roughness_BC4", "lawn_cavity_BC4"};

class TerrainGfx : public vessik::render::Plugin {
  public:
    // The camera's layout and set become set 0 of the terrain pipeline.
    static Result<std::shared_ptr<TerrainGfx>> create(vessik::render::Renderer& renderer,
                                                      VkDescriptorSetLayout camera_layout,
                                                      VkDescriptorSet camera_set);

    void record_geometry(VkCommandBuffer commands) override;

  private:
    TerrainGfx() = default;

    vessik::render::DevicePtr device_;
    std::shared_ptr<const vessik::render::DeviceLocalBuffer> heights_;
    vessik::render::BufferView heights_view_;
    vessik::render::Sampler sampler_;
    std::array<std::shared_ptr<const vessik::render::Texture>, kLawnTextures.size()> textures_;
    std::array<vessik::render::ImageView, kLawnTextures.size()> views_;
    vessik::render::DescriptorSetBundle set_;
    vessik::render::PipelineBundle pipeline_;
    VkDescriptorSet camera_set_ = VK_NULL_HANDLE;
};

}  // namespace qnr::client
