/*
 * Loads the renderer's assets from subfolders of the asset path: SPIR-V shaders, mesh files,
 * zstd-compressed DDS textures and raw buffers. It uploads them into device memory and caches each
 * result by name. Every public loader goes through cached, which calls the matching read_ method
 * only on the first request for that name. Textures take the longest path: decode and check the
 * file, plan where each layer and level goes in the staging buffer, copy them there, and record
 * the copies on the transfer queue. Then the image is either blitted into an uncompressed copy for
 * a software rasteriser or made shader-readable on the graphics queue. Textures and buffers both
 * pass through the one staging buffer, so anything larger than it fails to load.
 */
#include "render/renderer/resource_manager.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cstring>
#include <numeric>

#include "common/log.hpp"
#include "common/read_file.hpp"
#include "common/zstd_file.hpp"
#include "dds/dds.hpp"
#include "dds/format_match.hpp"

namespace vessik::render {
namespace {

// The plain format a block-compressed one decodes to without loss (BC4, BC5
// and BC7 decode to 8-bit channels exactly); none for the others.
VkFormat decoded_format(VkFormat compressed) {
    switch (compressed) {
        case VK_FORMAT_BC4_UNORM_BLOCK:
            return VK_FORMAT_R8_UNORM;
        case VK_FORMAT_BC4_SNORM_BLOCK:
            return VK_FORMAT_R8_SNORM;
        case VK_FORMAT_BC5_UNORM_BLOCK:
            return VK_FORMAT_R8G8_UNORM;
        case VK_FORMAT_BC5_SNORM_BLOCK:
            return VK_FORMAT_R8G8_SNORM;
        case VK_FORMAT_BC7_UNORM_BLOCK:
            return VK_FORMAT_R8G8B8A8_UNORM;
        case VK_FORMAT_BC7_SRGB_BLOCK:
            return VK_FORMAT_R8G8B8A8_SRGB;
        default:
            return VK_FORMAT_UNDEFINED;
    }
}

// The first word of every SPIR-V module, compared in host byte order after a plain memcpy.
constexpr std::uint32_t kSpirvMagic = 0x07230203;
// Magic, header and DX10 header before the texture data.
constexpr std::uint64_t kDdsHeaders = 4 + dds::kHeaderSize + 20;

template <class T, class Load>
RenderResult<std::shared_ptr<const T>> cached(
    std::map<std::string, std::shared_ptr<const T>, std::less<>>& cache, std::string_view name,
    Load&& load) {
    // A hit hands back the same shared object to every caller.
    if (auto it = cache.find(name); it != cache.end()) return it->second;
    // Failures are not stored, so a later request for the same name tries the load again.
    auto loaded = load();
    if (!loaded) return render_fail(loaded.error());
    auto shared = std::make_shared<const T>(std::move(*loaded));
    // find takes the string_view directly through std::less<>; only a new entry needs an owned
    // string key.
    cache.emplace(std::string(name), shared);
    return shared;
}

// A file that is not there names the path looked in: with the assets
// elsewhere, that is the player's clue.
RenderError zstd_error(const qnr::zstd::FileError& error, const std::filesystem::path& path) {
    // Only a failure to open the file is prefixed with the path; messages from later stages stand
    // alone.
    if (error.stage == qnr::zstd::Stage::Open) {
        return RenderError::io(fmt::format("{}: {}", path.string(), error.error.chained()),
                               error.error.code());
    }
    return RenderError::io(error.error.chained(), error.error.code());
}

// texture_kind uses this to refuse depth formats, since every copy and blit here names only the
// colour aspect.
bool is_depth_format(VkFormat format) {
    switch (format) {
        case VK_FORMAT_D16_UNORM:
        case VK_FORMAT_D32_SFLOAT:
        case VK_FORMAT_D24_UNORM_S8_UINT:
        case VK_FORMAT_D32_SFLOAT_S8_UINT:
            return true;
        default:
            return false;
    }
}

// The shapes an ImageWrap can hold: one 2D image or one cube, within the
// device's limits, in a format it can sample.
RenderResult<ImageKind> texture_kind(const Device& device, const dds::Dds& file, VkFormat format,
                                     std::string_view name) {
    if (file.depth() != 1 || file.array_size() != 1) {
        return render_fail(RenderError::general(
            fmt::format("Texture {} has depth {} and {} array layers; only single 2D images and "
                        "cube maps load",
                        name, file.depth(), file.array_size())));
    }
    const ImageKind kind = file.is_cubemap() ? ImageKind::Cubemap : ImageKind::Colour2D;
    // Cube maps are checked against the cube limit and everything else against the 2D limit, with
    // width and height each held to that one limit.
    const std::uint32_t limit = kind == ImageKind::Cubemap ? device.limits().maxImageDimensionCube
                                                           : device.limits().maxImageDimension2D;
    if (file.width() > limit || file.height() > limit) {
        return render_fail(
            RenderError::general(fmt::format("Texture {} is {} x {}, beyond the device's {}", name,
                                             file.width(), file.height(), limit)));
    }
    const VkFormatProperties properties = device.format_properties(format);
    // A format the device cannot sample gets only a debug log line and UnsupportedFormat; the
    // caller decides how to report it.
    if (is_depth_format(format) ||
        !(properties.optimalTilingFeatures & VK_FORMAT_FEATURE_SAMPLED_IMAGE_BIT)) {
        QNR_LOG_DEBUG(kResourceTarget, "Texture {}: the device cannot sample format {} here", name,
                      static_cast<int>(format));
        return render_fail(RenderError::Kind::UnsupportedFormat);
    }
    return kind;
}

}  // namespace

RenderResult<std::vector<TextureCopy>> plan_texture_copies(const dds::Dds& file,
                                                           std::uint64_t staging_size) {
    const auto storage = file.storage();
    if (!storage) return render_fail(RenderError::Kind::UnsupportedFormat);
    // Bytes per texel block: 16 for BC7, 3 for a 24-bit format. A format under 8 bits per pixel
    // gives 0, which the max below raises to 1.
    const std::uint64_t block =
        storage->block_compressed ? storage->block_bytes : storage->bits_per_pixel / 8;
    // Copies start at multiples of the texel block, and of four on queues
    // that only transfer.
    const std::uint64_t alignment = std::lcm<std::uint64_t>(4, std::max<std::uint64_t>(1, block));
    std::vector<TextureCopy> copies;
    std::uint64_t end = 0;
    // Layers are the outer loop and levels the inner one, and each copy is placed after the one
    // before it, so the staging buffer is filled in a single forward pass.
    for (std::uint32_t layer = 0; layer < file.layers(); ++layer) {
        for (std::uint32_t level = 0; level < file.mip_levels(); ++level) {
            auto source = file.level_offset(layer, level);
            auto size = file.level_size(level);
            if (!source || !size) {
                return render_fail(RenderError::wrap(
                    RenderError::Kind::Dds, (source ? size.error() : source.error()).text()));
            }
            // Rounds end up to the next multiple of alignment: with end 100 and alignment 12, (100
            // + 11) / 12 * 12 = 108.
            const std::uint64_t at = (end + alignment - 1) / alignment * alignment;
            // Split into two comparisons so that at + size is never computed and cannot overflow:
            // at must lie inside the buffer and the level must fit in what is left.
            if (at > staging_size || *size > staging_size - at) {
                return render_fail(RenderError::general(fmt::format(
                    "Texture of {} x {} with {} levels and {} layers does not fit "
                    "the {}-byte staging buffer",
                    file.width(), file.height(), file.mip_levels(), file.layers(), staging_size)));
            }
            TextureCopy copy;
            copy.source = *source;
            copy.size = *size;
            copy.region.bufferOffset = at;
            copy.region.imageSubresource = {VK_IMAGE_ASPECT_COLOR_BIT, level, layer, 1};
            // Each level halves the size but never goes below 1: for 100 x 40 at level 6, 100 >> 6
            // = 1 and 40 >> 6 = 0, which becomes 1.
            copy.region.imageExtent = {std::max(1u, file.width() >> level),
                                       std::max(1u, file.height() >> level), 1};
            copies.push_back(copy);
            // end marks the first unused byte; the next copy aligns upward from here.
            end = at + *size;
        }
    }
    return copies;
}

RenderStatus require_vertex_type(const GpuMesh& mesh, mesh::VertexType type) {
    // There is no conversion between vertex types; a mismatch fails with WrongVertexType.
    if (mesh.vertex_type != type) return render_fail(RenderError::Kind::WrongVertexType);
    return {};
}

ResourceManager::ResourceManager(Uploader uploader, std::filesystem::path asset_path)
    : uploader_(std::move(uploader)), asset_path_(std::move(asset_path)) {}

RenderResult<std::shared_ptr<const ShaderModule>> ResourceManager::shader(std::string_view name) {
    return cached(shaders_, name, [&] { return read_shader(name); });
}

RenderResult<std::shared_ptr<const GpuMesh>> ResourceManager::load_mesh(
    std::string_view subdirectory, std::string_view name) {
    return cached(meshes_, name, [&] { return read_mesh(subdirectory, name); });
}

RenderResult<std::shared_ptr<const Texture>> ResourceManager::load_texture(std::string_view name) {
    return cached(textures_, name, [&] { return read_texture(name); });
}

RenderResult<std::shared_ptr<const DeviceLocalBuffer>> ResourceManager::load_buffer(
    VkBufferUsageFlags usage, std::string_view name) {
    return cached(buffers_, name, [&] { return read_buffer(usage, name); });
}

RenderResult<ImageView> ResourceManager::image_view(const Texture& texture) {
    return texture.sampled().view(texture.components);
}

RenderResult<BufferView> ResourceManager::buffer_view(const DeviceLocalBuffer& buffer,
                                                      VkFormat format) {
    return buffer.view(format);
}

RenderResult<ShaderModule> ResourceManager::read_shader(std::string_view name) const {
    const auto path = asset_path_ / "shaders" / (std::string(name) + ".spv");
    auto bytes = qnr::read_file(path);
    if (!bytes) {
        return render_fail(RenderError::io(
            fmt::format("{}: {}", path.string(), bytes.error().message()), bytes.error()));
    }
    // The driver reads whatever it is handed as SPIR-V, so a file that is not
    // one stops here.
    std::uint32_t magic = 0;
    // A file shorter than 4 bytes keeps magic 0 and fails the check below.
    if (bytes->size() >= 4) std::memcpy(&magic, bytes->data(), 4);
    if (bytes->size() % 4 != 0 || magic != kSpirvMagic) {
        return render_fail(RenderError::io(
            fmt::format("{} is not a SPIR-V module ({} bytes)", path.string(), bytes->size())));
    }
    // Copied into 32-bit words because pCode must point at 4-byte-aligned data, which a byte
    // vector does not guarantee.
    std::vector<std::uint32_t> words(bytes->size() / 4);
    std::memcpy(words.data(), bytes->data(), bytes->size());

    const Device& device = *uploader_.device;
    VkShaderModuleCreateInfo info{};
    info.sType = VK_STRUCTURE_TYPE_SHADER_MODULE_CREATE_INFO;
    // codeSize counts bytes, not words.
    info.codeSize = bytes->size();
    info.pCode = words.data();
    VkShaderModule module = VK_NULL_HANDLE;
    VESSIK_VK_TRY(device.fns().vkCreateShaderModule(device.handle(), &info, nullptr, &module));
    return ShaderModule(uploader_.device, module);
}

RenderResult<GpuMesh> ResourceManager::read_mesh(std::string_view subdirectory,
                                                 std::string_view name) {
    const auto path =
        asset_path_ / "meshes" / std::string(subdirectory) / (std::string(name) + ".mesh");
    auto file = mesh::read_mesh_file(path);
    if (!file) {
        std::error_code ec;
        // If the file exists, the reader's own message explains the failure. If it does not exist,
        // or the check itself fails, the message is prefixed with the path that was looked in.
        if (std::filesystem::exists(path, ec)) {
            return render_fail(RenderError::wrap(RenderError::Kind::Mesh, file.error().text()));
        }
        return render_fail(RenderError::wrap(
            RenderError::Kind::Mesh, fmt::format("{}: {}", path.string(), file.error().text())));
    }
    const mesh::VertexType type = file->vertex_type();

    // Each buffer is sized from an element size and a count. Indices are 16-bit, so index_bytes
    // must hold index_count two-byte values.
    auto vertices = upload_bytes(uploader_, file->vertex_bytes().data(), mesh::vertex_stride(type),
                                 file->vertex_count(), VK_BUFFER_USAGE_VERTEX_BUFFER_BIT,
                                 Placement::Freeable, std::string(name) + " Vertex Buffer");
    if (!vertices) return render_fail(vertices.error());
    auto indices = upload_bytes(uploader_, file->index_bytes().data(), sizeof(std::uint16_t),
                                file->index_count(), VK_BUFFER_USAGE_INDEX_BUFFER_BIT,
                                Placement::Freeable, std::string(name) + " Index Buffer");
    if (!indices) return render_fail(indices.error());

    return GpuMesh{std::move(*vertices),
                   std::move(*indices),
                   static_cast<std::uint32_t>(file->index_count()),
                   type,
                   file->bounding_sphere,
                   file->bounding_cuboid,
                   std::move(file->strings),
                   std::move(file->floats),
                   std::move(file->vec4s)};
}

namespace {

// The file's levels laid out in the staging buffer as the copies take them.
RenderStatus stage_texture(const Uploader& uploader, const dds::Dds& file,
                           std::span<const TextureCopy> copies) {
    // The staging block must be mapped into host memory; if it is not, the result is
    // MemoryNotHostWritable.
    std::byte* staging = uploader.staging.block().mapped();
    if (staging == nullptr) return render_fail(RenderError::Kind::MemoryNotHostWritable);
    for (const TextureCopy& copy : copies) {
        // Each level goes to its planned offset; plan_texture_copies has already checked that
        // every copy fits.
        std::memcpy(staging + copy.region.bufferOffset, file.data.data() + copy.source, copy.size);
    }
    // The block is marked dirty before memory.flush, and the flush's status is returned to the
    // caller.
    uploader.staging.block().mark_dirty();
    return uploader.memory.flush();
}

// A software rasteriser decodes BC4, BC5 and BC7 texels one at a time in
// plain code on every sample, eight times over for a trilinear tap: the lawn
// alone took a third of a second per frame at 640 x 360. Decoded once by the
// driver itself, with a blit of each level at its own size, the samples read
// plain texels of the very same values. (With separate queue families the
// image would first have to change hands; such devices are GPUs, which
// decode in hardware.)
bool decode_on_device(const Device& device, VkFormat format, VkFormat plain, bool handover) {
    // Requires every bit in feature, not just one: the plain format needs both blit-destination
    // and sampling support.
    const auto blits = [&](VkFormat f, VkFormatFeatureFlags feature) {
        return (device.format_properties(f).optimalTilingFeatures & feature) == feature;
    };
    // All five conditions must hold. If any one fails, the compressed image is sampled directly.
    return device.physical().properties.deviceType == VK_PHYSICAL_DEVICE_TYPE_CPU &&
           plain != VK_FORMAT_UNDEFINED && !handover &&
           blits(format, VK_FORMAT_FEATURE_BLIT_SRC_BIT) &&
           blits(plain, VK_FORMAT_FEATURE_BLIT_DST_BIT | VK_FORMAT_FEATURE_SAMPLED_IMAGE_BIT);
}

// The staged levels into the image on the transfer queue, which releases it
// to the graphics queue where they differ (`ready` names both families).
RenderStatus copy_levels(const Uploader& uploader, const ImageWrap& image,
                         std::span<const TextureCopy> copies, const VkImageMemoryBarrier& ready,
                         bool handover) {
    std::vector<VkBufferImageCopy> regions;
    regions.reserve(copies.size());
    for (const TextureCopy& copy : copies) regions.push_back(copy.region);
    const DeviceFunctions& vk = uploader.device->fns();
    return uploader.commander.run_upload([&](VkCommandBuffer commands) {
        // The transition starts from UNDEFINED with source access 0: earlier contents are
        // discarded, which is fine because the copy writes every planned level.
        image.transition(commands, 0, VK_ACCESS_TRANSFER_WRITE_BIT, VK_IMAGE_LAYOUT_UNDEFINED,
                         VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, VK_PIPELINE_STAGE_TRANSFER_BIT,
                         VK_PIPELINE_STAGE_TRANSFER_BIT);
        vk.vkCmdCopyBufferToImage(commands, uploader.staging.handle(), image.handle(),
                                  VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL,
                                  static_cast<std::uint32_t>(regions.size()), regions.data());
        // Without separate queue families the image stays in TRANSFER_DST; decoded_copy or
        // make_sampleable moves it on from there.
        if (!handover) return;
        // The release half of the transfer reuses the same barrier as the acquire; on the
        // releasing queue the destination access is cleared to 0.
        VkImageMemoryBarrier release = ready;
        release.dstAccessMask = 0;
        vk.vkCmdPipelineBarrier(commands, VK_PIPELINE_STAGE_TRANSFER_BIT,
                                VK_PIPELINE_STAGE_BOTTOM_OF_PIPE_BIT, 0, 0, nullptr, 0, nullptr, 1,
                                &release);
    });
}

// A copy of `image` in the plain format, blitted level by level; both end
// shader-readable, since the texture keeps the file's image beside it.
RenderResult<ImageWrap> decoded_copy(const Uploader& uploader, const ImageWrap& image,
                                     const dds::Dds& file, ImageKind kind, VkFormat plain,
                                     std::string_view name) {
    // The copy has the source's size, level count and kind but the plain format, and needs only
    // transfer-destination and sampled usage.
    auto decoded = ImageWrap::create(
        uploader.device, uploader.memory, plain, {file.width(), file.height()}, file.mip_levels(),
        kind, VK_IMAGE_TILING_OPTIMAL, VK_IMAGE_USAGE_TRANSFER_DST_BIT | VK_IMAGE_USAGE_SAMPLED_BIT,
        Placement::Freeable, "texture " + std::string(name));
    if (!decoded) return render_fail(decoded.error());
    const DeviceFunctions& vk = uploader.device->fns();
    const std::uint32_t layers = image_layers(kind);
    auto blitted = uploader.commander.run_graphics([&](VkCommandBuffer commands) {
        // Makes the buffer copy's writes visible to the blit's reads, and moves the source into a
        // layout the blit can read from.
        image.transition(commands, VK_ACCESS_TRANSFER_WRITE_BIT, VK_ACCESS_TRANSFER_READ_BIT,
                         VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL,
                         VK_PIPELINE_STAGE_TRANSFER_BIT, VK_PIPELINE_STAGE_TRANSFER_BIT);
        decoded->transition(commands, 0, VK_ACCESS_TRANSFER_WRITE_BIT, VK_IMAGE_LAYOUT_UNDEFINED,
                            VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, VK_PIPELINE_STAGE_TRANSFER_BIT,
                            VK_PIPELINE_STAGE_TRANSFER_BIT);
        // Source and destination extents are equal at every level, so nothing is scaled; with
        // nearest filtering each decoded texel is copied as it is.
        for (std::uint32_t level = 0; level < file.mip_levels(); ++level) {
            const auto w = static_cast<std::int32_t>(std::max(1u, file.width() >> level));
            const auto h = static_cast<std::int32_t>(std::max(1u, file.height() >> level));
            VkImageBlit region{};
            // One blit covers every layer of a level, so all faces of a cube map are decoded
            // together.
            region.srcSubresource = {VK_IMAGE_ASPECT_COLOR_BIT, level, 0, layers};
            region.srcOffsets[1] = {w, h, 1};
            region.dstSubresource = region.srcSubresource;
            region.dstOffsets[1] = {w, h, 1};
            vk.vkCmdBlitImage(commands, image.handle(), VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL,
                              decoded->handle(), VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, 1, &region,
                              VK_FILTER_NEAREST);
        }
        const VkPipelineStageFlags samplers =
            VK_PIPELINE_STAGE_VERTEX_SHADER_BIT | VK_PIPELINE_STAGE_FRAGMENT_SHADER_BIT;
        decoded->transition(commands, VK_ACCESS_TRANSFER_WRITE_BIT, VK_ACCESS_SHADER_READ_BIT,
                            VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL,
                            VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL,
                            VK_PIPELINE_STAGE_TRANSFER_BIT, samplers);
        // The compressed original is also left shader-readable, since the texture keeps it beside
        // the decoded copy.
        image.transition(commands, VK_ACCESS_TRANSFER_READ_BIT, VK_ACCESS_SHADER_READ_BIT,
                         VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL,
                         VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL, VK_PIPELINE_STAGE_TRANSFER_BIT,
                         samplers);
    });
    if (!blitted) return render_fail(blitted.error());
    return std::move(*decoded);
}

// The graphics queue's side of `ready`: the acquire where the families
// differ, else the barrier that makes the copied image shader-readable.
// Vertex and fragment shaders both sample textures, so both stages wait.
RenderStatus make_sampleable(const Uploader& uploader, const VkImageMemoryBarrier& ready,
                             bool handover) {
    const DeviceFunctions& vk = uploader.device->fns();
    return uploader.commander.run_graphics([&](VkCommandBuffer commands) {
        VkImageMemoryBarrier acquire = ready;
        // On the acquiring queue the source access is cleared to 0; the layouts and families stay
        // exactly as in the release.
        if (handover) acquire.srcAccessMask = 0;
        vk.vkCmdPipelineBarrier(
            commands, VK_PIPELINE_STAGE_TRANSFER_BIT,
            VK_PIPELINE_STAGE_VERTEX_SHADER_BIT | VK_PIPELINE_STAGE_FRAGMENT_SHADER_BIT, 0, 0,
            nullptr, 0, nullptr, 1, &acquire);
    });
}

}  // namespace

RenderResult<Texture> ResourceManager::read_texture(std::string_view name) {
    const auto path = asset_path_ / "textures" / (std::string(name) + ".dds.zst");
    // Anything larger could not be staged; the limit also keeps a small
    // hostile file from inflating without bound.
    auto bytes = qnr::zstd::read_file(path, kDdsHeaders + uploader_.staging.size());
    if (!bytes) return render_fail(zstd_error(bytes.error(), path));
    auto file = dds::Dds::decode(*bytes);
    if (!file) return render_fail(RenderError::wrap(RenderError::Kind::Dds, file.error().text()));
    auto match = dds::match_format(*file);
    // match_format supplies both the Vulkan format and the component mapping stored in the
    // texture.
    if (!match) return render_fail(RenderError::Kind::UnsupportedFormat);

    const Device& device = *uploader_.device;
    auto kind = texture_kind(device, *file, match->format, name);
    if (!kind) return render_fail(kind.error());
    auto copies = plan_texture_copies(*file, uploader_.staging.size());
    if (!copies) return render_fail(copies.error());
    // The levels are staged before any image exists, so a staging failure leaves nothing on the
    // device to clean up.
    if (auto staged = stage_texture(uploader_, *file, *copies); !staged)
        return render_fail(staged.error());

    const VkFormat plain = decoded_format(match->format);
    const auto handover = ownership_transfer(device.queue_indices());
    const bool decode = decode_on_device(device, match->format, plain, handover.has_value());
    auto image = ImageWrap::create(uploader_.device, uploader_.memory, match->format,
                                   {file->width(), file->height()}, file->mip_levels(), *kind,
                                   VK_IMAGE_TILING_OPTIMAL,
                                   VK_IMAGE_USAGE_TRANSFER_DST_BIT | VK_IMAGE_USAGE_SAMPLED_BIT |
                                       (decode ? VK_IMAGE_USAGE_TRANSFER_SRC_BIT : 0),
                                   Placement::Freeable, "texture " + std::string(name));
    if (!image) return render_fail(image.error());

    // With separate families the transfer queue releases the image in the
    // same layout change the graphics queue then acquires it with; both
    // barriers must name the same layouts and families.
    VkImageMemoryBarrier ready = image->barrier(
        VK_ACCESS_TRANSFER_WRITE_BIT, VK_ACCESS_SHADER_READ_BIT,
        VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL);
    if (handover) {
        ready.srcQueueFamilyIndex = handover->from;
        ready.dstQueueFamilyIndex = handover->to;
    }
    if (auto copied = copy_levels(uploader_, *image, *copies, ready, handover.has_value()); !copied)
        return render_fail(copied.error());

    // The decode path skips make_sampleable because decoded_copy already leaves both images
    // shader-readable.
    if (decode) {
        auto decoded = decoded_copy(uploader_, *image, *file, *kind, plain, name);
        if (!decoded) return render_fail(decoded.error());
        QNR_LOG_DEBUG(kResourceTarget,
                      "Loaded texture {} ({} x {}, {} levels, {} layers), decoded for a software "
                      "rasteriser",
                      name, file->width(), file->height(), file->mip_levels(), file->layers());
        return Texture{std::move(*image), match->components, std::move(*decoded)};
    }
    if (auto readied = make_sampleable(uploader_, ready, handover.has_value()); !readied)
        return render_fail(readied.error());
    QNR_LOG_DEBUG(kResourceTarget, "Loaded texture {} ({} x {}, {} levels, {} layers)", name,
                  file->width(), file->height(), file->mip_levels(), file->layers());
    return Texture{std::move(*image), match->components, std::nullopt};
}

RenderResult<DeviceLocalBuffer> ResourceManager::read_buffer(VkBufferUsageFlags usage,
                                                             std::string_view name) {
    const auto path = asset_path_ / "buffers" / (std::string(name) + ".raw.zst");
    // Decoded bytes go straight into the mapped staging memory; the decoder's
    // limit stops a file that would not fit before the writer runs out.
    ByteWriter writer = uploader_.staging.writer();
    auto size = qnr::zstd::decode_file(
        path,
        [&](std::span<const std::uint8_t> piece) -> qnr::Status {
            // Each decompressed piece goes straight into the mapped staging memory; if the writer
            // fails, decoding stops with its message.
            if (auto ok = writer.write_all(std::as_bytes(piece)); !ok) {
                return qnr::fail(ok.error().text());
            }
            return {};
        },
        uploader_.staging.size());
    if (!size) return render_fail(zstd_error(size.error(), path));
    // An empty file is refused here, since Vulkan buffers need a size greater than zero.
    if (*size == 0) {
        return render_fail(RenderError::general(fmt::format("Buffer {} is empty", name)));
    }

    auto buffer = DeviceLocalBuffer::create(uploader_.device, uploader_.memory, *size, usage,
                                            Placement::Freeable, "buffer " + std::string(name));
    if (!buffer) return render_fail(buffer.error());
    // Copies exactly the decoded byte count from the start of staging into the new buffer.
    if (auto ok = copy_from_staging(uploader_, *buffer, *size); !ok) return render_fail(ok.error());
    return std::move(*buffer);
}

}  // namespace vessik::render
