/*
 * Builds a Box2D world holding one static box; the world owns the body, so the raw pointer is
 * valid only while the world lives.
 */
#include "engine/physics.h"

#include <box2d/box2d.h>

CPhysicsWorld::CPhysicsWorld() : world_(std::make_unique<b2World>(b2Vec2(-5.0f, 10.0f))) {
  b2BodyDef bodyDef;
  bodyDef.type = b2_staticBody;
  bodyDef.position.Set(0.0f, 12.5f);
  body_ = world_->CreateBody(&bodyDef);

  b2PolygonShape box;
  box.SetAsBox(32.0f, 1.0f);
  b2FixtureDef fixture;
  fixture.shape = &box;
  fixture.density = 0.4f;
  fixture.friction = 0.5f;
  fixture.restitution = 0.5f;
  fixture.filter.categoryBits = 1;
  fixture.filter.maskBits = 0xFFFF;
  body_->CreateFixture(&fixture);
}

// Defined here because the unique_ptr can delete b2World only where its type is complete.
CPhysicsWorld::~CPhysicsWorld() = default;
