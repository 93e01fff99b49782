/*
 * Watches the border of a world's broadphase and deals with the bodies that touch it. The
 * constructor puts the face phantoms into the world and registers the border as a listener.
 * Overlap reports then arrive in collidableAddedCallback, which either acts at once or queues the
 * body until postSimulationCallback; both paths end in maxPositionExceededCallback. The border's
 * life in the world ends through deactivate or the world's own deletion, and both run
 * worldDeletedCallback, which gives back the reference the border holds on itself.
 */
#include <Rigidsim/Dynamics/World/BroadPhaseBorder/zvpBroadPhaseBorder.h>

#include <Common/Base/System/Error/zvError.h>
#include <Rigidsim/Dynamics/Entity/zvpRigidBody.h>
#include <Rigidsim/Dynamics/Phantom/zvpAabbPhantom.h>
#include <Rigidsim/Dynamics/World/zvpWorld.h>

#include <algorithm>

zvpBroadPhaseBorder::zvpBroadPhaseBorder(zvpWorld* world, int behaviour, bool postponeAndSortCallbacks)
    : m_world(world), m_phantoms{}, m_type(behaviour), m_postponeAndSortCallbacks(postponeAndSortCallbacks)
{
    // Keeps the border alive while it is registered with the world; worldDeletedCallback releases
    // it.
    addReference();
    world->addWorldDeletionListener(this);
    world->addWorldPostSimulationListener(this);

    const zvVector4f& m = world->m_broadPhaseExtents[0];
    const zvVector4f& M = world->m_broadPhaseExtents[1];
    for (int face = 0; face < NUM_FACES; face++)
    {
        // Each face box is the whole box flattened onto one side of one axis.
        const int axis = face / 2;
        // Even faces are upper sides. Face 3 gives axis 1 and upper false, so max.y is set to
        // min.y and the box becomes the flat -y side.
        const bool upper = (face & 1) == 0;
        zvAabb box;
        box.m_min = m;
        box.m_max = M;
        if (upper)
            box.m_min.setComponent(axis, M.getComponent(axis));
        else
            box.m_max.setComponent(axis, m.getComponent(axis));
        zvpAabbPhantom* phantom = new zvpAabbPhantom(box, 0);
        // No other thread can know a phantom just built: mark it while it is set up.
        phantom->markForWrite();
        // collidableAddedCallback only accepts BROAD_PHASE_ENTITY, so face phantoms that meet
        // along the box edges are not mistaken for bodies.
        phantom->getCollidableRw()->getBroadPhaseHandle()->setType(BROAD_PHASE_BORDER);
        // Registered before addPhantom, so that overlaps found while the phantom is being added
        // can reach the border.
        phantom->addPhantomOverlapListener(this);
        phantom->m_multiThreadCheck.unmarkForWrite();
        m_phantoms[face] = phantom;
        world->addPhantom(phantom);
    }
}

// Phantoms are still held here when the world went first, because worldDeletedCallback leaves them
// alone; after deactivate the slots are null. Bodies that were queued but not yet handled are only
// released.
zvpBroadPhaseBorder::~zvpBroadPhaseBorder()
{
    for (zvpAabbPhantom*& phantom : m_phantoms)
        if (phantom)
        {
            // The last reference: its teardown writes it.
            phantom->markForWrite();
            phantom->removeReference();
            phantom = ZV_NULL;
        }
    for (zvpEntity* entity : m_entitiesExitingBroadPhase)
        entity->removeReference();
}

