/*
 * Keeps a constraint's references, modifiers, listeners and priority consistent from construction
 * through its stay in a world to destruction, and edits its data when the world side moves. An
 * instance references its entities and its data, while the modifier atoms chained in front of the
 * data's atoms belong to it and are freed with it. Before adding, an empty slot is filled with the
 * world's fixed body; after removal that slot is emptied again. While m_owner is set the entities
 * must stay as they are, and enabling, disabling and mass factors go through the modifier chain
 * with that owner. Cloning may share the data between instances, so a change made by transform()
 * is seen by those that share it.
 */
#include <Rigidsim/Dynamics/Constraint/zvpConstraintInstance.h>

#include <Rigidsim/Dynamics/Constraint/Util/zvpConstraintUtils.h>

#include <Physics/Constraint/Atom/zvpModifierConstraintAtoms.h>
#include <Physics/Constraint/Data/BallAndSocket/zvpBallAndSocketConstraintData.h>
#include <Physics/Constraint/Data/DeformableFixed/zvpDeformableFixedConstraintData.h>
#include <Physics/Constraint/Data/Fixed/zvpFixedConstraintData.h>
#include <Physics/Constraint/Data/Hinge/zvpHingeConstraintData.h>
#include <Physics/Constraint/Data/LimitedHinge/zvpLimitedHingeConstraintData.h>
#include <Physics/Constraint/Data/PointToPlane/zvpPointToPlaneConstraintData.h>
#include <Physics/Constraint/Data/Prismatic/zvpPrismaticConstraintData.h>
#include <Physics/Constraint/Data/Ragdoll/zvpRagdollConstraintData.h>
#include <Physics/Constraint/Data/StiffSpring/zvpStiffSpringConstraintData.h>
#include <Physics/Constraint/Data/Wheel/zvpWheelConstraintData.h>
#include <Physics/Constraint/Data/zvpConstraintData.h>
#include <Physics/Constraint/Data/zvpWrappedConstraintData.h>
#include <Physics/Constraint/Data/zvpConstraintInfo.h>
#include <Physics/Constraint/Data/Util/zvpConstraintDataUtils.h>
#include <Rigidsim/Dynamics/Constraint/Util/zvpConstraintCallbackUtil.h>
#include <Rigidsim/Dynamics/Constraint/Util/zvpConstraintDataCloningUtil.h>
#include <Rigidsim/Dynamics/Constraint/Util/zvpWorldConstraintUtil.h>
#include <Rigidsim/Dynamics/Constraint/zvpConstraintOwner.h>
#include <Rigidsim/Dynamics/Entity/zvpEntity.h>
#include <Rigidsim/Dynamics/Entity/zvpRigidBody.h>
#include <Rigidsim/Dynamics/World/zvpWorld.h>

#include <new>

// Null until a function is installed; entityRemovedCallback tests it before calling, and with null
// the constraint stays linked.
zvpConstraintInstance::RemoveFromWorldFunc zvpConstraintInstance::s_removeFromWorld = ZV_NULL;

namespace
{
    /// The record's three counters after adding sign times the delta, each range-checked in the order
    /// results, temporaries, schema; none is stored unless all three fit in 16 bits, since a truncated
    /// count would undersize the solver buffers.
    zvResult changeCounters(zvConstraintInternal& record, const zvpConstraintInfo& delta, int sign, zvUint32 id,
                            zvUint32 schemaId, const char* text)
    {
        // Summed in int so that an overflow stays visible: 65530 + 10 gives 65540, which fails the
        // range check, where 16-bit arithmetic would wrap to 4 and pass.
        const int results = int(record.m_numSolverResults) + sign * delta.m_numSolverResults;
        const int temps = int(record.m_numSolverElemTemps) + sign * delta.m_numSolverElemTemps;
        const int schemas = int(record.m_sizeOfSchemas) + sign * delta.m_sizeOfSchemas;
        bool fits = true;
        // Runs for the three counters even after one has failed, so each bad counter gets its own
        // report; fits collects the results for the decision below.
        const auto check = [&fits, text](int value, zvUint32 checkId)
        {
            const bool inRange = value >= 0 && value <= 0xFFFF;
            ZV_ASSERT(checkId, inRange, text);
            fits = fits && inRange;
        };
        check(results, id);
        check(temps, id);
        check(schemas, schemaId);
        if (!fits)
            return ZV_FAILURE;
        // The casts lose nothing here, since the three values were found to lie in 0 to 0xFFFF.
        record.m_numSolverResults = zvUint16(results);
        record.m_numSolverElemTemps = zvUint16(temps);
        record.m_sizeOfSchemas = zvUint16(schemas);
        return ZV_SUCCESS;
    }
} // namespace

