// Physics systems through the world: a whole system added or removed, and
// the world's content collected back into systems (fixed and sleeping
// content apart from the moving content).

#include <Rigidsim/Dynamics/World/zvpWorld.h>

#include <Common/Base/Container/Array/zvInplaceArray.h>
#include <Common/Base/System/Error/zvError.h>
#include <Physics/Constraint/Atom/zvpModifierConstraintAtoms.h>
#include <Rigidsim/Dynamics/Action/zvpAction.h>
#include <Rigidsim/Dynamics/Constraint/zvpConstraintInstance.h>
#include <Rigidsim/Dynamics/Phantom/zvpAabbPhantom.h>
#include <Rigidsim/Dynamics/World/BroadPhaseBorder/zvpBroadPhaseBorder.h>
#include <Rigidsim/Dynamics/World/Simulation/zvpSimulationIsland.h>
#include <Rigidsim/Dynamics/World/zvpPhysicsSystem.h>

namespace
{
    /// One batch call for elements without null entries; otherwise the warning (when given) and one call
    /// per non-null element.
    template <class T, class Batch, class Single>
    void batchOrOneByOne(const zvArray<T*>& elements, const char* warning, Batch batch, Single single)
    {
        // A list without nulls can go to the batch call as it is; a single null sends it down the
        // slower path. {a, b} gives one batch of 2, {a, null, b} gives single(a) and single(b),
        // and an empty list gives no call.
        if (elements.indexOf(ZV_NULL) < 0)
        {
            if (!elements.isEmpty())
                batch(elements.begin(), elements.getSize());
            return;
        }
        if (warning != ZV_NULL)
            ZV_WARN(0x31A2B8A3, warning);
        for (T* element : elements)
            if (element != ZV_NULL)
                single(element);
    }

    /// The bodies as the entity array the batch operations take.
    struct EntityList : zvInplaceArray<zvpEntity*, 16>
    {
        // The pointers are copied one at a time so that each is converted to the base type; an
        // array of derived pointers cannot be passed as an array of base pointers. More than 16
        // bodies outgrow the in-place storage.
        EntityList(zvpRigidBody* const* bodies, int n)
        {
            for (int i = 0; i < n; i++)
                pushBack(bodies[i]);
        }
    };

    void addEntities(zvpPhysicsSystem* system, const zvpSimulationIsland* island, int first = 0)
    {
        for (int i = first; i < island->m_entities.getSize(); i++)
            system->addRigidBody(static_cast<zvpRigidBody*>(island->m_entities[i]));
    }

    /// The fixed island without the world's shapeless fixed body, then every sleeping island; true when
    /// there was anything to look at.
    bool addFixedAndInactive(const zvpWorld* world, zvpPhysicsSystem* system)
    {
        const zvpSimulationIsland* fixed = world->m_fixedIsland;
        // True means there was something to look at, not that something was added: with no
        // sleeping islands and just the shapeless body in the fixed island, the result is true and
        // the system stays empty.
        bool any = !world->m_inactiveSimulationIslands.isEmpty();
        if (fixed != ZV_NULL && !fixed->m_entities.isEmpty())
        {
            any = true;
            // Only entry 0 is tested, so the world's shapeless body is expected at the front of
            // the fixed island.
            addEntities(system, fixed, fixed->m_entities[0]->getCollidable()->getShape() == ZV_NULL ? 1 : 0);
        }
        for (const zvpSimulationIsland* island : world->m_inactiveSimulationIslands)
            addEntities(system, island);
        return any;
    }

    bool isContactConstraint(const zvConstraintInternal& internal)
    {
        // A modifier wraps another atom, so the chain is followed to the innermost one: modifier,
        // modifier, contact counts as a contact. A constraint without atoms counts as no contact
        // and is kept by addMovingContent.
        const zvpConstraintAtom* atom = internal.m_atoms;
        while (atom != ZV_NULL && atom->isModifierType())
            atom = static_cast<const zvpModifierConstraintAtom*>(atom)->m_child;
        return atom != ZV_NULL && atom->getType() == zvpConstraintAtom::TYPE_CONTACT;
    }

    /// The moving content: active entities, phantoms but the border's, constraints and actions.
    void addMovingContent(const zvpWorld* world, zvpPhysicsSystem* system)
    {
        for (const zvpSimulationIsland* island : world->m_activeSimulationIslands)
            addEntities(system, island);

        // Without a border the face loop does not run and each phantom is added. The cast brings
        // the face's phantom to the base type, so that the same object compares equal.
        const zvpBroadPhaseBorder* border = world->m_broadPhaseBorder;
        for (zvpPhantom* phantom : world->m_phantoms)
        {
            bool isBorder = false;
            for (int i = 0; border != ZV_NULL && i < zvpBroadPhaseBorder::NUM_FACES; i++)
                isBorder |= static_cast<zvpPhantom*>(border->m_phantoms[i]) == phantom;
            if (!isBorder)
                system->addPhantom(phantom);
        }

        // Sleeping islands are included, so a constraint can land in the moving system while its
        // bodies sit in the resting one.
        for (const auto* islands : {&world->m_activeSimulationIslands, &world->m_inactiveSimulationIslands})
            for (const zvpSimulationIsland* island : *islands)
                for (const zvpEntity* entity : island->m_entities)
                    for (const zvConstraintInternal& internal : entity->getConstraintMasters())
                        if (!isContactConstraint(internal))
                            system->addConstraint(internal.m_constraint);
        for (const auto* islands : {&world->m_activeSimulationIslands, &world->m_inactiveSimulationIslands})
            for (const zvpSimulationIsland* island : *islands)
                for (zvpAction* action : island->m_actions)
                    system->addAction(action);
    }
} // namespace

