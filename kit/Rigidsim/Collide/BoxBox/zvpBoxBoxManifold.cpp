/*
 * Keeps the held pairs packed at the front of the array, so an index stays reliable only until the
 * next removal.
 */
#include <Rigidsim/Collide/BoxBox/zvpBoxBoxManifold.h>

#include <Common/Base/System/Error/zvError.h>

int zvpBoxBoxManifold::addPoint(const zvpCdBody&, const zvpCdBody&, const zvpFeatureContactPoint& fcp)
{
    if (m_numPoints > MAX_POINTS)
        return -1;
    if (findPoint(fcp) >= 0)
    {
        ZV_ASSERT(0x5B0B0A10, false, "0");
        return -1;
    }
    if (m_numPoints == MAX_POINTS)
    {
        ZV_ASSERT(0x5B0B0A11, false, "0");
        return -1;
    }
    const int i = m_numPoints++;
    m_contactPoints[i] = fcp;
    return i;
}

int zvpBoxBoxManifold::removePoint(int i)
{
    m_isComplete = 0;
    // With 5 points, removing 1 moves entry 4 into slot 1, so a forward loop must visit slot 1
    // again.
    m_contactPoints[i] = m_contactPoints[m_numPoints - 1];
    --m_numPoints;
    return i;
}
