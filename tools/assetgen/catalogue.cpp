#include "tools/assetgen/catalogue.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <optional>

#include "tools/assetgen/font_atlas_gen.hpp"
#include "tools/assetgen/galaxy.hpp"
#include "tools/assetgen/lawn.hpp"
#include "tools/assetgen/files.hpp"
#include "client/graphics/star_file.hpp"
#include "mesh/mesh.hpp"
#include "tools/assetgen/meshes.hpp"
#include "tools/assetgen/parallel.hpp"
#include "tools/assetgen/star_catalogue.hpp"
#include "tools/assetgen/terrain.hpp"
#include "tools/assetgen/ui_atlas.hpp"

namespace qnr::assetgen {
namespace {

// Texture sizes: large enough to look sharp in the demo, small enough that
// the whole set builds in seconds on two cores.
constexpr int kLawnSize = 1024;
constexpr int kGalaxyFace = 512;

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

Status build_galaxy(Output& out) {
    TextureSource s;
    s.format = DxgiFormat::BC1_UNORM_SRGB;
    s.filter = MipFilter::Srgb;
    s.cube = true;
    for (Image& face : make_galaxy(kGalaxyFace, 0x6A1Au)) s.layers.push_back(std::move(face));
    return out.texture("milkyway_cubemap_BC1", s);
}

Status build_ui_atlas(Output& out) {
    TextureSource s;
    s.format = DxgiFormat::BC7_UNORM_SRGB;
    s.mipmaps = false;  // drawn at pixel scale with mip level 0 only
    s.layers.push_back(make_ui_atlas());
    if (auto ok = out.texture("ui_atlas_BC7", s); !ok) return ok;
    // The frame as the chat window shows it, from the encoded atlas.
    auto file = write_dds(encode_texture(s));
    if (!file) return std::unexpected(file.error());
    auto dds = read_dds(*file);
    if (!dds) return std::unexpected(dds.error());
    auto decoded = decode_level(dds->format, dds->layers[0][0], dds->width, dds->height);
    if (!decoded) return std::unexpected(decoded.error());
    return out.extra_preview("ui_window_example", assemble_window(*decoded, 470, 150));
}

Status build_terrain(Output& out) {
    std::vector<std::uint16_t> samples = make_terrain(0x7E44u);
    if (auto ok = out.zstd_file("buffers/sample_terrain.raw.zst", terrain_bytes(samples)); !ok) {
        return ok;
    }
    // A shaded relief of the field, for looking at: lighter is higher.
    auto [lo, hi] = std::minmax_element(samples.begin(), samples.end());
    Image relief(kTerrainSide, kTerrainSide);
    for (int j = 0; j < kTerrainSide; ++j) {
        for (int i = 0; i < kTerrainSide; ++i) {
            auto at = [&](int a, int b) {
                a = std::clamp(a, 0, kTerrainSide - 1);
                b = std::clamp(b, 0, kTerrainSide - 1);
                return samples[static_cast<std::size_t>(b) * kTerrainSide + a] / 2048.0f;
            };
            float v = (at(i, j) * 2048.0f - *lo) / std::max(1.0f, float(*hi - *lo));
            float shade = std::clamp(0.5f + 2.0f * (at(i + 1, j) - at(i - 1, j)) -
                                         2.0f * (at(i, j + 1) - at(i, j - 1)),
                                     0.0f, 1.0f);
            relief.at(i, j) = Rgba8{to_unorm8(0.25f + 0.5f * v * shade + 0.2f * shade),
                                    to_unorm8(0.35f + 0.45f * v * shade + 0.15f * shade),
                                    to_unorm8(0.2f + 0.3f * v), 255};
        }
    }
    return out.extra_preview("sample_terrain_relief", relief);
}

Status build_meshes(Output& out) {
    if (auto ok = out.file("meshes/cubemap/cubemap.mesh",
                           vessik::mesh::encode_mesh_file(make_cubemap_mesh()));
        !ok)
        return ok;
    return out.file("meshes/graybox/cube_graybox.mesh",
                    vessik::mesh::encode_mesh_file(make_graybox_mesh()));
}

// The whole sky in an equirectangular chart, the galactic plane across the
// middle; brighter stars are drawn larger.
Image star_chart(const std::vector<vessik::mesh::StarVertex>& stars) {
    constexpr int kW = 1024, kH = 512;
    constexpr float kPi = 3.14159265f;
    std::vector<float> acc(static_cast<std::size_t>(kW) * kH * 3, 0.0f);
    for (const auto& s : stars) {
        float lon = std::atan2(s.pos.z, s.pos.x), lat = std::asin(std::clamp(s.pos.y, -1.0f, 1.0f));
        float cx = (0.5f - lon / (2 * kPi)) * kW, cy = (0.5f - lat / kPi) * kH;
        // Chromaticity through the XYZ to linear sRGB matrix, then the flux.
        float X = s.xyz.x / s.xyz.y, Z = s.xyz.z / s.xyz.y;
        float rgb[3] = {3.2406254f * X - 1.537208f * 1 - 0.4986286f * Z,
                        -0.9689307f * X + 1.8757561f * 1 + 0.041517522f * Z,
                        0.05571012f * X - 0.20402105f * 1 + 1.0569959f * Z};
        float top = std::max({rgb[0], rgb[1], rgb[2]});
        float flux = s.xyz.y;
        float radius = 0.6f + 1.2f * std::pow(flux, 0.25f);
        float gain = 0.08f + 3.0f * std::pow(flux, 0.5f);
        for (int dy = -4; dy <= 4; ++dy) {
            for (int dx = -4; dx <= 4; ++dx) {
                int x = static_cast<int>(cx) + dx, y = static_cast<int>(cy) + dy;
                if (x < 0 || y < 0 || x >= kW || y >= kH) continue;
                float ox = x + 0.5f - cx, oy = y + 0.5f - cy;
                float w = gain * std::exp(-(ox * ox + oy * oy) / (radius * radius));
                for (int c = 0; c < 3; ++c) {
                    acc[(static_cast<std::size_t>(y) * kW + x) * 3 + c] += w * std::max(rgb[c], 0.0f) / top;
                }
            }
        }
    }
    Image chart(kW, kH);
    for (std::size_t i = 0; i < chart.pixels.size(); ++i) {
        chart.pixels[i] = Rgba8{to_unorm8(linear_to_srgb(acc[i * 3] + 0.01f)),
                                to_unorm8(linear_to_srgb(acc[i * 3 + 1] + 0.01f)),
                                to_unorm8(linear_to_srgb(acc[i * 3 + 2] + 0.015f)), 255};
    }
    return chart;
}

Status build_stars(Output& out) {
    std::vector<std::uint8_t> bytes;
    vessik::record::Writer w(bytes);
    const auto stars = make_star_catalogue(0x57A25u);
    qnr::client::encode_star_vertices(w, stars);
    if (auto ok = out.file(qnr::client::kStarVerticesFile, bytes); !ok) return ok;
    return out.extra_preview("star_catalogue_chart", star_chart(stars));
}

Status build_fonts(Output& out) {
    // Each font has its own FreeType library, so they render side by side.
    const auto& sources = font_sources();
    std::vector<std::optional<Result<GeneratedFont>>> fonts(sources.size());
    parallel_for(static_cast<int>(sources.size()),
                 [&](int i) { fonts[static_cast<std::size_t>(i)] = make_font_atlas(sources[static_cast<std::size_t>(i)]); });
    std::vector<Image> specimens;
    for (std::size_t i = 0; i < sources.size(); ++i) {
        const FontSource& source = sources[i];
        auto& font = *fonts[i];
        if (!font) return std::unexpected(font.error());
        std::vector<std::uint8_t> record;
        vessik::record::Writer w(record);
        font->atlas.encode(w);
        if (auto ok = out.file("fonts/" + source.slot_name + ".bin", record); !ok) return ok;
        TextureSource tex;
        tex.format = DxgiFormat::R8_UNORM;  // distance fields lose their edges in BC4
        tex.mipmaps = false;                // sampled at level 0 only
        tex.layers.push_back(font->texture);
        if (auto ok = out.texture(source.slot_name, tex); !ok) return ok;
        std::printf("assetgen:   %s from %s (%s, %s): %zu characters\n", source.slot_name.c_str(),
                    font->atlas.font_name.c_str(), source.package.c_str(), source.licence.c_str(),
                    font->atlas.map.size());
        const std::u32string line = U"Quennar 21°C — Ærø, “façade” {x+y} 0123456789 äöü ß";
        for (float size : {40.0f, 15.0f}) {
            specimens.push_back(render_specimen(*font, font->texture, line, size, 900,
                                                static_cast<int>(size * 1.6f)));
        }
    }
    int h = 0;
    for (const Image& s : specimens) h += s.height;
    Image sheet(900, h);
    int y = 0;
    for (const Image& s : specimens) {
        for (int r = 0; r < s.height; ++r)
            for (int x = 0; x < s.width; ++x) sheet.at(x, y + r) = s.at(x, r);
        y += s.height;
    }
    return out.extra_preview("font_specimens", sheet);
}

}  // namespace

std::vector<AssetJob> asset_jobs() {
    return {
        {"lawn textures", build_lawn},
        {"galaxy cube map", build_galaxy},
        {"UI atlas", build_ui_atlas},
        {"terrain", build_terrain},
        {"meshes", build_meshes},
        {"star catalogue", build_stars},
        {"font atlases", build_fonts},
    };
}

}  // namespace qnr::assetgen
