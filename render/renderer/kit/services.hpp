#pragma once
// What a plug-in may ask of the renderer while it builds its objects or
// rebuilds them for a new surface: the device and its memory, assets,
// pipelines, descriptor sets and samplers, the camera's set 0 and the
// surface's few facts. The renderer's frame loop and its passes stay out of
// reach.

#include <optional>
#include <span>

#include "render/renderer/frame/capture.hpp"
#include "render/renderer/kit/samplers.hpp"
#include "render/renderer/pipeline.hpp"
#include "render/renderer/resource_manager.hpp"
#include "render/renderer/upload.hpp"

namespace vessik::render {

// Set 0 of every scene pipeline: one uniform buffer, binding 0, read by the
// vertex and fragment stages. The renderer owns the set; the camera plug-in
// points it at its buffer.
struct CameraSet {
    VkDescriptorSetLayout layout = VK_NULL_HANDLE;
    VkDescriptorSet set = VK_NULL_HANDLE;
};

class Services {
  public:
    virtual ~Services() = default;

    virtual const DevicePtr& device() const = 0;
    virtual MemoryManager& memory() = 0;
    // The staging road to device-local memory.
    virtual Uploader uploader() = 0;
    // Meshes, textures, buffers and shaders by name under the asset path.
    virtual ResourceManager& resources() = 0;

    virtual RenderResult<PipelineBundle> create_pipeline(
        const PipelineDescription& description) = 0;
    virtual RenderResult<DescriptorSetBundle> create_descriptor_set(
        std::span<const DescriptorBinding> bindings) = 0;
    virtual RenderResult<Sampler> create_sampler(const SamplerDescription& description) = 0;
    virtual const CameraSet& camera_set() const = 0;

    virtual VkExtent2D extent() const = 0;
    // The part of the targets the scene passes draw into at the current
    // resolution scale (plug-ins hear of changes through scene_resize).
    virtual VkExtent2D scene_extent() const = 0;
    virtual const VkViewport& viewport() const = 0;
    // Whether UI plug-ins, whose layer post copies into the swapchain image
    // as it is, must encode gamma in their shaders.
    virtual bool needs_gamma() const = 0;
    virtual bool reversed_depth() const = 0;

    // Reading presented frames back (screenshots). Only where the swapchain
    // images allow transfer-source use, which the surface decides.
    virtual bool can_capture() const = 0;
    // Copies the next presented frame to host memory; false while an earlier
    // request has not been handed over by poll_capture.
    virtual bool request_capture() = 0;
    // The copied frame once it is ready, never waiting for it; an error when
    // the request could not be served.
    virtual RenderResult<std::optional<CapturedFrame>> poll_capture() = 0;
};

}  // namespace vessik::render
