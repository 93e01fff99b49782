#pragma once

// A chain of ball-and-socket links: each link keeps a pivot of one body on a
// pivot of the next.

#include <Rigidsim/Dynamics/Constraint/Chain/zvpConstraintChainData.h>

struct zvpBallSocketChainDataConstraintInfo
{
    zvVector4f m_pivotInA;
    zvVector4f m_pivotInB;
};

class zvpBallSocketChainData : public zvpConstraintChainDataBase<zvpBallSocketChainDataConstraintInfo>
{
public:
    ZV_DECLARE_REFERENCED_CLASS_ALLOCATOR(zvpBallSocketChainData)
    typedef zvpBallSocketChainDataConstraintInfo ConstraintInfo;

    zvpBallSocketChainData();
    explicit zvpBallSocketChainData(zvFinishFlag flag) : zvpConstraintChainDataBase(flag) {}

    /// Appends one link record (pivots in the bodies' local spaces).
    void addConstraintInfo(const zvVector4f& pivotInA, const zvVector4f& pivotInB);

    int getType() const override { return CONSTRAINT_TYPE_BALL_SOCKET_CHAIN; }
    void getConstraintInfo(zvpConstraintData::ConstraintInfo& infoOut) const override;
    void getRuntimeInfo(zvBool wantRuntime, RuntimeInfo& infoOut) const override;
    /// Three rows per link; the stabilized solve when m_useStabilizedCode is set.
    void buildJacobian(const zvpConstraintQueryIn& in, zvpConstraintQueryOut& out) override;

    zvReal m_tau;
    zvReal m_damping;
    zvReal m_cfm;
    zvReal m_maxErrorDistance;
    zvBool m_useStabilizedCode;
};
