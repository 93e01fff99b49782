#pragma once

// Notices bodies reaching the edge of the broadphase box: six flat AABB
// phantoms lie on its faces, and a body whose box starts to overlap one is
// reported, made fixed or removed from the world, as the world's
// construction record chose. In postpone mode the bodies are collected
// during the step and handled after it in ascending uid, so that the
// outcome does not depend on the order the broadphase found them in.

#include <Common/Base/Container/Array/zvArray.h>
#include <Common/Base/Object/zvReferencedObject.h>
#include <Rigidsim/Dynamics/Phantom/zvpPhantomOverlapListener.h>
#include <Rigidsim/Dynamics/World/Listener/zvpWorldDeletionListener.h>
#include <Rigidsim/Dynamics/World/Listener/zvpWorldPostSimulationListener.h>
#include <Rigidsim/Dynamics/World/zvpWorldCinfo.h>

class zvpAabbPhantom;
class zvpEntity;
class zvpWorld;

class zvpBroadPhaseBorder : public zvReferencedObject,
                            public zvpWorldDeletionListener,
                            public zvpPhantomOverlapListener,
                            public zvpWorldPostSimulationListener
{
public:
    ZV_DECLARE_REFERENCED_CLASS_ALLOCATOR(zvpBroadPhaseBorder)

    enum
    {
        NUM_FACES = 6
    };

    /// Puts the face phantoms into the world and holds a reference on itself until the world goes.
    /// behaviour: a zvpWorldCinfo::BroadPhaseBorderBehaviour; any other value does nothing.
    zvpBroadPhaseBorder(zvpWorld* world, int behaviour, bool postponeAndSortCallbacks);
    /// Releases the phantoms still held.
    ~zvpBroadPhaseBorder() override;

    /// Applies the behaviour to a body that reached the border.
    virtual void maxPositionExceededCallback(zvpEntity* entity);
    /// Takes the phantoms out of the world and the border out of its listener lists.
    virtual void deactivate();

    void worldDeletedCallback(zvpWorld* world) override;
    void collidableAddedCallback(zvpCollidableAddedEvent& event) override;
    void collidableRemovedCallback(const zvpCollidableRemovedEvent&) override {}
    void postSimulationCallback(zvpWorld* world) override;

public:
    /// Null after deactivate or once the world is gone; not referenced.
    zvpWorld* m_world;
    /// +x, -x, +y, -y, +z, -z.
    zvpAabbPhantom* m_phantoms[NUM_FACES];
    /// A zvpWorldCinfo::BroadPhaseBorderBehaviour, stored as given.
    zvInt32 m_type;
    zvBool m_postponeAndSortCallbacks;
    /// Bodies collected during the step, each referenced by the border.
    zvArray<zvpEntity*> m_entitiesExitingBroadPhase;
};
