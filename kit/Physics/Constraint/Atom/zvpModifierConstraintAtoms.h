#pragma once

// Modifier atoms: a constraint instance wraps its own atoms in a chain of
// these to change how the solver builds them for a step (softer contacts,
// scaled masses, moving surfaces, shifted centres of mass, or off).
// Each points at its child: the next modifier or the constraint's atoms.

#include <Common/Base/Memory/Allocator/zvMemoryAllocator.h>
#include <Physics/Constraint/Atom/zvpConstraintAtom.h>
#include <Physics/Constraint/Data/zvpConstraintInfo.h>

class zvContactPoint;
struct zvpBodyVelocity;
struct zvpSimpleConstraintInfoInitInput;

struct alignas(16) zvpModifierConstraintAtom : public zvpConstraintAtom
{
    ZV_DECLARE_CLASS_ALLOCATOR(zvpModifierConstraintAtom)

    explicit zvpModifierConstraintAtom(AtomType type, int size)
        : zvpConstraintAtom(type), m_pad{}, m_modifierAtomSize(zvUint16(size)), m_childSize(0), m_pad2{},
          m_child(ZV_NULL)
    {
    }

    /// Response-modifier flag bits an entity carries for the modifiers its contacts may get.
    enum ResponseBit
    {
        RESPONSE_MASS_CHANGER = 0x01,
        RESPONSE_CENTER_OF_MASS_CHANGER = 0x02,
        RESPONSE_MOVING_SURFACE = 0x04,
        RESPONSE_SOFT_CONTACT = 0x08,
        RESPONSE_VISCOUS_SURFACE = 0x10
    };

    /// Adds the modifier's solver cost to info and its response bit to flags; answers the
    /// callback-request bits it needs.
    static int addModifierInfo(const zvpModifierConstraintAtom* modifier, zvpConstraintInfo& info, zvUint8& flags);
    /// addModifierInfo over the chain down to the first own atom; the OR of the requests.
    static int addModifierChainInfo(const zvpModifierConstraintAtom* first, zvpConstraintInfo& info, zvUint8& flags);
    /// The response bit of a modifier type (0 for those without one).
    static zvUint8 getResponseBit(int type);

    zvUint8 m_pad[14];
    /// This modifier's own size.
    zvUint16 m_modifierAtomSize;
    /// Bytes of the child list.
    zvUint16 m_childSize;
    zvUint16 m_pad2[2];
    /// In the reserved words so the head stays 32 bytes with 8-byte pointers.
    zvpConstraintAtom* m_child;
};
static_assert(sizeof(zvpModifierConstraintAtom) == 32);
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
static_assert(offsetof(zvpModifierConstraintAtom, m_modifierAtomSize) == 16);
static_assert(offsetof(zvpModifierConstraintAtom, m_childSize) == 18);
static_assert(offsetof(zvpModifierConstraintAtom, m_child) == 24);
#pragma GCC diagnostic pop

struct alignas(16) zvpSoftContactModifierConstraintAtom : public zvpModifierConstraintAtom
{
    ZV_DECLARE_CLASS_ALLOCATOR(zvpSoftContactModifierConstraintAtom)

    zvpSoftContactModifierConstraintAtom()
        : zvpModifierConstraintAtom(TYPE_MODIFIER_SOFT_CONTACT, sizeof(zvpSoftContactModifierConstraintAtom))
    {
    }
    /// Adds this modifier's schema bytes (none); always 0.
    int addToConstraintInfo(zvpConstraintInfo&) const { return 0; }
    /// What the begin of one response saves for its end: both bodies' linear and angular velocities.
    /// Each response keeps its own, so responses on different threads do not meet.
    struct SavedVelocities
    {
        zvVector4f m_linearA, m_angularA, m_linearB, m_angularB;
    };

    void collisionResponseBegin(const zvContactPoint& cp, zvpSimpleConstraintInfoInitInput& inA, zvpBodyVelocity& velA,
                                zvpSimpleConstraintInfoInitInput& inB, zvpBodyVelocity& velB,
                                SavedVelocities& saved) const;
    /// Each velocity becomes saved + tau x (current - saved).
    void collisionResponseEnd(const zvContactPoint& cp, zvReal impulse, zvpSimpleConstraintInfoInitInput& inA,
                              zvpBodyVelocity& velA, zvpSimpleConstraintInfoInitInput& inB, zvpBodyVelocity& velB,
                              const SavedVelocities& saved) const;

    zvReal m_tau = 0.0f;
    zvReal m_maxAcceleration = 0.0f;
    zvReal m_pad3[2] = {};
};
static_assert(sizeof(zvpSoftContactModifierConstraintAtom) == 48);

struct alignas(16) zvpMassChangerModifierConstraintAtom : public zvpModifierConstraintAtom
{
    ZV_DECLARE_CLASS_ALLOCATOR(zvpMassChangerModifierConstraintAtom)

