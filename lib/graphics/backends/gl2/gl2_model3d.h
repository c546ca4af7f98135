// The GL 2.1 back end's half of the model path.
#pragma once

namespace DaDor {

// The blend-table row (GpuBlend_Row) of a material blend mode, and of the
// outline pass; -1 leaves the blend as it is.
int Gl2Model3D_BlendRow(int mode, int premultiplied);
int Gl2Model3D_OutlineBlendRow(int mode);

}  // namespace DaDor
