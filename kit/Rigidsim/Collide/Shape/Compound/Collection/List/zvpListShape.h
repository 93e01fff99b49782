#pragma once

// The plain compound shape: an array of children, each with its own filter
// info, in the list's space; the key of a child is its index. The first 256
// children can be switched off one by one for queries and enumeration;
// children from 256 on are always enabled.

#include <Rigidsim/Collide/Shape/Compound/Collection/zvpShapeCollection.h>
#include <Common/Base/Container/Array/zvArray.h>
#include <Common/Base/Container/BitField/zvBitField.h>

class zvpListShape : public zvpShapeCollection
{
public:
    /// Loading in place: sets the tables only, the loaded bytes are restored around it.
    explicit zvpListShape(zvFinishFlag f) : zvpShapeCollection(f) {}
    ZV_DECLARE_REFERENCED_CLASS_ALLOCATOR(zvpListShape);

    enum ListShapeFlags
    {
        ALL_FLAGS_CLEAR = 0,
        DISABLE_SPU_CACHE_FOR_LIST_CHILD_INFO = 1
    };

    enum
    {
        MAX_DISABLED_CHILDREN = 256
    };

    struct alignas(16) ChildInfo
    {
        /// The list holds one reference; null entries are skipped everywhere.
        const zvpShape* m_shape;
        zvUint32 m_collisionFilterInfo;
        zvUint16 m_shapeInfo;
        /// Written by calcSizeForSpu; not serialised.
        mutable zvInt16 m_shapeSize;
        /// Written by setShapes and calcSizeForSpu; not serialised.
        mutable zvInt32 m_numChildShapes;
    };
    static_assert(sizeof(ChildInfo) == 32, "zvpListShape::ChildInfo layout (64-bit)");

    /// n children; null entries assert and are left out of every query.
    zvpListShape(const zvpShape* const* shapes, int numShapes,
                 zvpShapeContainer::ReferencePolicy referencePolicy = zvpShapeContainer::REFERENCE_POLICY_INCREMENT);
    /// Removes one reference from every child, whatever the policy at construction.
    ~zvpListShape() override;

    /// Fills the child records; once only, during construction.
    void setShapes(const zvpShape* const* shapes, int numShapes, const zvUint32* filterInfos = ZV_NULL,
                   zvpShapeContainer::ReferencePolicy referencePolicy = zvpShapeContainer::REFERENCE_POLICY_INCREMENT);

    /// Only the first 256 children can be switched.
    void disableChild(int index);
    void enableChild(int index);
    /// One bit per child (at most 256 bits).
    void setEnabledChildren(const zvBitField& enabledChildren);
    ZV_FORCE_INLINE bool isChildEnabled(int index) const
    {
        return index >= MAX_DISABLED_CHILDREN || ((m_enabledChildren[index >> 5] >> (index & 31)) & 1u) != 0;
    }

    void setCollisionFilterInfo(int index, zvUint32 filterInfo);
    /// Recomputes the cached box of all children.
    void recalcAabbExtents();

    ZV_FORCE_INLINE int getNumChildren() const { return m_childInfo.getSize(); }
    ZV_FORCE_INLINE const zvpShape* getChildShapeInl(int index) const { return m_childInfo[index].m_shape; }

    // zvpShape
    void getAabb(const zvTransformf& localToWorld, zvReal tolerance, zvAabb& out) const override;
    bool castRay(const zvpShapeRayCastInput& input, zvpShapeRayCastOutput& output) const override;
    void castRayWithCollector(const zvpShapeRayCastInput& input, const zvpCdBody& cdBody,
                              zvpRayHitCollector& collector) const override;
    int calcSizeForSpu(const CalcSizeForSpuInput& input, int spuBufferSizeLeft) const override;

    // zvpShapeContainer
    int getNumChildShapes() const override;
    zvpShapeKey getFirstKey() const override { return getNextKey(ZV_INVALID_SHAPE_KEY); }
    /// The next enabled, non-null child after oldKey (ZV_INVALID_SHAPE_KEY starts).
    zvpShapeKey getNextKey(zvpShapeKey oldKey) const override;
    zvUint32 getCollisionFilterInfo(zvpShapeKey key) const override;
    const zvpShape* getChildShape(zvpShapeKey key, zvpShapeBufferStorage& buffer) const override;

    zvArray<ChildInfo> m_childInfo;
    zvUint16 m_flags;
    zvUint16 m_numDisabledChildren;
    /// Set when a child is null; enumeration then counts keys instead. Not serialised.
    zvUint8 m_hasNullChildren;
    /// Both zero until computed (for instance after loading).
    mutable zvVector4f m_aabbHalfExtents;
    mutable zvVector4f m_aabbCenter;
    /// Enabled bits of children 0..255: bit (i mod 32) of word i / 32.
    zvUint32 m_enabledChildren[8];

private:
    void recountDisabledChildren();
    void computeCachedAabb() const;
};
static_assert(sizeof(zvpListShape) == 128, "zvpListShape layout (64-bit)");
