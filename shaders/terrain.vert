#version 450
#extension GL_GOOGLE_include_directive : require
// The ground as one triangle strip made from the vertex index alone. The
// strip snakes over the 513 x 513 grid one pair of rows at a time: pair r
// (grid rows r and r + 1) runs towards +x when r is even and back towards -x
// when r is odd, each column giving its vertex on row r and then on row
// r + 1. A pair starts on the vertex that ended the one before, so each turn
// costs one degenerate triangle and keeps the winding of every other one:
// 1 + 512 * 1025 vertices in all, no vertex or index buffer.

#include "camera.glsl"

layout(set = 1, binding = 0) uniform usamplerBuffer heights;

layout(location = 0) out vec3 world_position;
layout(location = 1) out vec3 world_normal;

const int kSide = 513;
const int kPair = 1025;

// World height of the sample at column i, row j, in the very expression the
// walker's height query uses: every step of it is exact in 32-bit floats, so
// the two agree bit for bit at every grid point.
float height_at(ivec2 at) {
    at = clamp(at, ivec2(0), ivec2(kSide - 1));
    float h = float(texelFetch(heights, at.x + kSide * at.y).r);
    return (h + 4096.0) * -0.00048828125 + 32.0;
}

void main() {
    int index = gl_VertexIndex;
    int pair = index <= kPair ? 0 : (index - 1) / kPair;
    int k = index - pair * kPair;
    int column = k >> 1;
    ivec2 grid = ivec2((pair & 1) == 0 ? column : kSide - 1 - column, pair + (k & 1));

    float y = height_at(grid);
    world_position = vec3(float(grid.x) - 256.5, y, 256.5 - float(grid.y));

    // Column i runs along +x and row j along -z; +y is down, so the upward
    // normal leans towards where the ground falls away.
    float dy_di = 0.5 * (height_at(grid + ivec2(1, 0)) - height_at(grid - ivec2(1, 0)));
    float dy_dj = 0.5 * (height_at(grid + ivec2(0, 1)) - height_at(grid - ivec2(0, 1)));
    world_normal = normalize(vec3(dy_di, -1.0, -dy_dj));

    gl_Position = camera.view_projection * vec4(world_position, 1.0);
}
