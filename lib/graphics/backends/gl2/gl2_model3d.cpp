// The GL 2.1 back end's half of the model path: the blend-table rows a
// model's material and outline passes draw with.
#include "lib/graphics/backends/gl2/gl2_model3d.h"

namespace DaDor {

int Gl2Model3D_BlendRow(int mode, int premultiplied) {
  switch (mode) {
    case 0: return 0;
    case 1: return premultiplied ? 17 : 1;
    case 2: return premultiplied ? 18 : 2;
    case 3: return premultiplied ? 19 : 16;
    case 4:
    case 11: return 4;
    case 10: return 10;
    case 14: return 14;
    default: return -1;
  }
}

int Gl2Model3D_OutlineBlendRow(int mode) {
  switch (mode) {
    case 0: return 0;
    case 1:
    case 10: return 1;
    case 2: return 2;
    case 4:
    case 11: return 4;
    default: return -1;
  }
}

}  // namespace DaDor
