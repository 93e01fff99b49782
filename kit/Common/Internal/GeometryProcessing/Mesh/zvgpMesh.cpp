#include <Common/Internal/GeometryProcessing/Mesh/zvgpMesh.h>
#include <Common/Internal/GeometryProcessing/Mesh/zvgpMeshInternals.h>

#include <Common/Base/Container/PointerMap/zvMap.h>
#include <Common/Base/Math/zvMath.h>
#include <Common/Base/Memory/Util/zvMemUtil.h>
#include <Common/Base/Types/Geometry/zvGeometry.h>
#include <Common/Internal/GeometryProcessing/ConvexHull/zvgpConvexHull.h>

#include <bit>
#include <cmath>
#include <cstdint>

namespace
{
    typedef zvgpMesh::Vertex Vertex;
    typedef zvgpMesh::Triangle Triangle;
    typedef zvgpMesh::Edge Edge;

    /// Slots of an append table for numItems keys: a power of two at least 1.5 times as
    /// many, so linear probes stay short; 0 when that many cannot be addressed.
    int appendTableSlots(zvInt64 numItems)
    {
        int n = 16;
        while (n < numItems + numItems / 2)
        {
            if (n >= (1 << 29))
            {
                return 0;
            }
            n <<= 1;
        }
        return n;
    }

    /// Spreads every input bit over the low bits the slot mask keeps.
    ZV_FORCE_INLINE zvUint32 finalizeHash(zvUint64 h)
    {
        h ^= h >> 33;
        h *= 0xFF51AFD7ED558CCDull;
        h ^= h >> 33;
        return zvUint32(h);
    }

    /// How many items ahead the append loops ask for their table slots.
    constexpr int PREFETCH_DISTANCE = 8;

    using zvgpMeshInternals::lengthFromSquared;

    /// Hashes the bits of x, y and z, both zeros as the bits of +0 (they weld): x's bits above y's
    /// in one word, times a constant, plus z's. The lanes are masked and read out in registers,
    /// the welding append's loop asking for one hash per input vertex.
    ZV_FORCE_INLINE zvUint32 positionHash(const zvVector4f& p)
    {
        const __m128i bits = _mm_castps_si128(_mm_and_ps(p.m_quad, _mm_cmpneq_ps(p.m_quad, _mm_setzero_ps())));
        const zvUint64 yx = zvUint64(_mm_cvtsi128_si64(bits));
        const zvUint64 xy = (yx << 32) | (yx >> 32);
        const zvUint32 z = zvUint32(_mm_cvtsi128_si32(_mm_shuffle_epi32(bits, _MM_SHUFFLE(2, 2, 2, 2))));
        return finalizeHash(xy * 0x9E3779B97F4A7C15ull + z);
    }

    /// The flat slot array of an append table: open addressing with linear probes, so a
    /// lookup touches one or two cache lines instead of a bucket array of its own. The
    /// room for the most keys an append can bring is taken up front, so a refusal comes
    /// before the mesh changes, but the table starts at the size a welded mesh usually
    /// needs and doubles in place: fresh scratch costs a page fault per page first written.
    /// SLOT::hash() gives a claimed slot's hash, SLOT::isEmpty() tells an empty one.
    template <typename SLOT> class AppendSlots
    {
    public:
        ~AppendSlots() { m_slots.clearAndDeallocate(); }

        /// Room for up to maxItems keys, starting with slots for initialItems, every slot
        /// set to empty; false when the room cannot be had.
        bool init(zvInt64 maxItems, zvInt64 initialItems, const SLOT& empty)
        {
            const int most = appendTableSlots(maxItems);
            // Doubling from n slots copies them to [2n, 3n) while [0, 2n) is rebuilt.
            if (most == 0 || m_slots.reserveExactly(most + most / 2) != ZV_SUCCESS)
            {
                return false;
            }
            m_empty = empty;
            m_most = most;
            const int n = zvMath::min2(most, appendTableSlots(initialItems));
            m_slots.setSizeUnchecked(n);
            std::fill(m_slots.begin(), m_slots.end(), empty);
            m_mask = zvUint32(n - 1);
            return true;
        }

        /// Gives the slots back before the table's owner ends.
        void release() { m_slots.clearAndDeallocate(); }

        ZV_FORCE_INLINE void prefetch(zvUint32 hash) const
        {
            zvMemUtil::prefetch(m_slots.begin() + (hash & m_mask), int(sizeof(SLOT)));
        }

    protected:
        /// Before a key is claimed: counts the claim, or doubles the table when the claim
        /// would pass two thirds full; true when it doubled, and the key's slot must be
        /// found again.
        ZV_FORCE_INLINE bool makeRoom()
        {
            const int n = int(m_mask) + 1;
            if (m_used + 1 <= n - n / 3 || n >= m_most)
            {
                m_used++;
                return false;
            }
            m_slots.setSizeUnchecked(3 * n);
            SLOT* s = m_slots.begin();
            zvMemUtil::memCpy(s + 2 * n, s, n * int(sizeof(SLOT)));
            std::fill(s, s + 2 * n, m_empty);
            m_mask = zvUint32(2 * n - 1);
            for (const SLOT* old = s + 2 * n; old < s + 3 * n; old++)
            {
                if (!old->isEmpty())
                {
                    zvUint32 i = old->hash() & m_mask;
                    while (!s[i].isEmpty())
                    {
                        i = (i + 1) & m_mask;
                    }
                    s[i] = *old;
                }
            }
            m_slots.setSizeUnchecked(2 * n);
            return true;
        }

        zvArray<SLOT, zvContainerTempAllocator> m_slots;
        zvUint32 m_mask = 0;
        /// Claimed slots.
        int m_used = 0;
        /// Slots the table may grow to.
        int m_most = 0;
        SLOT m_empty;
    };

    /// 16 bytes: the position and the serial of its vertex, so a probe reads nothing else, in one
    /// load of all four lanes.
    struct alignas(16) PositionSlot
    {
        zvReal m_position[3];
        /// -1 marks an empty slot.
        zvInt32 m_id;

        ZV_FORCE_INLINE bool isEmpty() const { return m_id < 0; }
        ZV_FORCE_INLINE __m128 lanes() const { return _mm_loadu_ps(m_position); }
        ZV_FORCE_INLINE zvUint32 hash() const
        {
            return positionHash(zvVector4f(m_position[0], m_position[1], m_position[2], 0.0f));
        }
    };

    /// The distinct positions of one welding append.
    class PositionTable : public AppendSlots<PositionSlot>
    {
    public:
        typedef PositionSlot Slot;

        /// Room for numItems positions. A soup repeats each about six times, and the first size
        /// holds a third of the inputs, so its vertices fill at most a third of the slots: fuller,
        /// more probes run past the first slot, and the branch that ends a run mispredicts.
        bool init(int numItems) { return AppendSlots::init(numItems, numItems / 3, Slot{{0.0f, 0.0f, 0.0f}, -1}); }

        /// One request: a slot of 16 bytes in a block of the heap's 16-byte alignment lies within
        /// one cache line, and the loop over the lines costs more than the request.
        ZV_FORCE_INLINE void prefetch(zvUint32 hash) const
        {
            _mm_prefetch(reinterpret_cast<const char*>(m_slots.begin() + (hash & m_mask)), _MM_HINT_T0);
        }

