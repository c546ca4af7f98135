// The main object's physics world: gravity (-5, 10) and one static body at
// (0, 12.5) with a box of half-extents 32 by 1. It is created by the run loop
// and destroyed after it; nothing steps it.
#pragma once
#include <memory>

class b2World;
class b2Body;

class CPhysicsWorld {
 public:
  CPhysicsWorld();
  ~CPhysicsWorld();
  CPhysicsWorld(const CPhysicsWorld&) = delete;
  CPhysicsWorld& operator=(const CPhysicsWorld&) = delete;

  b2World* World() const { return world_.get(); }
  b2Body* Body() const { return body_; }

 private:
  std::unique_ptr<b2World> world_;
  b2Body* body_ = nullptr;
};
