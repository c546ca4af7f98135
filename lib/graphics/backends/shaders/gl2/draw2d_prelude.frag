#version 120
#define FAMILY_IN varying
#define SAMPLE_2D texture2D
#define FRAGMENT_COLOR gl_FragColor
uniform vec4 uFactor;
