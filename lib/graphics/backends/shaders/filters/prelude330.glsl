// GLSL 330: textures read with texelFetch, integer operators.
uniform sampler2D uTexture;
uniform sampler2D uBlendTexture;
out vec4 oColor;

#define Shr(a, n) ((a) >> (n))
#define Low8(a) ((a) & 255)
#define IMin min
#define IMax max
#define IClamp clamp
vec4 Fetch0(ivec2 at) { return texelFetch(uTexture, at, 0); }
vec4 Fetch1(ivec2 at) { return texelFetch(uBlendTexture, at, 0); }
