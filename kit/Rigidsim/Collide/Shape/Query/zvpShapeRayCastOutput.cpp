/*
 * Shifts the level at which a ray-cast output takes its next shape key.
 */
#include <Rigidsim/Collide/Shape/Query/zvpShapeRayCastOutput.h>

#include <Common/Base/System/Error/zvError.h>

void zvpShapeRayCastOutput::changeLevel(int delta)
{
    // One unsigned compare covers both bounds: index 0 with delta -1 wraps to 4294967295 and
    // fails.
    ZV_ASSERT(0x6E8D163B, unsigned(m_shapeKeyIndex + delta) < unsigned(MAX_HIERARCHY_DEPTH),
              "unsigned(m_shapeKeyIndex+delta) < MAX_HIERARCHY_DEPTH");
    m_shapeKeyIndex += delta;
}
