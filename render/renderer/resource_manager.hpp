#pragma once
// Every GPU asset the scene loads from the asset directory, by name: shader
// modules, meshes, textures and raw buffers. Each is read and uploaded once;
// a second request for a name returns the object the first one made. A failed
// load leaves nothing in its cache, so a request after the file is mended
// loads it.
//
// Loads block the graphics thread until their uploads have finished: they
// share the one staging buffer, and the assets are few and loaded at start-up.

#include <array>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "dds/dds.hpp"
#include "mesh/mesh.hpp"
#include "render/renderer/buffer.hpp"
#include "render/renderer/image_wrap.hpp"
#include "render/renderer/upload.hpp"

namespace vessik::render {

// A mesh file on the GPU. Drawing uses the two buffers and the index count;
// the rest is what the file carried besides, for scene code that wants it.
struct GpuMesh {
    static constexpr VkIndexType kIndexType = VK_INDEX_TYPE_UINT16;

    DeviceLocalBuffer vertex_buffer;  // packed records, stride vertex_stride(vertex_type)
    DeviceLocalBuffer index_buffer;   // u16 indices, three per triangle
    std::uint32_t index_count = 0;
    mesh::VertexType vertex_type;
    std::optional<mesh::BoundingSphere> bounding_sphere;
    std::optional<std::array<mesh::Vec3, 8>> bounding_cuboid;
    std::vector<std::pair<std::string, std::string>> strings;
    std::vector<std::pair<std::string, float>> floats;
    std::vector<std::pair<std::string, mesh::Vec4>> vec4s;
};

// WrongVertexType unless the mesh has the layout its user's pipeline reads.
RenderStatus require_vertex_type(const GpuMesh& mesh, mesh::VertexType type);

// A sampled image with the swizzle its views need: files stored in BGRA order
// are uploaded as RGBA and swapped back when sampled.
struct Texture {
    ImageWrap image;
    VkComponentMapping components = kIdentityComponents;
    // On a software rasteriser, the block-compressed image decoded once into
    // a plain format holding the same values; views are made of it, since
    // that driver would otherwise decode every texel on every sample.
    std::optional<ImageWrap> decoded;

    const ImageWrap& sampled() const { return decoded ? *decoded : image; }
};

// One (layer, mip level) of a texture: its bytes in the file's data and the
// region that copies them from the staging buffer into the image.
struct TextureCopy {
    std::uint64_t source = 0;
    std::uint64_t size = 0;
    VkBufferImageCopy region{};
};

// The copies of every layer and level, layer after layer, placed in the
// staging buffer from byte 0. The file's own packing is kept where it is
// already aligned, which holds for every compressed and four-byte format;
// levels of narrower formats move up to the next offset a copy may start at.
// A General error when the texture does not fit `staging_size`.
RenderResult<std::vector<TextureCopy>> plan_texture_copies(const dds::Dds& file,
                                                           std::uint64_t staging_size);

inline constexpr std::string_view kResourceTarget = "vessik_render::renderer::resource_manager";

class ResourceManager {
  public:
    // The uploader's objects must outlive the manager; the Renderer owns both.
    ResourceManager(Uploader uploader, std::filesystem::path asset_path);

    ResourceManager(ResourceManager&&) = default;
    ResourceManager(const ResourceManager&) = delete;
    ResourceManager& operator=(const ResourceManager&) = delete;
    ResourceManager& operator=(ResourceManager&&) = delete;

    const std::filesystem::path& asset_path() const { return asset_path_; }

    // shaders/NAME.spv; the name carries the stage ("terrain.vert").
    RenderResult<std::shared_ptr<const ShaderModule>> shader(std::string_view name);
    // meshes/SUBDIRECTORY/NAME.mesh, cached under NAME alone: a second
    // request from another subdirectory gets the first mesh.
    RenderResult<std::shared_ptr<const GpuMesh>> load_mesh(std::string_view subdirectory,
                                                           std::string_view name);
    // textures/NAME.dds.zst, sampled by vertex and fragment shaders.
    RenderResult<std::shared_ptr<const Texture>> load_texture(std::string_view name);
    // buffers/NAME.raw.zst, exactly its decoded size. The usage of the first
    // request is the one the buffer is made with.
    RenderResult<std::shared_ptr<const DeviceLocalBuffer>> load_buffer(VkBufferUsageFlags usage,
                                                                       std::string_view name);

    // A view over the whole texture with its swizzle (a cube view for cube maps).
    static RenderResult<ImageView> image_view(const Texture& texture);
    // A view over the whole buffer (uniform texel buffers).
    static RenderResult<BufferView> buffer_view(const DeviceLocalBuffer& buffer, VkFormat format);

  private:
    template <class T>
    using Cache = std::map<std::string, std::shared_ptr<const T>, std::less<>>;

    RenderResult<ShaderModule> read_shader(std::string_view name) const;
    RenderResult<GpuMesh> read_mesh(std::string_view subdirectory, std::string_view name);
    RenderResult<Texture> read_texture(std::string_view name);
    RenderResult<DeviceLocalBuffer> read_buffer(VkBufferUsageFlags usage, std::string_view name);

    Uploader uploader_;
    std::filesystem::path asset_path_;
    Cache<ShaderModule> shaders_;
    Cache<GpuMesh> meshes_;
    Cache<Texture> textures_;
    Cache<DeviceLocalBuffer> buffers_;
};

}  // namespace vessik::render
