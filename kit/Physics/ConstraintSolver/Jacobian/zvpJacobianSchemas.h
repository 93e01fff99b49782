/*
 * Defines the records that builders write into the schema stream and that readers find by their
 * type byte. Each record is aligned to 16 bytes and fills a multiple of 16, so that one can follow
 * another directly. Some have a type field of their own; in the others the type takes the lowest
 * byte of the first float. The asserts pin the sizes, which must agree with the size table, and
 * the offsets of fields behind mixed-width members.
 */
#pragma once

// Byte layouts of the fixed-size schemas. Pointers take 8 bytes: the header
// grows to 32 bytes and the 3-D friction schema to 160; every other record
// keeps its size.

#include <Physics/ConstraintSolver/Jacobian/zvpJacobianSchema.h>
#include <Physics/ConstraintSolver/Jacobian/zvpJacobianElement.h>
#include <Physics/ConstraintSolver/Constraint/zvpConstraintQuery.h>

#include <cstddef>

struct zvpWheelFrictionConstraintAtom;
struct zvpSimpleContactConstraintDataInfo;

// The small fields take 8 bytes, which puts the first pointer at its natural alignment. The two
// pointers end at byte 24, and the padding brings the record to the next multiple of 16.
struct alignas(16) zvpJacobianHeaderSchema
{
    zvUint8 m_type;
    /// Bytes between consecutive solver results of the constraint.
    zvUint8 m_solverResultStriding;
    zvUint8 m_unused[2];
    zvUint16 m_bodyAIndex;
    zvUint16 m_bodyBIndex;
    /// Null: the export writes nothing for this constraint.
    zvpSolverResults* m_solverResultInMainMemory;
    zvpConstraintInstance* m_constraintInstance;
    zvUint8 m_padding[8];
};
static_assert(sizeof(zvpJacobianHeaderSchema) == 32 && offsetof(zvpJacobianHeaderSchema, m_bodyAIndex) == 4 &&
              offsetof(zvpJacobianHeaderSchema, m_solverResultInMainMemory) == 8 &&
              offsetof(zvpJacobianHeaderSchema, m_constraintInstance) == 16);

// The offset is relative to this record, so a stream copied as a whole, target included, needs no
// patching.
struct alignas(16) zvpJacobianGotoSchema
{
    zvUint8 m_type;
    zvUint8 m_unused[7];
    /// Bytes from this schema to the next one read.
    zvInt32 m_offset;
    zvUint8 m_padding[4];
};
static_assert(sizeof(zvpJacobianGotoSchema) == 16 && offsetof(zvpJacobianGotoSchema, m_offset) == 8);

// The count is a single byte, so one record can skip at most 255 results.
struct alignas(16) zvpJacobianShiftSolverResultsPointerSchema
{
    zvUint8 m_type;
    zvUint8 m_unused[3];
    zvUint8 m_numSolverResultsToSkip;
    zvUint8 m_padding[11];
};
static_assert(sizeof(zvpJacobianShiftSolverResultsPointerSchema) == 16);

/// Types 5 and 6: the diagonal or the maximum impulse in angular B w.
struct alignas(16) zvpJacobian1dBilateralSchema
{
    // The x of m_linear0 shares its lowest byte with the type, so the row must be filled first and
    // the type set last; writing x afterwards would destroy the type. For x = 1.0 (0x3F800000) and
    // type 5 the stored word becomes 0x3F800005, about 1.0000006, so the direction changes only in
    // its last digits.
    zvp1Lin2AngJacobian m_jac;
};
static_assert(sizeof(zvpJacobian1dBilateralSchema) == 48);

struct alignas(16) zvpJacobian1dBilateralUserTauSchema
{
    zvp1Lin2AngJacobian m_jac;
    zvReal m_tau;
    zvReal m_damping;
    zvReal m_unused[2];
};
static_assert(sizeof(zvpJacobian1dBilateralUserTauSchema) == 64);

struct alignas(16) zvpJacobian1dLinearLimitsSchema
{
    zvp1Lin2AngJacobian m_jac;
    zvReal m_minRhs;
    zvReal m_maxRhs;
    zvReal m_unused[2];
};
static_assert(sizeof(zvpJacobian1dLinearLimitsSchema) == 64);

struct alignas(16) zvpJacobian1dFrictionSchema
{
    zvp1Lin2AngJacobian m_jac;
    zvReal m_maxFrictionImpulse;
    zvReal m_unused[3];
};
static_assert(sizeof(zvpJacobian1dFrictionSchema) == 64);

/// Impulses already multiplied by the micro-step delta time.
struct alignas(16) zvpJacobian1dLinearMotorSchema
{
    zvp1Lin2AngJacobian m_jac;
    // The maximum comes before the minimum here and in the angular motor, while the limit records
    // put the minimum first. An initialiser list copied from one to the other would swap the
    // bounds.
    zvReal m_maxImpulse;
    zvReal m_minImpulse;
    zvReal m_velocity;
    zvReal m_tau;
    zvReal m_damping;
    zvReal m_unused[3];
};
static_assert(sizeof(zvpJacobian1dLinearMotorSchema) == 80);

