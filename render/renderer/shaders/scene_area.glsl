#ifndef SCENE_AREA_GLSL
#define SCENE_AREA_GLSL
// The part of the render targets the scene was drawn into this frame: the
// top-left `size` texels. Below the full resolution scale the rest holds
// whatever an earlier frame left there, so nothing may be read from it.
layout(push_constant) uniform SceneArea {
    ivec2 size;
} scene;
#endif
