#ifndef CAMERA_GLSL
#define CAMERA_GLSL
// The camera block every scene pipeline binds as set 0 (CameraUniforms on
// the CPU side). View space looks along +z with +y down; depth runs from 0 at
// the near plane to 1 at the far plane before the viewport maps it.
layout(std140, set = 0, binding = 0) uniform Camera {
    mat4 view_projection;
    mat4 view;
    mat4 projection;
    vec4 position;
    float ambient;
    float white;
    uint width;
    uint height;
    float fov;
} camera;
#endif