struct alignas(16) zvpJacobian1dPulleySchema
{
    // Has a linear part per body, where the other linear rows share one direction between both
    // bodies.
    zvp2Lin2AngJacobian m_jac;
};
static_assert(sizeof(zvpJacobian1dPulleySchema) == 64);

struct alignas(16) zvpJacobian1dAngularSchema
{
    zvp2AngJacobian m_jac;
};
static_assert(sizeof(zvpJacobian1dAngularSchema) == 32);

struct alignas(16) zvpJacobian1dAngularLimitsSchema
{
    zvp2AngJacobian m_jac;
    // Both bounds are the limit angles times the negative inverse sub-step time and the tau
    // factor, so the minimum angle gives the larger number. With limits of -0.5 and 0.5, an
    // inverse time of 60 and a factor of 0.6, m_minRhs is 18 and m_maxRhs is -18.
    zvReal m_minRhs;
    zvReal m_maxRhs;
    zvReal m_tauFactor;
    /// Bytes from this schema to the first of the three pivot rows (along the world axes) that hold its bodies
    /// at a pivot, or 0.
    zvInt32 m_pivotRowOffset;
};
static_assert(sizeof(zvpJacobian1dAngularLimitsSchema) == 48);

struct alignas(16) zvpJacobian1dAngularFrictionSchema
{
    zvp2AngJacobian m_jac;
    zvReal m_maxFrictionImpulse;
    // Position of the axis in the builder's input array; the previous result used for it is the
    // one at twice this index.
    zvInt32 m_frictionAxisIndex;
    zvReal m_unused[2];
};
static_assert(sizeof(zvpJacobian1dAngularFrictionSchema) == 48);

struct alignas(16) zvpJacobian1dAngularMotorSchema
{
    zvp2AngJacobian m_jac;
    zvReal m_maxImpulse;
    zvReal m_minImpulse;
    zvReal m_velocity;
    zvReal m_tau;
    zvReal m_damping;
    /// Axis of a ragdoll motor.
    zvInt32 m_motorIndex;
    zvReal m_unused[2];
};
static_assert(sizeof(zvpJacobian1dAngularMotorSchema) == 64 &&
              offsetof(zvpJacobian1dAngularMotorSchema, m_motorIndex) == 52);

struct alignas(16) zvpStableBallSocketSchema
{
    /// Breach impulse (squared below 1.8446726e19); the type sits in the first word.
    zvReal m_breachImpulseSqrd0;
    // The limit on squaring exists because the square of a larger value would pass the float
    // maximum of about 3.4e38.
    zvReal m_breachImpulseSqrd1;
    zvReal m_maxLinearImpulse;
    zvReal m_breachImpulseSqrd2;
    /// Unit lever arms in the principal frames, lengths in w.
    zvVector4f m_leverA;
    zvVector4f m_leverB;
    zvReal m_tauTimesInvDeltaTime;
    zvReal m_stabilizationMaxLinearImpulse;
    zvReal m_effectiveLeverLengthA;
    zvReal m_effectiveLeverLengthB;
};
static_assert(sizeof(zvpStableBallSocketSchema) == 64 &&
              offsetof(zvpStableBallSocketSchema, m_tauTimesInvDeltaTime) == 48);

struct alignas(16) zvpStableStiffSpringSchema
{
    // The type needs only the lowest byte; the full word keeps the floats behind it at 4, 8 and 12
    // and the vectors at 16.
    zvReal m_typeWord;
    zvReal m_length;
    zvReal m_maxLength;
    zvReal m_tauTimesInvDeltaTime;
    zvVector4f m_leverA;
    zvVector4f m_leverB;
};
static_assert(sizeof(zvpStableStiffSpringSchema) == 48);

struct alignas(16) zvpJacobianSingleContactSchema
{
    zvp1Lin2AngJacobian m_jac;
};
static_assert(sizeof(zvpJacobianSingleContactSchema) == 48);

struct alignas(16) zvpJacobianPairContactSchema
{
    zvp1Lin2AngJacobian m_jac[2];
    zvReal m_offDiag;
    zvReal m_unused[3];
};
static_assert(sizeof(zvpJacobianPairContactSchema) == 112);

struct alignas(16) zvpJacobian2dFrictionSchema
{
    zvp1Lin2AngJacobian m_jac[2];
    zvReal m_offDiag;
    zvReal m_maxFrictionImpulse;
    // The two rows and two floats end at 96 + 8 = 104, a multiple of 8, so the pointer needs no
    // padding before it and ends the record at 112.
    zvpSimpleContactConstraintDataInfo* m_contactInfo;
};
static_assert(sizeof(zvpJacobian2dFrictionSchema) == 112 &&
              offsetof(zvpJacobian2dFrictionSchema, m_contactInfo) == 104);

