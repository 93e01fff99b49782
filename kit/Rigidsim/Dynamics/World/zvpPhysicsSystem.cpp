/*
 * Keeps bodies, phantoms, constraints and actions in four pointer arrays and moves or clones them
 * as one set. The add and remove methods share small templates that pair one reference with a
 * filled slot, and the destructor gives the remaining references back through removeAll. Cloning
 * depends on order: bodies and phantoms are copied first, index for index, so that constraints and
 * actions can then find their partners by position in the old arrays and take the element at the
 * same position in the new ones. Transforming goes array by array and treats phantoms according to
 * their type.
 */
#include <Rigidsim/Dynamics/World/zvpPhysicsSystem.h>

#include <Common/Base/Math/Aabb/zvAabb.h>
#include <Common/Base/System/Error/zvError.h>
#include <Rigidsim/Dynamics/Action/zvpAction.h>
#include <Rigidsim/Dynamics/Constraint/zvpConstraintInstance.h>
#include <Rigidsim/Dynamics/Entity/zvpRigidBody.h>
#include <Rigidsim/Dynamics/Phantom/zvpPhantom.h>

#include <Rigidsim/Dynamics/Phantom/zvpAabbPhantom.h>
#include <Rigidsim/Dynamics/Phantom/zvpShapePhantom.h>

namespace
{
    // Takes the reference before storing the pointer, so a filled slot has a reference behind it
    // that removeElement or releaseAll can give back. A null pointer is ignored and leaves no
    // empty slot, and adding the same element twice gives two slots with two references.
    template <typename T> void addElement(zvArray<T*>& array, T* element)
    {
        if (element)
        {
            element->addReference();
            array.pushBack(element);
        }
    }

    /// An index outside the array is the array's own assertion and removes nothing.
    template <typename T> void removeElement(zvArray<T*>& array, int i)
    {
        const bool valid = i >= 0 && i < array.getSize();
        ZV_ASSERT(0x63BAB20A, valid, "index >= 0 && index < m_size");
        if (!valid)
        {
            return;
        }
        // A null slot has no reference to give back, but it is still taken out of the array below.
        if (T* element = array[i])
        {
            element->removeReference();
        }
        // Removing index 1 from A, B, C, D leaves A, D, C. A caller that removes while counting
        // upwards must look at the same index again, and indices remembered from before may now
        // name another element.
        array.removeAt(i);
    }

    /// Elements of the same loaded block are not counted and may already be cleaned up with it.
    template <typename T> void releaseAll(zvArray<T*>& array)
    {
        for (T* element : array)
        {
            if (element && zvReferencedObject::isCounted(element))
            {
                element->removeReference();
            }
        }
        // Emptying the array means a second release finds nothing, so removeAll can be called by
        // hand before the destructor calls it again.
        array.clear();
    }

    /// Index of a non-null element; -1 for null or absent.
    template <typename T, typename U> int indexOfElement(const zvArray<T*>& array, const U* element)
    {
        for (int i = 0; element && i < array.getSize(); ++i)
        {
            if (array[i] == element)
            {
                return i;
            }
        }
        return -1;
    }

    /// A null element stays null after the report.
    template <typename T>
    void cloneEach(const zvArray<T*>& from, zvArray<T*>& to, zvUint32 nullId, const char* nullText)
    {
        to.reserveExactly(from.getSize());
        for (const T* element : from)
        {
            ZV_ASSERT(nullId, element, nullText);
            // The clone is stored without a further addReference, unlike in addElement. A null
            // element still takes up a slot, because skipping it would shift the later elements
            // and break the index mapping that clone relies on.
            to.pushBack(element ? element->clone() : ZV_NULL);
        }
    }

    // Tells whether the rotation part differs from identity by more than a tolerance of 0.001. A
    // rotation that fails isOk counts as not rotated, so it raises no warning in
    // translateAabbPhantom.
    bool isRotated(const zvTransformf& t)
    {
        zvMatrix3f identity;
        identity.setIdentity();
        return t.getRotation().isOk() && !t.getRotation().isApproximatelyEqual(identity, 0.001f);
    }

