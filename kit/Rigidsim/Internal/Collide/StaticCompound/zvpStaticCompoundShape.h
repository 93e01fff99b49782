#pragma once

// Existing shapes placed as instances, each under its own scaled transform,
// and indexed by one compressed static AABB tree built once (baking). Life of
// a shape built in code: construct, add instances, bake; afterwards the
// instances are fixed, but whole instances and single child keys can still be
// disabled and enabled again.
//
// A key is instanceId << m_numBitsForChildShapeKey | childKey. Per instance,
// the flags, the stored child size and the disabled bits of child keys 0 to 36
// live as packed 24-bit words in the w lanes of the translation and the scale,
// which the queries load anyway; larger disabled keys go to a key table that
// is asked only for instances that ever had one.

#include <Common/Base/Math/QsTransform/zvQsTransformf.h>
#include <Geometry/Internal/DataStructures/StaticTree/zvcdStaticTreeStorages.h>
#include <Rigidsim/Collide/Shape/Compound/Tree/zvpBvTreeShape.h>
#include <Rigidsim/Collide/Shape/zvpShapeContainer.h>
#include <Rigidsim/Internal/Collide/StaticCompound/zvpShapeKeyTable.h>

class alignas(16) zvpStaticCompoundShape : public zvpBvTreeShape, public zvpShapeContainer
{
public:
    ZV_DECLARE_REFERENCED_CLASS_ALLOCATOR(zvpStaticCompoundShape);

    enum Config
    {
        NUM_BYTES_FOR_TREE = 48
    };

    struct alignas(16) Instance
    {
        enum Flags
        {
            /// The shape is convex; its only key has child part 0.
            FLAG_IS_LEAF = 0x01,
            /// The transform is not the identity (tolerance 0.001).
            FLAG_HAS_TRANSFORM = 0x02,
            /// With a transform: x, y or z of the scale is not 1.
            FLAG_HAS_SCALE = 0x04,
            /// With a scale: one or three of x, y, z are negative.
            FLAG_HAS_FLIP = 0x08,
            FLAG_IS_DISABLED = 0x10,
            /// A small key was disabled; stays set when they are enabled again one by one.
            FLAG_HAS_DISABLED_SMALL_KEYS = 0x20,
            /// A large key was disabled; cleared only when the key table becomes empty.
            FLAG_HAS_DISABLED_LARGE_KEYS = 0x40
        };

        enum
        {
            NUM_BITS_FOR_FLAGS = 7,
            NUM_BITS_FOR_SHAPE_SIZE = 4,
            FIRST_SMALL_KEY_BIT = NUM_BITS_FOR_FLAGS + NUM_BITS_FOR_SHAPE_SIZE,
            /// Child keys 0 to 12 in the translation's word, 13 to 36 in the scale's.
            NUM_SMALL_KEYS_IN_TRANSLATION = 24 - FIRST_SMALL_KEY_BIT,
            MAX_SMALL_KEY = NUM_SMALL_KEYS_IN_TRANSLATION + 24 - 1
        };

        ZV_FORCE_INLINE int getFlags() const { return m_transform.m_translation.getInt24W() & 0x7F; }
        ZV_FORCE_INLINE bool hasFlag(int flag) const { return (getFlags() & flag) != 0; }
        /// Bytes of the child as the last calcSizeForSpu stored them, in 16-byte units.
        ZV_FORCE_INLINE int getStoredShapeSize() const
        {
            return ((m_transform.m_translation.getInt24W() >> NUM_BITS_FOR_FLAGS) & 15) * 16;
        }
        void setStoredShapeSize(int size);

        ZV_FORCE_INLINE const zvQsTransformf& getTransform() const { return m_transform; }
        ZV_FORCE_INLINE const zvpShape* getShape() const { return m_shape; }

        zvQsTransformf m_transform;
        const zvpShape* m_shape;
        zvUint32 m_filterInfo;
        zvUint32 m_childFilterInfoMask;
        zvUlong m_userData;
    };
    static_assert(sizeof(Instance) == 80, "instance: transform, shape, filter info, mask, user data (64-bit)");

    /// policy 1 holds a reference on every instance's shape, 0 holds none.
    explicit zvpStaticCompoundShape(
        zvpShapeContainer::ReferencePolicy referencePolicy = zvpShapeContainer::REFERENCE_POLICY_INCREMENT);
    /// Loading in place: sets the tables only, the loaded bytes are restored around it.
    explicit zvpStaticCompoundShape(zvFinishFlag f);
    ~zvpStaticCompoundShape() override;

    /// The new instance's id, or -1 when the shape is baked or the keys would not fit in 32 bits.
    int addInstance(const zvpShape* shape, const zvQsTransformf& transform);
    /// Builds the tree over the instances' boxes; instances without a valid box are left out of it.
    void bake();
    ZV_FORCE_INLINE bool isBaked() const { return m_tree.getNumNodes() > 0; }

    void setInstanceEnabled(int instanceId, bool enabled);
    void setShapeKeyEnabled(zvpShapeKey key, bool enabled);
    /// The instance's and the key's own state, then the instance shape's (list children, nested compounds).
    bool isShapeKeyEnabled(zvpShapeKey key) const;
    /// The instance's and the key's state only, for a known instance; what the queries ask.
    bool isInstanceKeyEnabled(zvpShapeKey key, const Instance& instance, int flags, zvpShapeKey childKey) const;
    /// Clears every disabled bit, flag and key; list children keep their own enabled bits.
    void enableAllInstancesAndShapeKeys();

