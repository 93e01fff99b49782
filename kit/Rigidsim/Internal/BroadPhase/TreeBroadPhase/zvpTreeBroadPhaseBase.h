#pragma once

// Broadphase over five dynamic AABB trees, generic over the tree storage
// (48-byte nodes with 32-bit links, or 32-byte nodes with 16-bit links). Each
// object is a leaf of the tree of its kind, and one record per object maps
// its handle to its leaf:
//   tree 0  never filled
//   tree 1  phantoms and border objects
//   tree 2  fixed and keyframed bodies, and handles of unknown type
//   tree 3  moving bodies (their leaves hold boxes predicted ahead)
//   tree 4  user objects: answer queries, never pair
// Standalone, the broadphase numbers its objects (id = record index, from
// 1) and reports every pair. Hybrid, a child broadphase owns the ids and
// reports the pairs; the trees mirror the child's objects and answer the
// queries. User ids are 0x80000000 + their record index.

#include <Rigidsim/Collide/BroadPhase/zvpBroadPhase.h>
#include <Common/Base/Config/zvOptionalComponent.h>
#include <Common/Base/System/Error/zvError.h>
#include <Rigidsim/Internal/BroadPhase/TreeBroadPhase/zvpTreeBroadPhaseChunkTree.h>

class zvpTypedBroadPhaseHandle;
class zvpRigidBody;

/// One object: its handle and its leaf.
struct zvpTreeBroadPhaseHandle
{
    static constexpr zvUint32 NODE_MASK = 0x1FFFFF;
    static constexpr int TREE_SHIFT = 21;
    static constexpr zvUint32 TREE_MASK = 0xF;
    static constexpr int COUNT_SHIFT = 25;
    static constexpr zvUint32 COUNT_MASK = 0x7F;

    /// Null marks an empty record.
    zvpBroadPhaseHandle* m_bpHandle;
    /// Leaf node index (bits 0-20, 0 = no leaf), tree (21-24), update counter (25-31).
    zvUint32 m_bits;

    ZV_FORCE_INLINE zvUint32 getNodeIndex() const { return m_bits & NODE_MASK; }
    ZV_FORCE_INLINE int getTreeIndex() const { return int((m_bits >> TREE_SHIFT) & TREE_MASK); }
    ZV_FORCE_INLINE zvUint32 getUpdateCount() const { return (m_bits >> COUNT_SHIFT) & COUNT_MASK; }
    ZV_FORCE_INLINE void setNodeIndex(zvUint32 n) { m_bits = (m_bits & ~NODE_MASK) | (n & NODE_MASK); }
    ZV_FORCE_INLINE void setTreeIndex(int t)
    {
        m_bits = (m_bits & ~(TREE_MASK << TREE_SHIFT)) | ((zvUint32(t) & TREE_MASK) << TREE_SHIFT);
    }
    ZV_FORCE_INLINE void setUpdateCount(zvUint32 c)
    {
        m_bits = (m_bits & ~(COUNT_MASK << COUNT_SHIFT)) | ((c & COUNT_MASK) << COUNT_SHIFT);
    }
    ZV_FORCE_INLINE void clear()
    {
        m_bpHandle = ZV_NULL;
        m_bits = 0;
    }
};