        /// The slot of position: the one holding it, or the empty slot where it is to be
        /// stored, which counts as claimed.
        ZV_FORCE_INLINE Slot& find(const zvVector4f& position, zvUint32 hash)
        {
            for (;;)
            {
                // The mask keeps every probe inside the slots.
                Slot* const slots = m_slots.begin();
                for (zvUint32 i = hash & m_mask;; i = (i + 1) & m_mask)
                {
                    Slot& s = slots[i];
                    // x, y and z compared as floats, as the three lane comparisons do.
                    if (s.m_id >= 0 && (_mm_movemask_ps(_mm_cmpeq_ps(s.lanes(), position.m_quad)) & 7) == 7)
                    {
                        return s;
                    }
                    if (s.m_id < 0)
                    {
                        if (makeRoom())
                        {
                            break;
                        }
                        return s;
                    }
                }
            }
        }
    };

    struct EdgeSlot
    {
        /// Smaller serial in the high word; ~0 marks an empty slot.
        zvUint64 m_key;
        Triangle* m_waiting;
        zvInt32 m_firstStart;
        zvInt16 m_waitingIndex;
        zvInt16 m_useCount;

        ZV_FORCE_INLINE bool isEmpty() const { return m_key == ~zvUint64(0); }
        ZV_FORCE_INLINE zvUint32 hash() const;
    };

    /// The unordered vertex pairs of one append, each with the half-edge waiting for its
    /// twin; keyed by the vertices' serials, so no probe reads a vertex.
    class EdgeTable : public AppendSlots<EdgeSlot>
    {
    public:
        typedef EdgeSlot Slot;

        /// Room for numItems vertex pairs, each used once; a closed mesh uses each twice.
        bool init(zvInt64 numItems)
        {
            return AppendSlots::init(numItems, numItems / 2, Slot{~zvUint64(0), ZV_NULL, -1, 0, 0});
        }

        static ZV_FORCE_INLINE zvUint64 keyOf(zvInt32 a, zvInt32 b)
        {
            return a < b ? (zvUint64(zvUint32(a)) << 32) | zvUint32(b) : (zvUint64(zvUint32(b)) << 32) | zvUint32(a);
        }

        static ZV_FORCE_INLINE zvUint32 hashOf(zvUint64 key) { return finalizeHash(key * 0x9E3779B97F4A7C15ull); }

        /// The slot of the pair, claimed on first sight; null when a new pair finds no room.
        ZV_FORCE_INLINE Slot* find(zvInt32 a, zvInt32 b)
        {
            const zvUint64 key = keyOf(a, b);
            for (;;)
            {
                for (zvUint32 i = hashOf(key) & m_mask;; i = (i + 1) & m_mask)
                {
                    Slot& s = m_slots[int(i)];
                    if (s.m_key == key)
                    {
                        return &s;
                    }
                    if (s.m_key == ~zvUint64(0))
                    {
                        // One slot always stays empty, so every probe ends.
                        if (m_used >= m_most - 1)
                        {
                            return ZV_NULL;
                        }
                        if (makeRoom())
                        {
                            break;
                        }
                        s.m_key = key;
                        return &s;
                    }
                }
            }
        }
    };

    ZV_FORCE_INLINE zvUint32 EdgeSlot::hash() const
    {
        return EdgeTable::hashOf(m_key);
    }

    /// The serials of the corners of a triangle of a welding append.
    struct AppendedTriangle
    {
        zvInt32 m_corners[3];
    };

    /// A side of a welding append in the bucket of its smaller serial: the larger serial in
    /// bits 32 to 62, bit 63 set when the side runs from the larger to the smaller, and the
    /// side's number (appended triangle * 4 + index) in the low word.
    typedef zvUint64 SideEntry;

    /// The flag of a larger serial's mark once its pair's first two sides are past: later
    /// sides stay naked. Side positions stay within 31 bits.
    constexpr zvUint32 PAIR_DONE = 0x80000000u;

    /// Binds e (from serial start to serial end) to the waiting half-edge of its vertex
    /// pair, records it as waiting, or reports the pair's misuse.
    /// False when the table had no room for the pair.
    bool matchEdge(zvgpMesh& mesh, EdgeTable& table, const Edge& e, zvInt32 start, zvInt32 end)
    {
        EdgeTable::Slot* slot = table.find(start, end);
        if (!slot)
        {
            return false;
        }
        EdgeTable::Slot& entry = *slot;
        const int uses = entry.m_useCount;
        // Saturates where the count no longer changes what a use does.
        entry.m_useCount = zvInt16(uses < 2 ? uses + 1 : 2);
        if (uses == 0)
        {
            entry.m_firstStart = start;
            entry.m_waiting = e.m_triangle;
            entry.m_waitingIndex = zvInt16(e.m_index);
        }
        else if (uses == 1 && entry.m_firstStart == end)
        {
            if (entry.m_waiting)
            {
                e.bind(Edge(entry.m_waiting, entry.m_waitingIndex));
            }
            entry.m_waiting = ZV_NULL;
        }
        else if (uses == 1)
        {
            mesh.reportInconsistentEdge(e.start()->m_position, e.end()->m_position);
        }
        else
        {
            mesh.reportNonManifoldEdge(e.start()->m_position, e.end()->m_position);
        }
        return true;
    }

    /// ids holds the serials of t's three corners. A side the table has no room for stays
    /// naked; the first such side is reported and sets full.
    void matchTriangleEdges(zvgpMesh& mesh, EdgeTable& table, Triangle* t, const zvInt32* ids, bool& full)
    {
        bool matched = matchEdge(mesh, table, Edge(t, 2), ids[2], ids[0]);
        matched = matchEdge(mesh, table, Edge(t, 0), ids[0], ids[1]) && matched;
        matched = matchEdge(mesh, table, Edge(t, 1), ids[1], ids[2]) && matched;
        if (!matched && !full)
        {
            full = true;
            ZV_REPORT(0xFFFFFFFF, "Out of memory welding the sides of " << mesh.m_triangles.getSize()
                                                                        << " triangles; unmatched sides left naked");
        }
    }

    /// Writes a new vertex at the position with its source: no normal, data, counter or tag yet.
    ZV_FORCE_INLINE Vertex* setAppendedVertex(Vertex* v, const zvVector4f& position, const zvVector4f& source)
    {
        v->m_source = source;
        v->m_position = position;
        v->m_normal.setZero();
        v->m_data.setZero();
        v->m_counter = -1;
        v->m_tag = -1;
        return v;
    }

    /// Writes a new triangle of a geometry append: naked, no plane index, user data 0, out of
    /// the tree; the plane and the part are the caller's to write.
    ZV_FORCE_INLINE Triangle* setAppendedTriangle(Triangle* t, Vertex* const* v, int material)
    {
        t->vertices[0] = v[0];
        t->vertices[1] = v[1];
        t->vertices[2] = v[2];
        t->links[0] = t->links[1] = t->links[2] = 0;
        t->m_planeIndex = -1;
        t->m_material = material;
        t->m_userData = 0;
        t->m_leaf = 0;
        return t;
    }

