#pragma once

// Constraint atoms: the small records a constraint data object packs into one
// contiguous block, each naming one elementary solver task and carrying its
// parameters. The solver walks a block by each atom's stride (its sizeof) and
// reads the fields at fixed offsets, so the records are plain data: no virtual
// functions, explicit filler, 16-byte alignment for atoms of 16 bytes or more.
//
// This header holds the base and the pointer-free atoms; the motor atoms, the
// bridge atom and the wheel friction atom have headers of their own.

#include <Common/Base/Math/Matrix/zvTransformf.h>
#include <Common/Base/Math/Quaternion/zvQuaternionf.h>
#include <Common/Base/Math/Types/zvUFloat8.h>
#include <Common/Base/Math/zvMathTypes.h>
#include <Physics/Constraint/Data/zvpConstraintInfo.h>

#include <bit>
#include <cstddef>

struct zvpConstraintAtom
{
    enum AtomType
    {
        TYPE_INVALID = 0,
        TYPE_BRIDGE = 1,
        TYPE_SET_LOCAL_TRANSFORMS = 2,
        TYPE_SET_LOCAL_TRANSLATIONS = 3,
        TYPE_SET_LOCAL_ROTATIONS = 4,
        TYPE_BALL_SOCKET = 5,
        TYPE_STIFF_SPRING = 6,
        TYPE_LIN = 7,
        TYPE_LIN_SOFT = 8,
        TYPE_LIN_LIMIT = 9,
        TYPE_LIN_FRICTION = 10,
        TYPE_LIN_MOTOR = 11,
        TYPE_2D_ANG = 12,
        TYPE_ANG = 13,
        TYPE_ANG_LIMIT = 14,
        TYPE_TWIST_LIMIT = 15,
        TYPE_CONE_LIMIT = 16,
        TYPE_ANG_FRICTION = 17,
        TYPE_ANG_MOTOR = 18,
        TYPE_RAGDOLL_MOTOR = 19,
        TYPE_PULLEY = 20,
        TYPE_RACK_AND_PINION = 21,
        TYPE_COG_WHEEL = 22,
        TYPE_SETUP_STABILIZATION = 23,
        TYPE_3D_ANG = 24,
        TYPE_DEFORMABLE_3D_LIN = 25,
        TYPE_DEFORMABLE_3D_ANG = 26,
        TYPE_OVERWRITE_PIVOT = 27,
        TYPE_WHEEL_FRICTION = 28,
        TYPE_CONTACT = 29,
        TYPE_MODIFIER_SOFT_CONTACT = 30,
        FIRST_MODIFIER_TYPE = TYPE_MODIFIER_SOFT_CONTACT,
        TYPE_MODIFIER_MASS_CHANGER = 31,
        TYPE_MODIFIER_VISCOUS_SURFACE = 32,
        TYPE_MODIFIER_MOVING_SURFACE = 33,
        TYPE_MODIFIER_IGNORE_CONSTRAINT = 34,
        TYPE_MODIFIER_CENTER_OF_MASS_CHANGER = 35,
        LAST_MODIFIER_TYPE = TYPE_MODIFIER_CENTER_OF_MASS_CHANGER,
        TYPE_MAX = 36
    };

    enum SolvingMethod
    {
        METHOD_STABILIZED = 0,
        METHOD_OLD = 1
    };

    /// Bit values.
    enum CallbackRequest
    {
        CALLBACK_REQUEST_NONE = 0,
        CALLBACK_REQUEST_NEW_CONTACT_POINT = 1,
        CALLBACK_REQUEST_SETUP_PPU_ONLY = 2,
        CALLBACK_REQUEST_SETUP_CALLBACK = 4,
        CALLBACK_REQUEST_CONTACT_POINT_CALLBACK = 8
    };

    zvpConstraintAtom() = default;
    ZV_FORCE_INLINE explicit zvpConstraintAtom(AtomType type) : m_type(zvUint16(type)) {}

    ZV_FORCE_INLINE AtomType getType() const { return AtomType(m_type); }
    ZV_FORCE_INLINE bool isModifierType() const { return m_type >= FIRST_MODIFIER_TYPE; }

    /// AtomType.
    zvUint16 m_type;
};

