#pragma once

// Only the three orientation limits of a ragdoll joint, used beside a
// separate positional constraint. Frame columns as in the ragdoll.

#include <Physics/Constraint/Data/zvpConstraintData.h>

struct alignas(16) zvpRagdollLimitsDataAtoms
{
    enum Axis
    {
        AXIS_TWIST = 0,
        AXIS_PLANES = 1,
        AXIS_CROSS_PRODUCT = 2
    };

    zvpRagdollLimitsDataAtoms();

    /// The limits' defaults, shared with the full ragdoll.
    static void setDefaultLimits(zvpTwistLimitConstraintAtom& twistLimit, zvpConeLimitConstraintAtom& coneLimit,
                                 zvpConeLimitConstraintAtom& planesLimit, int coneStabilizationOffset);
    /// Cone minimum at its -100 marker, 0 <= cone maximum <= pi (below pi unless
    /// piAllowed), planes and twist maximum not below their minimum.
    static bool areLimitsValid(const zvpTwistLimitConstraintAtom& twistLimit,
                               const zvpConeLimitConstraintAtom& coneLimit,
                               const zvpConeLimitConstraintAtom& planesLimit, bool piAllowed);

    const zvpConstraintAtom* getAtoms() const { return &m_rotations; }
    int getSizeOfAllAtoms() const { return zvpGetSizeOfAtomBlock(this, m_planesLimit); }

    zvpSetLocalRotationsConstraintAtom m_rotations;
    zvpTwistLimitConstraintAtom m_twistLimit;
    zvpConeLimitConstraintAtom m_coneLimit;
    zvpConeLimitConstraintAtom m_planesLimit;
};

class zvpRagdollLimitsData : public zvpConstraintData
{
public:
    ZV_DECLARE_REFERENCED_CLASS_ALLOCATOR(zvpRagdollLimitsData)

    /// The runtime byte offset of the cone limit's stabilising angle offset, when on.
    static constexpr int CONE_STABILIZATION_OFFSET = 16;

    zvpRagdollLimitsData() = default;

    /// The axes should be perpendicular.
    void setInWorldSpace(const zvTransformf& bodyATransform, const zvTransformf& bodyBTransform,
                         const zvVector4f& twistAxis, const zvVector4f& planeAxis);
    void setInBodySpace(const zvVector4f& planeAxisA, const zvVector4f& planeAxisB, const zvVector4f& twistAxisA,
                        const zvVector4f& twistAxisB);

    zvBool getConeLimitStabilization() const { return m_atoms.m_coneLimit.m_memOffsetToAngleOffset != 0; }
    void setConeLimitStabilization(zvBool enable)
    {
        m_atoms.m_coneLimit.m_memOffsetToAngleOffset = zvUint8(enable ? CONE_STABILIZATION_OFFSET : 0);
    }
    void getConstraintFrameA(zvMatrix3f& frameOut) const { frameOut = m_atoms.m_rotations.m_rotationA; }
    void getConstraintFrameB(zvMatrix3f& frameOut) const { frameOut = m_atoms.m_rotations.m_rotationB; }

    int getType() const override { return CONSTRAINT_TYPE_RAGDOLL_LIMITS; }
    ZVP_ATOMS_CONSTRAINT_INFO(m_atoms)
    zvBool isValid() const override;
    void getRuntimeInfo(zvBool, RuntimeInfo& infoOut) const override { setRuntimeInfo(true, 28, 3, infoOut); }

    zvpRagdollLimitsDataAtoms m_atoms;
};
