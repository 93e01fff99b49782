#pragma once

// Keeps an attachment point of body A on a path fixed to body B, with
// optional friction along the path and the orientation of A optionally
// locked to it. Builds its own rows through a bridge atom.

#include <Common/Base/Math/Matrix/zvTransformf.h>
#include <Physics/Constraint/Atom/zvpBridgeAtoms.h>
#include <Physics/Constraint/Data/zvpConstraintData.h>

class zvpParametricCurve;

class zvpPointToPathConstraintData : public zvpConstraintData
{
public:
    ZV_DECLARE_REFERENCED_CLASS_ALLOCATOR(zvpPointToPathConstraintData)

    enum OrientationConstraintType
    {
        CONSTRAIN_ORIENTATION_INVALID = 0,
        CONSTRAIN_ORIENTATION_NONE = 1,
        CONSTRAIN_ORIENTATION_ALLOW_SPIN = 2,
        CONSTRAIN_ORIENTATION_TO_PATH = 3,
        CONSTRAIN_ORIENTATION_MAX_ID = 4
    };

    static constexpr int SOLVER_RESULTS = 8;
    /// The solver results, then the current path parameter.
    static constexpr int RUNTIME_SIZE = SOLVER_RESULTS * 8 + 4;

    zvpPointToPathConstraintData();
    ~zvpPointToPathConstraintData() override;

    int getType() const override { return CONSTRAINT_TYPE_POINTTOPATH; }
    void getConstraintInfo(ConstraintInfo& infoOut) const override;
    /// A path and a valid orientation mode.
    zvBool isValid() const override;
    /// Always a runtime, whatever is asked.
    void getRuntimeInfo(zvBool wantRuntime, RuntimeInfo& infoOut) const override;
    /// Friction along the path, two rows onto it, the orientation rows of the mode, and the ends of an open
    /// path; the runtime keeps the path parameter as the next step's guess.
    void buildJacobian(const zvpConstraintQueryIn& in, zvpConstraintQueryOut& out) override;

    /// Holds a reference on the new path, releases the old one.
    void setPath(zvpParametricCurve* path);
    ZV_FORCE_INLINE zvpParametricCurve* getPath() const { return m_path; }
    /// Takes the path, in its frame in body B, and puts body A's attachment frame on the path point nearest
    /// to the pivot, aligned with the path's tangent and binormal there.
    void setInWorldSpace(const zvTransformf& bodyATransform, const zvTransformf& bodyBTransform,
                         const zvVector4f& pivot, zvpParametricCurve* path, const zvTransformf& pathFrameInB);
    /// Meant for experts only: both frames get the identity rotation.
    void setInBodySpace(const zvVector4f& pivotA, const zvVector4f& pivotB, zvpParametricCurve* path);
    /// The attachment point in world: body A's transform applied to the attachment frame's origin.
    void calcPivotA(const zvTransformf& bodyATransform, zvVector4f& pivotOut) const;

public:
    zvpBridgeAtoms m_atoms;
    zvpParametricCurve* m_path;
    zvReal m_maxFrictionForce;
    zvInt8 m_angularConstrainedDOF;
    /// [0] the attachment frame in body A, [1] the path frame in body B.
    zvTransformf m_transform_OS_KS[2];
};
