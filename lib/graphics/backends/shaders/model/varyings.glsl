
VARYING vec3 vViewPos;
VARYING vec3 vViewNormal;
VARYING vec3 vViewTangent;
VARYING vec3 vViewBinormal;
VARYING vec4 vDiffuse;
VARYING vec4 vSpecular;
VARYING vec2 vTex0;
VARYING vec2 vTex1;
VARYING vec2 vTex0Raw;