// Bodies go in before the constraints that refer to them. Null entries are passed over, with a
// warning except for actions.
void zvpWorld::addPhysicsSystem(const zvpPhysicsSystem* system)
{
    const zvpEntityActivation activation =
        system->isActive() ? ZV_ENTITY_ACTIVATION_DO_ACTIVATE : ZV_ENTITY_ACTIVATION_DO_NOT_ACTIVATE;
    batchOrOneByOne(
        system->getRigidBodies(),
        "zvPhysicsSystem contains a ZV_NULL rigid body.  Cannot add rigid bodies as batch.  Adding individually.",
        [&](zvpRigidBody* const* bodies, int n)
        {
            const EntityList entities(bodies, n);
            addEntityBatch(entities.begin(), n, activation);
        },
        [&](zvpRigidBody* body) { addEntity(body, activation); });
    batchOrOneByOne(
        system->getPhantoms(),
        "zvPhysicsSystem contains a ZV_NULL phantom.  Cannot add phantoms as batch.  Adding individually.",
        [&](zvpPhantom* const* phantoms, int n) { addPhantomBatch(phantoms, n); },
        [&](zvpPhantom* phantom) { addPhantom(phantom); });

    for (zvpAction* action : system->getActions())
        if (action != ZV_NULL)
            addAction(action);

    // A constraint with one null entity is still passed on; it is refused when both are null.
    for (zvpConstraintInstance* constraint : system->getConstraints())
    {
        if (constraint == ZV_NULL)
            ZV_WARN(0x615D642C, "zvPhysicsSystem contains a ZV_NULL constraint.  ZV_NULL constraint not added.");
        else if (constraint->getEntityA() == ZV_NULL && constraint->getEntityB() == ZV_NULL)
            ZV_WARN(0x615D642C, "zvPhysicsSystem contains a constraint with both entities set to ZV_NULL.  "
                                "Constraint not added.");
        else
            addConstraint(constraint);
    }
}

// Constraints and actions go first, while the bodies they refer to are still in the world. A
// constraint without an owner is skipped, so a system with constraints that addPhysicsSystem
// refused can still be removed.
void zvpWorld::removePhysicsSystem(const zvpPhysicsSystem* system)
{
    checkReadWrite();
    for (zvpConstraintInstance* constraint : system->getConstraints())
        if (constraint != ZV_NULL && constraint->getOwner() != ZV_NULL)
            removeConstraint(constraint);
    for (zvpAction* action : system->getActions())
        if (action != ZV_NULL)
            removeAction(action);
    // No warning text is given here, so null bodies are passed over silently, unlike null phantoms
    // below.
    batchOrOneByOne(
        system->getRigidBodies(), ZV_NULL,
        [&](zvpRigidBody* const* bodies, int n)
        {
            const EntityList entities(bodies, n);
            removeEntityBatch(entities.begin(), n);
        },
        [&](zvpRigidBody* body) { removeEntity(body); });
    batchOrOneByOne(
        system->getPhantoms(),
        "zvPhysicsSystem contains a ZV_NULL phantom.  Cannot remove phantoms as batch.  Removing individually.",
        [&](zvpPhantom* const* phantoms, int n) { removePhantomBatch(phantoms, n); },
        [&](zvpPhantom* phantom) { removePhantom(phantom); });
}

// Appends one or two systems and keeps what systemsOut already holds. They are created with new
// and handed to the caller. The resting system comes first, so adding them back in array order
// brings in the sleeping bodies before the constraints of the moving system that may refer to
// them.
void zvpWorld::collectIntoPhysicsSystem(zvArray<zvpPhysicsSystem*>& systemsOut) const
{
    checkReadOnly();
    zvpPhysicsSystem* resting = new zvpPhysicsSystem();
    zvpPhysicsSystem* moving = resting;
    // With nothing fixed or sleeping, the still empty system made above serves as the moving one
    // and a single system is returned. Otherwise a second one is made, and it is appended even if
    // it stays empty.
    if (addFixedAndInactive(this, resting))
    {
        // With this flag off, addPhysicsSystem later adds these bodies without activating them.
        resting->setActive(false);
        systemsOut.pushBack(resting);
        moving = new zvpPhysicsSystem();
    }
    systemsOut.pushBack(moving);
    checkMarkedOrMultithreaded();
    addMovingContent(this, moving);
}

zvpPhysicsSystem* zvpWorld::getWorldAsOneSystem() const
{
    checkReadOnly();
    zvpPhysicsSystem* system = new zvpPhysicsSystem();
    addFixedAndInactive(this, system);
    // One flag has to serve for the whole content: with 1 active and 5 sleeping islands the system
    // is active, and adding it back requests activation for the sleeping bodies as well.
    system->setActive(!m_activeSimulationIslands.isEmpty());
    addMovingContent(this, system);
    return system;
}