    zvUint16 getInstanceExtraInfo(int instanceId) const;
    ZV_FORCE_INLINE const zvArray<Instance>& getInstances() const { return m_instances; }
    ZV_FORCE_INLINE int getNumBitsForChildShapeKey() const { return m_numBitsForChildShapeKey; }

    zvpShapeKey composeShapeKey(int instanceId, zvpShapeKey childKey) const;
    void decomposeShapeKey(zvpShapeKey key, int& instanceIdOut, zvpShapeKey& childKeyOut) const;

    /// Id of the report on a loaded shape that is refused.
    static constexpr zvUint32 ID_DAMAGED_LOADED_SHAPE = 0x5CFBAF06;

    /// For a shape a loader finished in place: every tree leaf names an instance, the keys fit in 32 bits,
    /// every instance has a shape other than this one, and the disabled-key table is sound (it is then
    /// rebuilt in blocks of the shape's own). A damaged shape is reported once and left empty, freeing
    /// nothing the file owns.
    void finishLoadedShape();

    /// The largest d . p over the points p of the child placed by the instance transform.
    static zvReal getInstanceMaximumProjection(const zvpShape* child, const zvQsTransformf& transform,
                                               const zvVector4f& direction);

    // Shape queries

    void getAabb(const zvTransformf& localToWorld, zvReal tolerance, zvAabb& out) const override;
    /// The nearest hit before output.m_hitFraction, its fraction relative to the whole ray.
    bool castRay(const zvpShapeRayCastInput& input, zvpShapeRayCastOutput& output) const override;
    void castRayWithCollector(const zvpShapeRayCastInput& input, const zvpCdBody& cdBody,
                              zvpRayHitCollector& collector) const override;
    const zvpShapeContainer* getContainer() const override { return this; }
    zvReal getMaximumProjection(const zvVector4f& direction) const override;
    /// Stores every instance's child size; -1 when one cannot go to the co-processor.
    int calcSizeForSpu(const CalcSizeForSpuInput& input, int spuBufferSizeLeft) const override;
    /// Appends the keys of the enabled leaves whose shapes may overlap aabb.
    void queryAabb(const zvAabb& aabb, zvArray<zvpShapeKey>& hits) const override;
    /// Every enabled key a box moving from its place to the centre position `to` may touch, nearer first.
    void castAabb(const zvAabb& from, const zvVector4f& to, zvpAabbCastCollector& collector) const override;
    /// Writes at most maxNumKeys keys and answers how many it wrote.
    zvUint32 queryAabbImpl(const zvAabb& aabb, zvpShapeKey* hits, int maxNumKeys) const override;
    /// The box cast of shapeA's box under transformA, whose origin moves to `to`.
    void castAabbImpl(const zvpShape* shapeA, const zvTransformf& transformA, const zvVector4f& to,
                      zvpAabbCastCollector& collector, zvReal tolerance) const;

    // Container

    /// The leaf count of every instance, disabled ones included; each distinct shape is asked once.
    int getNumChildShapes() const override;
    zvpShapeKey getFirstKey() const override;
    zvpShapeKey getNextKey(zvpShapeKey oldKey) const override;
    zvUint32 getCollisionFilterInfo(zvpShapeKey key) const override;
    /// The key's leaf placed by its instance transform: the shape itself, a triangle moved in the buffer,
    /// or a zvpConvexTransformShape built at the buffer's start over a copy of the convex child.
    const zvpShape* getChildShape(zvpShapeKey key, zvpShapeBufferStorage& buffer) const override;

    /// Child-key bits of every key; -1 before the first instance.
    zvInt8 m_numBitsForChildShapeKey;
    /// Not stored: 1 holds references on the instance shapes.
    zvInt8 m_referencePolicy;
    /// Not stored: (1 << m_numBitsForChildShapeKey) - 1, set by baking and loading.
    zvUint32 m_childShapeKeyMask;
    zvArray<Instance> m_instances;
    /// One value per instance for the shape's users; the shape only keeps it.
    zvArray<zvUint16> m_instanceExtraInfos;
    zvpShapeKeyTable m_disabledLargeShapeKeyTable;
    /// Leaf data is the instance id.
    alignas(16) zvcdStaticTree::DefaultTreeStorage6 m_tree;

private:
    /// The instance a key names; null (after the assert) for one outside the array.
    const Instance* findInstance(zvpShapeKey key, zvpShapeKey& childKeyOut, int& instanceIdOut) const;
    /// The first key of instance `from` or a later one, ZV_INVALID_SHAPE_KEY when none has keys.
    zvpShapeKey firstKeyFrom(int from) const;
};
static_assert(zvpStaticCompoundShape::NUM_BYTES_FOR_TREE == sizeof(zvcdStaticTree::DefaultTreeStorage6),
              "the tree's bytes are part of the stored layout");
static_assert(sizeof(zvpStaticCompoundShape) == 144,
              "tree shape, container face, key bits, policy, mask, two arrays, key table, tree (64-bit)");