/// Members every atom record declares: the address of the atom that follows
/// it in a block (its own address plus its stride).
#define ZVP_CONSTRAINT_ATOM_STRIDE(CLASS)                                                                              \
    ZV_FORCE_INLINE const zvpConstraintAtom* next() const                                                              \
    {                                                                                                                  \
        return reinterpret_cast<const zvpConstraintAtom*>(reinterpret_cast<const char*>(this) + sizeof(CLASS));        \
    }

/// The fixed solver cost of an atom: schema bytes, solver results, temporary
/// elements, and the extra schema bytes the atom walk adds to its total.
#define ZVP_CONSTRAINT_ATOM_COST(SCHEMA_BYTES, RESULTS, TEMPS, EXTRA_BYTES)                                            \
    static constexpr int EXTRA_SCHEMA_BYTES = EXTRA_BYTES;                                                             \
    ZV_FORCE_INLINE void addToConstraintInfo(zvpConstraintInfo& info) const                                            \
    {                                                                                                                  \
        info.add(SCHEMA_BYTES, RESULTS, TEMPS);                                                                        \
    }

/// Bytes from the start of an atoms record to the end of its last atom: the
/// block length the atom walk is given (trailing alignment bytes excluded).
template <class RECORD, class ATOM> ZV_FORCE_INLINE int zvpGetSizeOfAtomBlock(const RECORD* record, const ATOM& last)
{
    return int(reinterpret_cast<const char*>(last.next()) - reinterpret_cast<const char*>(record));
}

/// The constraint frame in body A and in body B space.
struct alignas(16) zvpSetLocalTransformsConstraintAtom : public zvpConstraintAtom
{
    zvpSetLocalTransformsConstraintAtom() : zvpConstraintAtom(TYPE_SET_LOCAL_TRANSFORMS) {}
    ZVP_CONSTRAINT_ATOM_STRIDE(zvpSetLocalTransformsConstraintAtom)
    ZVP_CONSTRAINT_ATOM_COST(0, 0, 0, 0)

    zvTransformf m_transformA;
    zvTransformf m_transformB;
};

/// The pivot in body A and in body B space.
struct alignas(16) zvpSetLocalTranslationsConstraintAtom : public zvpConstraintAtom
{
    zvpSetLocalTranslationsConstraintAtom() : zvpConstraintAtom(TYPE_SET_LOCAL_TRANSLATIONS) {}
    ZVP_CONSTRAINT_ATOM_STRIDE(zvpSetLocalTranslationsConstraintAtom)
    ZVP_CONSTRAINT_ATOM_COST(0, 0, 0, 0)

    zvVector4f m_translationA;
    zvVector4f m_translationB;
};

/// The constraint orientation in body A and in body B space.
struct alignas(16) zvpSetLocalRotationsConstraintAtom : public zvpConstraintAtom
{
    zvpSetLocalRotationsConstraintAtom() : zvpConstraintAtom(TYPE_SET_LOCAL_ROTATIONS) {}
    ZVP_CONSTRAINT_ATOM_STRIDE(zvpSetLocalRotationsConstraintAtom)
    ZVP_CONSTRAINT_ATOM_COST(0, 0, 0, 0)

    zvRotationf m_rotationA;
    zvRotationf m_rotationB;
};

/// Limits of the stabilized solving path; enabled together with METHOD_STABILIZED.
struct alignas(16) zvpSetupStabilizationAtom : public zvpConstraintAtom
{
    zvpSetupStabilizationAtom()
        : zvpConstraintAtom(TYPE_SETUP_STABILIZATION), m_enabled(false), m_padding{}, m_maxLinImpulse(ZV_REAL_MAX),
          m_maxAngImpulse(ZV_REAL_MAX), m_maxAngle(std::bit_cast<zvReal>(0x5F7FFFF0u))
    {
    }
    ZVP_CONSTRAINT_ATOM_STRIDE(zvpSetupStabilizationAtom)
    ZVP_CONSTRAINT_ATOM_COST(0, 0, 0, 0)

    zvBool m_enabled;
    zvUint8 m_padding[1];
    zvReal m_maxLinImpulse;
    zvReal m_maxAngImpulse;
    zvReal m_maxAngle;
};

