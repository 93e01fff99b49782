/*
 * Turns a time-of-impact record round for the exchanged pair, and holds the asserts raised when
 * points are reserved or given back beyond the buffer's limits.
 */
#include <Rigidsim/Collide/Agent/zvpProcessCollisionOutput.h>

#include <Rigidsim/Collide/Agent/Util/zvpSymmetricAgentFlip.h>
#include <Common/Base/System/Error/zvError.h>

void zvpProcessCollisionData::ToiInfo::flip()
{
    // Only xyz is negated; w, the distance, is the same from either body.
    m_contactPoint.m_separatingNormal.setNeg<3>(m_contactPoint.m_separatingNormal);
    zvpSymmetricAgentFlip::flipGskCache(m_gskCache);
}

void zvpProcessCollisionOutput::reportOverflow()
{
    ZV_ASSERT(0xF0100101, false, "ContactPoint Overflow in zvpProcessCollisionOutput");
}

void zvpProcessCollisionOutput::reportUnderflow()
{
    ZV_ASSERT(0xAD100102, false, "ContactPoint Underflow in zvpProcessCollisionOutput");
}
