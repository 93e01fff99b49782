#pragma once

// Several filters as one: a pair collides when no filter of the list
// refuses it. The list holds a reference to each filter.

#include <Common/Base/Container/Array/zvArray.h>
#include <Rigidsim/Collide/Filter/zvpCollisionFilter.h>

class zvpCollisionFilterList : public zvpCollisionFilter
{
public:
    zvpCollisionFilterList();
    /// Finishing a loaded list: the tables only; the loaded array keeps its filters.
    explicit zvpCollisionFilterList(zvFinishFlag) {}
    zvpCollisionFilterList(const zvpCollisionFilter* const* filters, int numFilters);
    ~zvpCollisionFilterList() override;

    void addCollisionFilter(zvpCollisionFilter* filter);
    /// Moves the last filter into the removed one's place.
    void removeCollisionFilter(zvpCollisionFilter* filter);
    ZV_FORCE_INLINE const zvArray<zvpCollisionFilter*>& getCollisionFilters() const { return m_collisionFilters; }

    void init(zvpWorld* world) override;

    bool isCollisionEnabled(const zvpCollidable& a, const zvpCollidable& b) const override;
    bool isCollisionEnabled(const zvpCollisionInput& input, const zvpCdBody& bodyA, const zvpCdBody& bodyB,
                            const zvpShapeContainer& containerA, const zvpShapeContainer& containerB, zvpShapeKey keyA,
                            zvpShapeKey keyB) const override;
    bool isCollisionEnabled(const zvpCollisionInput& input, const zvpCdBody& bodyA, const zvpCdBody& bodyB,
                            const zvpShapeContainer& containerB, zvpShapeKey keyB) const override;
    bool isCollisionEnabled(const zvpShapeRayCastInput& input, const zvpShapeContainer& container, zvpShapeKey key) const override;
    bool isCollisionEnabled(const zvpWorldRayCastInput& input, const zvpCollidable& collidable) const override;

    zvArray<zvpCollisionFilter*> m_collisionFilters;

private:
    /// Asks the filters last to first; false at the first refusal.
    template <typename Query>
    ZV_FORCE_INLINE bool allEnable(const Query& query) const
    {
        for (int i = m_collisionFilters.getSize() - 1; i >= 0; --i)
            if (!query(*m_collisionFilters[i]))
                return false;
        return true;
    }
};