zvResult zvConstraintInternal::addConstraintInfo(const zvpConstraintInfo& delta)
{
    return changeCounters(*this, delta, 1, 0xf0ff3244, 0xf0ff3246, "Constraint too big for system");
}

// Guards the lower bound: taking 10 results from a record that counts 8 gives -2, so the call
// fails and the record still says 8.
zvResult zvConstraintInternal::subConstraintInfo(const zvpConstraintInfo& delta)
{
    return changeCounters(*this, delta, -1, 0xf0fe3244, 0xf0fe3246, "Constraint internal inconsistency");
}

// Takes no references. A derived class that fills the slots itself must add them, because the
// destructor releases the counted entities and data it finds there. The uid is the same
// placeholder finishLoaded() stores.
zvpConstraintInstance::zvpConstraintInstance(ConstraintPriority priority)
    : m_owner(ZV_NULL), m_data(ZV_NULL), m_constraintModifiers(ZV_NULL), m_entities{ZV_NULL, ZV_NULL},
      m_priority(zvUint8(priority)), m_wantRuntime(true), m_vovevavevivRemapInfo(ON_VOVEVAVEVIV_REMAP), m_userData(0),
      m_internal(ZV_NULL), m_uid(0xFFFFFFF0)
{
}

zvpConstraintInstance::zvpConstraintInstance(zvpEntity* entityA, zvpEntity* entityB, zvpConstraintData* data,
                                             ConstraintPriority priority)
    : zvpConstraintInstance(priority)
{
    m_data = data;
    m_entities[0] = entityA;
    m_entities[1] = entityB;
    ZV_ASSERT(0xf0fe4356, entityA != ZV_NULL, "EntityA not set.");
    // One lock spans the up to three increments. An entity passed as both A and B gets two
    // references, matching the two the destructor gives back.
    zvReferencedObject::lockAll();
    for (zvpEntity* entity : m_entities)
        if (entity != ZV_NULL)
            entity->addReference();
    if (data != ZV_NULL)
        data->addReference();
    zvReferencedObject::unlockAll();
}

zvpConstraintInstance::~zvpConstraintInstance()
{
    ZV_ASSERT(0x733aae9d, m_owner == ZV_NULL, "zvpConstraintInstance has an owner and should not be deleted.");
    // Comes first, while the entities, the modifiers and the data can still be read through the
    // instance by its listeners.
    zvpConstraintCallbackUtil::fireConstraintDeleted(this);
    // Entities and data of the same loaded block are not counted and may already be cleaned up with it.
    for (zvpEntity* entity : m_entities)
        if (entity != ZV_NULL && zvReferencedObject::isCounted(entity))
            entity->removeReference();
    // The chain runs from the head modifier through m_child to the data's first atom, which is no
    // modifier and ends the loop. That atom belongs to the data, so the data's reference is
    // released after this walk.
    zvpConstraintAtom* atom = m_constraintModifiers;
    while (atom != ZV_NULL && atom->isModifierType())
    {
        zvpModifierConstraintAtom* modifier = static_cast<zvpModifierConstraintAtom*>(atom);
        // The child is read before the block is freed, as the link lives inside it. The size given
        // back comes from the atom itself, so m_modifierAtomSize has to equal the size the block
        // was allocated with.
        atom = modifier->m_child;
        zvMemoryRouter::getInstance().heap().freeBlock(modifier, modifier->m_modifierAtomSize);
    }
    if (m_data != ZV_NULL && zvReferencedObject::isCounted(m_data))
        m_data->removeReference();
}

