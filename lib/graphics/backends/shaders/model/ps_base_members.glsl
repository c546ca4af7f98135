
vec4 uFactor;
float uPremultipliedAlpha;
float uAlphaRef;
vec2 uPad;
int uAlphaFunc;
