// Table-driven sine and cosine (256 entries with linear interpolation) for
// effects and layers. Angles in radians.
#pragma once

float FastSin(float angle);
float FastCos(float angle);