void zvpConstraintInstance::entityAddedCallback(zvpEntity*)
{
    ZV_ASSERT(0x11f2a0b1, false, "Internal Error");
}

void zvpConstraintInstance::entityRemovedCallback(zvpEntity* entity)
{
    // Out of a world there is nothing to unlink, so a call after the constraint has already been
    // removed has no effect.
    if (m_owner == ZV_NULL)
        return;
    ZV_ASSERT(0xad4bd4d3, entity->getWorld() != ZV_NULL,
              "Internal error: entity passed in zvpConstraintInstance::entityRemovedCallback is already removed from "
              "the world (Constraints must be removed first).");
    if (s_removeFromWorld != ZV_NULL)
        s_removeFromWorld(this, entity);
}

void zvpConstraintInstance::entityDeletedCallback(zvpEntity*)
{
    ZV_ASSERT(0x11f2a0b1, false, "Internal Error: the constraint should be holding a reference to its bodies.");
}

zvBool zvpConstraintInstance::isConstrainedToWorld() const
{
    // Tested first, so a constraint with an empty B counts as attached to the world even when A is
    // in none. With both slots filled and A in no world the answer is false.
    if (m_entities[1] == ZV_NULL)
        return true;
    const zvpWorld* world = m_entities[0]->getWorld();
    return world != ZV_NULL && static_cast<const zvpEntity*>(world->m_fixedRigidBody) == m_entities[1];
}

zvpSimulationIsland* zvpConstraintInstance::getSimulationIsland() const
{
    // When A is fixed, B has to be set, since its island is the one asked for.
    return (m_entities[0]->isFixed() ? m_entities[1] : m_entities[0])->getSimulationIsland();
}

zvBool zvpConstraintInstance::isEnabled() const
{
    return zvpWorldConstraintUtil::findModifier(this, zvpConstraintAtom::TYPE_MODIFIER_IGNORE_CONSTRAINT) == ZV_NULL;
}

void zvpConstraintInstance::enable()
{
    // The assertion reports the misuse and the test below skips the work, so outside a world the
    // enabled state stays as it was. disable() and setEnabled() behave the same way.
    ZV_ASSERT(0xdbc91737, m_owner != ZV_NULL,
              "zvpConstraintInstance::enable can only be called after the constraint has been added to a world.");
    if (m_owner != ZV_NULL)
        zvpConstraintUtils::enableConstraint(this, m_owner);
}

void zvpConstraintInstance::disable()
{
    ZV_ASSERT(0xdbc91737, m_owner != ZV_NULL,
              "zvpConstraintInstance::disable can only be called after the constraint has been added to a world.");
    if (m_owner != ZV_NULL)
        zvpConstraintUtils::disableConstraint(this, m_owner);
}

void zvpConstraintInstance::setEnabled(zvBool enabled)
{
    if (enabled)
        enable();
    else
        disable();
}

