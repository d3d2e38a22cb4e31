#pragma once
// SPIR-V of the library's own shaders, compiled into the library at build time.

#include <cstdint>
#include <span>
#include <string_view>

namespace vessik::render::library_shaders {

#define LIBRARY_SHADER(name, file) std::span<const std::uint32_t> name();
#include "render/renderer/shaders/library_shaders.def"
#undef LIBRARY_SHADER

// The source file a shader was compiled from, so that a pipeline's failure
// names the shader a reader can open.
inline std::string_view file_of(std::span<const std::uint32_t> (*shader)()) {
#define LIBRARY_SHADER(name, file) \
    if (shader == &name) return #file;
#include "render/renderer/shaders/library_shaders.def"
#undef LIBRARY_SHADER
    return "a shader outside library_shaders.def";
}

}  // namespace vessik::render::library_shaders