struct alignas(16) zvpBallSocketConstraintAtom : public zvpConstraintAtom
{
    zvpBallSocketConstraintAtom()
        : zvpConstraintAtom(TYPE_BALL_SOCKET), m_solvingMethod(METHOD_OLD), m_bodiesToNotify(0),
          m_velocityStabilizationFactor(zvUFloat8::encode(1.0f)), m_enableLinearImpulseLimit(false),
          m_breachImpulse(ZV_REAL_MAX), m_inertiaStabilizationFactor(0.0f)
    {
    }
    ZVP_CONSTRAINT_ATOM_STRIDE(zvpBallSocketConstraintAtom)
    ZVP_CONSTRAINT_ATOM_COST(144, 3, 3, -16)

    /// Clamped to [0, 1].
    ZV_FORCE_INLINE void setInertiaStabilizationFactor(zvReal factor)
    {
        m_inertiaStabilizationFactor = factor < 0.0f ? 0.0f : (factor > 1.0f ? 1.0f : factor);
    }
    ZV_FORCE_INLINE void setBreachImpulse(zvReal impulse) { m_breachImpulse = impulse; }

    /// SolvingMethod.
    zvUint8 m_solvingMethod;
    /// Bit 0 body A, bit 1 body B.
    zvUint8 m_bodiesToNotify;
    zvUFloat8 m_velocityStabilizationFactor;
    zvBool m_enableLinearImpulseLimit;
    zvReal m_breachImpulse;
    /// 0 to 1.
    zvReal m_inertiaStabilizationFactor;
};

/// Keeps the pivot distance between the rest length and the maximum length.
struct zvpStiffSpringConstraintAtom : public zvpConstraintAtom
{
    zvpStiffSpringConstraintAtom() : zvpConstraintAtom(TYPE_STIFF_SPRING) {}
    ZVP_CONSTRAINT_ATOM_STRIDE(zvpStiffSpringConstraintAtom)
    ZVP_CONSTRAINT_ATOM_COST(48, 1, 1, 64)

    zvReal m_length;
    zvReal m_maxLength;
};

/// One locked linear direction: column m_axisIndex of frame B.
struct alignas(16) zvpLinConstraintAtom : public zvpConstraintAtom
{
    zvpLinConstraintAtom() : zvpConstraintAtom(TYPE_LIN) {}
    ZVP_CONSTRAINT_ATOM_STRIDE(zvpLinConstraintAtom)
    ZVP_CONSTRAINT_ATOM_COST(48, 1, 1, 0)

    zvUint8 m_axisIndex;
    zvUint8 m_padding[12];
};

/// A soft linear row (spring constant tau, damping).
struct alignas(16) zvpLinSoftConstraintAtom : public zvpConstraintAtom
{
    zvpLinSoftConstraintAtom() : zvpConstraintAtom(TYPE_LIN_SOFT) {}
    ZVP_CONSTRAINT_ATOM_STRIDE(zvpLinSoftConstraintAtom)
    ZVP_CONSTRAINT_ATOM_COST(64, 1, 1, 0)

    zvUint8 m_axisIndex;
    zvReal m_tau;
    zvReal m_damping;
    zvUint8 m_padding[4];
};

struct alignas(16) zvpLinLimitConstraintAtom : public zvpConstraintAtom
{
    zvpLinLimitConstraintAtom() : zvpConstraintAtom(TYPE_LIN_LIMIT) {}
    ZVP_CONSTRAINT_ATOM_STRIDE(zvpLinLimitConstraintAtom)
    ZVP_CONSTRAINT_ATOM_COST(64, 1, 1, 0)

    zvUint8 m_axisIndex;
    zvReal m_min;
    zvReal m_max;
    zvUint8 m_padding[4];
};

struct alignas(16) zvpLinFrictionConstraintAtom : public zvpConstraintAtom
{
    zvpLinFrictionConstraintAtom() : zvpConstraintAtom(TYPE_LIN_FRICTION) {}
    ZVP_CONSTRAINT_ATOM_STRIDE(zvpLinFrictionConstraintAtom)
    ZVP_CONSTRAINT_ATOM_COST(64, 2, 2, 0)

    zvUint8 m_isEnabled;
    zvUint8 m_frictionAxis;
    zvReal m_maxFrictionForce;
    zvUint8 m_padding[8];
};

/// Locks rotation about the two frame axes other than m_freeRotationAxis.
struct alignas(16) zvp2dAngConstraintAtom : public zvpConstraintAtom
{
    zvp2dAngConstraintAtom() : zvpConstraintAtom(TYPE_2D_ANG) {}
    ZVP_CONSTRAINT_ATOM_STRIDE(zvp2dAngConstraintAtom)
    ZVP_CONSTRAINT_ATOM_COST(64, 2, 2, 0)

