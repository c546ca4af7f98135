#include "lib/graphics/backends/gl3/gl3_batch.h"

namespace DaDor {

Gl3FlushReason Gl3Batch::NeedsFlush(const Gl3BatchKind& kind, Gl3Topology topology, int count) const {
  if (vertices_.empty()) return Gl3FlushReason::None;
  if (!(kind == kind_)) return Gl3FlushReason::Kind;
  if (topology != topology_) return Gl3FlushReason::Topology;
  if (Count() + count > capacity_) return Gl3FlushReason::Capacity;
  return Gl3FlushReason::None;
}

void Gl3Batch::Begin(const Gl3BatchKind& kind, Gl3Topology topology) {
  if (vertices_.empty()) {
    kind_ = kind;
    topology_ = topology;
  }
}

void Gl3Batch::AddQuad(const Gl3Vertex2D& tl, const Gl3Vertex2D& tr, const Gl3Vertex2D& bl, const Gl3Vertex2D& br) {
  vertices_.push_back(tl);
  vertices_.push_back(tr);
  vertices_.push_back(bl);
  vertices_.push_back(tr);
  vertices_.push_back(br);
  vertices_.push_back(bl);
}

bool Gl3Batch_ToList(int primitiveType, const Gl3Vertex2D* in, int count, Gl3Topology* topology,
                     std::vector<Gl3Vertex2D>* out) {
  out->clear();
  if (count <= 0) return primitiveType >= 1 && primitiveType <= 6;
  switch (primitiveType) {
    case 1:
      *topology = Gl3Topology::Points;
      out->assign(in, in + count);
      return true;
    case 2:
      *topology = Gl3Topology::Lines;
      out->assign(in, in + (count & ~1));
      return true;
    case 3:
      *topology = Gl3Topology::Lines;
      for (int i = 0; i + 1 < count; ++i) {
        out->push_back(in[i]);
        out->push_back(in[i + 1]);
      }
      return true;
    case 4:
      *topology = Gl3Topology::Triangles;
      out->assign(in, in + count - count % 3);
      return true;
    case 5:
      *topology = Gl3Topology::Triangles;
      // Every other triangle of a strip is turned back to keep its winding.
      for (int i = 0; i + 2 < count; ++i) {
        const bool odd = (i & 1) != 0;
        out->push_back(in[odd ? i + 1 : i]);
        out->push_back(in[odd ? i : i + 1]);
        out->push_back(in[i + 2]);
      }
      return true;
    case 6:
      *topology = Gl3Topology::Triangles;
      for (int i = 1; i + 1 < count; ++i) {
        out->push_back(in[0]);
        out->push_back(in[i]);
        out->push_back(in[i + 1]);
      }
      return true;
    default: return false;
  }
}

GLenum Gl3Topology_Gl(Gl3Topology topology) {
  switch (topology) {
    case Gl3Topology::Points: return GL_POINTS;
    case Gl3Topology::Lines: return GL_LINES;
    default: return GL_TRIANGLES;
  }
}

}  // namespace DaDor
