// Must not compile: the C++ names a binding that the shaders do not declare.
// The test that builds it passes when the compiler's reason names it.

#include "render/renderer/kit/shader_interface.hpp"
#include "shaders/kit_set.frag.hpp"
#include "shaders/kit_set.vert.hpp"

namespace {
constexpr auto kSet =
    vessik::render::shader_set<1, qnr::shaders::kit_set_vert, qnr::shaders::kit_set_frag>();
[[maybe_unused]] constexpr vessik::render::SetBinding kTypo = kSet["pictur"];
}  // namespace
