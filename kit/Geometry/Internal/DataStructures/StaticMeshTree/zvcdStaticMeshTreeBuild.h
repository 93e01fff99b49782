#pragma once

// The build of a static mesh tree from a geometry provider.
//
// A provider offers: getNumVertices, getNumTriangles, getNumCustomPrimitives,
// getVertex (index, out), getTriangle (index, out int[3]), getPrimitiveData
// (triangle) and getCustomPrimitiveData (custom) -> the 32-bit data word,
// getCustomPrimitive (custom, BuildCustomInfos&) and getCustomPrimitiveVertex
// (custom, vertex, out), the last valid once getCustomPrimitive ran.
//
// A pass welds the vertices, drops degenerate triangles, pairs triangles that
// share an edge into quads, puts every primitive in a dynamic AABB tree and
// cuts that tree into sections of at most 127 primitives and 255 vertex
// slots. A vertex used by one section only is packed (32 bits in the
// section's box), any other is shared (64 bits in the tree's domain, once per
// page of 65536 words). Triangles that quantisation made degenerate are then
// marked invalid, or dropped and the pass run again.
//
// The build welds through the geometry utilities: whatever instantiates it
// links them (the compressed mesh shape's library does), so this library's
// own link list stays as it was.

#include <Common/Base/Algorithm/Sort/zvSort.h>
#include <Common/Base/Container/Array/zvInplaceArray.h>
#include <Common/Base/Container/BitField/zvBitField.h>
#include <Common/GeometryUtilities/Misc/zvGeometryUtils.h>
#include <Geometry/Internal/DataStructures/DynamicTree/zvcdDynamicTreeStorages.h>
#include <Geometry/Internal/DataStructures/StaticMeshTree/zvcdStaticMeshTree.h>
#include <Geometry/Internal/Util/zvcdTriangleUtil.h>

#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#define ZV_STATIC_MESH_TREE_T template <typename CONFIG, typename DATA_RUN>
#define ZV_STATIC_MESH_TREE zvcdStaticMeshTree<CONFIG, DATA_RUN>

namespace zvcdStaticMeshTreeWeld
{
    /// The float's place in the order of values, -0 and +0 as one.
    ZV_FORCE_INLINE zvUint32 orderedBits(float f)
    {
        zvUint32 bits;
        std::memcpy(&bits, &f, sizeof(bits));
        if ((bits & 0x7FFFFFFFu) == 0)
        {
            bits = 0;
        }
        return (bits & 0x80000000u) ? ~bits : (bits | 0x80000000u);
    }

    /// The biased exponent of a float.
    ZV_FORCE_INLINE int exponentOf(float f)
    {
        zvUint32 bits;
        std::memcpy(&bits, &f, sizeof(bits));
        return int((bits >> 23) & 0xFF);
    }

    /// Whether a coordinate keeps the zero-tolerance weld within runs of equal values: finite, and zero
    /// or at least 2^-100, so that no difference or square of it could flush to zero (read from the bits:
    /// with denormals read as zero the arithmetic would call a denormal zero).
    ZV_FORCE_INLINE bool isPlain(float f)
    {
        zvUint32 bits;
        std::memcpy(&bits, &f, sizeof(bits));
        const int e = exponentOf(f);
        return (bits & 0x7FFFFFFFu) == 0 || (e >= 127 - 100 && e != 255);
    }

    /// The class of a y or z coordinate: two coordinates of a welded pair are closer than 2^-62, which
    /// from 2^-35 up (where floats lie 2^-59 apart) only the same value is, so every weld joins
    /// coordinates of one class; all the smaller ones share class 0.
    ZV_FORCE_INLINE zvUint32 weldClass(float f)
    {
        if (exponentOf(f) < 127 - 35)
        {
            return 0;
        }
        zvUint32 bits;
        std::memcpy(&bits, &f, sizeof(bits));
        return bits;
    }

    /// Indices 0..n-1 in the order of keys, equal keys by index, and the keys in that order (a stable
    /// radix sort of 8-bit digits: its 256 write positions stay in cache where wider digits scattered
    /// into thousands); false when the heap refuses its room.
    inline bool sortByKey(const zvArray<zvUint32>& keys, zvArray<int>& orderOut, zvArray<zvUint32>& sortedKeysOut)
    {
        const int n = keys.getSize();
        constexpr int DIGIT_BITS = 8;
        constexpr int NUM_DIGITS = 1 << DIGIT_BITS;
        constexpr int NUM_PASSES = 32 / DIGIT_BITS;
        zvArray<int> other;
        zvArray<zvUint32> otherKeys;
        zvArray<int> start;
        if (other.reserveExactly(n).isFailure() || orderOut.reserveExactly(n).isFailure() ||
            otherKeys.reserveExactly(n).isFailure() || sortedKeysOut.reserveExactly(n).isFailure() ||
            start.reserveExactly(NUM_PASSES * NUM_DIGITS).isFailure())
        {
            return false;
        }
        other.setSizeUnchecked(n);
        orderOut.setSizeUnchecked(n);
        otherKeys.setSizeUnchecked(n);
        sortedKeysOut.setSizeUnchecked(n);
        start.setSizeUnchecked(NUM_PASSES * NUM_DIGITS);
        std::memset(start.begin(), 0, sizeof(int) * NUM_PASSES * NUM_DIGITS);
        // Every pass's digit counts in one read of the keys: a pass does not change them.
        for (int i = 0; i < n; ++i)
        {
            const zvUint32 k = keys[i];
            orderOut[i] = i;
            sortedKeysOut[i] = k;
            for (int pass = 0; pass < NUM_PASSES; ++pass)
            {
                start[pass * NUM_DIGITS + int((k >> (pass * DIGIT_BITS)) & (NUM_DIGITS - 1))]++;
            }
        }
        // Each pass carries the keys along with the indices, so every read runs through memory in order.
        for (int pass = 0; pass < NUM_PASSES; ++pass)
        {
            int* count = start.begin() + pass * NUM_DIGITS;
            const int shift = pass * DIGIT_BITS;
            const zvUint32* k = sortedKeysOut.begin();
            // A digit every key shares keeps the order as it is.
            if (n == 0 || count[(k[0] >> shift) & (NUM_DIGITS - 1)] == n)
            {
                continue;
            }
            for (int d = 0, sum = 0; d < NUM_DIGITS; ++d)
            {
                const int c = count[d];
                count[d] = sum;
                sum += c;
            }
            for (int i = 0; i < n; ++i)
            {
                const int to = count[int((k[i] >> shift) & (NUM_DIGITS - 1))]++;
                other[to] = orderOut[i];
                otherKeys[to] = k[i];
            }
            orderOut.swap(other);
            sortedKeysOut.swap(otherKeys);
        }
        return true;
    }

    /// The remap of zvGeometryUtils::weldVerticesFromInterface at tolerance 0, representative for
    /// representative, without its sweep over every later vertex of an equal x (a grid's whole column,
    /// so a square-root power of the vertex count per vertex). That sweep welds a vertex to the first
    /// representative, by x and then index, that lies at distance 0 and allows it; here the vertices of
    /// one x and one class of y and z (see weldClass) are taken in index order against the representatives
    /// of their class, the same pairs in the same order as far as any weld goes. False, nothing written,
    /// for coordinates outside isPlain or when the heap refuses a block: the caller welds through the utility then.
    template <typename VERTICES> bool weldWithZeroTolerance(const VERTICES& vertices, zvArray<int>& remapOut)
    {
        const int n = zvMax2(vertices.getNumVertices(), 0);
        zvArray<zvVector4f> positions;
        zvArray<zvUint32> keys;
        if (positions.reserveExactly(n).isFailure() || keys.reserveExactly(n).isFailure())
        {
            return false;
        }
        positions.setSizeUnchecked(n);
        keys.setSizeUnchecked(n);
        for (int i = 0; i < n; ++i)
        {
            vertices.getVertex(i, positions[i]);
            const zvVector4f& v = positions[i];
            if (!isPlain(v.getComponent<0>()) || !isPlain(v.getComponent<1>()) || !isPlain(v.getComponent<2>()))
            {
                return false;
            }
            keys[i] = orderedBits(v.getComponent<0>());
        }
        zvArray<int> order;
        zvArray<zvUint32> sortedKeys;
        if (!sortByKey(keys, order, sortedKeys))
        {
            return false;
        }

        struct Member
        {
            zvUint32 m_y;
            zvUint32 m_z;
            int m_index;
        };
        zvArray<Member> members;
        zvArray<int> representatives;
        // All the room first: once the remap is written nothing may fail.
        if (members.reserveExactly(n).isFailure() || representatives.reserveExactly(n).isFailure() ||
            remapOut.reserveExactly(n).isFailure())
        {
            return false;
        }
        remapOut.setSizeUnchecked(n);
        // Vertices of one class in index order: each joins the first representative at distance 0.
        auto weldRun = [&](const Member* run, int count)
        {
            representatives.clear();
            for (int m = 0; m < count; ++m)
            {
                const int k = run[m].m_index;
                int target = k;
                for (int r : representatives)
                {
                    if (positions[k].distanceToSquared(positions[r]).getReal() <= 0.0f &&
                        vertices.isWeldingAllowed(k, r))
                    {
                        target = r;
                        break;
                    }
                }
                remapOut[k] = target;
                if (target == k)
                {
                    representatives.pushBackUnchecked(k);
                }
            }
        };
        for (int a = 0; a < n;)
        {
            int b = a + 1;
            while (b < n && sortedKeys[b] == sortedKeys[a])
            {
                ++b;
            }
            if (b - a == 1)
            {
                remapOut[order[a]] = order[a];
                a = b;
                continue;
            }
            members.clear();
            for (int i = a; i < b; ++i)
            {
                const zvVector4f& v = positions[order[i]];
                const Member m = {weldClass(v.getComponent<1>()), weldClass(v.getComponent<2>()), order[i]};
                members.pushBackUnchecked(m);
            }
            zvAlgorithm::sort(members.begin(), members.getSize(),
                              [](const Member& x, const Member& y)
                              {
                                  if (x.m_y != y.m_y)
                                  {
                                      return x.m_y < y.m_y;
                                  }
                                  if (x.m_z != y.m_z)
                                  {
                                      return x.m_z < y.m_z;
                                  }
                                  return x.m_index < y.m_index;
                              });
            for (int i = 0; i < members.getSize();)
            {
                int j = i + 1;
                while (j < members.getSize() && members[j].m_y == members[i].m_y && members[j].m_z == members[i].m_z)
                {
                    ++j;
                }
                weldRun(members.begin() + i, j - i);
                i = j;
            }
            a = b;
        }
        return true;
    }
} // namespace zvcdStaticMeshTreeWeld

namespace zvcdStaticMeshTreeBuildDetail
{
    /// The primitive tree as the dynamic tree's insert grows it, kept only to learn the order of its
    /// leaves: the same greedy descent and the same boxes, so the same shape. The two children of a
    /// node sit side by side in one pair, the boxes in one record and the links in another, so a step
    /// of the descent reads two records where the tree's nodes are four; and the descent fetches the
    /// pairs two levels ahead, where the tree's own fetches one. A link is the index of a pair, or a
    /// leaf's data with LEAF set.
    struct InsertionTree
    {
        static constexpr zvUint32 LEAF = 0x80000000u;

        /// A cache line.
        struct Boxes
        {
            zvAabb m_box[2];
        };
        struct Links
        {
            zvUint32 m_link[2];
        };

        /// Pair 0 is never used: link 0 is no pair. The pairs' boxes start on a cache line in a block of
        /// vectors three longer, where the heap's 16-byte alignment would split three pairs in four.
        zvArray<zvVector4f> m_boxBlock;
        Boxes* m_boxes = ZV_NULL;
        zvArray<Links> m_links;
        zvAabb m_rootBox;
        zvUint32 m_root = 0;
        int m_numLeaves = 0;

        bool reserve(int numLeaves)
        {
            const int numVectors = 4 * (numLeaves + 1) + 3;
            if (m_boxBlock.reserveExactly(numVectors).isFailure() || m_links.reserveExactly(numLeaves + 1).isFailure())
            {
                return false;
            }
            m_boxBlock.setSizeUnchecked(numVectors);
            const zvUlong start = reinterpret_cast<zvUlong>(m_boxBlock.begin());
            m_boxes = reinterpret_cast<Boxes*>((start + 63) & ~zvUlong(63));
            return true;
        }

        ZV_FORCE_INLINE void fetch(zvUint32 pair) const
        {
            _mm_prefetch(reinterpret_cast<const char*>(m_boxes + pair), _MM_HINT_T0);
            _mm_prefetch(reinterpret_cast<const char*>(m_links.begin() + pair), _MM_HINT_T0);
        }

        /// One lane of pairCosts: the extent sum and the squared distance of AnisotropicMetric::cost.
        static ZV_FORCE_INLINE void costTerms(const zvAabb& b, __m128 center2, __m128 extent, zvVector4f& e,
                                              zvVector4f& d2)
        {
            e.m_quad = _mm_add_ps(_mm_sub_ps(b.m_max.m_quad, b.m_min.m_quad), extent);
            const __m128 d = _mm_sub_ps(_mm_add_ps(b.m_min.m_quad, b.m_max.m_quad), center2);
            d2.m_quad = _mm_mul_ps(d, d);
        }