    /// The plane of a triangle whose sides and cross product pass the mesh's degeneracy
    /// tests, exactly as zvgpMesh::computePlane gives it: the four squared lengths in one
    /// transpose and the three quotients in one division; false when a test fails, and the
    /// caller is to take the checked path, which reports.
    ZV_FORCE_INLINE bool planeIfSound(const zvVector4f* p, zvReal minEdgeLengthSquared, zvReal minCrossLength,
                                      zvVector4f& planeOut)
    {
        zvVector4f ab, ac, cb, n, squared;
        ab.setSub(p[1], p[0]);
        ac.setSub(p[2], p[0]);
        cb.setSub(p[1], p[2]);
        n.setCross(ab, ac);
        squared.setDot3(ab, ab, ac, ac, cb, cb, n, n);
        const int sides = _mm_movemask_ps(_mm_cmpgt_ps(squared.m_quad, _mm_set1_ps(minEdgeLengthSquared)));
        const zvReal length = lengthFromSquared(squared.getComponent<3>());
        if ((sides & 7) != 7 || !(length >= minCrossLength))
        {
            return false;
        }
        zvVector4f plane(_mm_div_ps(n.m_quad, _mm_set1_ps(length)));
        // (x * a.x + y * a.y) + z * a.z, the order the scalar form sums in; w set in a register,
        // where a lane written through memory would stall the load after it.
        plane.setXYZ_W(plane, zvSimdReal(-plane.dot<3>(p[0]).getReal()));
        planeOut = plane;
        return true;
    }

    /// planeIfSound for four triangles at once, lane l for triangle l with its corners in
    /// corners[l]: each a side or a cross product in its own lane, the same operations in the same
    /// order, so a sound triangle's plane has the bits the single form gives, and one estimate and
    /// one division serve four triangles. The mask of the sound triangles; their planes in planesOut.
    ZV_FORCE_INLINE int planesIfSound4(const zvVector4f (*corners)[3], zvReal minEdgeLengthSquared,
                                       zvReal minCrossLength, zvVector4f* planesOut)
    {
        __m128 x[3], y[3], z[3];
        for (int k = 0; k < 3; k++)
        {
            __m128 r0 = corners[0][k].m_quad, r1 = corners[1][k].m_quad;
            __m128 r2 = corners[2][k].m_quad, r3 = corners[3][k].m_quad;
            _MM_TRANSPOSE4_PS(r0, r1, r2, r3);
            x[k] = r0;
            y[k] = r1;
            z[k] = r2;
        }
        const __m128 abx = _mm_sub_ps(x[1], x[0]), aby = _mm_sub_ps(y[1], y[0]), abz = _mm_sub_ps(z[1], z[0]);
        const __m128 acx = _mm_sub_ps(x[2], x[0]), acy = _mm_sub_ps(y[2], y[0]), acz = _mm_sub_ps(z[2], z[0]);
        const __m128 cbx = _mm_sub_ps(x[1], x[2]), cby = _mm_sub_ps(y[1], y[2]), cbz = _mm_sub_ps(z[1], z[2]);
        // The cross product's lanes: (y z - z y, z x - x z, x y - y x).
        const __m128 nx = _mm_sub_ps(_mm_mul_ps(aby, acz), _mm_mul_ps(abz, acy));
        const __m128 ny = _mm_sub_ps(_mm_mul_ps(abz, acx), _mm_mul_ps(abx, acz));
        const __m128 nz = _mm_sub_ps(_mm_mul_ps(abx, acy), _mm_mul_ps(aby, acx));
        // Squared lengths summed (x + y) + z.
        const auto squared = [](__m128 a, __m128 b, __m128 c)
        { return _mm_add_ps(_mm_add_ps(_mm_mul_ps(a, a), _mm_mul_ps(b, b)), _mm_mul_ps(c, c)); };
        const __m128 minEdge = _mm_set1_ps(minEdgeLengthSquared);
        const __m128 sidesOk = _mm_and_ps(
            _mm_and_ps(_mm_cmpgt_ps(squared(abx, aby, abz), minEdge), _mm_cmpgt_ps(squared(acx, acy, acz), minEdge)),
            _mm_cmpgt_ps(squared(cbx, cby, cbz), minEdge));
        // lengthFromSquared lane by lane: s * (r * 0.5 * (3 - r * s * r)), 0 where s is not positive.
        const __m128 s = squared(nx, ny, nz);
        const __m128 r = _mm_rsqrt_ps(s);
        const __m128 refined = _mm_mul_ps(_mm_mul_ps(r, _mm_set1_ps(0.5f)),
                                          _mm_sub_ps(_mm_set1_ps(3.0f), _mm_mul_ps(_mm_mul_ps(r, s), r)));
        const __m128 length = _mm_and_ps(_mm_mul_ps(s, refined), _mm_cmpgt_ps(s, _mm_setzero_ps()));
        const int sound = _mm_movemask_ps(_mm_and_ps(sidesOk, _mm_cmpge_ps(length, _mm_set1_ps(minCrossLength))));
        if (sound == 0)
        {
            return 0;
        }
        __m128 px = _mm_div_ps(nx, length), py = _mm_div_ps(ny, length), pz = _mm_div_ps(nz, length);
        // -((x * a.x + y * a.y) + z * a.z), negated by its sign bit as the scalar negation.
        __m128 pw = _mm_xor_ps(_mm_add_ps(_mm_add_ps(_mm_mul_ps(px, x[0]), _mm_mul_ps(py, y[0])), _mm_mul_ps(pz, z[0])),
                               _mm_set1_ps(-0.0f));
        _MM_TRANSPOSE4_PS(px, py, pz, pw);
        planesOut[0].m_quad = px;
        planesOut[1].m_quad = py;
        planesOut[2].m_quad = pz;
        planesOut[3].m_quad = pw;
        return sound;
    }

    ZV_FORCE_INLINE void transformPoint(const zvVector4f* columns, const zvVector4f& p, zvVector4f& out)
    {
        out.setMul(columns[0], p.getComponent<0>());
        out.setAddMul(out, columns[1], zvSimdReal(p.getComponent<1>()));
        out.setAddMul(out, columns[2], zvSimdReal(p.getComponent<2>()));
        out.add(columns[3]);
    }
} // namespace

int zvgpMeshBase::Vertex::compareOrder(const Vertex& a, const Vertex& b)
{
    for (int i = 0; i < 3; i++)
    {
        const zvReal x = a.m_position.getComponent(i);
        const zvReal y = b.m_position.getComponent(i);
        if (x < y)
        {
            return -1;
        }
        if (y < x)
        {
            return 1;
        }
    }
    return 0;
}

zvgpMesh::zvgpMesh()
    : m_iconvexoverlap(s_defaultConvexOverlap), m_trianglesTree(new TrianglesTree()), m_convexHull(ZV_NULL),
      m_hasErrors(0), m_normalsAssigned(0), m_minEdgeLengthSquared(1e-10f), m_minCrossLength(8.6602538e-11f)
{
    reset();
}

zvgpMesh::~zvgpMesh()
{
    reset();
    delete m_trianglesTree;
    m_trianglesTree = ZV_NULL;
    m_planeRoots.clearAndDeallocate();
    m_planes.clearAndDeallocate();
    m_randSamples.clearAndDeallocate();
    m_treeTriangles.clearAndDeallocate();
    m_locateFrames.clearAndDeallocate();
}

