#pragma once
// The ground: the patches of the height field that the view can see, at the
// detail the screen can show (terrain_patches.hpp), whose vertices the shader
// makes from the vertex index and the height field (a texel buffer of the
// terrain file's samples), covered with the five lawn maps. One indirect
// draw per patch slot is recorded once; each frame only rewrites the slots
// and the patch table, so the command buffers are never re-recorded for it.

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>

#include "client/scene/terrain/terrain_patches.hpp"
#include "client/state/camera.hpp"
#include "common/error.hpp"
#include "render/renderer/frame/plugin.hpp"
#include "render/renderer/kit/services.hpp"
#include "render/renderer/kit/shader_interface.hpp"
#include "render/renderer/kit/uniform_records.hpp"
#include "shaders/terrain.frag.hpp"
#include "shaders/terrain.vert.hpp"

namespace qnr::client {

// The height error a coarser level may show, in pixels: small enough that
// a level change never shows as a jump in the picture.
inline constexpr float kTerrainMaxErrorPixels = 0.5f;
// The patch table's one record: a word per patch, as the shader's uvec4
// array lays them out four to a vector.
using PatchWords = std::array<std::uint32_t, kPatchCount>;
static_assert(sizeof(PatchWords) % 16 == 0);

// Set 1 of the ground's pipeline: the height field, the lawn maps and the
// patch table, as its shaders declare them.
inline constexpr auto kTerrainSet =
    vessik::render::shader_set<1, shaders::terrain_vert, shaders::terrain_frag>();

// Each lawn map's texture and the sampler the fragment shader reads it by.
struct LawnMap {
    std::string_view texture;
    std::string_view sampler;
};
inline constexpr std::array<LawnMap, 5> kLawnMaps = {{{"lawn_albedo_BC7", "albedo_map"},
                                                      {"lawn_normal_BC7", "normal_map"},
                                                      {"lawn_ao_BC4", "ao_map"},
                                                      {"lawn_roughness_BC4", "roughness_map"},
                                                      {"lawn_cavity_BC4", "cavity_map"}}};

class TerrainGfx : public vessik::render::Plugin {
  public:
    static constexpr vessik::render::DescriptorNeeds kDescriptorNeeds = kTerrainSet.needs();

    // The patches are chosen each frame for the view in `camera` (the camera
    // plug-in's block, updated before every upload), which must outlive the
    // object.
    static Result<std::shared_ptr<TerrainGfx>> create(vessik::render::Services& services,
                                                      const TerrainHeights& heights,
                                                      const CameraUniforms& camera);
    // The same at another level of detail: `max_error_pixels` 0 draws every
    // patch at full detail.
    static Result<std::shared_ptr<TerrainGfx>> create_at_detail(vessik::render::Services& services,
                                                                const TerrainHeights& heights,
                                                                const CameraUniforms& camera,
                                                                float max_error_pixels);

    void record(vessik::render::Pass pass, VkCommandBuffer commands) override;
    // Chooses the patches for the camera as it is now (its update has run).
    vessik::render::RenderStatus upload() override;

    // What the last choice drew.
    const PatchSelection& selection() const { return selection_; }

  private:
    TerrainGfx(const TerrainHeights& heights, const CameraUniforms& camera, float max_error)
        : patches_(heights), camera_(camera), max_error_pixels_(max_error) {}

    vessik::render::RenderStatus choose_patches();

    vessik::render::DevicePtr device_;
    std::shared_ptr<const vessik::render::DeviceLocalBuffer> heights_;
    vessik::render::BufferView heights_view_;
    vessik::render::Sampler sampler_;
    std::array<std::shared_ptr<const vessik::render::Texture>, kLawnMaps.size()> textures_;
    std::array<vessik::render::ImageView, kLawnMaps.size()> views_;
    vessik::render::DescriptorSetBundle set_;
    vessik::render::PipelineBundle pipeline_;
    VkDescriptorSet camera_set_ = VK_NULL_HANDLE;

    TerrainPatches patches_;
    const CameraUniforms& camera_;
    float max_error_pixels_;
    PatchIndices indices_;
    std::optional<vessik::render::HostVisibleBuffer> index_buffer_;
    // One indexed draw per patch slot, nearest patch first; unused slots
    // draw no instance.
    std::optional<vessik::render::HostVisibleBuffer> draws_buffer_;
    // The patch words the vertex shader reads (its block Patches).
    std::optional<vessik::render::UniformRecords<PatchWords>> table_buffer_;
    PatchSelection selection_;
    std::array<VkDrawIndexedIndirectCommand, kPatchCount> draws_{};
    PatchWords words_{};
    std::uint64_t logged_vertices_ = 0;
};

}  // namespace qnr::client
