#pragma once

// Independent copies of constraint data: every breakable or malleable level
// gets its own copy of its child.

class zvpConstraintData;

class zvpConstraintDataCloningUtil
{
public:
    /// A new data with one reference held by the caller, or null (reported) when it cannot be copied.
    static zvpConstraintData* deepClone(const zvpConstraintData* data);
};