    zvpMassChangerModifierConstraintAtom()
        : zvpModifierConstraintAtom(TYPE_MODIFIER_MASS_CHANGER, sizeof(zvpMassChangerModifierConstraintAtom))
    {
    }
    static constexpr int SCHEMA_BYTES = 80;
    int addToConstraintInfo(zvpConstraintInfo& info) const
    {
        info.m_sizeOfSchemas += SCHEMA_BYTES;
        return 0;
    }
    /// Scales both bodies' inverse masses and inverse inertias (the latter along the body axes).
    void collisionResponseBegin(const zvContactPoint& cp, zvpSimpleConstraintInfoInitInput& inA, zvpBodyVelocity& velA,
                                zvpSimpleConstraintInfoInitInput& inB, zvpBodyVelocity& velB) const;

    zvVector4f m_factorA = zvVector4f(1.0f, 1.0f, 1.0f, 1.0f);
    zvVector4f m_factorB = zvVector4f(1.0f, 1.0f, 1.0f, 1.0f);
};
static_assert(sizeof(zvpMassChangerModifierConstraintAtom) == 64);

struct alignas(16) zvpViscousSurfaceModifierConstraintAtom : public zvpModifierConstraintAtom
{
    ZV_DECLARE_CLASS_ALLOCATOR(zvpViscousSurfaceModifierConstraintAtom)

    zvpViscousSurfaceModifierConstraintAtom()
        : zvpModifierConstraintAtom(TYPE_MODIFIER_VISCOUS_SURFACE, sizeof(zvpViscousSurfaceModifierConstraintAtom))
    {
    }
    int addToConstraintInfo(zvpConstraintInfo&) const { return 0; }
};
static_assert(sizeof(zvpViscousSurfaceModifierConstraintAtom) == 32);

struct alignas(16) zvpMovingSurfaceModifierConstraintAtom : public zvpModifierConstraintAtom
{
    ZV_DECLARE_CLASS_ALLOCATOR(zvpMovingSurfaceModifierConstraintAtom)

    zvpMovingSurfaceModifierConstraintAtom()
        : zvpModifierConstraintAtom(TYPE_MODIFIER_MOVING_SURFACE, sizeof(zvpMovingSurfaceModifierConstraintAtom))
    {
    }
    static constexpr int SCHEMA_BYTES = 80;
    int addToConstraintInfo(zvpConstraintInfo& info) const
    {
        info.m_sizeOfSchemas += SCHEMA_BYTES;
        return 0;
    }
    /// Adds the velocity's part along the contact plane to body B.
    void collisionResponseBegin(const zvContactPoint& cp, zvpSimpleConstraintInfoInitInput& inA, zvpBodyVelocity& velA,
                                zvpSimpleConstraintInfoInitInput& inB, zvpBodyVelocity& velB) const;
    /// Takes the same part off again.
    void collisionResponseEnd(const zvContactPoint& cp, zvReal impulse, zvpSimpleConstraintInfoInitInput& inA,
                              zvpBodyVelocity& velA, zvpSimpleConstraintInfoInitInput& inB,
                              zvpBodyVelocity& velB) const;

    zvVector4f m_velocity = zvVector4f(0.0f, 0.0f, 0.0f, 0.0f);
};
static_assert(sizeof(zvpMovingSurfaceModifierConstraintAtom) == 48);

struct alignas(16) zvpIgnoreModifierConstraintAtom : public zvpModifierConstraintAtom
{
    ZV_DECLARE_CLASS_ALLOCATOR(zvpIgnoreModifierConstraintAtom)

    zvpIgnoreModifierConstraintAtom()
        : zvpModifierConstraintAtom(TYPE_MODIFIER_IGNORE_CONSTRAINT, sizeof(zvpIgnoreModifierConstraintAtom))
    {
    }
};
static_assert(sizeof(zvpIgnoreModifierConstraintAtom) == 32);

struct alignas(16) zvpCenterOfMassChangerModifierConstraintAtom : public zvpModifierConstraintAtom
{
    ZV_DECLARE_CLASS_ALLOCATOR(zvpCenterOfMassChangerModifierConstraintAtom)

    zvpCenterOfMassChangerModifierConstraintAtom()
        : zvpModifierConstraintAtom(TYPE_MODIFIER_CENTER_OF_MASS_CHANGER,
                                    sizeof(zvpCenterOfMassChangerModifierConstraintAtom))
    {
    }
    static constexpr int SCHEMA_BYTES = 208;
    int addToConstraintInfo(zvpConstraintInfo& info) const
    {
        info.m_sizeOfSchemas += SCHEMA_BYTES;
        return 0;
    }
    /// Moves each centre of mass by its displacement and adds the velocity that gives the point.
    void collisionResponseBegin(const zvContactPoint& cp, zvpSimpleConstraintInfoInitInput& inA, zvpBodyVelocity& velA,
                                zvpSimpleConstraintInfoInitInput& inB, zvpBodyVelocity& velB) const;
    /// Takes that velocity off again, with the angular velocities after the response.
    void collisionResponseEnd(const zvContactPoint& cp, zvReal impulse, zvpSimpleConstraintInfoInitInput& inA,
                              zvpBodyVelocity& velA, zvpSimpleConstraintInfoInitInput& inB,
                              zvpBodyVelocity& velB) const;

    zvVector4f m_displacementA = zvVector4f(0.0f, 0.0f, 0.0f, 0.0f);
    zvVector4f m_displacementB = zvVector4f(0.0f, 0.0f, 0.0f, 0.0f);
};
static_assert(sizeof(zvpCenterOfMassChangerModifierConstraintAtom) == 64);
