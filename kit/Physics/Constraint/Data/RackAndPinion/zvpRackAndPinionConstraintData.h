#pragma once

// A pinion rotation (body A) drives a rack translation (body B), or a screw
// turns into axial motion. Frame A's column 0 is the pinion rotation axis,
// frame B's the rack shift axis; the solver keeps the rotation count in the runtime.

#include <Physics/Constraint/Data/zvpConstraintData.h>

struct alignas(16) zvpRackAndPinionConstraintDataAtoms
{
    zvpRackAndPinionConstraintDataAtoms();

    const zvpConstraintAtom* getAtoms() const { return &m_transforms; }
    int getSizeOfAllAtoms() const { return zvpGetSizeOfAtomBlock(this, m_rackAndPinion); }

    zvpSetLocalTransformsConstraintAtom m_transforms;
    zvpRackAndPinionConstraintAtom m_rackAndPinion;
};

class zvpRackAndPinionConstraintData : public zvpConstraintData
{
public:
    ZV_DECLARE_REFERENCED_CLASS_ALLOCATOR(zvpRackAndPinionConstraintData)

    enum Type
    {
        TYPE_RACK_AND_PINION = 0,
        TYPE_SCREW = 1
    };

    zvpRackAndPinionConstraintData() = default;

    /// The axes must be of unit length.
    void setInWorldSpace(const zvTransformf& bodyATransform, const zvTransformf& bodyBTransform,
                         const zvVector4f& pivot, const zvVector4f& rotationAxis, const zvVector4f& shiftAxis,
                         zvReal pinionRadiusOrScrewPitch, Type type);
    void setInBodySpace(const zvVector4f& pivotA, const zvVector4f& pivotB, const zvVector4f& rotationAxisA,
                        const zvVector4f& shiftAxisB, zvReal pinionRadiusOrScrewPitch, Type type);

    int getType() const override { return CONSTRAINT_TYPE_RACK_AND_PINION; }
    ZVP_ATOMS_CONSTRAINT_INFO(m_atoms)
    /// A negative radius or pitch reverses the coupling and is valid; zero is not.
    zvBool isValid() const override;
    void getRuntimeInfo(zvBool, RuntimeInfo& infoOut) const override { setRuntimeInfo(true, 20, 1, infoOut); }

    zvpRackAndPinionConstraintDataAtoms m_atoms;

private:
    void setCoupling(zvReal pinionRadiusOrScrewPitch, Type type);
};
