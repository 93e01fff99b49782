#pragma once

// The remembered feature pairs of one box pair, kept from step to step.

#include <Common/Base/Math/Vector/zvVector4f.h>

class zvpCdBody;

/// A feature pair (bytes of the box-box detection) and the contact-point id it was given.
struct zvpFeatureContactPoint
{
    zvUint8 m_featureIndexA;
    zvUint8 m_featureIndexB;
    zvUint16 m_contactPointId; ///< 0xFFFF: none
};
static_assert(sizeof(zvpFeatureContactPoint) == 4);

struct alignas(16) zvpBoxBoxManifold
{
    enum
    {
        MAX_POINTS = 8
    };

    zvpBoxBoxManifold() { m_cachedNormal.setZero(); }

    /// The entry with both feature bytes of `fcp`, or -1.
    int findPoint(const zvpFeatureContactPoint& fcp) const
    {
        for (int i = 0; i < m_numPoints; ++i)
            if (m_contactPoints[i].m_featureIndexA == fcp.m_featureIndexA &&
                m_contactPoints[i].m_featureIndexB == fcp.m_featureIndexB)
                return i;
        return -1;
    }

    /// Appends the pair; -1 (reported) for a pair already held or a full manifold. The face-vertex
    /// count and the complete flag are the caller's.
    int addPoint(const zvpCdBody& bodyA, const zvpCdBody& bodyB, const zvpFeatureContactPoint& fcp);

    /// Moves the last entry into slot i and clears the complete flag; returns i.
    int removePoint(int i);

    bool isFull() const { return m_numPoints >= MAX_POINTS; }
    bool isComplete() const { return m_isComplete != 0; }
    void setComplete(bool complete) { m_isComplete = complete ? 1 : 0; }

    zvpFeatureContactPoint m_contactPoints[MAX_POINTS] = {};
    zvUint8 m_numFaceVertexPoints = 0;
    zvUint8 m_numPoints = 0;
    zvUint8 m_isComplete = 0;
    zvUint32 m_packedNormal = 0;
    /// From B to A in A's frame; w < 0 packed and valid, 0 not valid, >= 0 to be packed.
    zvVector4f m_cachedNormal;
};
static_assert(sizeof(zvpBoxBoxManifold) == 64);
