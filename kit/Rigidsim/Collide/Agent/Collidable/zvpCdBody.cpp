/*
 * Climbs a body chain through m_parent to its root, and supplies the identity fallback that
 * getTransform() answers for a level whose motion is null.
 */
#include <Rigidsim/Collide/Agent/Collidable/zvpCdBody.h>

#include <Rigidsim/Collide/Agent/Collidable/zvpCollidable.h>
#include <Common/Base/System/Error/zvError.h>

const zvTransformf& zvpCdBody::transformWithoutMotion()
{
    ZV_ASSERT(0x4C8A1E07, false,
              "You cannot call getTransform() on a zvpCdBody with null m_motion (eg, a zvpAabbPhantom)");
    return zvTransformf::getIdentity();
}

const zvpCdBody* zvpCdBody::getRootCdBody() const
{
    const zvpCdBody* body = this;
    while (body->m_parent)
        body = body->m_parent;
    return body;
}

const zvpCollidable* zvpCdBody::getRootCollidable() const
{
    // The downcast is unchecked: it holds only when the chain's root was built as a zvpCollidable.
    return static_cast<const zvpCollidable*>(getRootCdBody());
}
