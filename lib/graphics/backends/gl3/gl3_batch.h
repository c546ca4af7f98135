// The GL 3.3 back end's vertex batch: 2D draws queue their vertices here and
// are sent in one draw call for as long as nothing that changes how they
// look comes between them. The batch is flushed before a vertex of another
// kind (shader, textures, blend row, sampling, factor colour), another
// topology, or one that would pass its capacity; and by the state cache
// before any setter changes a draw's look, before a read-back, a copy and a
// present. Strips and fans are turned into lists as they arrive so that
// every queue is of one of three list topologies.
#pragma once
#include <cstdint>
#include <vector>

#include "lib/graphics/backends/gl3/gl3_api.h"

namespace DaDor {

// The 2D vertex: position in target dots, colour, the graph's texel
// coordinates and the blend graph's.
struct Gl3Vertex2D {
  float x, y;
  uint8_t r, g, b, a;
  float u, v;
  float u1, v1;
};
static_assert(sizeof(Gl3Vertex2D) == 28);

enum class Gl3Topology : int { Points = 0, Lines = 1, Triangles = 2 };

// What vertices of one draw call share.
struct Gl3BatchKind {
  int32_t fragment;
  const Gl3View* texture;
  const Gl3View* blendTexture;
  int32_t blendRow;
  int32_t drawMode;  // 0 nearest, 1 bilinear, 2 anisotropic
  float factor[4];
  bool operator==(const Gl3BatchKind&) const = default;
};

// Why a vertex run cannot join the queue (0: it can).
enum class Gl3FlushReason : int { None = 0, Kind, Topology, Capacity };

class Gl3Batch {
 public:
  explicit Gl3Batch(int capacity) : capacity_(capacity) {}

  // The reason the queue must be sent before `count` vertices of this kind
  // and topology join it; None when they can join (or the queue is empty).
  Gl3FlushReason NeedsFlush(const Gl3BatchKind& kind, Gl3Topology topology, int count) const;
  // Starts or continues the queue (the caller flushed first when asked).
  void Begin(const Gl3BatchKind& kind, Gl3Topology topology);
  void Add(const Gl3Vertex2D& v) { vertices_.push_back(v); }
  // Two triangles of a quad: corners top-left, top-right, bottom-left,
  // bottom-right.
  void AddQuad(const Gl3Vertex2D& tl, const Gl3Vertex2D& tr, const Gl3Vertex2D& bl, const Gl3Vertex2D& br);

  bool Empty() const { return vertices_.empty(); }
  int Count() const { return static_cast<int>(vertices_.size()); }
  int Capacity() const { return capacity_; }
  const Gl3Vertex2D* Data() const { return vertices_.data(); }
  const Gl3BatchKind& Kind() const { return kind_; }
  Gl3Topology Topology() const { return topology_; }
  void Clear() { vertices_.clear(); }

 private:
  int capacity_;
  Gl3BatchKind kind_{};
  Gl3Topology topology_ = Gl3Topology::Triangles;
  std::vector<Gl3Vertex2D> vertices_;
};

// The topology of a list of the front end's primitive kind (1 points,
// 2 lines, 3 line strip, 4 triangles, 5 triangle strip, 6 fan) and the
// vertices of it as a list; false for an unknown kind.
bool Gl3Batch_ToList(int primitiveType, const Gl3Vertex2D* in, int count, Gl3Topology* topology,
                     std::vector<Gl3Vertex2D>* out);

GLenum Gl3Topology_Gl(Gl3Topology topology);

}  // namespace DaDor
