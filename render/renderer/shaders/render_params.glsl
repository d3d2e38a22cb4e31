// The renderer's parameter block, as RenderParams lays it out on the CPU.
layout(std140, set = 1, binding = 0) uniform UBO {
    mat4 inv_projection;
    vec4 dlight_directions[2];
    vec4 dlight_irradiances[2];
    float bloom_strength;
    float bloom_cliff;
    float blur_level;
    float ambient;
    float white_level;
    int tonemapper;
} ubo;
