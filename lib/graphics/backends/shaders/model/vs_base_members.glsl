
mat4 uProjection2D;
mat4 uProjection;
vec4 uView[3];
vec4 uWorld[3];
vec4 uOutline;
vec4 uSwitches;  // vertex diffuse, vertex specular, specular on
