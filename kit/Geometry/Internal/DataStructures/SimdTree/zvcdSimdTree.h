#pragma once

// Bounding-volume hierarchy with four children per node. A node keeps its
// four child boxes transposed (zvcdFourAabb) and one 32-bit word per lane:
//   0            empty lane (empty box, fails every test)
//   even, not 0  internal child, node index = word >> 1
//   odd          leaf, key = word >> 1 (word = key * 2 + 1)
// Node 0 is an all-empty sentinel and node 1 the root; an empty tree is just
// those two. Keys and node indices stay below 2^30 (validate reads words as
// signed). Every used internal lane holds exactly its child's compound box.
//
// Layout (64-bit): vptr 0, m_nodes 8 (24 bytes); a node is 112 bytes.

#include <Common/Base/Object/zvBaseObject.h>
#include <Common/Base/Container/Array/zvArray.h>
#include <Common/Base/Memory/Allocator/zvMemoryAllocator.h>
#include <Common/Base/Reflection/zvFinishInPlace.h>
#include <Common/Base/Math/Aabb/zvIntSpaceUtil.h>
#include <Geometry/Internal/Types/zvcdFourAabb.h>

class zvcdSimdTree : public zvBaseObject
{
public:
    ZV_DECLARE_CLASS_ALLOCATOR(zvcdSimdTree)

    struct Node : public zvcdFourAabb
    {
        ZV_DECLARE_CLASS_ALLOCATOR(zvcdSimdTree::Node)

        enum Flags
        {
            HAS_INTERNALS = 1,
            HAS_LEAVES = 2,
            HAS_NULLS = 4
        };

        ZV_FORCE_INLINE void clear()
        {
            setEmpty();
            _mm_store_si128(reinterpret_cast<__m128i*>(data), _mm_setzero_si128());
        }

        /// Lane i becomes the empty box with word 0.
        ZV_FORCE_INLINE void clearLane(int i)
        {
            const __m128 m = laneMask(i);
            const __m128 mx = zvVector4f::getConstant<ZV_QUADREAL_MAX>().m_quad;
            const __m128 mn = zvVector4f::getConstant<ZV_QUADREAL_MINUS_MAX>().m_quad;
            lx.m_quad = blendLane(m, mx, lx.m_quad);
            ly.m_quad = blendLane(m, mx, ly.m_quad);
            lz.m_quad = blendLane(m, mx, lz.m_quad);
            hx.m_quad = blendLane(m, mn, hx.m_quad);
            hy.m_quad = blendLane(m, mn, hy.m_quad);
            hz.m_quad = blendLane(m, mn, hz.m_quad);
            data[i & 3] = 0;
        }

        ZV_FORCE_INLINE void setChild(int i, const zvAabb& aabb, zvUint32 word)
        {
            setAabb(i, aabb);
            data[i & 3] = word;
        }

        /// Lanes with a used (non-zero) word, x = bit 0 ... w = bit 3.
        ZV_FORCE_INLINE int getUsedMask() const
        {
            const __m128i w = _mm_load_si128(reinterpret_cast<const __m128i*>(data));
            return 0xF & ~_mm_movemask_ps(_mm_castsi128_ps(_mm_cmpeq_epi32(w, _mm_setzero_si128())));
        }
        /// Lanes holding a leaf (odd word).
        ZV_FORCE_INLINE int getLeafMask() const
        {
            const __m128i w = _mm_load_si128(reinterpret_cast<const __m128i*>(data));
            return _mm_movemask_ps(_mm_castsi128_ps(_mm_slli_epi32(w, 31)));
        }

        /// One word per lane; read as one integer vector, hence the alignment.
        alignas(16) zvUint32 data[4];

    private:
        static ZV_FORCE_INLINE __m128 blendLane(__m128 m, __m128 a, __m128 b)
        {
            return _mm_or_ps(_mm_and_ps(m, a), _mm_andnot_ps(m, b));
        }
    };

    /// One box repeated in all lanes, in the zvcdFourAabb order.
    struct TransposedAabb
    {
        ZV_FORCE_INLINE void set(const zvAabb& aabb)
        {
            const __m128 mn = aabb.m_min.m_quad;
            const __m128 mx = aabb.m_max.m_quad;
            lx.m_quad = _mm_shuffle_ps(mn, mn, _MM_SHUFFLE(0, 0, 0, 0));
            hx.m_quad = _mm_shuffle_ps(mx, mx, _MM_SHUFFLE(0, 0, 0, 0));
            ly.m_quad = _mm_shuffle_ps(mn, mn, _MM_SHUFFLE(1, 1, 1, 1));
            hy.m_quad = _mm_shuffle_ps(mx, mx, _MM_SHUFFLE(1, 1, 1, 1));
            lz.m_quad = _mm_shuffle_ps(mn, mn, _MM_SHUFFLE(2, 2, 2, 2));
            hz.m_quad = _mm_shuffle_ps(mx, mx, _MM_SHUFFLE(2, 2, 2, 2));
        }
        zvVector4f lx, hx, ly, hy, lz, hz;
    };

    /// One point repeated in all lanes.
    struct TransposedPoint
    {
        ZV_FORCE_INLINE void set(const zvVector4f& p)
        {
            x.m_quad = _mm_shuffle_ps(p.m_quad, p.m_quad, _MM_SHUFFLE(0, 0, 0, 0));
            y.m_quad = _mm_shuffle_ps(p.m_quad, p.m_quad, _MM_SHUFFLE(1, 1, 1, 1));
            z.m_quad = _mm_shuffle_ps(p.m_quad, p.m_quad, _MM_SHUFFLE(2, 2, 2, 2));
        }
        zvVector4f x, y, z;
    };