        /// AnisotropicMetric::cost of x's two boxes and y's two in lanes 0 to 3, bit for bit: the same
        /// operations in the same order, each sum of three taken in four lanes at once.
        static ZV_FORCE_INLINE __m128 pairCosts(const Boxes& x, const Boxes& y, __m128 center2, __m128 extent)
        {
            zvVector4f e0, e1, e2, e3, d0, d1, d2, d3;
            costTerms(x.m_box[0], center2, extent, e0, d0);
            costTerms(x.m_box[1], center2, extent, e1, d1);
            costTerms(y.m_box[0], center2, extent, e2, d2);
            costTerms(y.m_box[1], center2, extent, e3, d3);
            zvVector4f e, l;
            e.setHorizontalAdd3(e0, e1, e2, e3);
            l.setHorizontalAdd3(d0, d1, d2, d3);
            return _mm_mul_ps(e.m_quad, l.m_quad);
        }

        /// Bit 0: lane 0 > lane 1; bit 2: lane 2 > lane 3; false for unordered costs, as isGreater.
        static ZV_FORCE_INLINE int greaterMask(__m128 c)
        {
            return _mm_movemask_ps(_mm_cmpgt_ps(c, _mm_shuffle_ps(c, c, _MM_SHUFFLE(2, 3, 0, 1))));
        }

        /// The room reserved for every leaf; data below LEAF and a finite box.
        void insert(const zvAabb& box, zvUint32 data)
        {
            const zvUint32 leaf = data | LEAF;
            ++m_numLeaves;
            if (m_numLeaves == 1)
            {
                m_links.setSizeUnchecked(1);
                std::memset(static_cast<void*>(m_boxes), 0, sizeof(Boxes));
                std::memset(static_cast<void*>(m_links.begin()), 0, sizeof(Links));
                m_rootBox = box;
                m_root = leaf;
                return;
            }
            // The new pair holds the leaf the descent ends at and the new leaf, and takes its place.
            const zvUint32 q = zvUint32(m_links.getSize());
            m_links.setSizeUnchecked(int(q) + 1);
            Boxes* boxes = m_boxes;
            Links* links = m_links.begin();
            zvAabb* endBox = &m_rootBox;
            zvUint32* endLink = &m_root;
            if (!(m_root & LEAF))
            {
                const __m128 center2 = _mm_add_ps(box.m_min.m_quad, box.m_max.m_quad);
                const __m128 extent = _mm_sub_ps(box.m_max.m_quad, box.m_min.m_quad);
                m_rootBox.includeAabb(box);
                zvUint32 p = m_root;
                int greater = greaterMask(pairCosts(boxes[p], boxes[p], center2, extent));
                // Which two lanes of the mask hold the test of p's children.
                int lanes = 0;
                for (;;)
                {
                    const zvUint32 la = links[p].m_link[0];
                    const zvUint32 lb = links[p].m_link[1];
                    // A leaf's costs below are computed on pair 0 and go unused.
                    const zvUint32 a = (la & LEAF) ? 0 : la;
                    const zvUint32 b = (lb & LEAF) ? 0 : lb;
                    const zvUint32 a0 = links[a].m_link[0], a1 = links[a].m_link[1];
                    const zvUint32 b0 = links[b].m_link[0], b1 = links[b].m_link[1];
                    fetch((a0 & LEAF) ? 0 : a0);
                    fetch((a1 & LEAF) ? 0 : a1);
                    fetch((b0 & LEAF) ? 0 : b0);
                    fetch((b1 & LEAF) ? 0 : b1);
                    const int below = greaterMask(pairCosts(boxes[a], boxes[b], center2, extent));
                    // As the dynamic tree's descent: the second child only when the first costs more.
                    const int second = (greater >> lanes) & 1;
                    const zvUint32 next = second ? lb : la;
                    if (next & LEAF)
                    {
                        endBox = &boxes[p].m_box[second];
                        endLink = &links[p].m_link[second];
                        break;
                    }
                    boxes[p].m_box[second].includeAabb(box);
                    greater = below;
                    lanes = 2 * second;
                    p = next;
                }
            }
            boxes[q].m_box[0] = *endBox;
            boxes[q].m_box[1] = box;
            links[q].m_link[0] = *endLink;
            links[q].m_link[1] = leaf;
            endBox->setUnion(boxes[q].m_box[0], box);
            *endLink = q;
        }

        /// No NaN or infinity in x, y, z, as the dynamic tree's insert tests: insert only such boxes.
        static ZV_FORCE_INLINE bool isFinite(const zvAabb& b)
        {
            const __m128 a = _mm_sub_ps(b.m_min.m_quad, b.m_min.m_quad);
            const __m128 c = _mm_sub_ps(b.m_max.m_quad, b.m_max.m_quad);
            return (_mm_movemask_ps(_mm_cmpord_ps(a, c)) & 7) == 7;
        }

        /// Makes the empty tree out of the leaves in their depth-first order and frees this tree's room;
        /// false (the tree left empty) without memory. Below three leaves they are inserted and the
        /// tree is whole; from three they are nodes 1 to n in that order, without a root, as the tree's
        /// buildSAHOverLeafNodes takes them to build what its rebuild builds over the tree as inserted.
        bool layOutInto(zvcdDynamicTree::DefaultTree48Storage& tree)
        {
            typedef zvcdDynamicTree::DefaultTree48Storage::Node Node;
            const int n = m_numLeaves;
            bool laidOut = tree.reserveNodes(2 * n).isSuccess();
            if (laidOut && n < 3)
            {
                laidOut = forEachLeaf([&tree](const zvAabb& box, zvUint32 data) { tree.insert(box, data); });
            }
            else if (laidOut)
            {
                zvUint32 k = 0;
                laidOut = forEachLeaf(
                    [&](const zvAabb& box, zvUint32 data)
                    {
                        Node& l = tree.getNode(++k);
                        l.setAabb(box);
                        l.setParent(0);
                        l.setChildren(0, data);
                    });
            }
            m_boxBlock.clearAndDeallocate();
            m_links.clearAndDeallocate();
            if (!laidOut)
            {
                tree.clear();
            }
            return laidOut;
        }

        /// layOutInto, then the tree's optimize() as it runs over the tree as inserted: the same optimised
        /// tree, numbered in pre-order unless compact is false (for a reader that walks it only once).
        /// False without memory, the tree then empty or not whole.
        bool optimizeInto(zvcdDynamicTree::DefaultTree48Storage& tree, bool compact = true)
        {
            const int n = m_numLeaves;
            if (!layOutInto(tree))
            {
                return false;
            }
            return (n >= 3 ? tree.optimizeLeafNodes(n, compact) : tree.optimize()).isSuccess();
        }

        /// Calls f(box, data) on every leaf in depth-first order, first child first; false without memory.
        template <typename F> bool forEachLeaf(F&& f) const
        {
            if (m_numLeaves == 0)
            {
                return true;
            }
            if (m_root & LEAF)
            {
                f(m_rootBox, m_root & ~LEAF);
                return true;
            }
            // Pending second children, at most one per level: 2 x pair for an internal one, 2 x parent
            // pair + 1 for a leaf.
            zvArray<zvUint32> stack;
            if (stack.reserveExactly(m_numLeaves).isFailure())
            {
                return false;
            }
            const Boxes* boxes = m_boxes;
            const Links* links = m_links.begin();
            zvUint32 p = m_root;
            for (;;)
            {
                const zvUint32 l0 = links[p].m_link[0];
                const zvUint32 l1 = links[p].m_link[1];
                if (l1 & LEAF)
                {
                    stack.pushBackUnchecked(2 * p + 1);
                }
                else
                {
                    // Reached after the whole first subtree: fetched now, it is there then.
                    fetch(l1);
                    stack.pushBackUnchecked(2 * l1);
                }
                if (!(l0 & LEAF))
                {
                    p = l0;
                    continue;
                }
                f(boxes[p].m_box[0], l0 & ~LEAF);
                for (;;)
                {
                    if (stack.isEmpty())
                    {
                        return true;
                    }
                    const zvUint32 e = stack.back();
                    stack.popBack();
                    if (e & 1)
                    {
                        f(boxes[e >> 1].m_box[1], links[e >> 1].m_link[1] & ~LEAF);
                        continue;
                    }
                    p = e >> 1;
                    break;
                }
            }
        }
    };
} // namespace zvcdStaticMeshTreeBuildDetail

ZV_STATIC_MESH_TREE_T
template <typename PROVIDER> class ZV_STATIC_MESH_TREE::BuildGeometryProvider : public zvGeometryUtils::IVertices
{
public:
    explicit BuildGeometryProvider(PROVIDER* provider) : m_geometryProvider(provider)
    {
        const int numVertices = provider->getNumVertices();
        m_complete = m_vertexRemap.reserveExactly(numVertices).isSuccess() &&
                     m_validTriangles.tryResize(provider->getNumTriangles(), 1).isSuccess();
        if (m_complete)
        {
            m_vertexRemap.setSizeUnchecked(numVertices);
            for (int i = 0; i < numVertices; ++i)
            {
                m_vertexRemap[i] = i;
            }
        }
    }

    /// False when the heap refused the remap or the triangle flags: nothing may be built then.
    bool isComplete() const { return m_complete; }

    int getNumVertices() const override { return m_geometryProvider->getNumVertices(); }
    /// The input vertex itself: welding reads positions before any remap.
    void getVertex(int index, zvVector4f& vertexOut) const override { m_geometryProvider->getVertex(index, vertexOut); }
    ZV_FORCE_INLINE void prefetchVertex(int index) const { m_geometryProvider->prefetchVertex(index); }

    ZV_FORCE_INLINE int getNumTriangles() const { return m_geometryProvider->getNumTriangles(); }
    ZV_FORCE_INLINE int getNumCustomPrimitives() const { return m_geometryProvider->getNumCustomPrimitives(); }

    /// The triangle's corners, each replaced by its representative.
    void getTriangle(int index, int indicesOut[3]) const
    {
        m_geometryProvider->getTriangle(index, indicesOut);
        for (int k = 0; k < 3; ++k)
        {
            indicesOut[k] = m_vertexRemap[indicesOut[k]];
        }
    }
    int getTriangleVertexIndex(int index, int corner) const
    {
        int v[3];
        getTriangle(index, v);
        return v[corner];
    }
    /// Positions of the representatives, so welded corners coincide.
    void getTriangleVertices(int index, zvVector4f* verticesOut) const
    {
        int v[3];
        getTriangle(index, v);
        for (int k = 0; k < 3; ++k)
        {
            getVertex(v[k], verticesOut[k]);
        }
    }

    void getCustomPrimitive(int index, BuildCustomInfos& infosOut)
    {
        m_geometryProvider->getCustomPrimitive(index, infosOut);
    }
    void getCustomPrimitiveVertex(int index, int vertex, zvVector4f& vertexOut) const
    {
        m_geometryProvider->getCustomPrimitiveVertex(index, vertex, vertexOut);
    }

    PROVIDER* m_geometryProvider;
    zvArray<int> m_vertexRemap;
    zvBitField m_validTriangles;
    bool m_complete;
};

