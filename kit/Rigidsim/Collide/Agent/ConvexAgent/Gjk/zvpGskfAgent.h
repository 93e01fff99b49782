#pragma once

// The GSK agent of a pair with a contact manager: a manifold of up to four
// points and the per-step collision, which skips the search while the cached
// separating plane proves the bodies apart for the step.

#include <Rigidsim/Collide/Agent/ConvexAgent/Gjk/zvpGskBaseAgent.h>
#include <Rigidsim/Internal/Collide/Gjk/GskManifold/zvpGskManifold.h>

class zvpCollisionDispatcher;
struct zvpAgent3ProcessInput;

class alignas(16) zvpGskfAgent : public zvpGskBaseAgent
{
public:
    ZV_DECLARE_REFERENCED_CLASS_ALLOCATOR(zvpGskfAgent);

    zvpGskfAgent(const zvpCdBody& bodyA, const zvpCdBody& bodyB, zvpContactMgr* mgr);

    void processCollision(const zvpCdBody& bodyA, const zvpCdBody& bodyB, const zvpProcessCollisionInput& input,
                          zvpProcessCollisionOutput& output) override;
    /// Removes every manifold point from the contact manager, then deletes the agent.
    void cleanup(zvpConstraintOwner* constraintOwner) override;
    void removePoint(zvUint16 id) override;
    void commitPotential(zvUint16 id) override;
    void createZombie(zvUint16 id) override;

    /// One GSK step on the manifold, without the separating-plane shortcut; flags (non-zero: replace
    /// a lost point) come from a manifold update just before.
    void processCollisionCore(const zvpCdBody& bodyA, const zvpCdBody& bodyB, const zvpProcessCollisionInput& input,
                              zvpProcessCollisionOutput& output, int flags = 0);

    /// The stream-agent record of one step of the pair through this agent's manager.
    void initProcessInput(const zvpCdBody& bodyA, const zvpCdBody& bodyB, const zvpProcessCollisionInput& input,
                          zvpAgent3ProcessInput& in) const;

    /// Registers the agent for (CONVEX, CONVEX).
    static void registerAgent(zvpCollisionDispatcher* dispatcher);

    zvpGskManifold m_manifold;
};
