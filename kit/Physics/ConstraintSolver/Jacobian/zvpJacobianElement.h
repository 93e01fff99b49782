#pragma once

// The two row blocks every schema is made of.

#include <Common/Base/Math/Vector/zvVector4f.h>

class zvpVelocityAccumulator;

/// Linear direction (w: right-hand side) and the angular parts of A (w: effective mass) and of B
/// (w: the diagonal, or a bound where the schema says so), each in its body's principal frame.
class zvp1Lin2AngJacobian
{
public:
    zvVector4f m_linear0;
    zvVector4f m_angular[2];

    zvSimdReal getRhs() const { return m_linear0.getW(); }
    void setRhs(zvSimdReal rhs) { m_linear0.setW(rhs); }
    zvSimdReal getEffectiveMass() const { return m_angular[0].getW(); }
    zvSimdReal getDiag() const { return m_angular[1].getW(); }

    /// Along the unit u with both lever arms from p, right-hand side dot3(y - x, u) * *rhsFactor and the
    /// effective mass scaled by virtMassFactor; a and b in the build context.
    void setAtPoint(const zvpVelocityAccumulator& a, const zvpVelocityAccumulator& b, const zvVector4f& x,
                    const zvVector4f& y, const zvVector4f& p, const zvVector4f& u, const zvReal* rhsFactor,
                    zvSimdReal virtMassFactor);
};
static_assert(sizeof(zvp1Lin2AngJacobian) == 48);

/// Angular parts of A (w: effective mass) and of B (w: right-hand side).
class zvp2AngJacobian
{
public:
    zvVector4f m_angular[2];

    zvSimdReal getEffectiveMass() const { return m_angular[0].getW(); }
    zvSimdReal getRhs() const { return m_angular[1].getW(); }
    void setRhs(zvSimdReal rhs) { m_angular[1].setW(rhs); }
};
static_assert(sizeof(zvp2AngJacobian) == 32);

/// Two linear parts (one per body) and two angular parts.
class zvp2Lin2AngJacobian
{
public:
    zvVector4f m_linear[2];
    zvVector4f m_angular[2];
};
static_assert(sizeof(zvp2Lin2AngJacobian) == 64);