void zvpConstraintInstance::setVirtualMassInverse(const zvVector4f& invMassFactorA, const zvVector4f& invMassFactorB)
{
    ZV_ASSERT(0xdbc91737, m_owner != ZV_NULL,
              "zvpConstraintInstance::setVirtualMassInverse can only be called after the constraint has been added "
              "to a world.");
    zvpMassChangerModifierConstraintAtom* changer = static_cast<zvpMassChangerModifierConstraintAtom*>(
        zvpWorldConstraintUtil::findModifier(this, zvpConstraintAtom::TYPE_MODIFIER_MASS_CHANGER));
    // The first call links a new atom; later ones overwrite the factors of the one already in the
    // chain, which leaves the chain and its sizes unchanged.
    if (changer == ZV_NULL)
    {
        // Taken from the same heap the destructor frees modifiers to, with the atom then built in
        // place.
        void* block = zvMemoryRouter::getInstance().heap().allocateBlock(int(sizeof(*changer)));
        changer = new (block) zvpMassChangerModifierConstraintAtom();
        changer->m_factorA = invMassFactorA;
        changer->m_factorB = invMassFactorB;
        zvpWorldConstraintUtil::addModifier(this, m_owner, changer);
        return;
    }
    changer->m_factorA = invMassFactorA;
    changer->m_factorB = invMassFactorB;
}

void zvpConstraintInstance::setPriority(ConstraintPriority priority)
{
    m_priority = zvUint8(priority);
    // The solver works from the record's own copy of the priority; out of a world there is no
    // record to update.
    if (m_internal != ZV_NULL)
        m_internal->m_priority = zvUint8(priority);
}

void zvpConstraintInstance::replaceEntity(zvpEntity* oldEntity, zvpEntity* newEntity)
{
    ZV_ASSERT(0x0ad63291, m_owner == ZV_NULL, "This only works when the constraint is not in a world.");
    // Anything that is not entity A selects slot 1, so the comparison below is what tells a real
    // match from an unknown entity. Passing null as the old entity fills an empty slot.
    zvpEntity*& slot = m_entities[oldEntity == m_entities[0] ? 0 : 1];
    if (slot != oldEntity)
    {
        // Going on would release a reference this constraint does not hold.
        ZV_ASSERT(0xad831134, false, "Entity not found in the constraint.");
        return;
    }
    // Referenced before the old one is released, so that replacing an entity by itself cannot drop
    // its last reference in between.
    if (newEntity != ZV_NULL)
        newEntity->addReference();
    if (oldEntity != ZV_NULL)
        oldEntity->removeReference();
    slot = newEntity;
}

void zvpConstraintInstance::substituteWorldFixedBody()
{
    ZV_ASSERT(0x225ef5d3, m_owner == ZV_NULL, "m_owner == ZV_NULL");
    // With A in a world and B empty, the pass for slot 0 skips because A is set, and the pass for
    // slot 1 fetches the fixed body through A. Two empty slots, or a partner in no world, leave
    // things unchanged.
    for (int i = 0; i < 2; ++i)
    {
        const zvpEntity* other = m_entities[1 - i];
        if (m_entities[i] != ZV_NULL || other == ZV_NULL || other->getWorld() == ZV_NULL)
            continue;
        zvpEntity* fixedBody = other->getWorld()->m_fixedRigidBody;
        if (fixedBody != ZV_NULL)
            fixedBody->addReference();
        m_entities[i] = fixedBody;
    }
}

void zvpConstraintInstance::releaseWorldFixedBody(zvpWorld* world)
{
    ZV_ASSERT(0xf0342342, m_owner == ZV_NULL,
              "You can only call this function if the constraint is already removed from the world");
    if (world == ZV_NULL || world->m_fixedRigidBody == ZV_NULL)
        return;
    // Gives back the reference substituteWorldFixedBody() took. A slot the caller had set to the
    // fixed body is emptied too; with B null the constraint still counts as attached to the world.
    for (zvpEntity*& slot : m_entities)
    {
        if (slot == static_cast<zvpEntity*>(world->m_fixedRigidBody))
        {
            slot->removeReference();
            slot = ZV_NULL;
        }
    }
}

