#version 120
#define FAMILY_IN varying
#define SAMPLE_2D texture2D
#define FRAGMENT_COLOR gl_FragColor
uniform vec4 uFactor;
// The alpha test: x the function, y the reference (0..1).
uniform vec4 uAlphaTest;
#define ALPHA_FUNC int(uAlphaTest.x + 0.5)
#define ALPHA_REF uAlphaTest.y
