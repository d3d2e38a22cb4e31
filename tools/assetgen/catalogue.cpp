#include "tools/assetgen/catalogue.hpp"

#include "tools/assetgen/lawn.hpp"

namespace qnr::assetgen {
namespace {

// Texture sizes: large enough to look sharp in the demo, small enough that
// the whole set builds in seconds on two cores.
constexpr int kLawnSize = 1024;

Image red_only(const Image& image) { return image; }

Status build_lawn(Output& out) {
    LawnMaps maps = make_lawn(kLawnSize, 0x1A3Bu);
    auto tex = [](DxgiFormat format, MipFilter filter, Image image) {
        TextureSource s;
        s.format = format;
        s.filter = filter;
        s.layers.push_back(std::move(image));
        return s;
    };
    if (auto ok = out.texture("lawn_albedo_BC7",
                              tex(DxgiFormat::BC7_UNORM_SRGB, MipFilter::Srgb, maps.albedo));
        !ok)
        return ok;
    if (auto ok = out.texture("lawn_normal_BC7",
                              tex(DxgiFormat::BC7_UNORM, MipFilter::Normal, maps.normal));
        !ok)
        return ok;
    if (auto ok = out.texture("lawn_ao_BC4",
                              tex(DxgiFormat::BC4_UNORM, MipFilter::Linear, red_only(maps.ao)));
        !ok)
        return ok;
    if (auto ok = out.texture("lawn_roughness_BC4",
                              tex(DxgiFormat::BC4_UNORM, MipFilter::Linear, maps.roughness));
        !ok)
        return ok;
    return out.texture("lawn_cavity_BC4", tex(DxgiFormat::BC4_UNORM, MipFilter::Linear, maps.cavity));
}

}  // namespace

std::vector<AssetJob> asset_jobs() {
    return {
        {"lawn textures", build_lawn},
    };
}

}  // namespace qnr::assetgen