void zvgpMesh::reset()
{
    releaseConvexHull();
    zvgpAbstractMesh::reset();
    if (m_trianglesTree)
    {
        m_trianglesTree->clear();
    }
    m_treeTriangles.clearAndDeallocate();
    m_locateFrames.clearAndDeallocate();
    m_hasErrors = 0;
    m_normalsAssigned = 0;
}

const zvgpMesh::Edge& zvgpMesh::nullEdge()
{
    static const Edge s_null;
    return s_null;
}

void zvgpMesh::reportDegenerateTriangle(const zvVector4f&, const zvVector4f&, const zvVector4f&)
{
    m_hasErrors = 1;
}
void zvgpMesh::reportDegenerateEdge(const zvVector4f&, const zvVector4f&)
{
    m_hasErrors = 1;
}
void zvgpMesh::reportNonManifoldEdge(const zvVector4f&, const zvVector4f&)
{
    m_hasErrors = 1;
}
void zvgpMesh::reportInconsistentEdge(const zvVector4f&, const zvVector4f&)
{
    m_hasErrors = 1;
}

zvgpMesh::Vertex* zvgpMesh::newVertex(const zvVector4f& position)
{
    zvVector4f noSource;
    noSource.setZero();
    Vertex* v = m_vertices.allocate();
    return v ? setAppendedVertex(v, position, noSource) : ZV_NULL;
}

zvgpMesh::Triangle* zvgpMesh::newTriangle(Vertex* a, Vertex* b, Vertex* c)
{
    Triangle* t = m_triangles.allocate();
    if (!t)
    {
        return ZV_NULL;
    }
    t->vertices[0] = a;
    t->vertices[1] = b;
    t->vertices[2] = c;
    t->links[0] = t->links[1] = t->links[2] = 0;
    t->m_partId = -1;
    // Unset fields would reach the plane grouping and the tree as garbage.
    t->m_planeIndex = -1;
    t->m_material = -1;
    t->m_userData = 0;
    t->m_leaf = 0;
    computePlane(a->m_position, b->m_position, c->m_position, t->m_plane, true);
    return t;
}

void zvgpMesh::removeTriangle(Triangle* t)
{
    for (int i = 0; i < 3; i++)
    {
        Edge(t, i).unbind();
    }
    m_triangles.release(t);
}

bool zvgpMesh::computePlane(const zvVector4f& a, const zvVector4f& b, const zvVector4f& c, zvVector4f& planeOut,
                            bool check)
{
    bool result = true;
    if (check)
    {
        const zvVector4f* pairs[3][2] = {{&a, &b}, {&a, &c}, {&c, &b}};
        for (auto& pair : pairs)
        {
            zvVector4f d;
            d.setSub(*pair[1], *pair[0]);
            if (!(d.lengthSquared<3>().getReal() > m_minEdgeLengthSquared))
            {
                reportDegenerateEdge(*pair[0], *pair[1]);
                result = false;
            }
        }
    }
    zvVector4f ab, ac, n;
    ab.setSub(b, a);
    ac.setSub(c, a);
    n.setCross(ab, ac);
    const zvReal length = lengthFromSquared(n.lengthSquared<3>().getReal());
    if (check && !(length >= m_minCrossLength))
    {
        reportDegenerateTriangle(a, b, c);
        result = false;
    }
    const zvReal x = n.getComponent<0>() / length;
    const zvReal y = n.getComponent<1>() / length;
    const zvReal z = n.getComponent<2>() / length;
    const zvReal w = -(x * a.getComponent<0>() + y * a.getComponent<1>() + z * a.getComponent<2>());
    planeOut.set(x, y, z, w);
    return result;
}

bool zvgpMesh::computeTrianglePlane(const Triangle* t, zvVector4f& planeOut, bool check)
{
    return computePlane(t->vertices[0]->m_position, t->vertices[1]->m_position, t->vertices[2]->m_position, planeOut,
                        check);
}

bool zvgpMesh::updateTrianglePlane(Triangle* t)
{
    zvVector4f plane;
    if (computeTrianglePlane(t, plane, true))
    {
        t->m_plane = plane;
        return true;
    }
    return false;
}

void zvgpMesh::updateAllPlanes()
{
    for (Triangle* t = m_triangles.getFirst(); t; t = t->next)
    {
        t->m_plane.setZero();
        updateTrianglePlane(t);
    }
}

int zvgpMesh::removeOrphanVertices()
{
    for (Vertex* v = m_vertices.getFirst(); v; v = v->next)
    {
        v->m_data.setComponent<0>(0.0f);
    }
    for (Triangle* t = m_triangles.getFirst(); t; t = t->next)
    {
        for (Vertex* v : t->vertices)
        {
            v->m_data.setComponent<0>(1.0f);
        }
    }
    int count = 0;
    for (Vertex* v = m_vertices.getFirst(); v;)
    {
        Vertex* next = v->next;
        if (v->m_data.getComponent<0>() == 0.0f)
        {
            m_vertices.release(v);
            count++;
        }
        v = next;
    }
    if (count > 0)
    {
        releaseConvexHull();
    }
    return count;
}

zvAabb zvgpMesh::getVerticesAabb() const
{
    zvAabb box;
    const Vertex* first = m_vertices.getFirst();
    if (!first)
    {
        box.setEmpty();
        return box;
    }
    box.m_min = first->m_position;
    box.m_max = first->m_position;
    for (const Vertex* v = first->next; v; v = v->next)
    {
        box.m_min.setMin(box.m_min, v->m_position);
        box.m_max.setMax(box.m_max, v->m_position);
    }
    return box;
}

bool zvgpMesh::isClosed() const
{
    for (Triangle* t = m_triangles.getFirst(); t; t = t->next)
    {
        if (t->links[0] < 4 || t->links[1] < 4 || t->links[2] < 4)
        {
            return false;
        }
    }
    return true;
}

zvgpMesh::Edge zvgpMesh::findEdge(const Vertex* a, const Vertex* b) const
{
    for (Triangle* t = m_triangles.getFirst(); t; t = t->next)
    {
        for (int i : {2, 0, 1})
        {
            const Edge e(t, i);
            if (e.start() == a && e.end() == b)
            {
                return e;
            }
        }
    }
    return nullEdge();
}

bool zvgpMesh::triangleHasVertexAt(const zvVector4f& point, const Triangle* t)
{
    for (const Vertex* v : t->vertices)
    {
        if (v->m_position.getComponent<0>() == point.getComponent<0>() &&
            v->m_position.getComponent<1>() == point.getComponent<1>() &&
            v->m_position.getComponent<2>() == point.getComponent<2>())
        {
            return true;
        }
    }
    return false;
}

bool zvgpMesh::isValidPlane(const zvVector4f& plane)
{
    if (!plane.isOk<3>())
    {
        return false;
    }
    return std::fabs(plane.lengthSquared<3>().getReal() - 1.0f) < 1e-4f;
}

int zvgpMesh::getNumParts() const
{
    int largest = -1;
    for (Triangle* t = m_triangles.getFirst(); t; t = t->next)
    {
        largest = t->m_partId > largest ? t->m_partId : largest;
    }
    return largest + 1;
}

