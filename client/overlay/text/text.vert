#version 450
// Unpacks a glyph vertex: its position as a fraction of the element's
// viewport and its atlas position, each 16 bits per axis.

layout(location = 0) in uint in_position;
layout(location = 1) in uint in_atlas;
layout(location = 2) in uint in_style;

layout(push_constant) uniform Depth {
    float depth;  // 1 - order steps
} pushed;

layout(location = 0) out vec2 atlas_coord;  // atlas pixels
layout(location = 1) flat out uint style;
layout(location = 2) flat out float order;

vec2 unpack(uint word) {
    return vec2(float(word >> 16), float(word & 0xFFFFu));
}

void main() {
    vec2 fraction = (unpack(in_position) - 10000.0) / 45535.0;
    atlas_coord = (unpack(in_atlas) - 10000.0) / 10.0;
    style = in_style;
    order = round((1.0 - pushed.depth) / 1.2e-7);
    gl_Position = vec4(fraction * 2.0 - 1.0, pushed.depth, 1.0);
}