void zvpConstraintInstance::addConstraintListener(zvpConstraintListener* listener)
{
    int freeSlot = -1;
    // The search goes on past a free slot because the listener may sit behind it: with [null, L],
    // adding L notes slot 0, then finds L at slot 1 and returns. Reusing holes means listeners are
    // not kept in the order they were added.
    for (int i = 0; i < m_listeners.getSize(); ++i)
    {
        if (m_listeners[i] == listener)
        {
            // Listed twice it would be called twice and outlive its removal.
            ZV_ASSERT(0xf0a5ad5d, false, "You tried to add an entity listener twice");
            return;
        }
        if (m_listeners[i] == ZV_NULL && freeSlot < 0)
            freeSlot = i;
    }
    if (freeSlot >= 0)
        m_listeners[freeSlot] = listener;
    else
        m_listeners.pushBack(listener);
}

void zvpConstraintInstance::removeConstraintListener(zvpConstraintListener* listener)
{
    for (zvpConstraintListener*& slot : m_listeners)
    {
        if (slot == listener)
        {
            // The array keeps its size, so the indices of the other listeners stay valid for a
            // callback pass that is walking it.
            slot = ZV_NULL;
            return;
        }
    }
    ZV_ASSERT(0x79e1d7d7, false, "You tried to remove an entity listener, which was never added");
}

zvpConstraintInstance* zvpConstraintInstance::clone(zvpEntity* entityA, zvpEntity* entityB, CloningMode mode) const
{
    ZV_ASSERT(0xad67888a, getType() != TYPE_CHAIN,
              "Cloning only works for normal constraints, not for constraint chains, for example.");
    zvpConstraintData* data = ZV_NULL;
    // World-attached data gets its own copy because transform() writes the world side into the
    // data; sharing it would move the source constraint as well. The entityB argument is dropped,
    // leaving the slot to be filled by the world the copy is added to.
    if (mode == CLONE_SHALLOW_IF_NOT_CONSTRAINED_TO_WORLD && isConstrainedToWorld())
    {
        data = zvpConstraintDataCloningUtil::deepClone(m_data);
        entityB = ZV_NULL;
    }
    else if (mode == CLONE_DATAS_WITH_MOTORS)
        data = zvpConstraintDataUtils::cloneWithMotors(m_data);
    // Reached by a forced shallow clone, by the first mode between two bodies, and when a cloning
    // call returned null: the data is then shared.
    if (data == ZV_NULL)
    {
        data = m_data;
        data->addReference();
    }
    zvpConstraintInstance* copy = new zvpConstraintInstance(entityA, entityB, data, getPriority());
    // Drops the reference held by this function, since the constructor took its own. Shared data
    // goes from n to n + 1, then n + 2, and ends at n + 1; a fresh copy ends with the new instance
    // as its one holder.
    data->removeReference();
    // Modifiers, listeners and user data are not carried over, so the copy of a disabled
    // constraint starts enabled.
    copy->m_name = m_name;
    return copy;
}

// Both slots must be filled: a world constraint needs its fixed body in place before this is
// called.
void zvpConstraintInstance::getPivotsInWorld(zvVector4f& pivotAOut, zvVector4f& pivotBOut) const
{
    pivotAOut.setTransformedPos(m_entities[0]->getMotion()->getTransform(), zvpConstraintDataUtils::getPivotA(m_data));
    pivotBOut.setTransformedPos(m_entities[1]->getMotion()->getTransform(), zvpConstraintDataUtils::getPivotB(m_data));
}

namespace
{
    // For points: rotation and translation both apply. With t a pure shift by (5, 0, 0), the point
    // (1, 0, 0) becomes (6, 0, 0).
    ZV_FORCE_INLINE zvVector4f position(const zvTransformf& t, const zvVector4f& p)
    {
        zvVector4f out;
        out.setTransformedPos(t, p);
        return out;
    }

    // For axes: rotation alone applies, so under that same shift the axis (1, 0, 0) stays as it is
    // and keeps its unit length.
    ZV_FORCE_INLINE zvVector4f direction(const zvTransformf& t, const zvVector4f& d)
    {
        zvVector4f out;
        out.setRotatedDir(t.getRotation(), d);
        return out;
    }