    zvUint8 m_freeRotationAxis;
    zvUint8 m_padding[12];
};

/// Locks rotation about m_numConstrainedAxes frame axes from m_firstConstrainedAxis.
struct alignas(16) zvpAngConstraintAtom : public zvpConstraintAtom
{
    zvpAngConstraintAtom() : zvpConstraintAtom(TYPE_ANG) {}
    ZVP_CONSTRAINT_ATOM_STRIDE(zvpAngConstraintAtom)
    static constexpr int EXTRA_SCHEMA_BYTES = 0;
    ZV_FORCE_INLINE void addToConstraintInfo(zvpConstraintInfo& info) const
    {
        const int n = m_numConstrainedAxes;
        info.add(32 * n, n, n);
    }

    zvUint8 m_firstConstrainedAxis;
    zvUint8 m_numConstrainedAxes;
    zvUint8 m_padding[12];
};

struct alignas(16) zvpAngLimitConstraintAtom : public zvpConstraintAtom
{
    zvpAngLimitConstraintAtom() : zvpConstraintAtom(TYPE_ANG_LIMIT), m_isEnabled(1) {}
    ZVP_CONSTRAINT_ATOM_STRIDE(zvpAngLimitConstraintAtom)
    ZVP_CONSTRAINT_ATOM_COST(48, 1, 1, 0)

    zvUint8 m_isEnabled;
    zvUint8 m_limitAxis;
    zvReal m_minAngle;
    zvReal m_maxAngle;
    zvReal m_angularLimitsTauFactor;
};

struct alignas(16) zvpTwistLimitConstraintAtom : public zvpConstraintAtom
{
    zvpTwistLimitConstraintAtom() : zvpConstraintAtom(TYPE_TWIST_LIMIT), m_isEnabled(1) {}
    ZVP_CONSTRAINT_ATOM_STRIDE(zvpTwistLimitConstraintAtom)
    ZVP_CONSTRAINT_ATOM_COST(48, 1, 1, 0)

    zvUint8 m_isEnabled;
    zvUint8 m_twistAxis;
    zvUint8 m_refAxis;
    zvReal m_minAngle;
    zvReal m_maxAngle;
    zvReal m_angularLimitsTauFactor;
    zvUint8 m_padding[12];
};

struct alignas(16) zvpConeLimitConstraintAtom : public zvpConstraintAtom
{
    enum MeasurementMode
    {
        ZERO_WHEN_VECTORS_ALIGNED = 0,
        ZERO_WHEN_VECTORS_PERPENDICULAR = 1
    };

    zvpConeLimitConstraintAtom() : zvpConstraintAtom(TYPE_CONE_LIMIT), m_isEnabled(1), m_memOffsetToAngleOffset(0) {}
    ZVP_CONSTRAINT_ATOM_STRIDE(zvpConeLimitConstraintAtom)
    ZVP_CONSTRAINT_ATOM_COST(48, 1, 1, 0)

    zvUint8 m_isEnabled;
    zvUint8 m_twistAxisInA;
    zvUint8 m_refAxisInB;
    /// MeasurementMode.
    zvUint8 m_angleMeasurementMode;
    /// Runtime byte offset of the stabilising angle offset; 0 = none.
    zvUint8 m_memOffsetToAngleOffset;
    zvReal m_minAngle;
    zvReal m_maxAngle;
    zvReal m_angularLimitsTauFactor;
    zvUint8 m_padding[12];
};

struct alignas(16) zvpAngFrictionConstraintAtom : public zvpConstraintAtom
{
    zvpAngFrictionConstraintAtom() : zvpConstraintAtom(TYPE_ANG_FRICTION), m_isEnabled(1), m_numFrictionAxes(1) {}
    ZVP_CONSTRAINT_ATOM_STRIDE(zvpAngFrictionConstraintAtom)
    static constexpr int EXTRA_SCHEMA_BYTES = 0;
    ZV_FORCE_INLINE void addToConstraintInfo(zvpConstraintInfo& info) const
    {
        const int n = m_numFrictionAxes;
        info.add(48 * n, 2 * n, 2 * n);
    }

    zvUint8 m_isEnabled;
    zvUint8 m_firstFrictionAxis;
    zvUint8 m_numFrictionAxes;
    zvReal m_maxFrictionTorque;
    zvUint8 m_padding[4];
};