    /// Query callbacks over the tree.
    class LeafCollector
    {
    public:
        virtual ~LeafCollector() {}
    };
    class PairCollector
    {
    public:
        virtual ~PairCollector() {}
    };

    /// The caller's box of a leaf key; may be called from several threads at once.
    class ICustomRefit
    {
    public:
        virtual ~ICustomRefit() {}
        virtual void getLeafAabb(zvUint32 key, zvAabb& aabbOut) const = 0;
    };

    /// The caller's executor for the parallel build.
    class IParallelBuild
    {
    public:
        class IRunnable
        {
        public:
            ZV_DECLARE_CLASS_ALLOCATOR(zvcdSimdTree::IParallelBuild::IRunnable)
            virtual ~IRunnable() {}
            virtual void run() = 0;
        };

        virtual ~IParallelBuild() {}
        /// Runs the runnable count times, possibly at once on several threads.
        virtual void execute(IRunnable* runnable, int count) = 0;
        /// A subtree has been built and refitted; may be called from any run.
        virtual void subtreeDone(int subtreeIndex, int rootNode, int firstPoint, int numPoints) = 0;
        /// Returns when every run started by execute has finished.
        virtual void wait() = 0;
    };

    /// Parameters of a bulk build; the caller owns it and its points.
    class BuildContext
    {
    public:
        BuildContext()
            : m_parallel(ZV_NULL), m_levelsToUnfold(1), m_leafRunBits(0), m_fourWaySplitThreshold(256),
              m_refitOnly(false)
        {
        }
        virtual ~BuildContext() {}
        /// Called once before the nodes are built: (false, 1, node count) or (true, tasks, node count).
        virtual void onBuildStarted(bool /*parallel*/, int /*numSubtrees*/, int /*nodeCount*/) {}

        /// Executor of the parallel build; null builds serially.
        IParallelBuild* m_parallel;
        /// Top levels split before the subtrees go to tasks, 0 to 3 (at most 4^n subtrees).
        int m_levelsToUnfold;
        /// b: a leaf covers up to 2^b consecutive points; 0 puts one point in each leaf.
        int m_leafRunBits;
        /// Ranges whose point count >> b reaches this value split four ways.
        int m_fourWaySplitThreshold;
        /// Keep the topology and recompute the boxes only.
        bool m_refitOnly;
        /// One point per primitive, its key in w as a 24-bit integer pattern; reordered by the build.
        zvArray<zvVector4f> m_points;
    };

    /// An empty tree: nodes 0 and 1, both all-empty.
    zvcdSimdTree();
    ~zvcdSimdTree() override;

    /// Finishing constructor: sets the virtual table only; the loader's bytes stay.
    explicit zvcdSimdTree(zvFinishFlag) {}

    zvcdSimdTree(const zvcdSimdTree&) = delete;
    zvcdSimdTree& operator=(const zvcdSimdTree&) = delete;

    /// Reported once when a loaded tree is corrupt and emptied.
    static constexpr zvUint32 ID_CORRUPT_LOADED_TREE = 0x3A7C1E52;

    /// For an object finished in place after loading: with a non-zero flag a
    /// node array of fewer than 2 nodes is reset by clear; a broken array
    /// header, or child words that leave the array, loop or share a node, are
    /// reported with ID_CORRUPT_LOADED_TREE and the tree is emptied in storage
    /// of its own (the loader's block is neither freed nor written).
    void finishLoadedObject(int flag);

    /// Exactly 2 all-empty nodes; the capacity is kept.
    void clear();

    /// Checks the invariants and reports every violation at level Error.
    virtual void validate() const;

    /// Leaves under each node reached from the root (0 elsewhere), the total
    /// again at entry 0; returns the total.
    int computeLeafCounts(zvArray<int>& countsOut) const;
    /// Leaf lanes of the node, with recursive those of its whole subtree.
    int countLeaves(int nodeIndex, bool recursive = true) const;
    /// 0 for a node without internal children, else 1 + the deepest child.
    int getMaxDepth(int nodeIndex) const;

    /// Moves the payload words of the lanes in mask to the front, in lane
    /// order; returns their number. The other lanes are left unspecified.
    static int compactLanes(int mask, zvUint32* payloadInOut);
    /// Runs compactLanes for every mask and reports any mismatch.
    static void testCompactLanes();

    // Bulk build from one point per primitive (see zvcdSimdTreeUtils::Build).

    void buildFromAabbs(BuildContext& context, const zvAabb* aabbs);
    void buildFromAabbs16(BuildContext& context, const zvIntSpaceUtil& intSpace, const zvAabb16* first, int stride);
    void buildFromSpheres(BuildContext& context, const zvVector4f* spheres);
    void buildWithCustomRefit(BuildContext& context, const ICustomRefit* refit);

    ZV_FORCE_INLINE int getNumNodes() const { return m_nodes.getSize(); }
    ZV_FORCE_INLINE const Node& getNode(int i) const { return m_nodes[i]; }
    ZV_FORCE_INLINE Node& getNode(int i) { return m_nodes[i]; }

    /// Public for in-place loading and reflection.
    zvArray<Node> m_nodes;
};

static_assert(sizeof(zvcdSimdTree::Node) == 112 && alignof(zvcdSimdTree::Node) == 16,
              "six bound vectors and four words");
static_assert(sizeof(zvcdSimdTree) == 24, "vptr and node array (64-bit)");
