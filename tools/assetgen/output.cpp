/*
 * Output writes generated files under the asset directory and records each successful write in
 * written_, which callers read back to report counts and sizes. zstd_file and texture compress
 * their data before passing it to file. texture also encodes to DDS first and, when a preview
 * directory is set, decodes the very bytes it wrote back into a PNG. preview_picture arranges the
 * decoded layers into one image. Failures return a Status whose context names the file or asset.
 */
#include "tools/assetgen/output.hpp"

#include "tools/assetgen/files.hpp"

namespace qnr::assetgen {

Status Output::file(const std::string& relative, std::span<const std::uint8_t> bytes) {
    // A write is recorded only after it succeeds. The recorded size is what landed on disk, so
    // compressed files count their compressed bytes.
    if (auto ok = write_file(asset_dir_ / relative, bytes); !ok) return ok;
    written_.push_back({relative, bytes.size()});
    return {};
}

Status Output::zstd_file(const std::string& relative, std::span<const std::uint8_t> bytes) {
    auto packed = zstd_compress(bytes);
    if (!packed) return std::unexpected(packed.error().context("cannot compress " + relative));
    return file(relative, *packed);
}

Status Output::texture(const std::string& name, const TextureSource& source) {
    auto dds = write_dds(encode_texture(source));
    if (!dds) return std::unexpected(dds.error().context("texture " + name));
    auto packed = zstd_compress(*dds);
    if (!packed) return std::unexpected(packed.error().context("cannot compress " + name));
    if (auto ok = file("textures/" + name + ".dds.zst", *packed); !ok) return ok;
    // A failing preview makes texture fail even though its asset file is already written and
    // recorded.
    if (preview_dir_) return preview(name, *packed);
    return {};
}

Status Output::extra_preview(const std::string& name, const Image& picture) {
    if (!preview_dir_) return {};
    return write_png(*preview_dir_ / (name + ".png"), picture);
}

Status Output::preview(const std::string& name, std::span<const std::uint8_t> compressed) {
    // Everything from the written bytes on, so the picture shows what ships.
    auto dds = zstd_decompress(compressed);
    if (!dds) return std::unexpected(dds.error().context("preview of " + name));
    auto texture = read_dds(*dds);
    if (!texture) return std::unexpected(texture.error().context("preview of " + name));
    Image picture = preview_picture(*texture);
    // preview_picture signals a layer that would not decode with an empty Image of width 0.
    if (picture.width == 0) return fail("preview of " + name + ": texture does not decode");
    return write_png(*preview_dir_ / (name + ".png"), picture);
}

Image preview_picture(const EncodedTexture& t) {
    std::vector<Image> faces;
    for (const auto& layer : t.layers) {
        // Only level 0 of each layer is decoded, at the texture's full width and height.
        auto img = decode_level(t.format, layer[0], t.width, t.height);
        if (!img) return Image();
        faces.push_back(std::move(*img));
    }
    auto blit = [](Image& dst, const Image& src, int ox, int oy) {
        for (int y = 0; y < src.height; ++y)
            for (int x = 0; x < src.width; ++x) dst.at(ox + x, oy + y) = src.at(x, y);
    };
    // The cross layout needs both the cube flag and exactly six layers. It is 4w by 3h, and the
    // six unused cells stay grey; w = 256 gives 1024 by 768.
    if (t.cube && faces.size() == 6) {
        const int w = t.width, h = t.height;
        Image cross(4 * w, 3 * h);
        for (auto& p : cross.pixels) p = Rgba8{64, 64, 64, 255};
        blit(cross, faces[2], w, 0);      // +Y
        blit(cross, faces[1], 0, h);      // -X
        blit(cross, faces[4], w, h);      // +Z
        blit(cross, faces[0], 2 * w, h);  // +X
        blit(cross, faces[5], 3 * w, h);  // -Z
        blit(cross, faces[3], w, 2 * h);  // -Y
        return cross;
    }
    // Any other texture is a strip, with layer i starting at x = i * width.
    Image strip(t.width * static_cast<int>(faces.size()), t.height);
    for (std::size_t i = 0; i < faces.size(); ++i) {
        blit(strip, faces[i], static_cast<int>(i) * t.width, 0);
    }
    return strip;
}

}  // namespace qnr::assetgen