/// A rope from each body over a fixed world point; body B's side scaled by the leverage.
struct alignas(16) zvpPulleyConstraintAtom : public zvpConstraintAtom
{
    zvpPulleyConstraintAtom() : zvpConstraintAtom(TYPE_PULLEY) {}
    ZVP_CONSTRAINT_ATOM_STRIDE(zvpPulleyConstraintAtom)
    ZVP_CONSTRAINT_ATOM_COST(64, 1, 1, 0)

    zvVector4f m_fixedPivotAinWorld;
    zvVector4f m_fixedPivotBinWorld;
    zvReal m_ropeLength;
    zvReal m_leverageOnBodyB;
};

/// Runtime offsets are byte offsets into the instance runtime.
struct alignas(16) zvpRackAndPinionConstraintAtom : public zvpConstraintAtom
{
    zvpRackAndPinionConstraintAtom() : zvpConstraintAtom(TYPE_RACK_AND_PINION) {}
    ZVP_CONSTRAINT_ATOM_STRIDE(zvpRackAndPinionConstraintAtom)
    ZVP_CONSTRAINT_ATOM_COST(64, 1, 1, 0)

    zvReal m_pinionRadiusOrScrewPitch;
    zvBool m_isScrew;
    zvInt8 m_memOffsetToInitialAngleOffset;
    zvInt8 m_memOffsetToPrevAngle;
    zvInt8 m_memOffsetToRevolutionCounter;
    zvUint8 m_padding[4];
};

/// Runtime offsets are byte offsets into the instance runtime (8 bytes each: one value per wheel).
struct alignas(16) zvpCogWheelConstraintAtom : public zvpConstraintAtom
{
    zvpCogWheelConstraintAtom() : zvpConstraintAtom(TYPE_COG_WHEEL) {}
    ZVP_CONSTRAINT_ATOM_STRIDE(zvpCogWheelConstraintAtom)
    ZVP_CONSTRAINT_ATOM_COST(64, 1, 1, 0)

    zvReal m_cogWheelRadiusA;
    zvReal m_cogWheelRadiusB;
    zvBool m_isScrew;
    zvInt8 m_memOffsetToInitialAngleOffset;
    zvInt8 m_memOffsetToPrevAngle;
    zvInt8 m_memOffsetToRevolutionCounter;
};

/// Locks all three relative rotations.
struct alignas(16) zvp3dAngConstraintAtom : public zvpConstraintAtom
{
    zvp3dAngConstraintAtom() : zvpConstraintAtom(TYPE_3D_ANG) {}
    ZVP_CONSTRAINT_ATOM_STRIDE(zvp3dAngConstraintAtom)
    ZVP_CONSTRAINT_ATOM_COST(48, 3, 3, 64)

    zvUint8 m_padding[14];
};

/// Symmetric 3x3 strengths: the diagonal in x, y, z, the off-diagonal (xy, xz, yz) in x, y, z.
struct alignas(16) zvpDeformableLinConstraintAtom : public zvpConstraintAtom
{
    zvpDeformableLinConstraintAtom() : zvpConstraintAtom(TYPE_DEFORMABLE_3D_LIN) {}
    ZVP_CONSTRAINT_ATOM_STRIDE(zvpDeformableLinConstraintAtom)
    ZVP_CONSTRAINT_ATOM_COST(128, 3, 3, 64)

    void setOffset(const zvVector4f& offset) { m_offset = offset; }
    void setYieldStrength(const zvMatrix3f& yieldStrength);
    void setUltimateStrength(const zvMatrix3f& ultimateStrength);

    /// Rest offset of pivot B from pivot A, body A space.
    zvVector4f m_offset;
    zvVector4f m_yieldStrengthDiag;
    zvVector4f m_yieldStrengthOffDiag;
    zvVector4f m_ultimateStrengthDiag;
    zvVector4f m_ultimateStrengthOffDiag;
};

struct alignas(16) zvpDeformableAngConstraintAtom : public zvpConstraintAtom
{
    zvpDeformableAngConstraintAtom() : zvpConstraintAtom(TYPE_DEFORMABLE_3D_ANG) {}
    ZVP_CONSTRAINT_ATOM_STRIDE(zvpDeformableAngConstraintAtom)
    ZVP_CONSTRAINT_ATOM_COST(128, 3, 3, 64)