void zvgpMesh::setPartIds(int value)
{
    for (Triangle* t = m_triangles.getFirst(); t; t = t->next)
    {
        t->m_partId = value;
    }
}

void zvgpMesh::setVerticesDataComponent(int index, zvReal value)
{
    if (index < 0 || index > 3)
    {
        ZV_ASSERT(0x6D0C31D7, false, "index out of bounds for component access");
        return;
    }
    for (Vertex* v = m_vertices.getFirst(); v; v = v->next)
    {
        v->m_data.setComponent(index, value);
    }
}

void zvgpMesh::setVerticesTag(int value)
{
    for (Vertex* v = m_vertices.getFirst(); v; v = v->next)
    {
        v->m_tag = value;
    }
}

void zvgpMesh::storePartIdsInVertices()
{
    for (Triangle* t = m_triangles.getFirst(); t; t = t->next)
    {
        for (Vertex* v : t->vertices)
        {
            v->m_position.setInt24W(t->m_partId);
        }
    }
}

void zvgpMesh::copyPlaneIndicesToPartIds()
{
    if (m_planes.isEmpty())
    {
        return;
    }
    for (Triangle* t = m_triangles.getFirst(); t; t = t->next)
    {
        t->m_partId = t->m_planeIndex;
    }
}

void zvgpMesh::remapPlaneIndex(int from, int to)
{
    for (Triangle* t = m_triangles.getFirst(); t; t = t->next)
    {
        if (t->m_planeIndex == from)
        {
            t->m_planeIndex = to;
        }
    }
}

// Building

void zvgpMesh::appendGeometry(const zvGeometry& geometry, const zvTransformf& transform, int partValue, bool flip,
                              bool removeInvalid)
{
    zvVector4f columns[4];
    for (int i = 0; i < 3; i++)
    {
        columns[i] = transform.getRotation().getColumn(i);
        columns[i].setComponent<3>(0.0f);
    }
    columns[3] = transform.getTranslation();
    columns[3].setComponent<3>(1.0f);
    appendTransformedGeometry(geometry, columns, partValue, flip, removeInvalid);
}