void zvpBroadPhaseBorder::maxPositionExceededCallback(zvpEntity* entity)
{
    // The entity has to be a zvpRigidBody, as the cast does not check it.
    zvpRigidBody* body = static_cast<zvpRigidBody*>(entity);
    switch (m_type)
    {
    case zvpWorldCinfo::BROADPHASE_BORDER_ASSERT:
        ZV_ASSERT(0xF013323D, false,
                  "Entity left the broadphase. See zvpWorldCinfo::BroadPhaseBorderBehaviour for details.");
        // Where the assert lets the program go on, the body is made fixed as in the next case.
        [[fallthrough]];
    case zvpWorldCinfo::BROADPHASE_BORDER_FIX_ENTITY:
        body->setMotionType(zvpMotion::MOTION_FIXED, ZV_ENTITY_ACTIVATION_DO_ACTIVATE,
                            ZV_UPDATE_FILTER_ON_ENTITY_FULL_CHECK);
        ZV_WARN(0x267BC474, "Entity left the broadphase and has been changed to fixed motion type. See "
                            "zvpWorldCinfo::BroadPhaseBorderBehaviour for details.");
        break;
    case zvpWorldCinfo::BROADPHASE_BORDER_REMOVE_ENTITY:
        // A body reported twice in one step, or moved to another world meanwhile, is left alone.
        if (m_world != ZV_NULL && entity->getWorld() == m_world)
        {
            m_world->removeEntity(entity);
            ZV_WARN(0x65567363, "Entity left the broadphase and has been removed from the zvpWorld. See "
                                "zvpWorldCinfo::BroadPhaseBorderBehaviour for details.");
        }
        break;
    default:
        break;
    }
}

void zvpBroadPhaseBorder::deactivate()
{
    zvpWorld* world = m_world;
    // A second call, or one after the world has gone, ends here, so the self-reference is released
    // only once.
    if (world == ZV_NULL)
        return;
    zvpPhantom* phantoms[NUM_FACES] = {};
    int numPhantoms = 0;
    for (zvpAabbPhantom* phantom : m_phantoms)
        if (phantom && phantom->getWorld() == world)
            phantoms[numPhantoms++] = phantom;
    // Only phantoms still in this world are passed on, so the count may be below six. The border's
    // references are dropped after this call, which keeps the pointers in the batch valid
    // throughout it.
    world->removePhantomBatch(phantoms, numPhantoms);
    for (zvpAabbPhantom*& phantom : m_phantoms)
        if (phantom)
        {
            phantom->removePhantomOverlapListener(this);
            phantom->removeReference();
            phantom = ZV_NULL;
        }
    // The callback may release the last reference: nothing of this object is touched after it.
    worldDeletedCallback(world);
}

void zvpBroadPhaseBorder::worldDeletedCallback(zvpWorld* world)
{
    world->removeWorldDeletionListener(this);
    world->removeWorldPostSimulationListener(this);
    // A later deactivate must not reach a world that is gone.
    m_world = ZV_NULL;
    removeReference();
}

void zvpBroadPhaseBorder::collidableAddedCallback(zvpCollidableAddedEvent& event)
{
    const zvpCollidable* collidable = event.m_collidable;
    if (collidable->getBroadPhaseHandle()->getType() != BROAD_PHASE_ENTITY || collidable->getOwner() == ZV_NULL)
        return;
    // The type check above is what makes this downcast valid.
    zvpEntity* entity = static_cast<zvpEntity*>(static_cast<zvpWorldObject*>(collidable->getOwner()));
    if (!m_postponeAndSortCallbacks)
    {
        maxPositionExceededCallback(entity);
        return;
    }
    // The reference keeps the body valid until the step is over. A body touching three faces at a
    // corner is queued three times and holds three references.
    entity->addReference();
    m_entitiesExitingBroadPhase.pushBack(entity);
}

void zvpBroadPhaseBorder::postSimulationCallback(zvpWorld*)
{
    if (m_entitiesExitingBroadPhase.isEmpty())
        return;
    // Handling may collect more bodies; those wait for the next step.
    zvArray<zvpEntity*> exiting;
    exiting.swap(m_entitiesExitingBroadPhase);
    std::sort(exiting.begin(), exiting.end(),
              [](const zvpEntity* a, const zvpEntity* b) { return a->getUid() < b->getUid(); });
    for (zvpEntity* entity : exiting)
        maxPositionExceededCallback(entity);
    // One release for each entry matches the one reference taken for each report, duplicates
    // included.
    for (zvpEntity* entity : exiting)
        entity->removeReference();
}
