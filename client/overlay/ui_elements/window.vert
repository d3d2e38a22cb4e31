#version 450
// A window fills its whole viewport: two triangles from the vertex index,
// counter-clockwise on screen.

layout(push_constant) uniform Window {
    vec4 colour;  // alpha already multiplied by the window's opacity
} window;

layout(location = 0) flat out vec4 colour;

const vec2 corners[6] = vec2[](vec2(0, 0), vec2(0, 1), vec2(1, 0), vec2(1, 0), vec2(0, 1),
                               vec2(1, 1));

void main() {
    colour = window.colour;
    // z = 1 lands on the far end of the viewport's depth range, which is
    // where the element's order put it.
    gl_Position = vec4(corners[gl_VertexIndex] * 2.0 - 1.0, 1.0, 1.0);
}