    void setOffset(const zvQuaternionf& offset) { m_offset = offset; }
    void setYieldStrength(const zvMatrix3f& yieldStrength);
    void setUltimateStrength(const zvMatrix3f& ultimateStrength);

    /// Rest relative orientation.
    zvQuaternionf m_offset;
    zvVector4f m_yieldStrengthDiag;
    zvVector4f m_yieldStrengthOffDiag;
    zvVector4f m_ultimateStrengthDiag;
    zvVector4f m_ultimateStrengthOffDiag;
};

/// Not handled by the atom walk.
struct alignas(16) zvpOverwritePivotConstraintAtom : public zvpConstraintAtom
{
    zvpOverwritePivotConstraintAtom() : zvpConstraintAtom(TYPE_OVERWRITE_PIVOT) {}
    ZVP_CONSTRAINT_ATOM_STRIDE(zvpOverwritePivotConstraintAtom)

    zvUint8 m_copyToPivotBFromPivotA;
    zvUint8 m_padding[12];
};

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
// Strides and offsets the solver reads.
static_assert(sizeof(zvpSetLocalTransformsConstraintAtom) == 144 &&
              offsetof(zvpSetLocalTransformsConstraintAtom, m_transformB) == 80);
static_assert(sizeof(zvpSetLocalTranslationsConstraintAtom) == 48);
static_assert(sizeof(zvpSetLocalRotationsConstraintAtom) == 112 &&
              offsetof(zvpSetLocalRotationsConstraintAtom, m_rotationB) == 64);
static_assert(sizeof(zvpSetupStabilizationAtom) == 16 && offsetof(zvpSetupStabilizationAtom, m_maxAngle) == 12);
static_assert(sizeof(zvpBallSocketConstraintAtom) == 16 &&
              offsetof(zvpBallSocketConstraintAtom, m_velocityStabilizationFactor) == 4 &&
              offsetof(zvpBallSocketConstraintAtom, m_breachImpulse) == 8);
static_assert(sizeof(zvpStiffSpringConstraintAtom) == 12 && alignof(zvpStiffSpringConstraintAtom) == 4);
static_assert(sizeof(zvpLinConstraintAtom) == 16 && sizeof(zvpLinSoftConstraintAtom) == 16 &&
              sizeof(zvpLinLimitConstraintAtom) == 16 && offsetof(zvpLinLimitConstraintAtom, m_max) == 8);
static_assert(sizeof(zvpLinFrictionConstraintAtom) == 16 && sizeof(zvp2dAngConstraintAtom) == 16 &&
              sizeof(zvpAngConstraintAtom) == 16 && sizeof(zvpAngLimitConstraintAtom) == 16);
static_assert(sizeof(zvpTwistLimitConstraintAtom) == 32 && offsetof(zvpTwistLimitConstraintAtom, m_minAngle) == 8);
static_assert(sizeof(zvpConeLimitConstraintAtom) == 32 &&
              offsetof(zvpConeLimitConstraintAtom, m_memOffsetToAngleOffset) == 6 &&
              offsetof(zvpConeLimitConstraintAtom, m_minAngle) == 8);
static_assert(sizeof(zvpAngFrictionConstraintAtom) == 16 &&
              offsetof(zvpAngFrictionConstraintAtom, m_maxFrictionTorque) == 8);
static_assert(sizeof(zvpPulleyConstraintAtom) == 64 && offsetof(zvpPulleyConstraintAtom, m_ropeLength) == 48);
static_assert(sizeof(zvpRackAndPinionConstraintAtom) == 16 &&
              offsetof(zvpRackAndPinionConstraintAtom, m_memOffsetToRevolutionCounter) == 11);
static_assert(sizeof(zvpCogWheelConstraintAtom) == 16 &&
              offsetof(zvpCogWheelConstraintAtom, m_memOffsetToRevolutionCounter) == 15);
static_assert(sizeof(zvp3dAngConstraintAtom) == 16 && sizeof(zvpOverwritePivotConstraintAtom) == 16);
static_assert(sizeof(zvpDeformableLinConstraintAtom) == 96 && sizeof(zvpDeformableAngConstraintAtom) == 96 &&
              offsetof(zvpDeformableAngConstraintAtom, m_ultimateStrengthOffDiag) == 80);
#pragma GCC diagnostic pop
