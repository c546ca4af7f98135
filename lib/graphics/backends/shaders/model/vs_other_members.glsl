
mat4 uShadowMatrices[3];
vec4 uTexTransform[2];  // identity while no transform is set
