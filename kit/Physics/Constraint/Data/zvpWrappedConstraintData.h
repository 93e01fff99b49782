#pragma once

// Base of the data classes that wrap another data (breakable, malleable): the
// solver sizes, the validity and the solver results are the child's.

#include <Physics/Constraint/Data/zvpConstraintData.h>

class zvpWrappedConstraintData : public zvpConstraintData
{
public:
    /// Holds one reference on the child; a null child is allowed.
    explicit zvpWrappedConstraintData(zvpConstraintData* constraintData);
    ~zvpWrappedConstraintData() override;

    void getConstraintInfo(ConstraintInfo& infoOut) const override;
    zvBool isValid() const override;
    void getRuntimeInfo(zvBool wantRuntime, RuntimeInfo& infoOut) const override;
    zvpSolverResults* getSolverResults(void* runtime) const override;

    virtual const zvpConstraintData* getWrappedConstraintData() const { return m_constraintData; }
    virtual zvpConstraintData* getWrappedConstraintData() { return m_constraintData; }
    /// A new wrapper, one reference held by the caller.
    virtual zvpWrappedConstraintData* clone() const = 0;

    zvpConstraintData* m_constraintData;
};
