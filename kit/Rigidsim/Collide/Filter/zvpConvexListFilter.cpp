#include <Rigidsim/Collide/Filter/zvpConvexListFilter.h>

#include <Rigidsim/Collide/Agent/Collidable/zvpCdBody.h>
#include <Rigidsim/Collide/Agent/zvpCollisionInput.h>
#include <Rigidsim/Collide/Dispatch/zvpCollisionDispatcher.h>
#include <Rigidsim/Collide/Shape/zvpShape.h>

zvpConvexListFilter::ConvexListCollisionType
zvpDefaultConvexListFilter::getConvexListCollisionType(const zvpCdBody&, const zvpCdBody& otherBody,
                                                       const zvpCollisionInput& input) const
{
    return input.m_dispatcher->hasAlternateType(otherBody.getShape()->getType(), zvcdShapeType::BV_TREE)
               ? TREAT_CONVEX_LIST_AS_LIST
               : TREAT_CONVEX_LIST_AS_NORMAL;
}
