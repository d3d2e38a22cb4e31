#pragma once
// SPIR-V of the library's own shaders, compiled into the library at build time.

#include <cstdint>
#include <span>

namespace vessik::render::library_shaders {

std::span<const std::uint32_t> fullscreen_vert();
std::span<const std::uint32_t> shade_frag();
std::span<const std::uint32_t> blur1_frag();
std::span<const std::uint32_t> blur2_frag();
std::span<const std::uint32_t> post_frag();

}  // namespace vessik::render::library_shaders