    /// Pivot and the first two frame columns of both sides, B's moved by t: what the frame joints set up from.
    struct FramePair
    {
        FramePair(const zvpSetLocalTransformsConstraintAtom& frames, const zvTransformf& t)
            : m_pivotA(frames.m_transformA.getTranslation()),
              m_pivotB(position(t, frames.m_transformB.getTranslation())),
              m_axisA(frames.m_transformA.getRotation().getColumn<0>()),
              m_axisB(direction(t, frames.m_transformB.getRotation().getColumn<0>())),
              m_perpA(frames.m_transformA.getRotation().getColumn<1>()),
              m_perpB(direction(t, frames.m_transformB.getRotation().getColumn<1>()))
        {
        }
        // Held by value, because setInBodySpace() is about to rewrite the frames these were read
        // from.
        zvVector4f m_pivotA, m_pivotB, m_axisA, m_axisB, m_perpA, m_perpB;
    };

    /// Joints set up from pivots, axes and perpendicular axes.
    template <class DATA> void transformAxisPairs(zvpConstraintData* data, const zvTransformf& t)
    {
        // The caller must have matched DATA to the data's type tag; the cast itself checks
        // nothing.
        DATA* d = static_cast<DATA*>(data);
        const FramePair f(d->m_atoms.m_transforms, t);
        d->setInBodySpace(f.m_pivotA, f.m_pivotB, f.m_axisA, f.m_axisB, f.m_perpA, f.m_perpB);
    }

    template <class DATA> void transformFrames(zvpConstraintData* data, const zvTransformf& t)
    {
        zvTransformf& frameB = static_cast<DATA*>(data)->m_atoms.m_transforms.m_transformB;
        // The product goes to a local first, so the new frame is complete before setInBodySpace()
        // touches the stored one. As t * frameB, it applies the old frame first and t after it.
        zvTransformf moved;
        moved.setMul(t, frameB);
        static_cast<DATA*>(data)->setInBodySpace(static_cast<DATA*>(data)->m_atoms.m_transforms.m_transformA, moved);
    }
} // namespace

