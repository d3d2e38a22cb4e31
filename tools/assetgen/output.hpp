#pragma once
// Where generated assets go: the asset directory, and optionally a preview
// directory that receives a PNG of every texture decoded back from the bytes
// that were written.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "common/error.hpp"
#include "tools/assetgen/texture.hpp"

namespace qnr::assetgen {

struct WrittenFile {
    std::string path;  // relative to the asset directory
    std::uint64_t bytes = 0;
};

class Output {
  public:
    Output(std::filesystem::path asset_dir, std::optional<std::filesystem::path> preview_dir)
        : asset_dir_(std::move(asset_dir)), preview_dir_(std::move(preview_dir)) {}

    // Writes bytes as they are, at a path relative to the asset directory.
    Status file(const std::string& relative, std::span<const std::uint8_t> bytes);
    // Writes one zstd frame of the bytes.
    Status zstd_file(const std::string& relative, std::span<const std::uint8_t> bytes);
    // Encodes the texture and writes textures/<name>.dds.zst, then its preview.
    Status texture(const std::string& name, const TextureSource& source);

    // A picture that is not an asset but helps to judge one (preview only).
    Status extra_preview(const std::string& name, const Image& picture);

    const std::vector<WrittenFile>& written() const { return written_; }

  private:
    Status preview(const std::string& name, std::span<const std::uint8_t> compressed);

    std::filesystem::path asset_dir_;
    std::optional<std::filesystem::path> preview_dir_;
    std::vector<WrittenFile> written_;
};

// Lays a decoded texture out as one picture: a cube map as a horizontal cross
// (+Y on top, then -X, +Z, +X, -Z, and -Y below), other layers side by side.
Image preview_picture(const EncodedTexture& texture);

}  // namespace qnr::assetgen