    void translateAabbPhantom(zvpPhantom* phantom, const zvTransformf& t)
    {
        zvAabb box;
        phantom->calcAabb(box);
        // Both corners move by the same offset, so the box keeps its size: an x range of 0 to 2
        // with a translation of 5 becomes 5 to 7. The translation is applied even when a rotation
        // is then reported as unsupported.
        box.m_min.add(t.getTranslation());
        box.m_max.add(t.getTranslation());
        static_cast<zvpAabbPhantom*>(phantom)->setAabb(box);
        if (isRotated(t))
        {
            ZV_WARN(0x0606A478, "Rotations of AABB phantoms is not supported. You would have to manaully handle "
                                "this operation.");
        }
    }

    void transformShapePhantom(zvpPhantom* phantom, const zvTransformf& t)
    {
        zvTransformf moved;
        moved.setMul(phantom->getMotionState()->getTransform(), t);
        static_cast<zvpShapePhantom*>(phantom)->setTransform(moved);
    }
} // namespace

zvpPhysicsSystem::zvpPhysicsSystem() : m_name(), m_userData(0), m_active(true) {}

zvpPhysicsSystem::~zvpPhysicsSystem()
{
    removeAll();
}

zvpPhysicsSystem& zvpPhysicsSystem::operator=(const zvpPhysicsSystem& other)
{
    m_rigidBodies = other.m_rigidBodies;
    m_constraints = other.m_constraints;
    m_actions = other.m_actions;
    m_phantoms = other.m_phantoms;
    m_name = other.m_name;
    m_userData = other.m_userData;
    m_active = other.m_active;
    return *this;
}

void zvpPhysicsSystem::addRigidBody(zvpRigidBody* body)
{
    addElement(m_rigidBodies, body);
}

void zvpPhysicsSystem::addPhantom(zvpPhantom* phantom)
{
    addElement(m_phantoms, phantom);
}

void zvpPhysicsSystem::addConstraint(zvpConstraintInstance* constraint)
{
    addElement(m_constraints, constraint);
}

void zvpPhysicsSystem::addAction(zvpAction* action)
{
    addElement(m_actions, action);
}

void zvpPhysicsSystem::removeRigidBody(int i)
{
    removeElement(m_rigidBodies, i);
}

void zvpPhysicsSystem::removePhantom(int i)
{
    removeElement(m_phantoms, i);
}

void zvpPhysicsSystem::removeConstraint(int i)
{
    removeElement(m_constraints, i);
}

void zvpPhysicsSystem::removeAction(int i)
{
    removeElement(m_actions, i);
}

void zvpPhysicsSystem::removeNullPhantoms()
{
    // Runs from the end because removeAtAndCopy shifts the later elements down, and those have
    // already been looked at. From A, null, null, B the indices 2 and 1 are removed in turn,
    // leaving A, B. No reference is released, since a null slot holds none.
    for (int i = m_phantoms.getSize() - 1; i >= 0; --i)
    {
        if (!m_phantoms[i])
        {
            m_phantoms.removeAtAndCopy(i);
        }
    }
}

void zvpPhysicsSystem::removeAll()
{
    releaseAll(m_rigidBodies);
    releaseAll(m_phantoms);
    releaseAll(m_constraints);
    releaseAll(m_actions);
}

void zvpPhysicsSystem::transform(const zvTransformf& t)
{
    for (zvpRigidBody* body : m_rigidBodies)
    {
        if (body)
        {
            zvTransformf moved;
            // Composed into a separate transform because the body's current one is an input. With
            // t on the left, t acts in world space: a body at x = 3 under a pure translation of 5
            // ends at x = 8.
            moved.setMul(t, body->getTransform());
            body->setTransform(moved);
        }
    }
    for (zvpConstraintInstance* constraint : m_constraints)
    {
        ZV_ASSERT(0x0606A678, constraint, "Constraint Instance must be initialized.");
        if (constraint)
        {
            constraint->transform(t);
        }
    }
    for (zvpPhantom* phantom : m_phantoms)
    {
        if (!phantom)
        {
            continue;
        }
        // The type decides which class the helpers cast to, so a new phantom type needs its own
        // case here. Until then it is reported and stays where it is while the rest of the system
        // moves.
        switch (phantom->getPhantomType())
        {
        case ZV_PHANTOM_AABB:
            translateAabbPhantom(phantom, t);
            break;
        case ZV_PHANTOM_SIMPLE_SHAPE:
        case ZV_PHANTOM_CACHING_SHAPE:
            transformShapePhantom(phantom, t);
            break;
        default:
            ZV_WARN(0x0606A578, "Don't know how to transform this phantom");
            break;
        }
    }
}

