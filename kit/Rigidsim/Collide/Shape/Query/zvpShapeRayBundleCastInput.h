#pragma once

// Four rays cast at once, stored transposed, and the four outputs they fill.

#include <Common/Base/Math/Vector/zvFourTransposedPoints.h>
#include <Rigidsim/Collide/Shape/Query/zvpShapeRayCastOutput.h>

class zvpRayShapeCollectionFilter;

struct zvpShapeRayBundleCastInput
{
    ZV_FORCE_INLINE zvpShapeRayBundleCastInput() : m_filterInfo(0), m_userData(0), m_rayShapeCollectionFilter(ZV_NULL)
    {
    }

    /// x, y and z of the four start points.
    zvFourTransposedPoints m_from;
    /// x, y and z of the four end points.
    zvFourTransposedPoints m_to;
    zvUint32 m_filterInfo;
    /// Not read by the shapes.
    zvUlong m_userData;
    const zvpRayShapeCollectionFilter* m_rayShapeCollectionFilter;
};
static_assert(sizeof(zvpShapeRayBundleCastInput) == 128, "zvpShapeRayBundleCastInput layout (64-bit)");

struct zvpShapeRayBundleCastOutput
{
    zvpShapeRayCastOutput m_outputs[4];
};
static_assert(sizeof(zvpShapeRayBundleCastOutput) == 320);
