/*
 * Lists the asset jobs in build order and defines each job's build function. Every build function
 * generates its data from a fixed size and seed, hands files, textures and preview images to the
 * Output, and returns the first failing Status unchanged. lawn_means_glsl regenerates the lawn
 * maps with the same size and seed that build_lawn uses, so its constants describe the same pixels
 * that ship.
 */
#include "tools/assetgen/catalogue.hpp"

#include <cstdio>
#include <optional>

#include "client/data/star_file.hpp"
#include "mesh/mesh.hpp"
#include "tools/assetgen/font_atlas_gen.hpp"
#include "tools/assetgen/galaxy.hpp"
#include "tools/assetgen/lawn.hpp"
#include "tools/assetgen/meshes.hpp"
#include "tools/assetgen/parallel.hpp"
#include "tools/assetgen/preview_pictures.hpp"
#include "tools/assetgen/star_catalogue.hpp"
#include "tools/assetgen/terrain.hpp"
#include "tools/assetgen/ui_atlas.hpp"

namespace qnr::assetgen {
namespace {

// Texture sizes: large enough to look sharp in the demo, small enough that
// the whole set builds in seconds on two cores.
constexpr int kLawnSize = 1024;
// Edge length in texels of each of the six cube faces.
constexpr int kGalaxyFace = 512;

// Fixed seeds: the same source always gives the same bytes.
constexpr std::uint32_t kLawnSeed = 0x1A3Bu;
// Each generator has its own seed, so changing one asset leaves the bytes of the others unchanged.
constexpr std::uint32_t kGalaxySeed = 0x6A1Au;
constexpr std::uint32_t kTerrainSeed = 0x7E44u;
constexpr std::uint32_t kStarSeed = 0x57A25u;

// Wraps one image as a one-layer texture source; the image is moved in and the other fields keep
// their defaults.
TextureSource single(DxgiFormat format, MipFilter filter, Image image) {
    TextureSource s;
    s.format = format;
    s.filter = filter;
    s.layers.push_back(std::move(image));
    return s;
}

// Averages only the red channel, scaled to 0..1. lawn_means_glsl uses it for the roughness, AO and
// cavity maps.
float mean_red(const Image& image) {
    double sum = 0.0;
    for (const Rgba8& p : image.pixels) sum += p.r / 255.0;
    return static_cast<float>(sum / static_cast<double>(image.pixels.size()));
}

// The five textures are written in table order, and the first failure stops the job, so any
// textures after the failing one are not written.
Status build_lawn(Output& out) {
    LawnMaps maps = make_lawn(kLawnSize, kLawnSeed);
    // Colour is stored as sRGB, the data maps as plain values.
    const std::pair<const char*, TextureSource> textures[] = {
        {"lawn_albedo_BC7", single(DxgiFormat::BC7_UNORM_SRGB, MipFilter::Srgb, maps.albedo)},
        {"lawn_normal_BC7", single(DxgiFormat::BC7_UNORM, MipFilter::Normal, maps.normal)},
        {"lawn_ao_BC4", single(DxgiFormat::BC4_UNORM, MipFilter::Linear, maps.ao)},
        {"lawn_roughness_BC4", single(DxgiFormat::BC4_UNORM, MipFilter::Linear, maps.roughness)},
        {"lawn_cavity_BC4", single(DxgiFormat::BC4_UNORM, MipFilter::Linear, maps.cavity)},
    };
    for (const auto& [name, source] : textures) {
        if (auto ok = out.texture(name, source); !ok) return ok;
    }
    return {};
}

Status build_galaxy(Output& out) {
    TextureSource s;
    s.format = DxgiFormat::BC1_UNORM_SRGB;
    s.filter = MipFilter::Srgb;
    s.cube = true;
    // The faces become layers in the order make_galaxy returns them; with cube set, they are the
    // six faces of one cube.
    for (Image& face : make_galaxy(kGalaxyFace, kGalaxySeed)) s.layers.push_back(std::move(face));
    return out.texture("milkyway_cubemap_BC1", s);
}

// After writing the atlas, it encodes the same source again, passes it through DDS bytes and back,
// and decodes layer 0, level 0. The preview window is therefore assembled from the pixels that
// remain after compression, not from the source image.
Status build_ui_atlas(Output& out) {
    TextureSource s = single(DxgiFormat::BC7_UNORM_SRGB, MipFilter::Srgb, make_ui_atlas());
    s.mipmaps = false;  // drawn at pixel scale from mip level 0 only
    if (auto ok = out.texture("ui_atlas_BC7", s); !ok) return ok;
    // The frame as the chat window shows it, from the encoded atlas.
    auto file = write_dds(encode_texture(s));
    // Each step's error is passed up unchanged, so the Status names the step that failed.
    if (!file) return std::unexpected(file.error());
    auto dds = read_dds(*file);
    if (!dds) return std::unexpected(dds.error());
    auto decoded = decode_level(dds->format, dds->layers[0][0], dds->width, dds->height);
    if (!decoded) return std::unexpected(decoded.error());
    return out.extra_preview("ui_window_example", assemble_window(*decoded, 470, 150));
}

// The raw samples go out zstd-compressed. The relief preview is drawn from the same samples at
// kTerrainSide.
Status build_terrain(Output& out) {
    std::vector<std::uint16_t> samples = make_terrain(kTerrainSeed);
    if (auto ok = out.zstd_file("buffers/sample_terrain.raw.zst", terrain_bytes(samples)); !ok) {
        return ok;
    }
    return out.extra_preview("sample_terrain_relief", terrain_relief(samples, kTerrainSide));
}

Status build_meshes(Output& out) {
    if (auto ok = out.file("meshes/cubemap/cubemap.mesh",
                           vessik::mesh::encode_mesh_file(make_cubemap_mesh()));
        !ok) {
        return ok;
    }
    return out.file("meshes/graybox/cube_graybox.mesh",
                    vessik::mesh::encode_mesh_file(make_graybox_mesh()));
}

// Stars are encoded with the client's own star vertex writer into kStarVerticesFile, so the client
// reads the format it was written in.
Status build_stars(Output& out) {
    const auto stars = make_star_catalogue(kStarSeed);
    std::vector<std::uint8_t> bytes;
    vessik::record::Writer w(bytes);
    qnr::client::encode_star_vertices(w, stars);
    if (auto ok = out.file(qnr::client::kStarVerticesFile, bytes); !ok) return ok;
    return out.extra_preview("star_catalogue_chart", star_chart(stars));
}

// Renders all atlases in parallel, each index writing only its own slot, then handles the results
// one at a time in font_sources order. The first font that failed, in list order, ends the job,
// and the fonts before it have already been written. For each font it writes the glyph record to
// fonts/<slot>.bin, writes an R8 texture under the slot name, prints a summary line and renders
// two specimen lines.
Status build_fonts(Output& out) {
    // Each font has its own FreeType library, so they render side by side.
    const auto& sources = font_sources();
    std::vector<std::optional<Result<GeneratedFont>>> fonts(sources.size());
    parallel_for(static_cast<int>(sources.size()), [&](int i) {
        fonts[static_cast<std::size_t>(i)] = make_font_atlas(sources[static_cast<std::size_t>(i)]);
    });
    std::vector<Image> specimens;
    for (std::size_t i = 0; i < sources.size(); ++i) {
        const FontSource& source = sources[i];
        // Every slot is engaged here, because parallel_for ran each index before returning.
        const auto& font = *fonts[i];
        if (!font) return std::unexpected(font.error());
        std::vector<std::uint8_t> record;
        vessik::record::Writer w(record);
        font->atlas.encode(w);
        if (auto ok = out.file("fonts/" + source.slot_name + ".bin", record); !ok) return ok;
        // Distance fields lose their edges in BC4; one 8-bit channel keeps them.
        TextureSource tex = single(DxgiFormat::R8_UNORM, MipFilter::Linear, font->texture);
        tex.mipmaps = false;  // sampled at level 0 only
        if (auto ok = out.texture(source.slot_name, tex); !ok) return ok;
        std::printf("assetgen:   %s from %s (%s, %s): %zu characters\n", source.slot_name.c_str(),
                    font->atlas.font_name.c_str(), source.package.c_str(), source.licence.c_str(),
                    font->atlas.map.size());
        const std::u32string line = U"Quennar 21°C — Ærø, “façade” {x+y} 0123456789 äöü ß";
        // Each line height is 1.6 times the text size: 64 pixels for size 40 and 24 for size 15,
        // each in a 900-pixel-wide strip.
        for (float size : {40.0f, 15.0f}) {
            specimens.push_back(render_specimen(*font, font->texture, line, size, 900,
                                                static_cast<int>(size * 1.6f)));
        }
    }
    return out.extra_preview("font_specimens", stack_vertically(specimens));
}

}  // namespace

// The list order is the build order.
std::vector<AssetJob> asset_jobs() {
    return {
        {"lawn textures", build_lawn}, {"galaxy cube map", build_galaxy},
        {"UI atlas", build_ui_atlas},  {"terrain", build_terrain},
        {"meshes", build_meshes},      {"star catalogue", build_stars},
        {"font atlases", build_fonts},
    };
}

// Albedo is converted from sRGB to linear before averaging, while the data maps are averaged on
// their stored values. Each mean is the sum divided by the pixel count of the full-size maps.
std::string lawn_means_glsl() {
    const LawnMaps maps = make_lawn(kLawnSize, kLawnSeed);
    double albedo[3] = {0.0, 0.0, 0.0};
    for (const Rgba8& p : maps.albedo.pixels) {
        albedo[0] += srgb_to_linear(p.r / 255.0f);
        albedo[1] += srgb_to_linear(p.g / 255.0f);
        albedo[2] += srgb_to_linear(p.b / 255.0f);
    }
    const double n = static_cast<double>(maps.albedo.pixels.size());
    // snprintf stops at the 512-byte buffer, which leaves room for the five formatted lines.
    char text[512];
    std::snprintf(text, sizeof text,
                  "// Written by assetgen --lawn-means from the lawn maps it ships.\n"
                  "const vec3 kLawnAlbedo = vec3(%.6f, %.6f, %.6f);\n"
                  "const float kLawnRoughness = %.6f;\n"
                  "const float kLawnAo = %.6f;\n"
                  "const float kLawnCavity = %.6f;\n",
                  albedo[0] / n, albedo[1] / n, albedo[2] / n, mean_red(maps.roughness),
                  mean_red(maps.ao), mean_red(maps.cavity));
    return text;
}

}  // namespace qnr::assetgen