/// One build call. Primitive numbers: quads 0..Q-1, then input triangle t as Q + t, then custom
/// primitive c as Q + T + c.
template <typename TREE, typename PROVIDER> class zvcdStaticMeshTreeBuilder
{
public:
    typedef typename TREE::BuildConfig BuildConfig;
    typedef typename TREE::BuildMapping BuildMapping;
    typedef typename TREE::BuildCustomInfos BuildCustomInfos;
    typedef typename TREE::BuildStatistics BuildStatistics;
    typedef typename TREE::SectionCandidate SectionCandidate;
    typedef typename TREE::QuadEdges QuadEdges;
    typedef typename TREE::Section Section;
    typedef typename TREE::Primitive Primitive;
    typedef typename TREE::DataRun DataRun;
    typedef typename TREE::Codec Codec;
    typedef typename TREE::template BuildGeometryProvider<PROVIDER> Geometry;
    typedef zvcdDynamicTree::DefaultTree48Storage DynamicTree;
    typedef zvcdStaticMeshTreeBuildDetail::InsertionTree InsertionTree;

    static constexpr int PAGE_SIZE = TREE::SHARED_PAGE_SIZE;
    static constexpr int MAX_SLOTS = 256;

    zvcdStaticMeshTreeBuilder(TREE& tree, const BuildConfig& config, PROVIDER& provider, BuildMapping& mapping)
        : m_tree(tree), m_config(config), m_geometry(&provider), m_mapping(mapping)
    {
        std::memset(&m_statistics, 0, sizeof(m_statistics));
    }

    bool run()
    {
        for (;;)
        {
            m_failed = false;
            m_tree.clear();
            m_quads.clear();
            m_candidates.clear();
            m_primitiveTree.clear();
            if (!prepareBuild())
            {
                m_primitiveTree.clear();
                return false;
            }
            const bool built = buildSections() && !m_failed;
            m_primitiveTree.clear();
            if (!built)
            {
                m_tree.clear();
                return false;
            }
            computeKeyCounters();
            if (m_config.m_vertexSharing == 2)
            {
                break;
            }
            if (m_config.m_degenerateHandling == 1)
            {
                if (!markDegenerateTriangles())
                {
                    m_tree.clear();
                    return false;
                }
            }
            else if (m_config.m_degenerateHandling == 2)
            {
                const int disabled = disableDegenerateTriangles();
                if (disabled < 0)
                {
                    m_tree.clear();
                    return false;
                }
                if (disabled == 0)
                {
                    break;
                }
                // The welded remap and the enable bits carry over into the next pass.
                m_config.m_weldVertices = 0;
                continue;
            }
            break;
        }
        if (m_config.m_flags & 2)
        {
            printStatistics();
        }
        return true;
    }

    const BuildStatistics& getStatistics() const { return m_statistics; }

private:
    // Reports of the build go out without an identifier or a source location.
    static void report(const char* text) { zvError::messageReport(0, text, ZV_NULL, 0); }

    ZV_FORCE_INLINE int getNumTriangles() const { return m_geometry.getNumTriangles(); }
    ZV_FORCE_INLINE int getNumCustoms() const { return m_geometry.getNumCustomPrimitives(); }
    ZV_FORCE_INLINE int getNumQuads() const { return m_quads.getSize(); }

    ZV_FORCE_INLINE zvVector4f getPosition(int weldedVertex) const
    {
        zvVector4f v;
        m_geometry.getVertex(weldedVertex, v);
        return v;
    }

    /// Remapped vertex k (0-3) of a quad.
    int getQuadVertex(const QuadEdges& q, int k) const
    {
        if (k < 0 || k > 3)
        {
            return -1;
        }
        const int t = k >> 1;
        const int corner = (q.getEdge(t) + 1 + (k & 1)) % 3;
        return m_geometry.getTriangleVertexIndex(q.getTriangle(t), corner);
    }

    /// The four slots of getQuadVertex at once, and the welded corners of the quad's two triangles they
    /// come from: each triangle's corners are read once.
    ZV_FORCE_INLINE void getQuadVertices(const QuadEdges& q, int corners[2][3], int* v) const
    {
        m_geometry.getTriangle(q.getTriangle(0), corners[0]);
        m_geometry.getTriangle(q.getTriangle(1), corners[1]);
        for (int k = 0; k < 4; ++k)
        {
            v[k] = corners[k >> 1][(q.getEdge(k >> 1) + 1 + (k & 1)) % 3];
        }
    }

    /// The four welded vertices of a quad or triangle (the third repeated); false for a custom primitive.
    ZV_FORCE_INLINE bool getPrimitiveVertexIndices(int p, int* v) const
    {
        if (p >= m_primitiveVertices.getSize() / 4)
        {
            return false;
        }
        const int* c = m_primitiveVertices.begin() + 4 * p;
        v[0] = c[0];
        v[1] = c[1];
        v[2] = c[2];
        v[3] = c[3];
        return true;
    }

    /// Steps a walk over a section's primitives fetches ahead. The primitives of a section lie anywhere in
    /// the input, so every vertex index, state and position they name is a miss when it is read.
    static constexpr int FETCH_AHEAD = 8;

    /// Fills m_primitiveVertices once the quads are known: the sections visit every primitive's vertices
    /// many times, and each visit through the quads and the remap read three triangles' corners.
    /// False when the heap refuses the cache.
    bool cachePrimitiveVertexIndices()
    {
        const int n = getNumQuads() + getNumTriangles();
        if (m_primitiveVertices.reserveExactly(4 * n).isFailure())
        {
            return false;
        }
        m_primitiveVertices.setSizeUnchecked(4 * n);
        for (int p = 0; p < getNumQuads() + getNumTriangles(); ++p)
        {
            computePrimitiveVertexIndices(p, m_primitiveVertices.begin() + 4 * p);
        }
        return true;
    }

    bool computePrimitiveVertexIndices(int p, int* v) const
    {
        const int q = getNumQuads();
        if (p < q)
        {
            int corners[2][3];
            getQuadVertices(m_quads[p], corners, v);
            return true;
        }
        if (p < q + getNumTriangles())
        {
            m_geometry.getTriangle(p - q, v);
            v[3] = v[2];
            return true;
        }
        return false;
    }

    zvUint32 getPrimitiveDataWord(int p) const
    {
        const int q = getNumQuads();
        if (p < q)
        {
            return m_geometry.m_geometryProvider->getPrimitiveData(m_quads[p].getTriangle(0));
        }
        if (p < q + getNumTriangles())
        {
            return m_geometry.m_geometryProvider->getPrimitiveData(p - q);
        }
        return m_geometry.m_geometryProvider->getCustomPrimitiveData(p - q - getNumTriangles());
    }

    static ZV_FORCE_INLINE zvReal halfSurface(const zvAabb& b)
    {
        zvVector4f e;
        e.setSub(b.m_max, b.m_min);
        const zvReal x = e.getComponent<0>(), y = e.getComponent<1>(), z = e.getComponent<2>();
        return x * y + y * z + z * x;
    }

    static ZV_FORCE_INLINE zvReal distance(const zvVector4f& d) { return std::sqrt(d.lengthSquared<3>().getReal()); }

    static zvAabb triangleBox(const zvVector4f* p)
    {
        zvAabb b;
        b.setEmpty();
        for (int k = 0; k < 3; ++k)
        {
            b.includePoint(p[k]);
        }
        return b;
    }

    /// pushBack that notes a refused block in m_failed; false then.
    template <typename ARRAY, typename T> ZV_FORCE_INLINE bool push(ARRAY& array, const T& value)
    {
        const int size = array.getSize();
        array.pushBack(value);
        const bool grown = array.getSize() != size;
        m_failed |= !grown;
        return grown;
    }

    /// setSize that notes a refused block in m_failed; false then.
    template <typename ARRAY> bool resize(ARRAY& array, int n)
    {
        array.setSize(n);
        const bool sized = array.getSize() == n;
        m_failed |= !sized;
        return sized;
    }

    // Input preparation

    bool prepareBuild()
    {
        if (!m_geometry.isComplete())
        {
            return false;
        }
        const int numTriangles = getNumTriangles();
        const int numCustoms = getNumCustoms();
        if (m_mapping.m_triangleIndexToKey.reserveExactly(numTriangles).isFailure() ||
            m_mapping.m_customIndexToKey.reserveExactly(numCustoms).isFailure() ||
            m_mapping.m_triangleVertexRotations.reserveExactly(numTriangles).isFailure())
        {
            return false;
        }
        m_mapping.m_triangleIndexToKey.setSizeUnchecked(numTriangles);
        m_mapping.m_customIndexToKey.setSizeUnchecked(numCustoms);
        m_mapping.m_triangleVertexRotations.setSizeUnchecked(numTriangles);
        for (int i = 0; i < numTriangles; ++i)
        {
            m_mapping.m_triangleIndexToKey[i] = 0xFFFFFFFFu;
            m_mapping.m_triangleVertexRotations[i] = 0;
        }
        for (int i = 0; i < numCustoms; ++i)
        {
            m_mapping.m_customIndexToKey[i] = 0xFFFFFFFFu;
        }

        if (m_config.m_weldVertices)
        {
            if (!(m_config.m_weldTolerance == 0.0f &&
                  zvcdStaticMeshTreeWeld::weldWithZeroTolerance(m_geometry, m_geometry.m_vertexRemap)))
            {
                zvGeometryUtils::weldVerticesFromInterface(m_geometry, m_geometry.m_vertexRemap,
                                                           m_config.m_weldTolerance);
            }
        }
        removeDegenerateInputTriangles();
        if (!pairTrianglesIntoQuads() || !cachePrimitiveVertexIndices() || !buildPrimitiveTree())
        {
            return false;
        }
        SectionCandidate root;
        root.m_node = int(m_primitiveTree.getRoot());
        root.m_numPrimitives = m_primitiveTree.getNumLeaves();
        if (!push(m_candidates, root))
        {
            return false;
        }

        if (m_primitiveTree.getNumLeaves() == 0)
        {
            ZV_WARN(0xC07742D4, "No primitives left after welding or geometry empty, aborting build.");
            return false;
        }
        m_primitiveTree.getRootAabb(m_domain);
        ZV_ASSERT(0x20DB47A8, m_domain.isValid(), "Invalid domain override");
        return true;
    }

    void removeDegenerateInputTriangles()
    {
        if (!(m_config.m_degenerateTolerance >= 0.0f))
        {
            return;
        }
        const zvSimdReal tolerance(m_config.m_degenerateTolerance);
        int count = 0;
        for (int t = 0; t < getNumTriangles(); ++t)
        {
            if (!m_geometry.m_validTriangles.get(t))
            {
                continue;
            }
            int v[3];
            m_geometry.getTriangle(t, v);
            bool degenerate = v[1] == v[2];
            if (!degenerate)
            {
                // The corners just read: their positions are getTriangleVertices' own.
                const zvVector4f p[3] = {getPosition(v[0]), getPosition(v[1]), getPosition(v[2])};
                degenerate = zvcdTriangleUtil::isDegenerate(p[0], p[1], p[2], tolerance) != 0;
            }
            if (degenerate)
            {
                m_geometry.m_validTriangles.clear(t);
                ++count;
            }
        }
        if ((m_config.m_flags & 1) && count != 0)
        {
            char buffer[ZV_ERR_STREAM_SIZE];
            std::snprintf(buffer, sizeof(buffer),
                          "Found %d degenerated triangles in the input geometry, removing them.", count);
            report(buffer);
        }
    }

    struct EdgeRecord
    {
        int m_v0;
        int m_v1;
        zvUint32 m_ref;
    };

    struct QuadRecord
    {
        QuadEdges m_quad;
        zvReal m_score;
        int m_order;
    };

    /// Whether the triangles of edge refs a and b form a quad; with the order rule it may swap them.
    bool acceptPair(zvUint32& refA, zvUint32& refB) const
    {
        const int a = int(refA & 0x3FFFFFFF), ea = int(refA >> 30);
        const int b = int(refB & 0x3FFFFFFF), eb = int(refB >> 30);
        if (m_geometry.m_geometryProvider->getPrimitiveData(a) != m_geometry.m_geometryProvider->getPrimitiveData(b))
        {
            return false;
        }
        int va[3], vb[3];
        m_geometry.getTriangle(a, va);
        m_geometry.getTriangle(b, vb);
        if (va[ea] != vb[(eb + 1) % 3] || vb[eb] != va[(ea + 1) % 3] || va[(ea + 2) % 3] == vb[(eb + 2) % 3])
        {
            return false;
        }
        if (m_config.m_checkQuadPlanarity)
        {
            zvVector4f p0 = getPosition(va[ea]), p1 = getPosition(va[(ea + 1) % 3]), p2 = getPosition(va[(ea + 2) % 3]),
                       p3 = getPosition(vb[(eb + 2) % 3]);
            zvVector4f e1, e2, e3, n;
            e1.setSub(p1, p0);
            e2.setSub(p2, p0);
            e3.setSub(p3, p0);
            n.setCross(e1, e2);
            if (!(e3.dot<3>(n).getReal() > -1.1920929e-7f))
            {
                return false;
            }
        }
        if (m_config.m_keepTriangleOrder)
        {
            if (ea == 2 && eb == 0)
            {
                return true;
            }
            if (ea == 0 && eb == 2)
            {
                const zvUint32 t = refA;
                refA = refB;
                refB = t;
                return true;
            }
            return false;
        }
        return true;
    }

    /// Edges by smaller vertex, larger vertex, then triangle and edge: the triangle and then the edge
    /// break ties, so the order never depends on the sort's own choices.
    static bool edgeBefore(const EdgeRecord& x, const EdgeRecord& y)
    {
        if (x.m_v0 != y.m_v0)
        {
            return x.m_v0 < y.m_v0;
        }
        if (x.m_v1 != y.m_v1)
        {
            return x.m_v1 < y.m_v1;
        }
        // Earlier triangles first, so a pair keeps the input order.
        const zvUint32 tx = x.m_ref & 0x3FFFFFFF, ty = y.m_ref & 0x3FFFFFFF;
        return tx < ty || (tx == ty && x.m_ref < y.m_ref);
    }

    /// The order of edgeBefore, which is total. The records come in triangle and edge order: a stable
    /// counting sort by the smaller vertex, then a stable insertion sort of each vertex's few edges by
    /// the larger one, gives it without comparing whole records a million times over. False, edges
    /// as they were, when the heap refuses its room.
    bool sortEdges(zvArray<EdgeRecord>& edges) const
    {
        const int n = edges.getSize();
        const int numVertices = m_geometry.getNumVertices();
        zvArray<int> end;
        zvArray<EdgeRecord> sorted;
        if (end.reserveExactly(numVertices + 1).isFailure() || sorted.reserveExactly(n).isFailure())
        {
            return false;
        }
        end.setSizeUnchecked(numVertices + 1);
        std::memset(end.begin(), 0, sizeof(int) * size_t(numVertices + 1));
        for (const EdgeRecord& r : edges)
        {
            end[r.m_v0 + 1]++;
        }
        for (int v = 0; v < numVertices; ++v)
        {
            end[v + 1] += end[v];
        }
        sorted.setSizeUnchecked(n);
        for (const EdgeRecord& r : edges)
        {
            sorted[end[r.m_v0]++] = r;
        }
        // Each bucket now ends where the next begins.
        for (int v = 0, begin = 0; v < numVertices; begin = end[v], ++v)
        {
            EdgeRecord* b = sorted.begin() + begin;
            const int count = end[v] - begin;
            if (count > 32)
            {
                zvAlgorithm::sort(b, count, edgeBefore);
                continue;
            }
            for (int i = 1; i < count; ++i)
            {
                const EdgeRecord r = b[i];
                int j = i;
                for (; j > 0 && b[j - 1].m_v1 > r.m_v1; --j)
                {
                    b[j] = b[j - 1];
                }
                b[j] = r;
            }
        }
        edges.swap(sorted);
        return true;
    }

    /// Quad candidates by score, then by the order they were found in.
    static bool quadBefore(const QuadRecord& x, const QuadRecord& y)
    {
        return x.m_score < y.m_score || (x.m_score == y.m_score && x.m_order < y.m_order);
    }

    /// The order of quadBefore. The records come in their m_order, so a stable radix sort on the score's
    /// bits (both zeros as one, negative scores flipped below the positive) gives it; a NaN score, which
    /// quadBefore does not order, leaves the records to the comparison sort. False when the heap
    /// refuses the radix sort's room.
    static bool sortQuadRecords(zvArray<QuadRecord>& records)
    {
        const int n = records.getSize();
        zvArray<zvUint32> keys;
        zvArray<QuadRecord> other;
        zvArray<zvUint32> otherKeys;
        zvArray<int> start;
        if (keys.reserveExactly(n).isFailure() || other.reserveExactly(n).isFailure() ||
            otherKeys.reserveExactly(n).isFailure() || start.reserveExactly(0x10001).isFailure())
        {
            return false;
        }
        keys.setSizeUnchecked(n);
        other.setSizeUnchecked(n);
        otherKeys.setSizeUnchecked(n);
        start.setSizeUnchecked(0x10001);
        for (int i = 0; i < n; ++i)
        {
            const zvReal score = records[i].m_score;
            if (score != score)
            {
                zvAlgorithm::sort(records.begin(), n, quadBefore);
                return true;
            }
            zvUint32 bits = 0;
            if (score != 0.0f)
            {
                std::memcpy(&bits, &score, sizeof(bits));
            }
            keys[i] = (bits & 0x80000000u) ? ~bits : (bits | 0x80000000u);
        }
        for (int shift = 0; shift < 32; shift += 16)
        {
            std::memset(start.begin(), 0, sizeof(int) * 0x10001);
            for (int i = 0; i < n; ++i)
            {
                start[int((keys[i] >> shift) & 0xFFFF) + 1]++;
            }
            for (int d = 0; d < 0x10000; ++d)
            {
                start[d + 1] += start[d];
            }
            for (int i = 0; i < n; ++i)
            {
                const int at = start[int((keys[i] >> shift) & 0xFFFF)]++;
                other[at] = records[i];
                otherKeys[at] = keys[i];
            }
            records.swap(other);
            keys.swap(otherKeys);
        }
        return true;
    }

    /// False when the heap refuses a block: no quads are kept then.
    bool pairTrianglesIntoQuads()
    {
        const int numTriangles = getNumTriangles();
        zvArray<EdgeRecord> edges;
        if (edges.reserveExactly(3 * numTriangles).isFailure())
        {
            return false;
        }
        for (int t = 0; t < numTriangles; ++t)
        {
            if (!m_geometry.m_validTriangles.get(t))
            {
                continue;
            }
            int v[3];
            m_geometry.getTriangle(t, v);
            for (int e = 0; e < 3; ++e)
            {
                const int a = v[e], b = v[(e + 1) % 3];
                EdgeRecord r = {zvMin2(a, b), zvMax2(a, b), zvUint32(t) | (zvUint32(e) << 30)};
                edges.pushBackUnchecked(r);
            }
        }
        if (!sortEdges(edges))
        {
            return false;
        }
        // An edge starts at most one record: with room for every edge the records never move.
        zvArray<QuadRecord> records;
        if (records.reserveExactly(edges.getSize()).isFailure())
        {
            return false;
        }
        for (int i = 0; i < edges.getSize(); ++i)
        {
            for (int j = i + 1; j < edges.getSize(); ++j)
            {
                if (edges[j].m_v0 != edges[i].m_v0 || edges[j].m_v1 != edges[i].m_v1)
                {
                    break;
                }
                zvUint32 refA = edges[i].m_ref, refB = edges[j].m_ref;
                if (!acceptPair(refA, refB))
                {
                    continue;
                }
                QuadRecord r;
                r.m_quad.m_edges[0] = refA;
                r.m_quad.m_edges[1] = refB;
                // The welded corners of both triangles, read once for the quad's slots and the boxes.
                int corners[2][3];
                int q[4];
                getQuadVertices(r.m_quad, corners, q);
                // A quad whose last two slots coincide would read as a triangle, and these
                // four slots as the invalid marker.
                if (q[2] == q[3] || (q[0] == 222 && q[1] == 173 && q[2] == 222 && q[3] == 173))
                {
                    continue;
                }
                zvVector4f pa[3], pb[3];
                for (int k = 0; k < 3; ++k)
                {
                    pa[k] = getPosition(corners[0][k]);
                    pb[k] = getPosition(corners[1][k]);
                }
                const zvAabb ba = triangleBox(pa), bb = triangleBox(pb);
                zvAabb u;
                u.setUnion(ba, bb);
                const zvReal su = halfSurface(u);
                r.m_score = (su - halfSurface(ba)) + (su - halfSurface(bb));
                r.m_order = records.getSize();
                records.pushBackUnchecked(r);
                break;
            }
        }
        if (!sortQuadRecords(records) || m_quads.reserveExactly(records.getSize()).isFailure())
        {
            return false;
        }
        zvBitField used;
        if (used.tryResize(numTriangles, 0).isFailure() || m_inQuad.tryResize(numTriangles, 0).isFailure())
        {
            return false;
        }
        for (const QuadRecord& r : records)
        {
            const int a = r.m_quad.getTriangle(0), b = r.m_quad.getTriangle(1);
            if (used.get(a) || used.get(b))
            {
                continue;
            }
            used.set(a);
            used.set(b);
            m_mapping.m_triangleVertexRotations[a] = zvUint8(2 - r.m_quad.getEdge(0));
            m_mapping.m_triangleVertexRotations[b] = zvUint8(2 - ((r.m_quad.getEdge(1) + 2) % 3));
            m_quads.pushBackUnchecked(r.m_quad);
        }
        for (const QuadEdges& q : m_quads)
        {
            m_inQuad.set(q.getTriangle(0));
            m_inQuad.set(q.getTriangle(1));
        }
        return true;
    }

    /// Fills infos from a fresh record; false (reported) for a piece the format cannot hold.
    bool getCustom(int c, BuildCustomInfos& infos)
    {
        infos = BuildCustomInfos();
        m_geometry.getCustomPrimitive(c, infos);
        return infos.m_numVertices < TREE::MAX_CUSTOM_VERTICES - infos.m_tags.getSize();
    }

    bool buildPrimitiveTree()
    {
        const int numQuads = getNumQuads();
        const int numTriangles = getNumTriangles();
        // A leaf and an internal node per piece: the triangles paired into quads are no pieces of their own.
        int numPieces = numQuads + getNumCustoms();
        for (int t = 0; t < numTriangles; ++t)
        {
            numPieces += m_geometry.m_validTriangles.get(t) && !m_inQuad.get(t) ? 1 : 0;
        }
        // The best-of rebuild weighs its rebuilds against the tree as inserted: it takes that tree itself.
        // Every other build inserts into the leaf-order tree and lays the leaves out from it.
        const bool inOrder = m_config.m_rebuildBestOf == 0;
        InsertionTree inserted;
        // With the room reserved no insert meets a refusal.
        const bool reserved =
            inOrder ? inserted.reserve(numPieces) : m_primitiveTree.reserveNodes(2 * numPieces).isSuccess();
        if (!reserved || m_customLeftOut.tryResize(getNumCustoms(), 0).isFailure())
        {
            return false;
        }
        auto insertBox = [&](const zvAabb& box, int data)
        {
            if (!inOrder || !InsertionTree::isFinite(box))
            {
                // The tree's insert reports a box that is not finite and leaves it out.
                m_primitiveTree.insert(box, zvUint32(data));
                return;
            }
            ZV_ASSERT(0xefb14a14, box.isValid(), "Invalid AABB upon insertion");
            inserted.insert(box, zvUint32(data));
        };
        zvVector4f radius;
        radius.setAll(m_config.m_convexRadius);
        auto insertLeaf = [&](zvAabb box, int data)
        {
            box.m_min.sub(radius);
            box.m_max.add(radius);
            insertBox(box, data);
        };
        // The welded corners cached per primitive: through the quads they are three dependent reads each.
        const int* slots = m_primitiveVertices.begin();
        for (int q = 0; q < numQuads; ++q)
        {
            zvAabb box;
            box.setEmpty();
            for (int k = 0; k < 4; ++k)
            {
                box.includePoint(getPosition(slots[4 * q + k]));
            }
            insertLeaf(box, q);
        }
        for (int t = 0; t < numTriangles; ++t)
        {
            if (!m_geometry.m_validTriangles.get(t) || m_inQuad.get(t))
            {
                continue;
            }
            zvVector4f p[3];
            m_geometry.getTriangleVertices(t, p);
            insertLeaf(triangleBox(p), numQuads + t);
        }
        for (int c = 0; c < getNumCustoms(); ++c)
        {
            BuildCustomInfos infos;
            if (!getCustom(c, infos))
            {
                ZV_ASSERT(0xE1BD4230, false,
                          "bci.m_numVertices < (255 - bci.m_tags.getSize())\nToo many vertices for custom primitive #"
                              << c);
                // An 8-bit vertex count would wrap: the piece stays out and keeps no key.
                m_customLeftOut.set(c);
                continue;
            }
            if (!infos.m_aabb.isEmpty())
            {
                insertBox(infos.m_aabb, numQuads + numTriangles + c);
                continue;
            }
            zvAabb box;
            box.setEmpty();
            for (int k = 0; k < infos.m_numVertices; ++k)
            {
                zvVector4f v;
                m_geometry.getCustomPrimitiveVertex(c, k, v);
                box.includePoint(v);
            }
            if (box.isEmpty())
            {
                // A piece without vertices has no place in the tree.
                m_customLeftOut.set(c);
                continue;
            }
            insertLeaf(box, numQuads + numTriangles + c);
        }
        // A refused rebuild leaves a sound but different tree: the build stops rather than differ.
        if (inOrder ? !optimizeInsertedTree(inserted) : m_primitiveTree.rebuildBestOf(32, 128, 1).isFailure())
        {
            return false;
        }
        if (m_config.m_maxBalanceDelta > 0)
        {
            int height = m_primitiveTree.getHeight(m_primitiveTree.getRoot());
            for (;;)
            {
                m_primitiveTree.balance(m_config.m_maxBalanceDelta, 0);
                const int h = m_primitiveTree.getHeight(m_primitiveTree.getRoot());
                if (h >= height)
                {
                    break;
                }
                height = h;
            }
            if (m_primitiveTree.compact().isFailure())
            {
                return false;
            }
        }
        return true;
    }

    /// The primitive tree, empty, made of the inserted leaves in their depth-first order and optimised.
    /// The rebuild reads only the leaves' boxes, data and order, never the shape they were inserted
    /// in, so it builds the tree it builds over the inserted tree itself; from three leaves it takes them
    /// straight from the laid-out leaf nodes, in memory order, without a tree of internal nodes to walk
    /// and release first. False without memory.
    bool optimizeInsertedTree(InsertionTree& inserted) { return inserted.optimizeInto(m_primitiveTree); }

    // Sections

    /// The distinct vertex slots of a candidate, counted up to MAX_SLOTS, in a small open-addressed
    /// table: it takes at most MAX_SLOTS vertices, so its 4 x MAX_SLOTS entries stay a quarter full and
    /// stay in the first-level cache, where a stamp per welded vertex missed on nearly every lookup (a
    /// candidate's vertices lie anywhere in the input). An entry is in the set when its stamp is the set's.
    struct SlotSet
    {
        static constexpr int TABLE_SIZE = 4 * MAX_SLOTS;
        struct Entry
        {
            int m_vertex;
            int m_stamp;
        };

        int m_count;
        int m_stamp;
        Entry* m_table;

        ZV_FORCE_INLINE bool isFull() const { return m_count >= MAX_SLOTS; }
        ZV_FORCE_INLINE void addUnique(int v)
        {
            if (isFull())
            {
                return;
            }
            // Fibonacci hashing: the top bits of the product pick the entry.
            static_assert(TABLE_SIZE == 1024, "ten bits of hash");
            for (zvUint32 h = (zvUint32(v) * 2654435761u) >> 22;; h = (h + 1) & (TABLE_SIZE - 1))
            {
                Entry& e = m_table[h];
                if (e.m_stamp != m_stamp)
                {
                    e.m_vertex = v;
                    e.m_stamp = m_stamp;
                    m_count++;
                    return;
                }
                if (e.m_vertex == v)
                {
                    return;
                }
            }
        }
    };

    void addLeafSlots(zvUint32 leaf, SlotSet& set)
    {
        if (set.isFull())
        {
            return;
        }
        const int p = int(m_primitiveTree.getLeafData(leaf));
        int v[4];
        if (getPrimitiveVertexIndices(p, v))
        {
            // A triangle's fourth slot repeats its third.
            const int n = p < getNumQuads() ? 4 : 3;
            for (int k = 0; k < n; ++k)
            {
                set.addUnique(v[k]);
            }
            return;
        }
        BuildCustomInfos infos;
        getCustom(p - getNumQuads() - getNumTriangles(), infos);
        for (int k = 0; k < infos.m_tags.getSize() + 2 && !set.isFull(); ++k)
        {
            set.m_count++;
        }
    }

    int getNumVertices(SectionCandidate& c)
    {
        if (c.m_numVertices >= 0)
        {
            return c.m_numVertices;
        }
        if (m_nextSlotStamp == 0)
        {
            for (typename SlotSet::Entry& e : m_slotSetTable)
            {
                e.m_stamp = -1;
            }
        }
        SlotSet set = {0, m_nextSlotStamp++, m_slotSetTable};
        const zvUint32 node = zvUint32(c.m_node);
        if (node != 0 && m_subtreesInRuns && int(node) < m_leafCounts.getSize())
        {
            // The subtree's records in memory order, the leaves among them in the walk's order; the
            // leaves' primitives lie anywhere in the input, so their vertex slots are fetched ahead.
            constexpr zvUint32 AHEAD = 16;
            const zvUint32 end = node + 2 * zvUint32(m_leafCounts[int(node)]) - 1;
            const int numCached = m_primitiveVertices.getSize() / 4;
            for (zvUint32 i = node; i < end && !set.isFull(); ++i)
            {
                const zvUint32 a = i + AHEAD;
                if (a < end && m_primitiveTree.isLeaf(a))
                {
                    const int p = int(m_primitiveTree.getLeafData(a));
                    if (p < numCached)
                    {
                        _mm_prefetch(reinterpret_cast<const char*>(m_primitiveVertices.begin() + 4 * p), _MM_HINT_T0);
                    }
                }
                if (m_primitiveTree.isLeaf(i))
                {
                    addLeafSlots(i, set);
                }
            }
        }
        else if (c.m_node != 0)
        {
            // A full set cannot change any more: the rest of the subtree is not visited.
            forEachLeaf(zvUint32(c.m_node),
                        [&](zvUint32 leaf)
                        {
                            addLeafSlots(leaf, set);
                            return !set.isFull();
                        });
        }
        c.m_numVertices = set.m_count;
        return c.m_numVertices;
    }

    /// Calls f on every leaf below node in depth-first order, first child first, until f answers false.
    template <typename F> void forEachLeaf(zvUint32 node, F&& f) const
    {
        zvInplaceArray<zvUint32, 64> stack;
        stack.pushBack(node);
        while (stack.getSize() > 0)
        {
            const zvUint32 i = stack.back();
            stack.popBack();
            if (m_primitiveTree.isLeaf(i))
            {
                if (!f(i))
                {
                    return;
                }
            }
            else
            {
                stack.pushBack(m_primitiveTree.getNode(i).getChild(1));
                stack.pushBack(m_primitiveTree.getNode(i).getChild(0));
            }
        }
    }

    SectionCandidate makeCandidate(zvUint32 node, int layerData) const
    {
        SectionCandidate c;
        c.m_node = int(node);
        c.m_layerData = layerData;
        c.m_numPrimitives =
            m_leafCounts.getSize() > int(node) ? m_leafCounts[int(node)] : m_primitiveTree.countLeaves(node);
        c.m_numVertices = -1;
        return c;
    }

    /// The leaves below every node, from one pass: the splits would count each candidate's subtree
    /// again at every level. The optimised tree is numbered from 1 in pre-order, every child after its
    /// parent, so the pass runs from the last node back in memory order. Left empty (the splits count
    /// then) without memory or for another numbering.
    void countLeavesBelowNodes()
    {
        m_leafCounts.clearAndDeallocate();
        m_subtreesInRuns = false;
        const int numTreeNodes = 2 * m_primitiveTree.getNumLeaves() - 1;
        if (m_primitiveTree.getRoot() != 1 || numTreeNodes >= m_primitiveTree.m_nodes.getSize() ||
            m_leafCounts.reserveExactly(numTreeNodes + 1).isFailure())
        {
            return;
        }
        m_leafCounts.setSizeUnchecked(numTreeNodes + 1);
        bool inRuns = true;
        for (int i = numTreeNodes; i >= 1; --i)
        {
            if (m_primitiveTree.isLeaf(zvUint32(i)))
            {
                m_leafCounts[i] = 1;
                continue;
            }
            const int c0 = int(m_primitiveTree.getNode(zvUint32(i)).getChild(0));
            const int c1 = int(m_primitiveTree.getNode(zvUint32(i)).getChild(1));
            if (!(c0 > i && c0 <= numTreeNodes && c1 > i && c1 <= numTreeNodes))
            {
                m_leafCounts.clearAndDeallocate();
                return;
            }
            m_leafCounts[i] = m_leafCounts[c0] + m_leafCounts[c1];
            inRuns = inRuns && c0 == i + 1 && c1 == i + 2 * m_leafCounts[c0];
        }
        m_subtreesInRuns = inRuns;
    }

    void splitIntoSections()
    {
        countLeavesBelowNodes();
        for (int i = 0; i < m_candidates.getSize() && !m_failed;)
        {
            SectionCandidate& c = m_candidates[i];
            const zvUint32 node = zvUint32(c.m_node);
            if (m_primitiveTree.isLeaf(node) ||
                (c.m_numPrimitives < TREE::MAX_PRIMITIVES_PER_SECTION && getNumVertices(c) < MAX_SLOTS))
            {
                ++i;
                continue;
            }
            const int layer = c.m_layerData;
            const zvUint32 c0 = m_primitiveTree.getNode(node).getChild(0);
            const zvUint32 c1 = m_primitiveTree.getNode(node).getChild(1);
            m_candidates[i] = makeCandidate(c0, layer);
            push(m_candidates, makeCandidate(c1, layer));
        }
        m_leafCounts.clearAndDeallocate();
        m_subtreesInRuns = false;
    }

    struct VertexState
    {
        int m_state;
        int m_value;
    };

    struct SectionWork
    {
        zvArray<int> m_primitives;
        zvArray<zvUint32> m_leaves;
    };

    /// Primitive j of a walk over work's primitives, counted on into the next section's: every walk goes
    /// through the sections in order, so a section's first steps are fetched while the one before ends.
    /// -1 past the next section or for work outside m_work.
    ZV_FORCE_INLINE int primitiveAhead(const SectionWork& work, int j) const
    {
        const int n = work.m_primitives.getSize();
        if (j < n)
        {
            return work.m_primitives[j];
        }
        const SectionWork* next = &work + 1;
        if (&work < m_work.begin() || next >= m_work.begin() + m_work.getSize())
        {
            return -1;
        }
        j -= n;
        return j < next->m_primitives.getSize() ? next->m_primitives[j] : -1;
    }

    /// Ahead of step i of a walk over work's primitives: the vertex indices of primitive 2 x FETCH_AHEAD
    /// steps on, and the states (with states) and positions (with positions) of the vertices of primitive
    /// FETCH_AHEAD steps on, whose indices were fetched FETCH_AHEAD steps before.
    ZV_FORCE_INLINE void fetchAhead(const SectionWork& work, int i, bool states, bool positions) const
    {
        const int numCached = m_primitiveVertices.getSize() / 4;
        const int far = primitiveAhead(work, i + 2 * FETCH_AHEAD);
        if (far >= 0 && far < numCached)
        {
            _mm_prefetch(reinterpret_cast<const char*>(m_primitiveVertices.begin() + 4 * far), _MM_HINT_T0);
        }
        const int near = primitiveAhead(work, i + FETCH_AHEAD);
        if (near >= 0 && near < numCached)
        {
            const int* c = m_primitiveVertices.begin() + 4 * near;
            for (int k = 0; k < 4; ++k)
            {
                if (states)
                {
                    _mm_prefetch(reinterpret_cast<const char*>(m_states.begin() + c[k]), _MM_HINT_T0);
                }
                if (positions)
                {
                    m_geometry.prefetchVertex(c[k]);
                }
            }
        }
    }

    static constexpr int SHARED = -2;

    ZV_FORCE_INLINE zvVector4f decodeShared(const zvVector4f& p) const
    {
        const zvUint64 w = Codec::quantizeVertex64(m_domain, p);
        return Codec::dequantizeVertex64(m_sharedParameters, &w);
    }

    /// Calls f with the welded vertex of every slot of the section's quads
    /// and triangles, in primitive order; convex pieces have none.
    template <typename F> void forEachSlot(const SectionWork& work, F&& f) const
    {
        const int* primitives = work.m_primitives.begin();
        const int numPrimitives = work.m_primitives.getSize();
        for (int i = 0; i < numPrimitives; ++i)
        {
            fetchAhead(work, i, true, true);
            const int p = primitives[i];
            int v[4];
            if (getPrimitiveVertexIndices(p, v))
            {
                for (int k = 0; k < 4; ++k)
                {
                    f(v[k]);
                }
            }
        }
    }

    /// The box of the section's slots that are not shared, which its packed
    /// vertices are encoded in; a point at 0 when there are none.
    zvAabb packedBoxOf(const SectionWork& work) const
    {
        zvAabb box;
        box.setEmpty();
        forEachSlot(work,
                    [&](int v)
                    {
                        if (m_states[v].m_state != SHARED)
                        {
                            box.includePoint(getPosition(v));
                        }
                    });
        if (box.isEmpty())
        {
            box.m_min.setZero();
            box.m_max.setZero();
        }
        return box;
    }

    static void setPackedCodec(Section& section, const zvAabb& box)
    {
        zvVector4f scale;
        scale.setSub(box.m_max, box.m_min);
        scale.mul(zvVector4f(1.0f / 2047.0f, 1.0f / 2047.0f, 1.0f / 1023.0f, 0.0f));
        for (int k = 0; k < 3; ++k)
        {
            section.m_codecParms[k] = box.m_min.getComponent(k);
            section.m_codecParms[3 + k] = scale.getComponent(k);
        }
    }

    /// The test in the candidate's box does not bound the error in the
    /// smaller box the section is encoded in: vertices over the bound there
    /// are shared, and the box, which shrinks with them, is tested again.
    int promoteOverBoundInSection(int s)
    {
        Section& section = m_tree.m_sections[s];
        int promoted = 0;
        for (bool changed = true; changed;)
        {
            changed = false;
            const zvAabb box = packedBoxOf(m_work[s]);
            setPackedCodec(section, box);
            forEachSlot(m_work[s],
                        [&](int v)
                        {
                            VertexState& st = m_states[v];
                            if (st.m_state != s)
                            {
                                return;
                            }
                            const zvVector4f pos = getPosition(v);
                            zvVector4f d;
                            d.setSub(TREE::decodePackedVertex(section, Codec::quantizeVertex32(box, pos)), pos);
                            if (distance(d) > m_config.m_maxCompressionError)
                            {
                                st.m_state = SHARED;
                                ++promoted;
                                changed = true;
                            }
                        });
        }
        return promoted;
    }

    void classifyVertices()
    {
        const bool errorCheck = m_config.m_maxCompressionError < ZV_REAL_MAX;
        int promoted = 0;
        for (int s = 0; s < m_work.getSize(); ++s)
        {
            zvAabb candidateBox = m_primitiveTree.getNode(zvUint32(m_candidates[s].m_node)).getAabb();
            const int* primitives = m_work[s].m_primitives.begin();
            const int numPrimitives = m_work[s].m_primitives.getSize();
            for (int i = 0; i < numPrimitives; ++i)
            {
                fetchAhead(m_work[s], i, true, true);
                const int p = primitives[i];
                int v[4];
                if (!getPrimitiveVertexIndices(p, v))
                {
                    continue;
                }
                for (int k = 0; k < 4; ++k)
                {
                    VertexState& st = m_states[v[k]];
                    if (st.m_state == SHARED)
                    {
                        continue;
                    }
                    const zvVector4f pos = getPosition(v[k]);
                    if (m_config.m_vertexSharing == 1)
                    {
                        st.m_state = s + 1;
                    }
                    else if (m_config.m_useVertexSharingFlags)
                    {
                        zvUint32 bits;
                        const zvReal w = pos.getComponent<3>();
                        std::memcpy(&bits, &w, sizeof(bits));
                        if (bits & 1)
                        {
                            st.m_state = s + 1;
                        }
                    }
                    if (st.m_state == -1 && errorCheck)
                    {
                        const zvVector4f snapped = Codec::snapVertex32(candidateBox, pos);
                        zvVector4f d;
                        d.setSub(snapped, pos);
                        if (distance(d) > m_config.m_maxCompressionError)
                        {
                            st.m_state = s + 1;
                            ++promoted;
                        }
                    }
                    if (st.m_state == -1)
                    {
                        st.m_state = s;
                        continue;
                    }
                    if (st.m_state != s)
                    {
                        st.m_state = SHARED;
                    }
                }
            }
        }
        if (errorCheck)
        {
            for (int s = 0; s < m_work.getSize(); ++s)
            {
                promoted += promoteOverBoundInSection(s);
            }
        }
        if ((m_config.m_flags & 1) && promoted != 0)
        {
            char buffer[ZV_ERR_STREAM_SIZE];
            std::snprintf(buffer, sizeof(buffer),
                          "Promoted %d vertices in order to comply with compression error constraint.", promoted);
            report(buffer);
        }
    }

    /// Sets the leaf's box and grows its ancestors until one holds it already.
    void updateLeafBox(zvUint32 leaf, zvAabb box)
    {
        box.m_min.setMax(box.m_min, m_domain.m_min);
        box.m_max.setMin(box.m_max, m_domain.m_max);
        ZV_ASSERT(0x7E2F13A4, box.isValid(), "Invalid AABB on update");
        m_primitiveTree.getNode(leaf).setAabb(box);
        for (zvUint32 p = m_primitiveTree.getNode(leaf).getParent(); p != 0; p = m_primitiveTree.getNode(p).getParent())
        {
            zvAabb& a = m_primitiveTree.getNode(p).m_aabb;
            zvVector4fComparison c;
            c.setAnd(a.m_min.lessEqual(box.m_min), box.m_max.lessEqual(a.m_max));
            if (c.allAreSet<zvVector4ComparisonMask::MASK_XYZ>())
            {
                break;
            }
            a.includeAabb(box);
        }
    }

    void writePackedVertices()
    {
        const bool indexMode = m_config.m_vertexSharing == 2;
        zvArray<int> sectionSlot;
        if (indexMode)
        {
            if (!resize(sectionSlot, m_states.getSize()))
            {
                return;
            }
            for (int& x : sectionSlot)
            {
                x = -1;
            }
        }
        for (int s = 0; s < m_work.getSize(); ++s)
        {
            Section& section = m_tree.m_sections[s];
            const SectionWork& work = m_work[s];
            int numPacked = 0;
            section.m_firstPackedVertex = zvUint32(m_tree.m_packedVertices.getSize());
            // The box of the packed vertices gives the section's decoding.
            const zvAabb packedBox = packedBoxOf(work);
            setPackedCodec(section, packedBox);
            zvArray<int> touched;
            zvVector4f radius;
            radius.setAll(m_config.m_convexRadius);
            for (int i = 0; i < work.m_primitives.getSize(); ++i)
            {
                // The states and positions are at hand: the packed box read them.
                if (i + FETCH_AHEAD < work.m_leaves.getSize())
                {
                    _mm_prefetch(
                        reinterpret_cast<const char*>(&m_primitiveTree.getNode(work.m_leaves[i + FETCH_AHEAD])),
                        _MM_HINT_T0);
                }
                const int p = work.m_primitives[i];
                zvAabb decodedBox;
                decodedBox.setEmpty();
                int v[4];
                if (getPrimitiveVertexIndices(p, v))
                {
                    for (int k = 0; k < 4; ++k)
                    {
                        VertexState& st = m_states[v[k]];
                        const zvVector4f pos = getPosition(v[k]);
                        if (indexMode)
                        {
                            if (sectionSlot[v[k]] < 0)
                            {
                                sectionSlot[v[k]] = numPacked++;
                                if (!push(touched, v[k]) || !push(m_tree.m_packedVertices, zvUint32(v[k])))
                                {
                                    return;
                                }
                            }
                            st.m_value = 0;
                            decodedBox.includePoint(pos);
                            continue;
                        }
                        if (st.m_state == s)
                        {
                            if (st.m_value == -1)
                            {
                                st.m_value = numPacked++;
                                if (!push(m_tree.m_packedVertices, Codec::quantizeVertex32(packedBox, pos)))
                                {
                                    return;
                                }
                            }
                            decodedBox.includePoint(TREE::decodePackedVertex(
                                section, m_tree.m_packedVertices[int(section.m_firstPackedVertex) + st.m_value]));
                        }
                        else
                        {
                            decodedBox.includePoint(decodeShared(pos));
                        }
                    }
                    // Triangles are thickened by the convex radius, as when the tree was first built.
                    decodedBox.m_min.sub(radius);
                    decodedBox.m_max.add(radius);
                }
                else
                {
                    const int c = p - getNumQuads() - getNumTriangles();
                    BuildCustomInfos infos;
                    getCustom(c, infos);
                    // The custom primitive's own box holds its radius and, for a box, the corners not stored.
                    if (!infos.m_aabb.isEmpty())
                    {
                        decodedBox = infos.m_aabb;
                    }
                    for (int k = 0; k < infos.m_numVertices; ++k)
                    {
                        zvVector4f pos;
                        m_geometry.getCustomPrimitiveVertex(c, k, pos);
                        decodedBox.includePoint(decodeShared(pos));
                    }
                }
                updateLeafBox(work.m_leaves[i], decodedBox);
            }
            for (int v : touched)
            {
                sectionSlot[v] = -1;
            }
            if (numPacked > 255)
            {
                m_failed = true;
            }
            section.m_numPackedVertices = zvUint8(numPacked);
        }
    }

    bool buildSections()
    {
        splitIntoSections();
        const int numSections = m_candidates.getSize();
        // The top tree names a section in 15 bits.
        if (numSections > 0x8000)
        {
            ZV_ASSERT(0x49273727, false, "Data overflow");
            return false;
        }
        if (m_failed || !resize(m_tree.m_sections, numSections) || !resize(m_states, m_geometry.getNumVertices()))
        {
            return false;
        }
        for (VertexState& st : m_states)
        {
            st.m_state = -1;
            st.m_value = -1;
        }
        m_sharedParameters = Codec::codecParameters64(m_domain);
        if (!resize(m_work, numSections))
        {
            return false;
        }
        int numPrimitives = 0;
        for (int s = 0; s < numSections; ++s)
        {
            forEachLeaf(zvUint32(m_candidates[s].m_node),
                        [&](zvUint32 leaf) {
                            return push(m_work[s].m_leaves, leaf) &&
                                   push(m_work[s].m_primitives, int(m_primitiveTree.getLeafData(leaf)));
                        });
            numPrimitives += m_work[s].m_primitives.getSize();
        }
        if (m_failed)
        {
            return false;
        }
        if (m_config.m_vertexSharing != 2)
        {
            classifyVertices();
        }
        m_tree.m_primitives.reserve(numPrimitives);
        m_tree.m_packedVertices.reserve(m_states.getSize());
        writePackedVertices();
        if (m_failed)
        {
            return false;
        }

        m_page = 0;
        m_runStarts.clear();
        m_runStartNext.clear();
        if (!resize(m_runBuckets, 2 * NUM_RUN_BUCKETS))
        {
            return false;
        }
        for (int& b : m_runBuckets)
        {
            b = -1;
        }
        m_pageWords = 0;
        if (!resize(m_slotTable, PAGE_SIZE + 256))
        {
            return false;
        }
        for (zvUint16& x : m_slotTable)
        {
            x = 0xFFFF;
        }
        for (int s = 0; s < numSections; ++s)
        {
            if (!encodeSection(s) || m_failed)
            {
                return false;
            }
        }
        m_work.clearAndDeallocate();

        if (m_tree.convertFromDynamicTree(m_primitiveTree).isFailure())
        {
            return false;
        }
        for (int i = 0; i < m_tree.m_nodes.getSize(); ++i)
        {
            const zvcdStaticTree::Codec3Axis5& n = m_tree.m_nodes[i];
            if (!n.isInternal())
            {
                m_tree.m_sections[int(n.getLeafData())].m_leafIndex = zvUint16(i);
            }
        }
        m_tree.m_nodes.optimizeCapacity(0, true);
        m_tree.m_sections.optimizeCapacity(0, true);
        m_tree.m_primitives.optimizeCapacity(0, true);
        m_tree.m_sharedVerticesIndex.optimizeCapacity(0, true);
        m_tree.m_packedVertices.optimizeCapacity(0, true);
        m_tree.m_sharedVertices.optimizeCapacity(0, true);
        m_tree.m_primitiveDataRuns.optimizeCapacity(0, true);
        for (Section& s : m_tree.m_sections)
        {
            s.m_nodes.optimizeCapacity(0, true);
        }
        return true;
    }

    /// Appends the local block of piece c in box, PER_WORD codes of UNIT bits to a word, the first vertex
    /// of a word in its most significant bits. With check, false (block removed) when a decoded vertex
    /// lies farther than maxError from its position.
    template <int PER_WORD, typename QUANTIZE, typename DECODE>
    bool appendLocalBlock(int c, int n, const zvAabb& box, bool check, zvReal maxError, QUANTIZE quantize,
                          DECODE decode, int& wordsOut)
    {
        constexpr int UNIT = 64 / PER_WORD;
        zvArray<zvUint64>& words = m_tree.m_sharedVertices;
        const int start = words.getSize();
        const int w = (n + PER_WORD - 1) / PER_WORD;
        for (int i = 0; i < w; ++i)
        {
            if (!push(words, zvUint64(0)))
            {
                words.setSize(start);
                wordsOut = 0;
                return false;
            }
        }
        bool ok = true;
        for (int k = 0; k < n; ++k)
        {
            zvVector4f pos;
            m_geometry.getCustomPrimitiveVertex(c, k, pos);
            const auto code = quantize(box, pos);
            words[start + k / PER_WORD] |= zvUint64(code) << (64 - UNIT - UNIT * (k % PER_WORD));
            if (check)
            {
                zvVector4f d;
                d.setSub(decode(code), pos);
                ok = ok && distance(d) <= maxError;
            }
        }
        if (!ok)
        {
            words.setSize(start);
        }
        wordsOut = w;
        return ok;
    }

    /// Appends the custom vertex block of the piece in box; answers the mode and the word count.
    void encodeCustomVertices(int c, const BuildCustomInfos& infos, const zvAabb& box, int& modeOut, int& wordsOut)
    {
        const int n = infos.m_numVertices;
        const int mode = infos.m_compression;
        const bool autoMode = mode == TREE::CM_AUTO;
        const zvReal maxError = infos.m_maxCompressionError;
        if (m_failed)
        {
            return;
        }
        if (mode == TREE::CM_LOCAL_2 || autoMode)
        {
            const typename TREE::CodecParameters parms = Codec::codecParameters16(box);
            if (appendLocalBlock<4>(
                    c, n, box, autoMode, maxError, &Codec::quantizeVertex16,
                    [&parms](zvUint16 code) { return Codec::dequantizeVertex16(parms, &code); }, wordsOut))
            {
                modeOut = TREE::CM_LOCAL_2;
                return;
            }
        }
        if (m_failed)
        {
            return;
        }
        if (mode == TREE::CM_LOCAL_4 || autoMode)
        {
            const typename TREE::CodecParameters parms = Codec::codecParameters32(box);
            if (appendLocalBlock<2>(
                    c, n, box, autoMode, maxError, &Codec::quantizeVertex32,
                    [&parms](zvUint32 code) { return Codec::dequantizeVertex32(parms, &code); }, wordsOut))
            {
                modeOut = TREE::CM_LOCAL_4;
                return;
            }
        }
        for (int k = 0; k < n && !m_failed; ++k)
        {
            zvVector4f pos;
            m_geometry.getCustomPrimitiveVertex(c, k, pos);
            push(m_tree.m_sharedVertices, Codec::quantizeVertex64(m_domain, pos));
        }
        modeOut = TREE::CM_GLOBAL;
        wordsOut = n;
    }

    static constexpr int NUM_RUN_BUCKETS = 4096;

    /// The bucket of the sections whose runs start with run.
    static ZV_FORCE_INLINE int runBucket(const DataRun& run)
    {
        const zvUint32 h = (zvUint32(run.m_value) ^ (zvUint32(run.m_count) << 24)) * 2654435761u;
        return int(h >> 20);
    }

    /// Encodes section s; false (reported) when the format cannot hold it.
    bool encodeSection(int s)
    {
        Section& section = m_tree.m_sections[s];
        const SectionWork& work = m_work[s];
        const int numPrims = work.m_primitives.getSize();
        const int S0 = m_tree.m_sharedVerticesIndex.getSize();
        const int P0 = m_tree.m_primitives.getSize();
        const bool indexMode = m_config.m_vertexSharing == 2;

        // The section tree: the candidate's subtree, its leaves numbered in depth-first order.
        DynamicTree local;
        if (m_primitiveTree.extractBranch(zvUint32(m_candidates[s].m_node), zvUint32(s), local).isFailure())
        {
            return false;
        }
        {
            int next = 0;
            for (zvUint32 i = local.getRoot(); i != 0; i = local.nextNode(i, 0))
            {
                if (local.isLeaf(i))
                {
                    local.getNode(i).setChildren(0, zvUint32(next++));
                }
            }
        }
        if (section.convertFromDynamicTree(local).isFailure())
        {
            return false;
        }

        // In index mode a slot is the place of its welded vertex among the section's packed entries.
        zvArray<int> sectionSlot;
        const int numPacked = section.m_numPackedVertices;
        if (indexMode)
        {
            if (!resize(sectionSlot, m_states.getSize()))
            {
                return false;
            }
            for (int j = 0; j < numPacked; ++j)
            {
                sectionSlot[int(m_tree.m_packedVertices[int(section.m_firstPackedVertex) + j])] = j;
            }
        }
        // The slot table is all free between sections: a section frees the entries it took, which its
        // shared indices from S0 on name (a custom primitive's words there free entries already free),
        // and those past the page, whose words the 16-bit index cannot name (an attempt reaching them
        // overflows). Clearing the whole table for every section cost more than the section's encoding.
        auto freeSlots = [this, S0]()
        {
            const zvUint16* taken = m_tree.m_sharedVerticesIndex.begin();
            for (int i = S0; i < m_tree.m_sharedVerticesIndex.getSize(); ++i)
            {
                m_slotTable[taken[i]] = 0xFFFF;
            }
            for (int r = PAGE_SIZE; r < m_slotTable.getSize(); ++r)
            {
                m_slotTable[r] = 0xFFFF;
            }
        };
        for (int attempt = 0;; ++attempt)
        {
            const int W0 = m_tree.m_sharedVertices.getSize();
            section.m_sharedVertices.m_data = (zvUint32(S0) << 8) | zvUint32(numPacked);
            section.m_primitives.m_data = (zvUint32(P0) << 8) | zvUint32(numPrims & 0xFF);
            section.m_dataRuns.m_data = zvUint32(m_tree.m_primitiveDataRuns.getSize()) << 8;
            section.m_page = zvUint8(m_page);
            section.m_numSharedIndices = 0;
            section.m_flags = 0;
            section.m_layerData = zvUint8(m_candidates[s].m_layerData);
            section.m_unusedData = 0;
            bool overflow = false;
            for (int i = 0; i < numPrims && !overflow; ++i)
            {
                fetchAhead(work, i, true, false);
                const int p = work.m_primitives[i];
                Primitive prim;
                int v[4];
                if (getPrimitiveVertexIndices(p, v))
                {
                    for (int k = 0; k < 4; ++k)
                    {
                        VertexState& st = m_states[v[k]];
                        int slot;
                        if (st.m_state == SHARED)
                        {
                            if (st.m_value < 0)
                            {
                                st.m_value = m_pageWords++;
                                if (!push(m_tree.m_sharedVertices,
                                          Codec::quantizeVertex64(m_domain, getPosition(v[k]))))
                                {
                                    return false;
                                }
                            }
                            const int r = st.m_value;
                            if (m_slotTable[r] == 0xFFFF)
                            {
                                m_slotTable[r] = zvUint16(numPacked + (m_tree.m_sharedVerticesIndex.getSize() - S0));
                                if (!push(m_tree.m_sharedVerticesIndex, zvUint16(r)))
                                {
                                    return false;
                                }
                            }
                            slot = m_slotTable[r];
                        }
                        else if (indexMode)
                        {
                            slot = sectionSlot[v[k]];
                        }
                        else
                        {
                            slot = st.m_value;
                        }
                        prim.m_indices[k] = zvUint8(slot);
                    }
                }
                else
                {
                    const int c = p - getNumQuads() - getNumTriangles();
                    const int a = (numPacked + m_tree.m_sharedVerticesIndex.getSize() - S0) & 0xFF;
                    const int leaf = TREE::findSectionLeafOfPrimitive(section, i);
                    zvAabb box;
                    TREE::computeSectionNodeAabb(section, leaf, box);
                    BuildCustomInfos infos;
                    getCustom(c, infos);
                    int mode = 0, words = 0;
                    const int c0 = m_pageWords;
                    encodeCustomVertices(c, infos, box, mode, words);
                    m_pageWords += words;
                    const int t = infos.m_tags.getSize();
                    push(m_tree.m_sharedVerticesIndex, zvUint16((infos.m_numVertices << 8) | ((t & 3) << 6) |
                                                                ((mode & 3) << 4) | (infos.m_type & 0xF)));
                    push(m_tree.m_sharedVerticesIndex, zvUint16(c0));
                    for (int k = 0; k < t; ++k)
                    {
                        push(m_tree.m_sharedVerticesIndex, zvUint16(infos.m_tags[k]));
                    }
                    if (m_failed)
                    {
                        return false;
                    }
                    prim.m_indices[0] = zvUint8(a);
                    prim.m_indices[1] = prim.m_indices[2] = prim.m_indices[3] = zvUint8(leaf);
                    if (mode == TREE::CM_LOCAL_4 || mode == TREE::CM_LOCAL_2)
                    {
                        section.m_flags |= Section::SF_REQUIRE_TREE;
                    }
                    m_statistics.m_bytes[mode] += 8 * words;
                    m_statistics.m_vertices[mode] += infos.m_numVertices;
                    m_statistics.m_tags += t;
                }
                if (!push(m_tree.m_primitives, prim))
                {
                    return false;
                }
                overflow = m_pageWords > PAGE_SIZE;
            }
            freeSlots();
            if (!overflow)
            {
                break;
            }
            if (attempt > 0)
            {
                ZV_ASSERT(0xF736E9D8, false, "Internal error");
                return false;
            }
            if (m_page >= 255)
            {
                ZV_ASSERT(0xF736E9D9, false, "Capacity overflow");
                return false;
            }
            m_tree.m_primitives.setSize(P0);
            m_tree.m_sharedVertices.setSize(W0);
            m_tree.m_sharedVerticesIndex.setSize(S0);
            while (m_tree.m_sharedVertices.getSize() % PAGE_SIZE != 0)
            {
                if (!push(m_tree.m_sharedVertices, zvUint64(0)))
                {
                    return false;
                }
            }
            for (VertexState& st : m_states)
            {
                if (st.m_state == SHARED)
                {
                    st.m_value = -1;
                }
            }
            ++m_page;
            m_pageWords = 0;
        }

        const int numShared = m_tree.m_sharedVerticesIndex.getSize() - S0;
        if (numShared >= 256)
        {
            ZV_ASSERT(0x15E45AF2, false, "Indices overflow");
            return false;
        }
        section.m_numSharedIndices = zvUint8(numShared);

        // Primitives ordered by their data word, so equal words form runs.
        zvArray<int> order;
        zvArray<zvUint32> dataWords;
        if (!resize(order, numPrims) || !resize(dataWords, numPrims))
        {
            return false;
        }
        // The words lie anywhere in the input: each is fetched eight steps ahead, and a quad's record, which
        // names the triangle whose word it takes, sixteen.
        const int numQuads = getNumQuads();
        const int numTriangles = getNumTriangles();
        for (int i = 0; i < numPrims; ++i)
        {
            if (i + 2 * FETCH_AHEAD < numPrims && work.m_primitives[i + 2 * FETCH_AHEAD] < numQuads)
            {
                _mm_prefetch(reinterpret_cast<const char*>(m_quads.begin() + work.m_primitives[i + 2 * FETCH_AHEAD]),
                             _MM_HINT_T0);
            }
            if (i + FETCH_AHEAD < numPrims)
            {
                const int a = work.m_primitives[i + FETCH_AHEAD];
                if (a < numQuads)
                {
                    m_geometry.m_geometryProvider->prefetchPrimitiveData(m_quads[a].getTriangle(0));
                }
                else if (a < numQuads + numTriangles)
                {
                    m_geometry.m_geometryProvider->prefetchPrimitiveData(a - numQuads);
                }
            }
            order[i] = i;
            dataWords[i] = getPrimitiveDataWord(work.m_primitives[i]);
        }
        zvAlgorithm::sort(order.begin(), numPrims,
                          [&](int x, int y)
                          { return dataWords[x] < dataWords[y] || (dataWords[x] == dataWords[y] && x < y); });
        zvArray<int> position;
        zvArray<Primitive> sorted;
        if (!resize(position, numPrims) || !resize(sorted, numPrims))
        {
            return false;
        }
        for (int q = 0; q < numPrims; ++q)
        {
            position[order[q]] = q;
            sorted[q] = m_tree.m_primitives[P0 + order[q]];
        }
        for (int q = 0; q < numPrims; ++q)
        {
            m_tree.m_primitives[P0 + q] = sorted[q];
        }
        for (zvcdStaticTree::Codec3Axis4& n : section.m_nodes)
        {
            if (!n.isInternal() && !n.setLeafData(zvUint32(position[int(n.getLeafData())])))
            {
                return false;
            }
        }

        // Keys.
        for (int i = 0; i < numPrims; ++i)
        {
            const int p = work.m_primitives[i];
            const zvUint32 key = (zvUint32(s) << 8) | (zvUint32(position[i]) << 1);
            if (p < getNumQuads())
            {
                m_mapping.m_triangleIndexToKey[m_quads[p].getTriangle(0)] = key;
                m_mapping.m_triangleIndexToKey[m_quads[p].getTriangle(1)] = key | 1;
            }
            else if (p < getNumQuads() + getNumTriangles())
            {
                m_mapping.m_triangleIndexToKey[p - getNumQuads()] = key;
            }
            else
            {
                m_mapping.m_customIndexToKey[p - getNumQuads() - getNumTriangles()] = key;
            }
        }

        // Data runs.
        zvArray<DataRun>& runs = m_tree.m_primitiveDataRuns;
        const int o = runs.getSize();
        for (int q = 0; q < numPrims;)
        {
            const zvUint32 value = dataWords[order[q]];
            int end = q + 1;
            while (end < numPrims && dataWords[order[end]] == value)
            {
                ++end;
            }
            DataRun run;
            run.m_value = value;
            run.setIndex(q);
            run.setCount(end - q);
            if (!push(runs, run))
            {
                return false;
            }
            q = end;
        }
        const int r = runs.getSize() - o;
        section.m_dataRuns.setCount(zvUint32(r));
        if (m_config.m_shareDataRuns)
        {
            // The first place where the runs stand already. A section's runs start at primitive 0 and no
            // other run does (a section holds fewer than 256 primitives and every run at least one), so
            // such a place is the start of an earlier section's own runs, and the search looks there
            // only, among the starts whose first run falls in this first run's bucket, in the order
            // they were written: a scan of every place took the number of sections times the number of
            // runs, minutes for a large mesh with many data values. No runs stand at place 0, as the
            // scan found.
            int shared = r == 0 ? 0 : -1;
            const int bucket = r == 0 ? 0 : runBucket(runs[o]);
            for (int k = r == 0 ? -1 : m_runBuckets[2 * bucket]; k >= 0 && shared < 0; k = m_runStartNext[k])
            {
                const int j = m_runStarts[k];
                bool same = j + r <= o;
                for (int i = 0; i < r && same; ++i)
                {
                    const DataRun& x = runs[j + i];
                    const DataRun& y = runs[o + i];
                    same = x.m_value == y.m_value && x.m_index == y.m_index && x.m_count == y.m_count;
                }
                shared = same ? j : -1;
            }
            if (shared >= 0)
            {
                section.m_dataRuns.setOffset(zvUint32(shared));
                runs.setSize(o);
            }
            else
            {
                const int k = m_runStarts.getSize();
                if (!push(m_runStarts, o) || !push(m_runStartNext, -1))
                {
                    return false;
                }
                int& head = m_runBuckets[2 * bucket];
                int& tail = m_runBuckets[2 * bucket + 1];
                if (head < 0)
                {
                    head = k;
                }
                else
                {
                    m_runStartNext[tail] = k;
                }
                tail = k;
            }
        }
        return true;
    }

    // After the build

    void computeKeyCounters()
    {
        int numKeys = 0;
        for (const Primitive& p : m_tree.m_primitives)
        {
            numKeys += p.getType() == Primitive::QUAD ? 2 : 1;
        }
        m_tree.m_numPrimitiveKeys = numKeys;
        zvUint32 largest = 0;
        if (m_tree.m_sections.getSize() > 0)
        {
            for (zvUint32 k = m_tree.getFirstKey(); k != 0xFFFFFFFFu; k = m_tree.getNextKey(k))
            {
                largest = zvMax2(largest, k);
            }
        }
        m_tree.m_maxKeyValue = largest;
        int bits = 0;
        for (zvUint32 v = largest + 1; v != 0; v >>= 1)
        {
            ++bits;
        }
        if (bits == 0 && numKeys != 0)
        {
            bits = 1;
        }
        m_tree.m_bitsPerKey = bits;
    }

    /// For every key the input triangle that holds it (-1: none); false when the heap refuses the room.
    bool buildKeyToTriangle(zvArray<int>& out)
    {
        if (!resize(out, int(m_tree.m_maxKeyValue) + 2))
        {
            return false;
        }
        for (int& x : out)
        {
            x = -1;
        }
        const zvArray<zvUint32>& map = m_mapping.m_triangleIndexToKey;
        for (int t = 0; t < map.getSize(); ++t)
        {
            if (map[t] <= m_tree.m_maxKeyValue + 1)
            {
                out[int(map[t])] = t;
            }
        }
        return true;
    }

    /// False when the heap refuses the key table.
    bool markDegenerateTriangles()
    {
        zvArray<int> keyToTriangle;
        if (!buildKeyToTriangle(keyToTriangle))
        {
            return false;
        }
        const zvSimdReal tolerance(m_config.m_degenerateTolerance);
        auto forget = [&](zvUint32 key)
        {
            const int t = key < zvUint32(keyToTriangle.getSize()) ? keyToTriangle[int(key)] : -1;
            ZV_ASSERT(0x85C1390D, t >= 0, "Key mapping missing");
            if (t >= 0)
            {
                m_mapping.m_triangleIndexToKey[t] = 0xFFFFFFFFu;
            }
        };
        int count = 0;
        for (int s = 0; s < m_tree.m_sections.getSize(); ++s)
        {
            const Section& section = m_tree.m_sections[s];
            for (int i = 0; i < section.m_primitives.getCount(); ++i)
            {
                Primitive& prim = m_tree.m_primitives[section.m_primitives.getFirst() + i];
                const typename Primitive::Type type = prim.getType();
                if (type != Primitive::TRIANGLE && type != Primitive::QUAD)
                {
                    continue;
                }
                const zvUint32 key = TREE::getPrimitiveKey(s, i);
                zvVector4f p[4];
                m_tree.getPrimitiveVertices(key, p);
                if (type == Primitive::QUAD && zvcdTriangleUtil::isDegenerate(p[0], p[2], p[3], tolerance))
                {
                    prim.m_indices[3] = prim.m_indices[2];
                    ++count;
                    forget(key + 1);
                }
                if (zvcdTriangleUtil::isDegenerate(p[0], p[1], p[2], tolerance))
                {
                    if (prim.getType() == Primitive::TRIANGLE)
                    {
                        prim.m_indices[0] = prim.m_indices[2] = 0xDE;
                        prim.m_indices[1] = prim.m_indices[3] = 0xAD;
                    }
                    else
                    {
                        prim.m_indices[1] = prim.m_indices[2];
                        prim.m_indices[2] = prim.m_indices[3];
                    }
                    ++count;
                    forget(key);
                }
            }
        }
        if ((m_config.m_flags & 1) && count != 0)
        {
            char buffer[ZV_ERR_STREAM_SIZE];
            std::snprintf(buffer, sizeof(buffer),
                          "Found %d degenerated triangle(s) after build, marking them as invalid.", count);
            report(buffer);
        }
        return true;
    }

    /// The triangles disabled; -1 when the heap refuses the key table.
    int disableDegenerateTriangles()
    {
        zvArray<int> keyToTriangle;
        if (!buildKeyToTriangle(keyToTriangle))
        {
            return -1;
        }
        const zvSimdReal tolerance(m_config.m_degenerateTolerance);
        int count = 0;
        for (int s = 0; s < m_tree.m_sections.getSize(); ++s)
        {
            const Section& section = m_tree.m_sections[s];
            for (int i = 0; i < section.m_primitives.getCount(); ++i)
            {
                const Primitive& prim = m_tree.m_primitives[section.m_primitives.getFirst() + i];
                const int numTriangles = Primitive::getNumTriangles(prim.getType());
                for (int k = 0; k < numTriangles; ++k)
                {
                    const zvUint32 key = TREE::getPrimitiveKey(s, i) | zvUint32(k);
                    const int t = key < zvUint32(keyToTriangle.getSize()) ? keyToTriangle[int(key)] : -1;
                    if (t < 0)
                    {
                        ZV_ASSERT(0x85C1390D, false, "Key mapping missing.");
                        continue;
                    }
                    zvVector4f p[3];
                    if (m_geometry.m_validTriangles.get(t) && m_tree.getTriangleVertices(key, p) &&
                        zvcdTriangleUtil::isDegenerate(p[0], p[1], p[2], tolerance))
                    {
                        m_geometry.m_validTriangles.clear(t);
                        ++count;
                    }
                }
            }
        }
        if ((m_config.m_flags & 1) && count != 0)
        {
            char buffer[ZV_ERR_STREAM_SIZE];
            std::snprintf(buffer, sizeof(buffer), "Found %d degenerated triangle(s) after build, rebuilding.", count);
            report(buffer);
        }
        return count;
    }

    /// Appends printf-style text to the zero-terminated buffer.
    __attribute__((format(printf, 3, 4))) static void appendFormat(char* buffer, size_t size, const char* format, ...)
    {
        const size_t used = std::strlen(buffer);
        va_list args;
        va_start(args, format);
        std::vsnprintf(buffer + used, size - used, format, args);
        va_end(args);
    }

    void printStatistics() const
    {
        char buffer[ZV_ERR_STREAM_SIZE * 4];
        auto flush = [&]()
        {
            report(buffer);
            buffer[0] = 0;
        };
        auto percent = [](int count, int total) { return total != 0 ? (count * 100 + 50) / total : 0; };
        buffer[0] = 0;
        appendFormat(buffer, sizeof(buffer), "==== Statistics for %p =====\n", static_cast<const void*>(&m_tree));
        flush();

        typename TREE::MemoryStatistics memory;
        m_tree.getMemoryStatistics(memory);
        appendFormat(buffer, sizeof(buffer), "Total size: %d Kb\n", (memory.m_total + 512) >> 10);
        appendFormat(buffer, sizeof(buffer), "Collision: %d (%d%%)\n", memory.m_collision,
                     percent(memory.m_collision, memory.m_total));
        appendFormat(buffer, sizeof(buffer), "Geometry: %d (%d%%)\n", memory.m_geometry,
                     percent(memory.m_geometry, memory.m_total));
        appendFormat(buffer, sizeof(buffer), "Data: %d (%d%%)\n", memory.m_data,
                     percent(memory.m_data, memory.m_total));
        const int numCustomVertices =
            zvMax2(1, m_statistics.m_vertices[0] + m_statistics.m_vertices[1] + m_statistics.m_vertices[2]);
        appendFormat(buffer, sizeof(buffer), "Compression 'CM_GLOBAL' : %d (%d%%)\n", m_statistics.m_vertices[0],
                     percent(m_statistics.m_vertices[0], numCustomVertices));
        appendFormat(buffer, sizeof(buffer), "Compression 'CM_LOCAL_4' : %d (%d%%)\n", m_statistics.m_vertices[1],
                     percent(m_statistics.m_vertices[1], numCustomVertices));
        appendFormat(buffer, sizeof(buffer), "Compression 'CM_LOCAL_2' : %d (%d%%)\n", m_statistics.m_vertices[2],
                     percent(m_statistics.m_vertices[2], numCustomVertices));
        appendFormat(buffer, sizeof(buffer), "Tags: %d (%d bytes)\n", m_statistics.m_tags, 2 * m_statistics.m_tags);
        flush();

        const int numSections = m_tree.m_sections.getSize();
        int minKeys = 256, maxKeys = 0, sumKeys = 0;
        for (const Section& s : m_tree.m_sections)
        {
            const int keys = (s.m_nodes.getSize() + 1) >> 1;
            minKeys = zvMin2(minKeys, keys);
            maxKeys = zvMax2(maxKeys, keys);
            sumKeys += keys;
        }
        const int numPrimitives = m_tree.m_primitives.getSize();
        appendFormat(buffer, sizeof(buffer), "Number of pages: %u\n",
                     numSections > 0 ? unsigned(m_tree.m_sections[numSections - 1].m_page) + 1 : 1u);
        appendFormat(buffer, sizeof(buffer), "Number of sections: %d\n", numSections);
        appendFormat(buffer, sizeof(buffer), "Number of primitives: %d\n", numPrimitives);
        appendFormat(buffer, sizeof(buffer), "Number of shared indices: %d\n", m_tree.m_sharedVerticesIndex.getSize());
        appendFormat(buffer, sizeof(buffer), "Number of shared vertices: %d\n", m_tree.m_sharedVertices.getSize());
        appendFormat(buffer, sizeof(buffer), "Number of packed vertices: %d\n", m_tree.m_packedVertices.getSize());
        appendFormat(buffer, sizeof(buffer), "Number of data-runs: %d\n", m_tree.m_primitiveDataRuns.getSize());
        appendFormat(buffer, sizeof(buffer), "Number of keys: %d\n", m_tree.m_numPrimitiveKeys);
        appendFormat(buffer, sizeof(buffer), "Min. keys per section: %d\n", minKeys);
        appendFormat(buffer, sizeof(buffer), "Max. keys per section: %d\n", maxKeys);
        appendFormat(buffer, sizeof(buffer), "Avg. keys per section: %d\n",
                     numSections > 0 ? sumKeys / numSections : 0);
        appendFormat(
            buffer, sizeof(buffer), "Data to primitive ratio: %f\n",
            double(numPrimitives > 0 ? float(m_tree.m_primitiveDataRuns.getSize()) / float(numPrimitives) : 0.0f));
        appendFormat(buffer, sizeof(buffer), "Bits per key: %d\n", m_tree.m_bitsPerKey);
        appendFormat(buffer, sizeof(buffer), "Max key value: %u\n", unsigned(m_tree.m_maxKeyValue));
        flush();

        int counts[Primitive::NUM_TYPES] = {0, 0, 0, 0};
        for (const Primitive& p : m_tree.m_primitives)
        {
            counts[p.getType()]++;
        }
        appendFormat(buffer, sizeof(buffer),
                     "Quads: %d(%d%%) Triangles: %d(%d%%) Customs: %d(%d%%) Invalids: %d(%d%%)\n",
                     counts[Primitive::QUAD], percent(counts[Primitive::QUAD], numPrimitives),
                     counts[Primitive::TRIANGLE], percent(counts[Primitive::TRIANGLE], numPrimitives),
                     counts[Primitive::CUSTOM], percent(counts[Primitive::CUSTOM], numPrimitives),
                     counts[Primitive::INVALID], percent(counts[Primitive::INVALID], numPrimitives));
        flush();
        appendFormat(buffer, sizeof(buffer), "=====================");
        flush();
    }

    TREE& m_tree;
    BuildConfig m_config;
    Geometry m_geometry;
    BuildMapping& m_mapping;
    BuildStatistics m_statistics;

    zvArray<QuadEdges> m_quads;
    /// Four welded vertices per quad and triangle, in primitive order.
    zvArray<int> m_primitiveVertices;
    zvBitField m_inQuad;
    /// The slot sets' table; an entry's stamp is that of the last set that took it (-1 for none yet).
    typename SlotSet::Entry m_slotSetTable[SlotSet::TABLE_SIZE];
    int m_nextSlotStamp = 0;
    /// Where each section's own data runs start, in the order they were written; per start the next
    /// start of its bucket (-1 for none); per bucket its first and last start (-1 for none).
    zvArray<int> m_runStarts;
    zvArray<int> m_runStartNext;
    zvArray<int> m_runBuckets;
    zvBitField m_customLeftOut;
    zvArray<SectionCandidate> m_candidates;
    DynamicTree m_primitiveTree;
    /// Leaves below each node of m_primitiveTree while the sections are cut.
    zvArray<int> m_leafCounts;
    /// m_leafCounts is filled and the tree numbered in pre-order, first child first: the subtree of node i
    /// is then the records i to i + 2 m_leafCounts[i] - 2, its leaves in the order of forEachLeaf.
    bool m_subtreesInRuns = false;
    zvAabb m_domain;
    typename TREE::CodecParameters m_sharedParameters;

    zvArray<VertexState> m_states;
    zvArray<SectionWork> m_work;
    zvArray<zvUint16> m_slotTable;
    int m_page;
    int m_pageWords;
    bool m_failed;
};

ZV_STATIC_MESH_TREE_T
template <typename PROVIDER>
bool ZV_STATIC_MESH_TREE::build(const BuildConfig& config, PROVIDER& provider, BuildMapping& mapping)
{
    zvcdStaticMeshTreeBuilder<zvcdStaticMeshTree, PROVIDER> builder(*this, config, provider, mapping);
    return builder.run();
}

#undef ZV_STATIC_MESH_TREE_T
#undef ZV_STATIC_MESH_TREE
