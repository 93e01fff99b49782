#pragma once

// A chain of stiff-spring links: each link keeps the distance between a
// pivot of one body and a pivot of the next.

#include <Rigidsim/Dynamics/Constraint/Chain/zvpConstraintChainData.h>

struct zvpStiffSpringChainDataConstraintInfo
{
    zvVector4f m_pivotInA;
    zvVector4f m_pivotInB;
    zvReal m_springLength;
};

class zvpStiffSpringChainData : public zvpConstraintChainDataBase<zvpStiffSpringChainDataConstraintInfo>
{
public:
    ZV_DECLARE_REFERENCED_CLASS_ALLOCATOR(zvpStiffSpringChainData)
    typedef zvpStiffSpringChainDataConstraintInfo ConstraintInfo;

    zvpStiffSpringChainData();
    explicit zvpStiffSpringChainData(zvFinishFlag flag) : zvpConstraintChainDataBase(flag) {}

    void addConstraintInfo(const zvVector4f& pivotInA, const zvVector4f& pivotInB, zvReal springLength);

    int getType() const override { return CONSTRAINT_TYPE_STIFF_SPRING_CHAIN; }
    void getConstraintInfo(zvpConstraintData::ConstraintInfo& infoOut) const override;
    void getRuntimeInfo(zvBool wantRuntime, RuntimeInfo& infoOut) const override;
    /// One row per link along the pivots' separation.
    void buildJacobian(const zvpConstraintQueryIn& in, zvpConstraintQueryOut& out) override;

    zvReal m_tau;
    zvReal m_damping;
    zvReal m_cfm;
};
