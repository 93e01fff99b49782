#pragma once

// Operations on any constraint data by its type code: copies (plain, or
// with motors of their own) and pivot access. Wrappers are looked through
// for pivots; unsupported types are reported and get a neutral answer.

#include <Common/Base/Math/Matrix/zvTransformf.h>
#include <Common/Base/Math/Vector/zvVector4f.h>

class zvpConstraintData;
class zvpConstraintMotor;
class zvpSolverResults;
class zvQuaternionf;

class zvpConstraintDataUtils
{
public:
    /// A new data of the same class with the same atoms (motors shared), one reference held by the
    /// caller; wrappers copy their child. Null, reported, for the types that cannot be copied.
    static zvpConstraintData* copyConstraintData(const zvpConstraintData* data);
    /// For limited hinge, prismatic and ragdoll data a copy owning copies of the motors; else null.
    static zvpConstraintData* cloneWithMotors(const zvpConstraintData* data);

    /// The pivot of body 0 or 1 in that body's space; the shared zero vector, reported, when the data
    /// has none.
    static const zvVector4f& getPivot(const zvpConstraintData* data, int index);
    static const zvVector4f& getPivotA(const zvpConstraintData* data) { return getPivot(data, 0); }
    static const zvVector4f& getPivotB(const zvpConstraintData* data) { return getPivot(data, 1); }
    /// Both pivots of ball-and-socket, hinge, limited hinge, ragdoll, fixed and deformable fixed data.
    static zvResult getConstraintPivots(const zvpConstraintData* data, zvVector4f& pivotAOut, zvVector4f& pivotBOut);
    /// Limited hinge and ragdoll: the motor in every motor slot, enabled as asked.
    static void convertToPowered(zvpConstraintData* data, zvpConstraintMotor* motor, zvBool enableMotors);
    /// Limited hinge (angular, null, null) and ragdoll (twist, cone, plane).
    static zvResult getConstraintMotor(const zvpConstraintData* data, zvpConstraintMotor*& motor1Out,
                                       zvpConstraintMotor*& motor2Out, zvpConstraintMotor*& motor3Out);
    /// Limited hinge: a new hinge-limits data with the frames' rotations and the limit atoms. Other
    /// types are reported and answer null.
    static zvpConstraintData* convertToLimits(const zvpConstraintData* data);
    /// Limited hinge: widens the angle limit so that the bodies' pose is inside it by 0.01 rad.
    static zvResult loosenConstraintLimits(zvpConstraintData* data, const zvTransformf& bodyATransform,
                                           const zvTransformf& bodyBTransform);
    static void setPivot(zvpConstraintData* data, const zvVector4f& pivot, int index);
    /// A translation joint takes only the translation, a frame joint the whole transform.
    static void setPivotTransform(zvpConstraintData* data, const zvTransformf& pivot, int index);
    /// Identity rotation for a translation joint.
    static void getPivotTransform(const zvpConstraintData* data, int index, zvTransformf& pivotOut);
    static zvBool constraintSupportsPivotGetSet(const zvpConstraintData* data);
    /// The runtime bytes of a type, with a runtime wanted.
    static int getSizeOfRuntime(const zvpConstraintData* data);
    /// Three results of a joint's linear rows, rotated by body A's orientation; zero when it has none.
    static void getLinearImpulseWorldSpace(zvVector4f& impulseOut, int type, const zvpSolverResults* results,
                                           const zvQuaternionf& rotationA);
};
