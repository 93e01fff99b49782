#pragma once

// Switches collisions off between chosen pairs of entities: a counted set of
// disabled pairs (a pair stays disabled while its count is above zero), with
// an optional child filter asked first for every query.

#include <Common/Base/Reflection/zvFinishInPlace.h>
#include <Rigidsim/Collide/Filter/zvpCollisionFilter.h>

class zvpEntity;

class zvpPairCollisionFilter : public zvpCollisionFilter
{
public:
    ZV_DECLARE_REFERENCED_CLASS_ALLOCATOR(zvpPairCollisionFilter)

    /// Open addressing with linear probing; a slot whose low key is null is empty.
    class PairMap
    {
    public:
        struct Entry
        {
            zvUlong m_keyLow;
            zvUlong m_keyHigh;
            zvUint64 m_count;
        };

        PairMap() = default;
        ~PairMap();
        PairMap(const PairMap&) = delete;
        PairMap& operator=(const PairMap&) = delete;

        /// 0 when the pair is not stored.
        zvUint64 get(zvUlong low, zvUlong high) const;
        /// A count of 0 removes the pair.
        void set(zvUlong low, zvUlong high, zvUint64 count);
        void clear();
        ZV_FORCE_INLINE int getSize() const { return m_numElems; }

        Entry* m_elem = ZV_NULL;
        int m_numElems = 0;
        /// Capacity - 1; the capacity is a power of two.
        int m_hashMod = -1;

    private:
        int slotOf(zvUlong low, zvUlong high) const;
        int findSlot(zvUlong low, zvUlong high) const;
        void resize(int capacity);
        void removeAt(int slot);
    };

    explicit zvpPairCollisionFilter(const zvpCollisionFilter* childFilter = ZV_NULL);
    /// For a filter loaded in place: every byte stays as loaded.
    explicit zvpPairCollisionFilter(zvFinishFlag) : m_childFilter(ZV_NULL) {}
    ~zvpPairCollisionFilter() override;

    /// The pair's new count; 0 for a null entity (reported).
    int disableCollisionsBetween(const zvpEntity* entityA, const zvpEntity* entityB);
    /// The pair's remaining count; 0 for a null entity (reported) or a pair never disabled.
    int enableCollisionsBetween(const zvpEntity* entityA, const zvpEntity* entityB);
    /// False exactly when both are given and the pair is disabled.
    bool isCollisionEnabled(const zvpEntity* entityA, const zvpEntity* entityB) const;

    using zvpCollisionFilter::isCollisionEnabled;
    bool isCollisionEnabled(const zvpCollidable& a, const zvpCollidable& b) const override;
    bool isCollisionEnabled(const zvpCollisionInput& input, const zvpCdBody& bodyA, const zvpCdBody& bodyB,
                            const zvpShapeContainer& containerA, const zvpShapeContainer& containerB, zvpShapeKey keyA,
                            zvpShapeKey keyB) const override;
    bool isCollisionEnabled(const zvpCollisionInput& input, const zvpCdBody& bodyA, const zvpCdBody& bodyB,
                            const zvpShapeContainer& containerB, zvpShapeKey keyB) const override;
    bool isCollisionEnabled(const zvpShapeRayCastInput& input, const zvpShapeContainer& container,
                            zvpShapeKey key) const override;
    bool isCollisionEnabled(const zvpWorldRayCastInput& input, const zvpCollidable& collidable) const override;

    /// The entity owning a collidable, or null when it is not an entity's.
    static const zvpEntity* entityOf(const zvpCollidable& collidable);

    PairMap m_disabledPairs;
    const zvpCollisionFilter* m_childFilter;
};
