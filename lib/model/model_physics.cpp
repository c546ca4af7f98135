// The release of a model's physics: its own per-body objects first, then
// every constraint and collision object inside its world, then the world and
// its parts.
#include <btBulletDynamicsCommon.h>

#include "lib/model/model.h"

namespace DaDor {

namespace {
template <class T>
void DeleteAndClear(T*& p) {
  delete p;
  p = nullptr;
}
}  // namespace

int ModelPhysics_Release(ModelEntry* m) {
  const ModelBaseEntry* b = m->base;
  for (int i = 0; m->rigidBodies && i < b->rigidBodyCount; ++i) {
    ModelRigidBody& body = m->rigidBodies[i];
    if (body.mode != 0) continue;
    DeleteAndClear(body.shape);
    body.extra[0] = nullptr;
    body.extra[1] = nullptr;
  }
  for (int i = 0; m->joints && i < b->jointCount; ++i)
    if (m->joints[i].mode == 0) m->joints[i].pointer = nullptr;
  ModelPhysics_ReleaseWorld(&m->physics);
  return 0;
}

int ModelPhysics_ReleaseWorld(ModelPhysicsWorld* w) {
  if (!w->world) return -1;
  auto* world = static_cast<btDiscreteDynamicsWorld*>(w->world);
  // Constraints first, then the objects they joined, each from the last down.
  for (int i = world->getNumConstraints() - 1; i >= 0; --i) {
    btTypedConstraint* c = world->getConstraint(i);
    world->removeConstraint(c);
    delete c;
  }
  btCollisionObjectArray& objects = world->getCollisionObjectArray();
  for (int i = objects.size() - 1; i >= 0; --i) {
    btCollisionObject* o = objects[i];
    if (btRigidBody* body = btRigidBody::upcast(o); body && body->getMotionState()) delete body->getMotionState();
    world->removeCollisionObject(o);
    delete o;
  }
  DeleteAndClear(w->auxiliary);
  DeleteAndClear(w->world);
  DeleteAndClear(w->solver);
  DeleteAndClear(w->broadphase);
  DeleteAndClear(w->dispatcher);
  DeleteAndClear(w->configuration);
  return 0;
}

}  // namespace DaDor
