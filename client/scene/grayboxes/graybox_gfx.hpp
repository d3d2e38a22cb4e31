#pragma once
// Placeholder boxes: meshes with a model matrix, a colour and a parameter
// vector, drawn into the geometry pass. They are culled against the camera's
// frustum every frame, but the command buffers are re-recorded only when a
// box enters or leaves the view.

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "client/state/camera.hpp"
#include "client/state/plugin_views.hpp"
#include "common/error.hpp"
#include "mesh/mesh.hpp"
#include "render/renderer/frame/plugin.hpp"
#include "render/renderer/kit/services.hpp"
#include "render/renderer/kit/shader_interface.hpp"
#include "render/renderer/kit/uniform_records.hpp"
#include "shaders/graybox.frag.hpp"
#include "shaders/graybox.vert.hpp"

namespace qnr::client {

// What the culling knows of a mesh's extent, in model space.
struct GrayboxBounds {
    std::optional<vessik::mesh::BoundingSphere> sphere;
    std::optional<std::array<vessik::mesh::Vec3, 8>> cuboid;
};

struct Graybox {
    // Loads the mesh from the "graybox" mesh folder. Fails with "Failed to
    // load mesh for graybox".
    static Result<Graybox> create(vessik::render::Services& services, std::array<float, 4> colour,
                                  std::array<float, 4> params, const Mat4& model,
                                  std::string_view mesh_name);

    std::shared_ptr<const vessik::render::GpuMesh> mesh;  // null only where nothing is drawn
    std::string mesh_name;
    GrayboxBounds bounds;
    Mat4 model = identity_matrix();
    std::array<float, 4> colour{};
    std::array<float, 4> params{};
    bool visible = true;
};

// The record each box has in the uniform buffer (std140 on the shader side).
struct GrayboxUniforms {
    Mat4 model;
    std::array<float, 4> colour;
    std::array<float, 4> params;
};
static_assert(sizeof(GrayboxUniforms) == 96);

// Whether a box may be seen: a bounding sphere (centre moved by the model
// matrix, radius kept) is hidden only when it lies wholly outside one plane;
// a cuboid is seen when one of its moved corners is inside all six planes;
// a mesh with neither is always seen.
bool graybox_visible(const GrayboxBounds& bounds, const Mat4& model,
                     const std::array<Plane, 6>& planes);

// Culls every box, storing its flag. True when the visible set differs from
// `bits`, which then takes the new set.
bool cull_grayboxes(std::span<Graybox> boxes, const std::array<Plane, 6>& planes,
                    std::vector<bool>& bits);

// The three boxes the client places at start-up: colour and translation.
struct StartupGraybox {
    std::array<float, 4> colour;
    std::array<float, 3> translation;
};
inline constexpr std::array<StartupGraybox, 3> kStartupGrayboxes = {{
    {{0.085f, 0.08f, 0.09f, 0.0f}, {10.0f, 10.0f, 0.0f}},
    {{0.255f, 0.24f, 0.27f, 0.0f}, {0.0f, 14.1f, 0.0f}},
    {{1.0f, 0.0f, 0.0f, 0.0f}, {0.0f, 14.2f, 10.0f}},
}};
inline constexpr std::array<float, 4> kStartupGrayboxParams = {0.5f, 0.95f, 1.0f, 1.0f};
inline constexpr std::string_view kStartupGrayboxMesh = "cube_graybox";
inline constexpr std::uint32_t kStartupGrayboxCapacity = 3;

// Set 1 of the boxes' pipeline: each box's record, picked by the offset.
inline constexpr auto kGrayboxSet =
    vessik::render::shader_set<1, shaders::graybox_vert, shaders::graybox_frag>().dynamic(
        "Graybox");

class GrayboxGfx : public vessik::render::Plugin {
  public:
    static constexpr vessik::render::DescriptorNeeds kDescriptorNeeds = kGrayboxSet.needs();

    static Result<std::shared_ptr<GrayboxGfx>> create(vessik::render::Services& services,
                                                      FrustumView frustum, std::uint32_t capacity);

    // Appends a box, visible until the next cull. Only `capacity` boxes have
    // room in the uniform buffer; a further one is refused.
    Status add(Graybox box);
    const std::vector<Graybox>& boxes() const { return boxes_; }

    void record(vessik::render::Pass pass, VkCommandBuffer commands) override;
    bool draws_in(vessik::render::Pass pass) const override { return pass == pipeline_.pass; }
    vessik::render::RenderResult<bool> update(vessik::render::RenderParams& params,
                                              const vessik::render::RenderStats& stats) override;
    vessik::render::RenderStatus upload() override;

  private:
    GrayboxGfx(FrustumView frustum, vessik::render::UniformRecords<GrayboxUniforms> records)
        : frustum_(std::move(frustum)), records_(std::move(records)) {}

    FrustumView frustum_;
    vessik::render::DevicePtr device_;
    vessik::render::UniformRecords<GrayboxUniforms> records_;
    vessik::render::DescriptorSetBundle set_;
    vessik::render::PipelineBundle pipeline_;
    VkDescriptorSet camera_set_ = VK_NULL_HANDLE;
    std::vector<Graybox> boxes_;
    std::vector<bool> visible_;
};

}  // namespace qnr::client