struct alignas(16) zvpJacobian3dFrictionSchema
{
    zvp1Lin2AngJacobian m_jac[2];
    zvp2AngJacobian m_twist;
    zvReal m_offDiag;
    zvReal m_maxFrictionImpulse;
    zvReal m_twistScale;
    // Brings the pointer to byte 144. The pointer ends at 152, hence the 8 bytes of padding up to
    // 160.
    zvReal m_unused;
    zvpSimpleContactConstraintDataInfo* m_contactInfo;
    zvUint8 m_padding[8];
};
static_assert(sizeof(zvpJacobian3dFrictionSchema) == 160 &&
              offsetof(zvpJacobian3dFrictionSchema, m_contactInfo) == 144);

// The multiplier keeps the sign, the exponent and 7 mantissa bits of a float, so a reader must
// shift it left by 16 bits to get the float back. 1.0 (0x3F800000) is stored as 0x3F80 without
// loss, while 0.1 (0x3DCCCCCD) cut to 0x3DCC reads back as 0.0996.
struct alignas(16) zvpJacobian2dRollingFrictionSchema
{
    zvp2AngJacobian m_jac[2];
    zvReal m_maxFrictionImpulse;
    /// Upper half of the float.
    zvUint16 m_rollingFrictionMultiplier;
    zvUint16 m_unused;
    zvpSimpleContactConstraintDataInfo* m_contactInfo;
};
static_assert(sizeof(zvpJacobian2dRollingFrictionSchema) == 80 &&
              offsetof(zvpJacobian2dRollingFrictionSchema, m_rollingFrictionMultiplier) == 68 &&
              offsetof(zvpJacobian2dRollingFrictionSchema, m_contactInfo) == 72);

struct alignas(16) zvpJacobianSetMassSchema
{
    // There is no type field, so the type shares the x of the first vector. The same holds for the
    // velocity and the rotation records below.
    zvVector4f m_invMasses[2];
};
static_assert(sizeof(zvpJacobianSetMassSchema) == 32);

struct alignas(16) zvpJacobianAddVelocitySchema
{
    zvVector4f m_velocity;
    /// 0: body A, otherwise body B.
    zvInt32 m_bodyIndex;
    zvUint8 m_padding[12];
};
static_assert(sizeof(zvpJacobianAddVelocitySchema) == 32);

struct alignas(16) zvpJacobianSetCenterOfMassSchema
{
    zvVector4f m_rotationA[3];
    zvVector4f m_rotationB[3];
};
static_assert(sizeof(zvpJacobianSetCenterOfMassSchema) == 96);

struct alignas(16) zvpStableAngularSchema3d
{
    zvReal m_typeWord;
    zvReal m_tauTimesInvDeltaTime;
    zvReal m_maxAngularImpulse;
    zvReal m_unused;
    zvVector4f m_qA;
    zvVector4f m_qB;
};
static_assert(sizeof(zvpStableAngularSchema3d) == 48);

struct alignas(16) zvpDeformableLinSchema
{
    /// Strengths x micro-step delta time; w lanes of 32 and 48 hold tau and tau / sub-step delta time.
    zvVector4f m_yieldStrengthDiag;
    zvVector4f m_yieldStrengthOffDiag;
    // This vector is at byte 32 and the next one at 48, so these two carry the tau values in w.
    zvVector4f m_ultimateStrengthDiag;
    zvVector4f m_ultimateStrengthOffDiag;
    zvVector4f m_leverA;
    zvVector4f m_leverB;
    zvVector4f m_offsetA;
    zvVector4f m_offsetB;
};
static_assert(sizeof(zvpDeformableLinSchema) == 128);

struct alignas(16) zvpDeformableAngSchema
{
    zvVector4f m_yieldStrengthDiag;
    zvVector4f m_yieldStrengthOffDiag;
    zvVector4f m_ultimateStrengthDiag;
    zvVector4f m_ultimateStrengthOffDiag;
    zvVector4f m_fA;
    zvVector4f m_fB;
    zvVector4f m_offsetA;
    zvVector4f m_offsetB;
};
static_assert(sizeof(zvpDeformableAngSchema) == 128);

// Has the same layout as the 2-D friction record, but the pointer at 104 leads to a wheel friction
// atom instead of a contact info. Only the type, 43 against 26, tells a reader which one it has.
struct alignas(16) zvpJacobianWheelFrictionSchema
{
    zvp1Lin2AngJacobian m_jac[2];
    zvReal m_offDiag;
    zvReal m_maxFrictionImpulse;
    zvpWheelFrictionConstraintAtom* m_frictionAtom;
};
static_assert(sizeof(zvpJacobianWheelFrictionSchema) == 112 &&
              offsetof(zvpJacobianWheelFrictionSchema, m_frictionAtom) == 104);
