#pragma once

// One float per velocity candidate (collision times or score adjustments),
// in place so a solve needs no heap memory; read and written in blocks of four.

#include <Common/Base/Math/Vector/zvVectorNf.h>
#include <Common/Base/System/Error/zvError.h>

class zvaiVelocityCandidateScores
{
public:
    enum
    {
        NUM_SCORES = 128
    };

    void fill(zvReal value)
    {
        zvVector4f v;
        v.setAll(value);
        for (int b = 0; b < getNumBlocks(); ++b)
            m_scores.m_elements[b] = v;
    }

    ZV_FORCE_INLINE int getSize() const { return m_scores.getSize(); }
    ZV_FORCE_INLINE int getNumBlocks() const { return (m_scores.getSize() + 3) / 4; }

    /// 0 for an index out of range, after the report.
    zvReal get(int i) const
    {
        ZV_ASSERT(0x394E9C6C, i >= 0 && i < m_scores.m_size, "i >= 0 && i < m_size");
        if (i < 0 || i >= m_scores.m_size)
            return 0.0f;
        return m_scores.m_elements[i >> 2].getComponent(i & 3);
    }
    /// An index out of range writes nothing, after the report.
    void set(int i, zvReal value)
    {
        ZV_ASSERT(0x394E9C6C, i >= 0 && i < m_scores.m_size, "i >= 0 && i < m_size");
        if (i < 0 || i >= m_scores.m_size)
            return;
        m_scores.m_elements[i >> 2].setComponent(i & 3, value);
    }

    ZV_FORCE_INLINE const zvVector4f& getBlock(int b) const { return m_scores.m_elements[b]; }
    ZV_FORCE_INLINE zvVector4f& getBlock(int b) { return m_scores.m_elements[b]; }

    /// The first numToCheck values (a multiple of 4) each within 0.001 of the other set's.
    bool isApproximatelyEqual(const zvaiVelocityCandidateScores& other, int numToCheck) const
    {
        ZV_ASSERT(0x537A3D4A, m_scores.getSize() >= numToCheck, "m_scores.getSize() >= numToCheck");
        ZV_ASSERT(0x537A3D4B, other.m_scores.getSize() >= numToCheck, "other.m_scores.getSize() >= numToCheck");
        ZV_ASSERT(0x6A4FFAF2, numToCheck % 4 == 0, "numToCheck % 4 == 0");
        const int n = zvMin2(numToCheck, zvMin2(m_scores.getSize(), other.m_scores.getSize()));
        for (int i = 0; i < n; ++i)
        {
            const zvReal d = get(i) - other.get(i);
            if (!(d <= 0.001f && d >= -0.001f))
                return false;
        }
        return true;
    }
    /// The whole set within 1e-5.
    bool isApproximatelyEqual(const zvaiVelocityCandidateScores& other) const
    {
        return m_scores.isApproximatelyEqual(other.m_scores, 1e-5f);
    }

    zvInplaceVectorNf<NUM_SCORES> m_scores;
};
