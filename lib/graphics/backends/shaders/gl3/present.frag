#version 330 core
// The present's quad samples the screen texture (unit 0, nearest).
uniform sampler2D uFrame;
in vec2 vTexCoord;
out vec4 oColour;
void main() { oColour = texture(uFrame, vTexCoord); }
