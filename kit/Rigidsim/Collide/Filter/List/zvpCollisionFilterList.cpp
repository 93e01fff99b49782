#include <Rigidsim/Collide/Filter/List/zvpCollisionFilterList.h>

#include <Common/Base/System/Error/zvError.h>

zvpCollisionFilterList::zvpCollisionFilterList() { m_type = ZV_FILTER_LIST; }

zvpCollisionFilterList::zvpCollisionFilterList(const zvpCollisionFilter* const* filters, int numFilters)
{
    m_type = ZV_FILTER_LIST;
    for (int i = 0; i < numFilters; ++i)
        addCollisionFilter(const_cast<zvpCollisionFilter*>(filters[i]));
}

zvpCollisionFilterList::~zvpCollisionFilterList()
{
    for (zvpCollisionFilter* f : m_collisionFilters)
        f->removeReference();
}

void zvpCollisionFilterList::addCollisionFilter(zvpCollisionFilter* filter)
{
    filter->addReference();
    m_collisionFilters.pushBack(filter);
}

void zvpCollisionFilterList::removeCollisionFilter(zvpCollisionFilter* filter)
{
    for (int i = 0; i < m_collisionFilters.getSize(); ++i)
        if (m_collisionFilters[i] == filter)
        {
            m_collisionFilters.removeAt(i);
            filter->removeReference();
            return;
        }
    ZV_WARN(0x509F9D0D, "Collision filter was not found under existing filters");
}

void zvpCollisionFilterList::init(zvpWorld* world)
{
    for (zvpCollisionFilter* f : m_collisionFilters)
        f->init(world);
}

bool zvpCollisionFilterList::isCollisionEnabled(const zvpCollidable& a, const zvpCollidable& b) const
{
    return allEnable([&](const zvpCollisionFilter& f) { return f.isCollisionEnabled(a, b); });
}

bool zvpCollisionFilterList::isCollisionEnabled(const zvpCollisionInput& input, const zvpCdBody& bodyA, const zvpCdBody& bodyB,
                                                const zvpShapeContainer& containerA, const zvpShapeContainer& containerB,
                                                zvpShapeKey keyA, zvpShapeKey keyB) const
{
    return allEnable([&](const zvpCollisionFilter& f) {
        return f.isCollisionEnabled(input, bodyA, bodyB, containerA, containerB, keyA, keyB);
    });
}

bool zvpCollisionFilterList::isCollisionEnabled(const zvpCollisionInput& input, const zvpCdBody& bodyA, const zvpCdBody& bodyB,
                                                const zvpShapeContainer& containerB, zvpShapeKey keyB) const
{
    return allEnable([&](const zvpCollisionFilter& f) { return f.isCollisionEnabled(input, bodyA, bodyB, containerB, keyB); });
}

bool zvpCollisionFilterList::isCollisionEnabled(const zvpShapeRayCastInput& input, const zvpShapeContainer& container,
                                                zvpShapeKey key) const
{
    return allEnable([&](const zvpCollisionFilter& f) { return f.isCollisionEnabled(input, container, key); });
}

bool zvpCollisionFilterList::isCollisionEnabled(const zvpWorldRayCastInput& input, const zvpCollidable& collidable) const
{
    return allEnable([&](const zvpCollisionFilter& f) { return f.isCollisionEnabled(input, collidable); });
}
