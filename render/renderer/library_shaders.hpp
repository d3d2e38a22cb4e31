#pragma once
// SPIR-V of the library's own shaders, compiled into the library at build time.

#include <cstdint>
#include <span>

namespace vessik::render::library_shaders {

#define LIBRARY_SHADER(name, file) std::span<const std::uint32_t> name();
#include "render/renderer/shaders/library_shaders.def"
#undef LIBRARY_SHADER

}  // namespace vessik::render::library_shaders