void zvpConstraintInstance::transform(const zvTransformf& t)
{
    // A joint between two moving bodies holds both sides in body space and needs no change. For a
    // world constraint B is the world side, which is why the cases below move B's values and pass
    // A's through.
    if (!isConstrainedToWorld())
        return;
    if (m_data == ZV_NULL)
    {
        ZV_ASSERT(0x0606a178, false, "Constraint data in instance not initialized.");
        return;
    }
    zvpConstraintData* data = m_data;
    // A loop, since wrappers can be nested: a breakable around a malleable around a hinge ends at
    // the hinge. The wrappers keep their own settings.
    while (data->getType() == zvpConstraintData::CONSTRAINT_TYPE_BREAKABLE ||
           data->getType() == zvpConstraintData::CONSTRAINT_TYPE_MALLEABLE)
        data = static_cast<zvpWrappedConstraintData*>(data)->getWrappedConstraintData();

    switch (data->getType())
    {
    case zvpConstraintData::CONSTRAINT_TYPE_BALLANDSOCKET:
    {
        auto* d = static_cast<zvpBallAndSocketConstraintData*>(data);
        d->setInBodySpace(d->m_atoms.m_pivots.m_translationA, position(t, d->m_atoms.m_pivots.m_translationB));
        break;
    }
    case zvpConstraintData::CONSTRAINT_TYPE_HINGE:
    {
        auto* d = static_cast<zvpHingeConstraintData*>(data);
        // The hinge takes no perpendicular axes, so that pair of the frames goes unused here.
        const FramePair f(d->m_atoms.m_transforms, t);
        d->setInBodySpace(f.m_pivotA, f.m_pivotB, f.m_axisA, f.m_axisB);
        break;
    }
    case zvpConstraintData::CONSTRAINT_TYPE_LIMITEDHINGE:
        transformAxisPairs<zvpLimitedHingeConstraintData>(data, t);
        break;
    case zvpConstraintData::CONSTRAINT_TYPE_PRISMATIC:
        transformAxisPairs<zvpPrismaticConstraintData>(data, t);
        break;
    case zvpConstraintData::CONSTRAINT_TYPE_RAGDOLL:
    {
        // The frames hold the twist axis first and the plane axis second.
        auto* d = static_cast<zvpRagdollConstraintData*>(data);
        const FramePair f(d->m_atoms.m_transforms, t);
        // The plane axes are passed ahead of the twist axes, so the second-column pair precedes
        // the first-column pair, the reverse of transformAxisPairs().
        d->setInBodySpace(f.m_pivotA, f.m_pivotB, f.m_perpA, f.m_perpB, f.m_axisA, f.m_axisB);
        break;
    }
    case zvpConstraintData::CONSTRAINT_TYPE_STIFFSPRING:
    {
        auto* d = static_cast<zvpStiffSpringConstraintData*>(data);
        d->m_atoms.m_pivots.m_translationB = position(t, d->m_atoms.m_pivots.m_translationB);
        d->m_atoms.m_spring.m_maxLength = d->m_atoms.m_spring.m_length;
        break;
    }
    case zvpConstraintData::CONSTRAINT_TYPE_WHEEL:
    {
        auto* d = static_cast<zvpWheelConstraintData*>(data);
        const zvTransformf& suspensionA = d->m_atoms.m_suspensionBase.m_transformA;
        const zvTransformf& suspensionB = d->m_atoms.m_suspensionBase.m_transformB;
        // B's suspension pivot moves as a point and its three axes only turn. The axle and
        // steering axis start from the stored initial values in B, not from the current atoms.
        d->setInBodySpace(suspensionA.getTranslation(), position(t, suspensionB.getTranslation()),
                          d->m_atoms.m_steeringBase.m_rotationA.getColumn<0>(), direction(t, d->m_initialAxleInB),
                          direction(t, suspensionB.getRotation().getColumn<0>()),
                          direction(t, d->m_initialSteeringAxisInB));
        break;
    }
    case zvpConstraintData::CONSTRAINT_TYPE_POINTTOPLANE:
    {
        auto* d = static_cast<zvpPointToPlaneConstraintData*>(data);
        const zvTransformf& frameB = d->m_atoms.m_transforms.m_transformB;
        // The plane normal is a column of B's frame, picked by the linear atom's axis; the modulo
        // maps it to a column from 0 to 2, so an index of 4 would read column 1.
        const zvVector4f normalB = frameB.getRotation().getColumn(d->m_atoms.m_lin.m_axisIndex % 3);
        d->setInBodySpace(d->m_atoms.m_transforms.m_transformA.getTranslation(), position(t, frameB.getTranslation()),
                          direction(t, normalB));
        break;
    }
    // Fixed joints need the full orientation, so the whole frame of B is multiplied by t instead
    // of being rebuilt from pivots and axes.
    case zvpConstraintData::CONSTRAINT_TYPE_FIXED:
        transformFrames<zvpFixedConstraintData>(data, t);
        break;
    case zvpConstraintData::CONSTRAINT_TYPE_DEFORMABLE_FIXED:
        transformFrames<zvpDeformableFixedConstraintData>(data, t);
        break;
    // Other types keep their data unchanged, so their world side stays where it was.
    default:
        ZV_WARN(0x0606a378, "Transforming this constraint is not supported");
        break;
    }
}

void zvpConstraintInstance::finishLoaded(int)
{
    // The loaded listener pointers belong to another run: the array starts empty without freeing them.
    ::new (static_cast<void*>(&m_listeners)) zvSmallArray<zvpConstraintListener*>();
    // The same placeholder a new instance starts with; the real uid has to be set before the
    // constraint is added to a world.
    m_uid = 0xFFFFFFF0;
}
