#version 330 core
// The plain copy samples the first source.
in vec2 vTex0;
in vec2 vTex1;
uniform sampler2D uSource;
out vec4 oColor;
void main() {
  oColor = texture(uSource, vTex0);
}