void zvgpMesh::appendTransformedGeometry(const zvGeometry& geometry, const zvVector4f* columns, int partValue,
                                         bool flip, bool removeInvalid)
{
    const int numVertices = geometry.m_vertices.getSize();
    const int numTriangles = geometry.m_triangles.getSize();
    // Per input vertex its vertex's serial, later the pair marks of the side matching; per
    // serial its first input; per appended triangle its corner serials; and the sides bucketed
    // by their smaller serial (a counting sort, so each pair's sides keep their triangle order
    // and are matched in one pass over small arrays instead of a table probe per side). All
    // scratch, and then the records, are taken before the mesh changes, so a refusal leaves it
    // as it was. The scratch stays small beside the mesh: a block much larger is given back to
    // the system on free and faulted in page by page again.
    zvArray<zvInt32, zvContainerTempAllocator> ids;
    zvArray<zvInt32, zvContainerTempAllocator> firsts;
    zvArray<AppendedTriangle, zvContainerTempAllocator> appended;
    zvArray<zvInt32, zvContainerTempAllocator> bucketEnds;
    zvArray<SideEntry, zvContainerTempAllocator> sides;
    PositionTable positions;
    const auto freeScratch = [&]()
    {
        sides.clearAndDeallocate();
        bucketEnds.clearAndDeallocate();
        appended.clearAndDeallocate();
        firsts.clearAndDeallocate();
        ids.clearAndDeallocate();
    };
    // Side numbers (four per triangle) stay within 31 bits.
    if (numTriangles >= (1 << 29) || ids.reserveExactly(numVertices) != ZV_SUCCESS ||
        firsts.reserveExactly(numVertices) != ZV_SUCCESS || appended.reserveExactly(numTriangles) != ZV_SUCCESS ||
        bucketEnds.reserveExactly(numVertices + 1) != ZV_SUCCESS ||
        sides.reserveExactly(3 * numTriangles) != ZV_SUCCESS ||
        !positions.init(numVertices))
    {
        ZV_REPORT(0xFFFFFFFF, "Out of memory welding " << numVertices << " vertices; nothing appended");
        freeScratch();
        return;
    }
    ids.setSizeUnchecked(numVertices);
    zvInt32* const id = ids.begin();
    zvInt32* const first = firsts.begin();
    int numSerials = 0;
    // Each position is transformed and hashed, and its slot asked for, AHEAD positions before
    // it is looked up: a steady stream of requests, where whole batches asked at once left
    // the lookups waiting on the last requests of each batch.
    constexpr int AHEAD = 16;
    constexpr int BATCH = 32;
    static_assert(AHEAD < BATCH, "the batch holds the positions ahead");
    zvVector4f batchPositions[BATCH];
    zvUint32 batchHashes[BATCH];
    const zvVector4f* const inputs = geometry.m_vertices.begin();
    // Set in x, y or z when some input's position differs in its bits from its vertex's.
    __m128 signDifferences = _mm_setzero_ps();
    for (int i = 0; i < numVertices; i++)
    {
        const int b = i % BATCH;
        if (i == 0)
        {
            for (int k = 0; k < AHEAD && k < numVertices; k++)
            {
                transformPoint(columns, inputs[k], batchPositions[k]);
                batchHashes[k] = positionHash(batchPositions[k]);
                positions.prefetch(batchHashes[k]);
            }
        }
        if (i + AHEAD < numVertices)
        {
            const int k = (i + AHEAD) % BATCH;
            transformPoint(columns, inputs[i + AHEAD], batchPositions[k]);
            batchHashes[k] = positionHash(batchPositions[k]);
            positions.prefetch(batchHashes[k]);
        }
        const zvVector4f& position = batchPositions[b];
        PositionTable::Slot& slot = positions.find(position, batchHashes[b]);
        if (slot.m_id >= 0)
        {
            id[i] = slot.m_id;
            // Equal positions have equal bits but for the signs of zeros.
            signDifferences = _mm_or_ps(signDifferences, _mm_xor_ps(slot.lanes(), position.m_quad));
            continue;
        }
        // The slot in one store: a lane stored apart would stall the next probe's load of the slot.
        zvVector4f entry;
        entry.setXYZ_W(position, zvVector4f(_mm_castsi128_ps(_mm_set1_epi32(numSerials))));
        _mm_storeu_ps(slot.m_position, entry.m_quad);
        id[i] = numSerials;
        first[numSerials++] = i;
    }
    const bool zeroSigns =
        (_mm_movemask_epi8(_mm_cmpeq_epi32(_mm_castps_si128(signDifferences), _mm_setzero_si128())) & 0xFFF) != 0xFFF;
    positions.release();

    // The records, each pool's in reserved fresh slots handed out in order: serial c's vertex is
    // the c-th reserved vertex, the a-th appended triangle the a-th reserved triangle.
    if (!m_vertices.reserve(numSerials) || !m_triangles.reserve(numTriangles))
    {
        m_vertices.releaseUnusedReservation();
        ZV_REPORT(0xFFFFFFFF, "Out of memory welding " << numVertices << " vertices; nothing appended");
        freeScratch();
        return;
    }
    // In serial order, so the live list is in first-sight order as the lookups found them.
    for (int c = 0; c < numSerials; c++)
    {
        zvVector4f position;
        transformPoint(columns, inputs[first[c]], position);
        setAppendedVertex(m_vertices.allocateReserved(), position, inputs[first[c]]);
    }

    // Each pool's reservation is one page for any append but one of many millions: its records
    // are then found by their address alone, where the pages' table would add its load to each
    // of the matching's random reads.
    const auto weld = [&](const auto& vertexOf, const auto& recordOf)
    {
        bucketEnds.setSizeUnchecked(numSerials + 1);
        zvInt32* const bucketEnd = bucketEnds.begin();
        std::fill(bucketEnd, bucketEnd + numSerials + 1, 0);
        AppendedTriangle* const added = appended.begin();
        int numAdded = 0;
        Triangle* pending[4];
        zvVector4f pendingCorners[4][3];
        int numPending = 0;
        // The planes of the pending triangles: the sound at once, the others through the checked
        // path, which reports, and zero where it fails too.
        const auto setPendingPlanes = [&]()
        {
            zvVector4f planes[4];
            const int sound =
                numPending == 4 ? planesIfSound4(pendingCorners, m_minEdgeLengthSquared, m_minCrossLength, planes) : 0;
            for (int l = 0; l < numPending; l++)
            {
                const zvVector4f* q = pendingCorners[l];
                if (sound & (1 << l))
                {
                    pending[l]->m_plane = planes[l];
                }
                else if (!planeIfSound(q, m_minEdgeLengthSquared, m_minCrossLength, pending[l]->m_plane) &&
                         !computePlane(q[0], q[1], q[2], pending[l]->m_plane, true))
                {
                    pending[l]->m_plane.setZero();
                }
            }
            numPending = 0;
        };
        for (int i = 0; i < numTriangles; i++)
        {
            // Serials follow first sight, so a shuffled soup's corners are far apart: the
            // vertices are asked for ahead.
            if (zeroSigns && i + PREFETCH_DISTANCE < numTriangles)
            {
                const zvGeometry::Triangle& ahead = geometry.m_triangles[i + PREFETCH_DISTANCE];
                for (const int index : {ahead.m_a, ahead.m_b, ahead.m_c})
                {
                    const zvInt32 c = zvUint32(index) < zvUint32(numVertices) ? id[index] : -1;
                    if (c >= 0)
                    {
                        zvMemUtil::prefetch(&vertexOf(c)->m_position, int(sizeof(zvVector4f)));
                    }
                }
            }
            const zvGeometry::Triangle& gt = geometry.m_triangles[i];
            const int index[3] = {gt.m_a, flip ? gt.m_c : gt.m_b, flip ? gt.m_b : gt.m_c};
            if (zvUint32(index[0]) >= zvUint32(numVertices) || zvUint32(index[1]) >= zvUint32(numVertices) ||
                zvUint32(index[2]) >= zvUint32(numVertices))
            {
                // Asserted for each corner from the first out of range on.
                bool inRange = true;
                for (int k = 0; k < 3; k++)
                {
                    inRange = inRange && index[k] >= 0 && index[k] < numVertices;
                    ZV_ASSERT(0x2F7A1C3B, inRange, "i >= 0 && i < m_size");
                }
                continue;
            }
            // Every input has its serial. The serials stay in registers: stored apart and read
            // back as a pair, they stalled the loop on the failed store forwarding.
            const zvInt32 c0 = id[index[0]], c1 = id[index[1]], c2 = id[index[2]];
            if (c0 == c1 || c1 == c2 || c0 == c2)
            {
                continue;
            }
            Vertex* const v[3] = {vertexOf(c0), vertexOf(c1), vertexOf(c2)};
            Triangle* t = setAppendedTriangle(m_triangles.allocateReserved(), v, gt.m_material);
            t->m_partId = partValue;
            // The corners' positions are those of the inputs when every one has its vertex's bits:
            // the inputs lie in the caller's order, where the vertices were made far apart.
            zvVector4f p[3];
            for (int k = 0; k < 3; k++)
            {
                if (zeroSigns)
                {
                    p[k] = v[k]->m_position;
                }
                else
                {
                    transformPoint(columns, inputs[index[k]], p[k]);
                }
            }
            // The planes four triangles at a time.
            pending[numPending] = t;
            pendingCorners[numPending][0] = p[0];
            pendingCorners[numPending][1] = p[1];
            pendingCorners[numPending][2] = p[2];
            if (++numPending == 4)
            {
                setPendingPlanes();
            }
            added[numAdded++] = AppendedTriangle{{c0, c1, c2}};
            bucketEnd[zvMath::min2(c0, c1) + 1]++;
            bucketEnd[zvMath::min2(c1, c2) + 1]++;
            bucketEnd[zvMath::min2(c2, c0) + 1]++;
        }
        setPendingPlanes();
        // A soup of only degenerate triangles leaves its reservation untouched.
        m_triangles.releaseUnusedReservation();

        for (int s = 1; s <= numSerials; s++)
        {
            bucketEnd[s] += bucketEnd[s - 1];
        }
        // Each bucket filled from its start: bucketEnd[s] ends as bucket s's end.
        SideEntry* const side = sides.begin();
        const auto scatter = [side, bucketEnd](zvInt32 start, zvInt32 end, zvUint32 number)
        {
            const zvInt32 lo = zvMath::min2(start, end);
            const zvUint32 hi = zvUint32(zvMath::max2(start, end)) | (start > end ? 0x80000000u : 0u);
            side[bucketEnd[lo]++] = (SideEntry(hi) << 32) | number;
        };
        for (int a = 0; a < numAdded; a++)
        {
            // Spelt out, so the corners and the side order stay in registers.
            const zvInt32 c0 = added[a].m_corners[0], c1 = added[a].m_corners[1], c2 = added[a].m_corners[2];
            scatter(c2, c0, zvUint32(4 * a + 2));
            scatter(c0, c1, zvUint32(4 * a));
            scatter(c1, c2, zvUint32(4 * a + 1));
        }

        const auto edgeOf = [recordOf](zvUint32 number) { return Edge(recordOf(number >> 2), int(number & 3)); };
        // A side's link word, by its number: the records are found by their numbers, so no list of them is read.
        const auto linkOf = [recordOf](zvUint32 number) -> zvgpTopology::Link&
        { return recordOf(number >> 2)->links[number & 3]; };
        const auto wordOf = [recordOf](zvUint32 number)
        { return reinterpret_cast<zvgpTopology::Link>(recordOf(number >> 2)) + (number & 3); };
        // Per larger serial its mark in the bucket last to meet it: 1 + the position of its first
        // side, with PAIR_DONE set once its first two sides are past. Positions grow from bucket to
        // bucket, so a mark at or below the bucket's start is an earlier bucket's and reads as
        // unseen: no bucket has to clear its marks again.
        zvUint32* const mark = reinterpret_cast<zvUint32*>(id);
        std::fill(mark, mark + numSerials, 0u);
        for (int lo = 0, begin = 0; lo < numSerials; begin = bucketEnd[lo++])
        {
            const int end = bucketEnd[lo];
            for (int j = begin; j < end; j++)
            {
                const SideEntry entry = side[j];
                zvUint32& m = mark[int(entry >> 32) & 0x7FFFFFFF];
                if ((m & ~PAIR_DONE) <= zvUint32(begin))
                {
                    m = zvUint32(j) + 1;
                    continue;
                }
                if (m & PAIR_DONE)
                {
                    const Edge e = edgeOf(zvUint32(entry));
                    reportNonManifoldEdge(e.start()->m_position, e.end()->m_position);
                    continue;
                }
                // The second side binds the first when they run opposite ways.
                const SideEntry first = side[m - 1];
                if ((first ^ entry) >> 63)
                {
                    linkOf(zvUint32(entry)) = wordOf(zvUint32(first));
                    linkOf(zvUint32(first)) = wordOf(zvUint32(entry));
                }
                else
                {
                    const Edge e = edgeOf(zvUint32(entry));
                    reportInconsistentEdge(e.start()->m_position, e.end()->m_position);
                }
                m |= PAIR_DONE;
            }
        }
    };
    VertexPool::Slot* const vertexRun = m_vertices.reservedRun();
    TrianglePool::Slot* const triangleRun = m_triangles.reservedRun();
    if (vertexRun && triangleRun)
    {
        weld([vertexRun](zvInt32 c) { return &vertexRun[c].m_element; },
             [triangleRun](zvUint32 a) { return &triangleRun[a].m_element; });
    }
    else
    {
        const VertexPool::Reserved vertexSlots = m_vertices.reserved();
        const TrianglePool::Reserved triangleSlots = m_triangles.reserved();
        weld([vertexSlots](zvInt32 c) { return vertexSlots[zvUint32(c)]; },
             [triangleSlots](zvUint32 a) { return triangleSlots[a]; });
    }
    freeScratch();

    if (removeInvalid)
    {
        removeInvalidTriangles();
    }
    releaseConvexHull();
}

