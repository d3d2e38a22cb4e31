#ifndef SCENE_AREA_GLSL
#define SCENE_AREA_GLSL
// The part of the render targets the scene was drawn into this frame: the
// top-left `size` texels. Below the full resolution scale the rest holds
// whatever an earlier frame left there, so nothing may be read from it.
// `light_factor` is 2^brightness, the player's exposure compensation, which
// the second blur applies before tonemapping (1 leaves the picture exactly as
// it is).
layout(push_constant) uniform SceneArea {
    ivec2 size;
    float light_factor;
} scene;
#endif