zvpPhysicsSystem* zvpPhysicsSystem::clone(CloneConstraintMode mode) const
{
    zvpPhysicsSystem* copy = new zvpPhysicsSystem();
    copy->m_name = m_name;
    copy->m_userData = m_userData;
    copy->m_active = m_active;

    // Bodies and phantoms keep their indices, so the references below map index for index.
    cloneEach(m_rigidBodies, copy->m_rigidBodies, 0x374076AB,
              "You cannot have a NULL rigidbody pointer in a physics system - remove the element from the array "
              "instead.");
    cloneEach(m_phantoms, copy->m_phantoms, 0x374076AC,
              "You cannot have a NULL phantom pointer in a physics system - remove the element from the array "
              "instead.");

    // A constraint or action that refers to anything outside the system has nothing to refer to in the copy.
    copy->m_constraints.reserveExactly(m_constraints.getSize());
    for (const zvpConstraintInstance* constraint : m_constraints)
    {
        ZV_ASSERT(0x374076AD, constraint,
                  "You cannot have a NULL constraint pointer in a physics system - remove the element from the array "
                  "instead.");
        if (!constraint)
        {
            continue;
        }
        const int a = indexOfElement(m_rigidBodies, constraint->getEntityA());
        // A constraint to the world has no second body in the system, so b stays -1 without
        // counting as an outside reference. For bodies P, Q, R, a constraint from R to P gives a =
        // 2 and b = 0.
        const int b = constraint->isConstrainedToWorld() ? -1 : indexOfElement(m_rigidBodies, constraint->getEntityB());
        const bool inSystem = a >= 0 && (b >= 0 || constraint->isConstrainedToWorld());
        ZV_ASSERT(0x374076AE, inSystem,
                  "Rigidbodies are referenced by a constraint in the physics system that are not in the physics "
                  "system.");
        // Null constraints and those with an outside body are skipped, so constraint indices in
        // the copy can be lower than in this system.
        if (inSystem)
        {
            zvpRigidBody* newB = b >= 0 ? copy->m_rigidBodies[b] : ZV_NULL;
            // The cast carries the number over unchanged, so the values of CloneConstraintMode
            // must stay equal to those of the constraint's CloningMode.
            copy->m_constraints.pushBack(
                constraint->clone(copy->m_rigidBodies[a], newB, zvpConstraintInstance::CloningMode(mode)));
        }
    }

    copy->m_actions.reserveExactly(m_actions.getSize());
    zvArray<zvpEntity*> entities;
    zvArray<zvpPhantom*> phantoms;
    for (zvpAction* action : m_actions)
    {
        if (!action)
        {
            copy->m_actions.pushBack(ZV_NULL);
            continue;
        }
        // The two arrays are reused for all actions, so they are emptied before the next action
        // fills them.
        entities.clear();
        phantoms.clear();
        action->getEntities(entities);
        action->getPhantoms(phantoms);
        bool inSystem = true;
        // Iterates by reference to overwrite the pointers in place, which keeps the order the
        // action listed them in for its clone call. The loop goes on after an outside body so that
        // further ones are reported too. A null entry stays null and does not exclude the action.
        for (zvpEntity*& entity : entities)
        {
            const int i = indexOfElement(m_rigidBodies, entity);
            ZV_ASSERT(0x374076AE, !entity || i >= 0,
                      "Rigid bodies not in the physics system are referenced by an action in the physics system.");
            inSystem = inSystem && (!entity || i >= 0);
            entity = i >= 0 ? copy->m_rigidBodies[i] : ZV_NULL;
        }
        for (zvpPhantom*& phantom : phantoms)
        {
            const int i = indexOfElement(m_phantoms, phantom);
            ZV_ASSERT(0x3CEBE3C4, !phantom || i >= 0,
                      "Phantoms not in the physics system are referenced by an action in the physics system.");
            inSystem = inSystem && (!phantom || i >= 0);
            phantom = i >= 0 ? copy->m_phantoms[i] : ZV_NULL;
        }
        if (inSystem)
        {
            copy->m_actions.pushBack(action->clone(entities, phantoms));
        }
    }
    return copy;
}
