#pragma once

// A whole physics scene in storable form: the world's settings and the
// physical systems that hold its content. Filled from a live world, it can
// build a new world, find systems and bodies by name, and split one system
// into the groups of bodies that constraints and actions join.

#include <Common/Base/Container/Array/zvArray.h>
#include <Common/Base/Object/zvReferencedObject.h>
#include <Common/Base/Reflection/zvFinishInPlace.h>

class zvpPhysicsSystem;
class zvpRigidBody;
class zvpWorld;
class zvpWorldCinfo;

class zvpPhysicsData : public zvReferencedObject
{
public:
    ZV_DECLARE_REFERENCED_CLASS_ALLOCATOR(zvpPhysicsData)

    /// What splitIntoSystems fills; every non-null system carries one reference for the caller.
    struct SplitPhysicsSystemsOutput
    {
        /// "Fixed Rigid Bodies": fixed bodies that ended alone.
        zvpPhysicsSystem* m_unconstrainedFixedBodies = ZV_NULL;
        /// "Keyframed Rigid Bodies": lone keyframed bodies.
        zvpPhysicsSystem* m_unconstrainedKeyframedBodies = ZV_NULL;
        /// "Unconstrained Rigid Bodies": every other lone body.
        zvpPhysicsSystem* m_unconstrainedMovingBodies = ZV_NULL;
        /// "Phantoms": every phantom of the input.
        zvpPhysicsSystem* m_phantoms = ZV_NULL;
        /// One "Constrained System" per joined group; appended to, never cleared.
        zvArray<zvpPhysicsSystem*> m_constrainedSystems;
    };

    zvpPhysicsData();
    explicit zvpPhysicsData(zvFinishFlag) {}
    /// Releases the settings, then the systems in index order.
    ~zvpPhysicsData() override;

    /// Takes the world's settings (warning when they are already set) and appends its content as systems; with
    /// saveContactPoints also one inactive system holding the world's contact points.
    void fillFromWorld(zvpWorld* world, bool saveContactPoints);

    /// A new world (one reference for the caller) holding every system, from the stored settings or the defaults;
    /// systems with contacts restore them into it.
    zvpWorld* buildWorld(bool registerAllAgents) const;

    /// The first system, or body of a system, whose name matches ignoring ASCII case; null when none does.
    zvpPhysicsSystem* findSystemByName(const char* name) const;
    zvpRigidBody* findBodyByName(const char* name) const;

    /// Splits input (left unchanged) into the groups joined by constraints or actions, the lone fixed, keyframed
    /// and moving bodies, and the phantoms.
    static void splitIntoSystems(const zvpPhysicsSystem* input, SplitPhysicsSystemsOutput* output);

    ZV_FORCE_INLINE zvpWorldCinfo* getWorldCinfo() const { return m_worldCinfo; }
    ZV_FORCE_INLINE const zvArray<zvpPhysicsSystem*>& getPhysicsSystems() const { return m_systems; }

public:
    /// One reference; null until filled.
    zvpWorldCinfo* m_worldCinfo;
    /// One reference per element.
    zvArray<zvpPhysicsSystem*> m_systems;
};

static_assert(sizeof(zvpPhysicsData) == 40, "zvpPhysicsData layout (64-bit)");
