#pragma once

// A plain container of one physical setup: rigid bodies, constraints, actions
// and phantoms, handed to a world as one piece. It holds one reference on
// every non-null element, can move all of them by a transform, and can be
// cloned as a whole with every reference between its members redirected to
// the copies.

#include <Common/Base/Container/Array/zvArray.h>
#include <Common/Base/Container/String/zvStringPtr.h>
#include <Common/Base/Object/zvReferencedObject.h>

class zvTransformf;
class zvpAction;
class zvpConstraintInstance;
class zvpPhantom;
class zvpRigidBody;

class zvpPhysicsSystem : public zvReferencedObject
{
public:
    ZV_DECLARE_REFERENCED_CLASS_ALLOCATOR(zvpPhysicsSystem)

    /// Passed unchanged as the cloning mode of the constraint instances.
    enum CloneConstraintMode
    {
        CLONE_SHALLOW_IF_NOT_CONSTRAINED_TO_WORLD = 0,
        CLONE_DEEP_WITH_MOTORS = 1,
        CLONE_FORCE_SHALLOW = 2,
        CLONE_DEFAULT = 0
    };

    /// Empty, unnamed, active.
    zvpPhysicsSystem();
    /// Releases every element.
    ~zvpPhysicsSystem() override;
    zvpPhysicsSystem(const zvpPhysicsSystem&) = delete;
    /// Copies the element pointers without adding references, the name, user data and active flag.
    zvpPhysicsSystem& operator=(const zvpPhysicsSystem& other);

    /// A new system of clones of every element; elements that refer to anything
    /// outside this system are reported and left out. One reference belongs to the caller.
    virtual zvpPhysicsSystem* clone(CloneConstraintMode mode = CLONE_DEFAULT) const;
    virtual bool hasContacts() const { return false; }

    // A null argument does nothing; otherwise one reference is added.
    void addRigidBody(zvpRigidBody* body);
    void addPhantom(zvpPhantom* phantom);
    void addConstraint(zvpConstraintInstance* constraint);
    void addAction(zvpAction* action);

    // Releases element i and moves the last element into its slot.
    void removeRigidBody(int i);
    void removePhantom(int i);
    void removeConstraint(int i);
    void removeAction(int i);

    /// Drops null phantoms, keeping the others in order.
    void removeNullPhantoms();
    /// Releases every element: bodies, phantoms, constraints, then actions.
    void removeAll();

    /// Bodies get t times their transform, shape phantoms their transform times t;
    /// AABB phantoms are only translated.
    void transform(const zvTransformf& t);

    ZV_FORCE_INLINE const zvArray<zvpRigidBody*>& getRigidBodies() const { return m_rigidBodies; }
    ZV_FORCE_INLINE const zvArray<zvpConstraintInstance*>& getConstraints() const { return m_constraints; }
    ZV_FORCE_INLINE const zvArray<zvpAction*>& getActions() const { return m_actions; }
    ZV_FORCE_INLINE const zvArray<zvpPhantom*>& getPhantoms() const { return m_phantoms; }
    ZV_FORCE_INLINE const char* getName() const { return m_name.cString(); }
    ZV_FORCE_INLINE void setName(const char* name) { m_name = name; }
    ZV_FORCE_INLINE zvUlong getUserData() const { return m_userData; }
    ZV_FORCE_INLINE void setUserData(zvUlong data) { m_userData = data; }
    ZV_FORCE_INLINE bool isActive() const { return m_active; }
    ZV_FORCE_INLINE void setActive(bool active) { m_active = active; }

public:
    zvArray<zvpRigidBody*> m_rigidBodies;
    zvArray<zvpConstraintInstance*> m_constraints;
    zvArray<zvpAction*> m_actions;
    zvArray<zvpPhantom*> m_phantoms;
    zvStringPtr m_name;
    zvUlong m_userData;
    /// Whether the bodies are added to a world active.
    bool m_active;
};

static_assert(sizeof(zvpPhysicsSystem) == 104, "zvpPhysicsSystem layout (64-bit)");