template <typename STORAGE> class alignas(16) zvpTreeBroadPhaseBase : public zvpBroadPhase
{
public:
    static constexpr int NUM_TREES = 5;
    static constexpr int USER_TREE = 4;
    /// Node indices are kept in 21 bits and in the storage's links; a tree of
    /// this many leaves uses them all.
    static constexpr zvUint32 MAX_NODE_INDEX =
        zvUint32(STORAGE::MAX_SLOTS) < 0x1FFFFFu ? zvUint32(STORAGE::MAX_SLOTS) : 0x1FFFFFu;
    static constexpr int MAX_LEAVES_PER_TREE = int((MAX_NODE_INDEX + 1) / 2 - 1);
    /// Largest table index a leaf's data word holds.
    static constexpr zvUint32 MAX_TABLE_INDEX = sizeof(typename STORAGE::Index) < 4 ? 0xFFFFu : 0xFFFFFFFFu;
    static constexpr zvUint32 USER_ID_BIT = 0x80000000u;
    static constexpr int CHUNK_SIZE = zvpTreeBroadPhaseChunkTree::CHUNK_SIZE;

    struct Tree : public STORAGE
    {
        Tree() : m_reorderCursor(0) {}
        /// Path bits of the next re-ordering walk.
        zvUint32 m_reorderCursor;
    };

    typedef zvpTreeBroadPhaseHandle Handle;
    typedef zvArray<Handle> HandleArray;

    zvpTreeBroadPhaseBase(zvpBroadPhase* childBroadPhase, BroadPhaseType type, zvUint32 capabilities);
    ~zvpTreeBroadPhaseBase() override;

    const zvpBroadPhase* getBroadPhaseWithCapability(zvUint32 capability) const override;

    void addObject(zvpBroadPhaseHandle* object, const zvAabb& aabb, zvArray<zvpBroadPhaseHandlePair>& newPairsOut,
                   bool snapToEdges = false) override;
    void addObjectUint32(zvpBroadPhaseHandle* object, const zvAabbUint32& aabb,
                         zvArray<zvpBroadPhaseHandlePair>& newPairsOut, bool snapToEdges = false) override;
    void addObjectBatch(const zvArray<zvpBroadPhaseHandle*>& addObjectList, const zvArray<zvAabb>& addAabbList,
                        zvArray<zvpBroadPhaseHandlePair>& newPairsOut) override;
    void removeObject(zvpBroadPhaseHandle* object, zvArray<zvpBroadPhaseHandlePair>& delPairsOut) override;
    void removeObjectBatch(const zvArray<zvpBroadPhaseHandle*>& removeObjectList,
                           zvArray<zvpBroadPhaseHandlePair>& delPairsOut) override;
    int getNumObjects() const override;
    void updateAabbs(zvpBroadPhaseHandle* objects[], const zvAabb* aabbs, int numObjects,
                     zvArray<zvpBroadPhaseHandlePair>& addedPairs,
                     zvArray<zvpBroadPhaseHandlePair>& removedPairs) override;
    void updateAabbsUint32(zvpBroadPhaseHandle* objects[], const zvAabbUint32* aabbs, int numObjects,
                           zvArray<zvpBroadPhaseHandlePair>& addedPairs,
                           zvArray<zvpBroadPhaseHandlePair>& removedPairs) override;
    void defragment() override;
    void getAllAabbs(zvArray<zvAabb>& allAabbs) const override;
    void getAabb(const zvpBroadPhaseHandle* object, zvAabb& aabb) const override;
    void getExtents(zvVector4f& worldMinOut, zvVector4f& worldMaxOut) const override;
    void querySingleAabb(const zvAabb& aabb, zvArray<zvpBroadPhaseHandlePair>& pairsOut) const override;
    void queryObjectOverlaps(const zvpBroadPhaseHandle* object,
                             zvArray<zvpBroadPhaseHandlePair>& pairsOut) const override;
    void querySingleAabbWithCollector(const zvAabb& aabb, zvpBroadPhaseCastCollector* collector) const override;
    bool areAabbsOverlapping(const zvpBroadPhaseHandle* a, const zvpBroadPhaseHandle* b) const override;
    /// Standalone: nothing moves and the effective shift is zero.
    void shiftAllObjects(const zvVector4f& shiftDistance, zvVector4f& effectiveShiftDistanceOut,
                         zvArray<zvpBroadPhaseHandlePair>& newCollisionPairs) override;
    /// Refused with a warning; the effective shift is zero.
    void shiftBroadPhase(const zvVector4f& shiftDistance, zvVector4f& effectiveShiftDistanceOut,
                         zvArray<zvpBroadPhaseHandlePair>& newCollisionPairs) override;
    void get32BitOffsets(zvVector4f& offsetLowOut, zvVector4f& offsetHighOut) const override;
    void castRay(const zvpCastRayInput& input, zvpBroadPhaseCastCollector* collectorBase,
                 int collectorStriding) const override;
    int getAabbCacheSize() const override;
    void calcAabbCacheForCollidables(const zvArray<const zvpCollidable*>& collidables,
                                     char* aabbCacheOut) const override;
    void calcAabbCacheForAabb(const zvAabb& aabb, char* aabbCacheOut) const override;
    void castAabb(const zvpCastAabbInput& input, zvpBroadPhaseCastCollector& collector) const override;
    void set32BitOffsetAndScale(const zvVector4f& offsetLow, const zvVector4f& offsetHigh,
                                const zvVector4f& scale) override;

    // Tuning

    /// Growth of boxes that take the exact path of the pair-reporting update, > 0.
    void setMargin(zvReal margin);
    /// Share of the leaves re-inserted per step, 0 to 1.
    void setOptimizeFraction(zvReal fraction);
    /// Prediction time = step time x this factor.
    void setPredictionFactor(zvReal factor);
    /// Node-ordering walks per tree per step; 24 bits.
    void setNumReorderSteps(zvUint32 steps);
    zvVector4f getMargin() const;
    zvVector4f getOptimizeFraction() const;
    zvVector4f getPredictionFactor() const;
    zvUint32 getNumReorderSteps() const;
    /// Prediction time of the box updates, set by step.
    ZV_FORCE_INLINE zvReal getPredictionTime() const { return m_intToFloatOffset.getComponent<3>(); }

    int getMemoryFootprint() const;

    // User objects (tree 4): found by queries and casts, never paired.

    void addUserObjects(int count, zvpBroadPhaseHandle* const handles[], const zvAabb boxes[]);
    void removeUserObjects(int count, zvpBroadPhaseHandle* const handles[]);
    /// velocities may be null (no prediction).
    void updateUserObjects(int count, zvpBroadPhaseHandle* const handles[], const zvAabb boxes[],
                           const zvVector4f velocities[]);

    // Per-step maintenance

    void step(zvReal deltaTime);
    void optimize(zvReal fraction, int numReorderSteps);
    void rebuildAllTrees();
    void compactTrees();

    // Region queries: the region is n.p + d <= 0 for every plane (x, y, z = n, w = d).

    /// Appends the handle of every object of the trees selected by bits 1 to 4 of mask inside or straddling the region;
    /// ZV_FAILURE when the heap refused the array room for one (those before it are listed).
    zvResult queryTreesMasked(const zvVector4f* planes, int numPlanes, zvArray<zvpBroadPhaseHandle*>& handlesOut,
                              int treeMask) const;
    /// queryTreesMasked into an emptied array, sorted by the smallest value of direction.p over each box;
    /// ZV_FAILURE, the array empty, when the heap refused the sort or the array room.
    zvResult queryTreesMaskedSorted(const zvVector4f& direction, const zvVector4f* planes, int numPlanes,
                                    zvArray<zvpBroadPhaseHandle*>& handlesOut, int treeMask) const;

    /// Pairs (queryingHandle, other) for every object of trees 1 to 4 overlapping the box.
    void queryAabbPairs(const zvAabb& aabb, const zvpBroadPhaseHandle* queryingHandle,
                        zvArray<zvpBroadPhaseHandlePair>& pairsOut) const;

    /// One walk down the path chosen by the bits, bringing lower node slots towards the root.
    static void reorderPath(Tree& tree, zvUint32 pathBits, HandleArray& handles, int maxLevels);

    /// Reports every broken record invariant as an assert; changes nothing.
    void checkConsistency() const;

    ZV_FORCE_INLINE zvpBroadPhase* getChildBroadPhase() const { return m_childBroadPhase; }
    ZV_FORCE_INLINE const Tree& getTree(int i) const { return m_trees[i]; }
    ZV_FORCE_INLINE Tree& getTree(int i) { return m_trees[i]; }
    ZV_FORCE_INLINE const HandleArray& getHandles(int i) const { return m_handles[i]; }

    /// Integer box of the 31-bit grid to floats.
    void convertAabb(const zvAabbUint32& aabb, zvAabb& out) const;

public:
    typedef zvpTreeBroadPhaseChunkTree ChunkTree;

    static ZV_FORCE_INLINE bool isUserId(zvUint32 id) { return zvInt32(id) < 0; }
    ZV_FORCE_INLINE HandleArray& tableOfTree(int tree) { return m_handles[tree == USER_TREE ? 1 : 0]; }
    ZV_FORCE_INLINE const HandleArray& tableOfTree(int tree) const { return m_handles[tree == USER_TREE ? 1 : 0]; }
    /// The record of a handle or null (reported) when the handle names none.
    const Handle* findRecord(const zvpBroadPhaseHandle* handle) const;
    int chooseTree(const zvpBroadPhaseHandle* handle) const;
    /// The body owning an entity handle, null (reported) when it cannot be reached.
    static const zvpRigidBody* getBody(const zvpBroadPhaseHandle* handle);
    bool checkExtents(const zvAabb& aabb) const;

    void insertObjects(zvpBroadPhaseHandle* const handles[], const zvAabb* boxes, int count);
    void addObjectsWithPairs(zvpBroadPhaseHandle* const handles[], const zvAabb* boxes, int count,
                             zvArray<zvpBroadPhaseHandlePair>& newPairsOut);
    /// Empties the records, under the ids they had before the child's remove, of the handles the child let
    /// go (id 0 now); returns their number.
    int unlinkObjects(zvpBroadPhaseHandle* const handles[], const zvUint32 ids[], int count);
    void removeObjectsWithPairs(zvpBroadPhaseHandle* const handles[], int count,
                                zvArray<zvpBroadPhaseHandlePair>& removedPairsOut);
    void adoptChildNumbering(int count);
    void remapToChildIds();
    /// The update rule for one regular object; true when its leaf moved, with
    /// the stored boxes before and after.
    bool moveObject(zvpBroadPhaseHandle* handle, const zvAabb& box, bool withMargin, zvAabb& oldOut, zvAabb& newOut);
    /// Moves the leaves of a hybrid after its child's update; gridBoxes, when given, are the child's boxes.
    void moveMirroredObjects(zvpBroadPhaseHandle* const handles[], const zvAabb* boxes,
                             const zvAabbUint32* gridBoxes, int count);
    void updateObjectsWithPairs(zvpBroadPhaseHandle* const handles[], const zvAabb* boxes, int count,
                                zvArray<zvpBroadPhaseHandlePair>& addedPairsOut,
                                zvArray<zvpBroadPhaseHandlePair>& removedPairsOut);

    /// Takes the mirror's room for count objects of the child; refused, numbers them 0 and says so.
    bool reserveMirror(zvpBroadPhaseHandle* const handles[], int count);
    /// Appends the chunk's pairs; false when the heap refused the list room for one (part is listed).
    bool collectBatchPairs(const ChunkTree& chunk, zvArray<zvpBroadPhaseHandlePair>& newPairsOut) const;
    /// Appends the object's pairs, its leaf still in its tree; false when the heap refused the list room for
    /// one (those before it are listed).
    bool collectRemovedPairs(zvpBroadPhaseHandle* removedHandle, const zvAabb& removedBox,
                             zvArray<zvpBroadPhaseHandlePair>& removedPairsOut) const;
    /// False when the heap refused a list room for a pair (those before it are listed).
    bool collectUpdatedPairs(int tree, const zvAabb& oldBox, const zvAabb& newBox, zvpBroadPhaseHandle* movedHandle,
                             zvArray<zvpBroadPhaseHandlePair>& addedPairsOut,
                             zvArray<zvpBroadPhaseHandlePair>& removedPairsOut) const;
    /// Writes every leaf's node index into its record.
    void updateRecordsOfTree(int tree);

    Tree m_trees[NUM_TREES];
    HandleArray m_handles[2];
    /// margin, optimise fraction, prediction factor, reorder steps (24-bit integer in w).
    zvVector4f m_tuning;
    /// x, y, z: the negated low offset; w: the prediction time.
    zvVector4f m_intToFloatOffset;
    zvVector4f m_offsetLow;
    zvVector4f m_offsetHigh;
    /// x, y, z: the reciprocal of the 32-bit scale; w: 0.
    zvVector4f m_intToFloatScale;
    zvpBroadPhase* m_childBroadPhase;
    bool m_firstStepDone;
    bool m_offsetsSet;
    /// The unscaled conversion is reported once per broadphase.
    mutable bool m_unscaledReported;
};

typedef zvArray<zvpTreeBroadPhaseHandle> zvpTreeBroadPhaseHandleArray;

static_assert(sizeof(zvpTreeBroadPhaseHandle) == 16, "handle pointer, then the packed word (64-bit)");

/// The per-step hook body of a tree broadphase class BP of the given type: a
/// broadphase of another type is reported and left alone (stepping it would
/// write into a foreign object); otherwise the component is marked used and
/// the broadphase steps.
template <typename BP>
void zvpStepTreeBroadPhase(zvpBroadPhase* broadPhase, zvReal deltaTime, zvpBroadPhase::BroadPhaseType type,
                           const char* typeCheckText, zvOptionalComponent* component)
{
    const bool isTree = broadPhase != ZV_NULL && broadPhase->getType() == type;
    ZV_ASSERT(0x1e490a16, isTree, typeCheckText);
    if (!isTree)
    {
        return;
    }
    if (component != ZV_NULL)
    {
        component->setUsed();
    }
    static_cast<BP*>(broadPhase)->step(deltaTime);
}