void zvgpMesh::removeInvalidTriangles()
{
    for (Triangle* t = m_triangles.getFirst(); t;)
    {
        Triangle* next = t->next;
        zvVector4f plane;
        if (!computeTrianglePlane(t, plane, true) || !isValidPlane(plane))
        {
            removeTriangle(t);
        }
        t = next;
    }
    removeOrphanVertices();
}

void zvgpMesh::appendGeometryUnwelded(const zvGeometry& geometry, const zvVector4f* columns, bool flip)
{
    bool identity = true;
    for (int c = 0; c < 4; c++)
    {
        for (int r = 0; r < 4; r++)
        {
            const zvReal expected = c == r ? 1.0f : 0.0f;
            identity = identity && std::fabs(columns[c].getComponent(r) - expected) <= 1.1920929e-7f;
        }
    }

    const int numVertices = geometry.m_vertices.getSize();
    const int numTriangles = geometry.m_triangles.getSize();
    zvArray<Vertex*, zvContainerTempAllocator> map;
    EdgeTable edges;
    if (map.reserveExactly(numVertices) != ZV_SUCCESS || !edges.init(zvInt64(numTriangles) * 3))
    {
        ZV_REPORT(0xFFFFFFFF, "Out of memory appending " << numTriangles << " triangles; nothing appended");
        map.clearAndDeallocate();
        return;
    }
    map.setSizeUnchecked(numVertices);
    for (int i = 0; i < numVertices; i++)
    {
        map[i] = ZV_NULL;
    }
    bool edgesFull = false;
    for (int i = 0; i < numTriangles; i++)
    {
        const zvGeometry::Triangle& gt = geometry.m_triangles[i];
        const int index[3] = {gt.m_a, flip ? gt.m_c : gt.m_b, flip ? gt.m_b : gt.m_c};
        Vertex* v[3] = {ZV_NULL, ZV_NULL, ZV_NULL};
        bool ok = true;
        for (int k = 0; k < 3 && ok; k++)
        {
            ok = index[k] >= 0 && index[k] < numVertices;
            ZV_ASSERT(0x2F7A1C3B, ok, "i >= 0 && i < m_size");
            if (!ok)
            {
                break;
            }
            if (!map[index[k]])
            {
                const zvVector4f& source = geometry.m_vertices[index[k]];
                zvVector4f p = source;
                if (!identity)
                {
                    transformPoint(columns, source, p);
                    p.setComponent<3>(source.getComponent<3>());
                }
                Vertex* nv = newVertex(p);
                if (nv)
                {
                    nv->m_source = source;
                }
                map[index[k]] = nv;
            }
            v[k] = map[index[k]];
            ok = v[k] != ZV_NULL;
        }
        if (!ok)
        {
            continue;
        }
        zvVector4f ab, ac, n;
        ab.setSub(v[1]->m_position, v[0]->m_position);
        ac.setSub(v[2]->m_position, v[0]->m_position);
        n.setCross(ab, ac);
        const zvReal l2 = n.lengthSquared<3>().getReal();
        if (!(l2 > 0.0f))
        {
            continue;
        }
        Triangle* t = m_triangles.allocate();
        if (!t)
        {
            continue;
        }
        setAppendedTriangle(t, v, gt.m_material);
        const zvReal inv = 1.0f / lengthFromSquared(l2);
        const zvReal x = n.getComponent<0>() * inv, y = n.getComponent<1>() * inv, z = n.getComponent<2>() * inv;
        const zvVector4f& a = v[0]->m_position;
        t->m_plane.set(x, y, z, -(x * a.getComponent<0>() + y * a.getComponent<1>() + z * a.getComponent<2>()));
        t->m_partId = gt.m_a < gt.m_b ? 1 : 0;
        // Unwelded, an input index is its vertex's serial.
        matchTriangleEdges(*this, edges, t, index, edgesFull);
    }
    map.clearAndDeallocate();
    releaseConvexHull();
}

void zvgpMesh::appendConvexHull(const zvgpConvexHull& hull)
{
    zvGeometry geometry;
    hull.generateGeometry(zvgpConvexHull::SOURCE_VERTICES, geometry, -1, true);
    zvTransformf identity;
    identity.setIdentity();
    appendGeometry(geometry, identity, -1, false, true);
}

void zvgpMesh::insertTreeTriangle(Triangle* t, zvReal margin)
{
    t->m_leaf = 0;
    // The frames no longer match the tree's nodes.
    m_locateFrames.clear();
    if (!isValidPlane(t->m_plane))
    {
        return;
    }
    zvAabb box;
    box.m_min.setMin(t->vertices[0]->m_position, t->vertices[1]->m_position);
    box.m_min.setMin(box.m_min, t->vertices[2]->m_position);
    box.m_max.setMax(t->vertices[0]->m_position, t->vertices[1]->m_position);
    box.m_max.setMax(box.m_max, t->vertices[2]->m_position);
    box.m_min.setComponent<3>(0.0f);
    box.m_max.setComponent<3>(0.0f);
    zvReal grow = margin;
    if (!(margin > 0.0f))
    {
        zvVector4f diagonal;
        diagonal.setSub(box.m_max, box.m_min);
        grow = 0.5f * 0.01f * lengthFromSquared(diagonal.lengthSquared<3>().getReal());
    }
    zvVector4f g;
    g.set(grow, grow, grow, 0.0f);
    box.m_min.sub(g);
    box.m_max.add(g);
    const zvUint32 leaf = m_trianglesTree->insert(box, zvUint32(m_treeTriangles.getSize()));
    if (leaf == 0)
    {
        return;
    }
    m_treeTriangles.pushBack(t);
    t->m_leaf = leaf;
}

