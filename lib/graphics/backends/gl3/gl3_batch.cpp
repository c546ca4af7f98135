/*
 * Maps the batch's point and line topologies to GL modes, everything else to triangles.
 */
#include "lib/graphics/backends/gl3/gl3_batch.h"

namespace DaDor {

GLenum Gl3Topology_Gl(Gl3Topology topology) {
  switch (topology) {
    case Gl3Topology::Points: return GL_POINTS;
    case Gl3Topology::Lines: return GL_LINES;
    default: return GL_TRIANGLES;
  }
}

}  // namespace DaDor
