#pragma once

// Operations on any constraint data by its type code: copies (plain, or
// with motors of their own) and pivot access. Wrappers are looked through
// for pivots; unsupported types are reported and get a neutral answer.

#include <Common/Base/Math/Vector/zvVector4f.h>

class zvpConstraintData;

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
};
