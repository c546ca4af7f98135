
vec4 uBones[162];