void zvgpMesh::rebuildTrianglesTree(zvReal margin)
{
    m_trianglesTree->clear();
    m_treeTriangles.clear();
    m_locateFrames.clear();
    const int numTriangles = m_triangles.getSize();
    m_trianglesTree->reserveNodes(2 * numTriangles);
    m_treeTriangles.reserve(numTriangles);
    for (Triangle* t = m_triangles.getFirst(); t; t = t->next)
    {
        insertTreeTriangle(t, margin);
    }
    if (!m_trianglesTree->isEmpty() &&
        m_trianglesTree->rebuildSAH(m_trianglesTree->getRoot(), true, 32, 16).isSuccess())
    {
        // Compaction renumbers the nodes: the leaves are found again from the root.
        if (m_trianglesTree->compact().isSuccess())
        {
            zvArray<zvUint32, zvContainerTempAllocator> stack;
            stack.pushBack(m_trianglesTree->getRoot());
            while (!stack.isEmpty())
            {
                const zvUint32 i = stack.back();
                stack.popBack();
                const TrianglesTree::Node& node = m_trianglesTree->getNode(i);
                if (node.isLeaf())
                {
                    m_treeTriangles[int(node.getLeafData())]->m_leaf = i;
                }
                else
                {
                    stack.pushBack(node.getChild(1));
                    stack.pushBack(node.getChild(0));
                }
            }
            rebuildLocateFrames();
        }
    }
}

// Copies, export and hull

void zvgpMesh::copyElementsFrom(const zvgpMesh& other)
{
    zvMap<zvUint64, zvUint64> vertexMap;
    zvMap<zvUint64, zvUint64> edgeMap;
    vertexMap.reserve(other.m_vertices.getSize());
    for (const Vertex* s = other.m_vertices.getFirst(); s; s = s->next)
    {
        Vertex* v = m_vertices.allocate();
        if (!v)
        {
            continue;
        }
        zvgpMeshInternals::copyVertexAttributes(*v, *s);
        vertexMap.insert(zvUint64(reinterpret_cast<std::uintptr_t>(s)), zvUint64(reinterpret_cast<std::uintptr_t>(v)));
    }
    for (const Triangle* s = other.m_triangles.getFirst(); s; s = s->next)
    {
        Triangle* t = m_triangles.allocate();
        if (!t)
        {
            continue;
        }
        for (int i = 0; i < 3; i++)
        {
            t->vertices[i] = reinterpret_cast<Vertex*>(std::uintptr_t(
                vertexMap.getWithDefault(zvUint64(reinterpret_cast<std::uintptr_t>(s->vertices[i])), 0)));
            t->links[i] = 0;
        }
        zvgpMeshInternals::copyTriangleAttributes(*t, *s);
        for (int i = 0; i < 3; i++)
        {
            if (s->links[i] < 4)
            {
                continue;
            }
            const zvUint64 twin = zvUint64(s->links[i]);
            const zvUint64 self = zvUint64(reinterpret_cast<std::uintptr_t>(s)) + zvUint64(i);
            const zvUint64 recorded = edgeMap.getWithDefault(twin, 0);
            if (recorded)
            {
                Edge(t, i).bind(Edge::fromLink(zvgpTopology::Link(recorded)));
            }
            else
            {
                edgeMap.insert(self, zvUint64(reinterpret_cast<std::uintptr_t>(t)) + zvUint64(i));
            }
        }
    }
}

zvgpMesh* zvgpMesh::clone() const
{
    zvgpMesh* mesh = new zvgpMesh();
    mesh->m_iconvexoverlap = m_iconvexoverlap;
    mesh->copyElementsFrom(*this);
    return mesh;
}

void zvgpMesh::appendMesh(const zvgpMesh& other)
{
    if (&other == this)
    {
        // Copying from the lists being grown would never end.
        zvgpMesh* copy = clone();
        copyElementsFrom(*copy);
        copy->removeReference();
    }
    else
    {
        copyElementsFrom(other);
    }
    releaseConvexHull();
}

void zvgpMesh::appendToGeometry(zvGeometry& geometry, bool reverseWinding) const
{
    if (!m_triangles.getFirst())
    {
        return;
    }
    const int base = geometry.m_vertices.getSize();
    const int numTriangles = geometry.m_triangles.getSize();
    geometry.m_vertices.reserve(base + m_vertices.getSize());
    geometry.m_triangles.reserve(numTriangles + m_triangles.getSize());
    zvMap<zvUint64, zvUint64> indices;
    indices.reserve(m_vertices.getSize());
    int next = base;
    for (const Vertex* v = m_vertices.getFirst(); v; v = v->next)
    {
        geometry.m_vertices.pushBack(v->m_position);
        indices.insert(zvUint64(reinterpret_cast<std::uintptr_t>(v)), zvUint64(next++));
    }
    for (const Triangle* t = m_triangles.getFirst(); t; t = t->next)
    {
        int index[3];
        bool found = true;
        for (int i = 0; i < 3; i++)
        {
            const zvUint64 key = zvUint64(reinterpret_cast<std::uintptr_t>(t->vertices[i]));
            index[i] = int(zvInt64(indices.getWithDefault(key, ~zvUint64(0))));
            found = found && index[i] >= 0;
        }
        if (!found)
        {
            // A broken mesh: a triangle with index -1 would poison the geometry.
            ZV_ASSERT(0x2B587F3C, false, "Invalid vertex index");
            continue;
        }
        zvGeometry::Triangle gt;
        gt.set(index[0], reverseWinding ? index[2] : index[1], reverseWinding ? index[1] : index[2], t->m_material);
        geometry.m_triangles.pushBack(gt);
    }
}

int zvgpMesh::appendVertexPositions(zvArray<zvVector4f>& positionsOut) const
{
    positionsOut.reserve(positionsOut.getSize() + m_vertices.getSize());
    int count = 0;
    for (const Vertex* v = m_vertices.getFirst(); v; v = v->next)
    {
        positionsOut.pushBack(v->m_position);
        count++;
    }
    return count;
}

void zvgpMesh::releaseConvexHull()
{
    if (m_convexHull)
    {
        delete m_convexHull;
        m_convexHull = ZV_NULL;
    }
}

bool zvgpMesh::buildConvexHull()
{
    releaseConvexHull();
    if (m_vertices.getSize() < 4)
    {
        return true;
    }
    zvgpConvexHull* hull = new zvgpConvexHull();
    zvArray<zvVector4f> points;
    appendVertexPositions(points);
    zvgpConvexHull::BuildConfig config;
    config.m_buildIndices = true;
    config.m_buildMassProperties = true;
    if (hull->buildFromPoints(points.begin(), points.getSize(), config) == 3)
    {
        m_convexHull = hull;
        return true;
    }
    delete hull;
    return false;
}

zvSimdReal zvgpMesh::getConvexHullVolume() const
{
    if (!m_convexHull)
    {
        return zvSimdReal(0.0f);
    }
    return m_convexHull->getVolume();
}
