/*
 * Holds the SPIR-V words of the library's own shaders in arrays filled at build time from included
 * files, and hands each out through a function that returns a span over its array. The arrays sit
 * in an unnamed namespace, so these functions are the only way to reach them from outside this
 * file.
 */
#include "render/renderer/library_shaders.hpp"

namespace vessik::render::library_shaders {
namespace {

const std::uint32_t kFullscreenVert[] = {
#include "fullscreen.vert.inc"
};
const std::uint32_t kShadeFrag[] = {
#include "shade.frag.inc"
};
const std::uint32_t kBlur1Frag[] = {
#include "blur1.frag.inc"
};
const std::uint32_t kBlur2Frag[] = {
#include "blur2.frag.inc"
};
const std::uint32_t kPostFrag[] = {
#include "post.frag.inc"
};

}  // namespace

std::span<const std::uint32_t> fullscreen_vert() {
    return kFullscreenVert;
}
std::span<const std::uint32_t> shade_frag() {
    return kShadeFrag;
}
std::span<const std::uint32_t> blur1_frag() {
    return kBlur1Frag;
}
std::span<const std::uint32_t> blur2_frag() {
    return kBlur2Frag;
}
std::span<const std::uint32_t> post_frag() {
    return kPostFrag;
}

}  // namespace vessik::render::library_shaders
