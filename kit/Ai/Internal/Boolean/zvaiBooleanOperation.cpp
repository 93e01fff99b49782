/*
 * Cuts the faces of operand A along the faces of operand B, and writes A's faces with their edges
 * split at the cuts and new edges laid along them. A run indexes both operands, pierces A's edges
 * with B's faces and B's edges with A's faces, and files the pierces as start and end records
 * under a feature: an edge of A or a pair of faces. Sorting the records and pairing starts with
 * ends yields edges, and the face-pair ones are split again where they cross. Lists and scratch
 * storage belong to the object, so it serves one run at a time, with reset between runs.
 */
#include <Ai/Internal/Boolean/zvaiBooleanOperation.h>

#include <Common/Base/Algorithm/Sort/zvSort.h>
#include <Common/Base/System/Error/zvWarnOnce.h>

#include <cmath>
#include <cstdio>
#include <cstring>

// The sort orders read these records as packed words.
static_assert(sizeof(zvaiBooleanOperation::SortVertex) == 16, "sort vertex layout");
static_assert(sizeof(zvaiBooleanOperation::EdgeEdgeIntersect) == 12, "edge-edge intersection layout");
static_assert(sizeof(zvaiBooleanOperation::Edge) == 16, "edge layout");

namespace
{
    typedef zvaiBooleanOperation::ShadowResult ShadowResult;
    typedef zvaiEdgeGeometry::Edge Edge;
    typedef zv1AxisSweep::AabbInt AabbInt;

    /// Plain four floats: the predicates compare single components.
    struct P4
    {
        float v[4];
        ZV_FORCE_INLINE float x() const { return v[0]; }
        ZV_FORCE_INLINE float y() const { return v[1]; }
        ZV_FORCE_INLINE float z() const { return v[2]; }
    };

    ZV_FORCE_INLINE P4 load(const zvVector4f& a)
    {
        P4 p;
        a.store<4>(p.v);
        return p;
    }

    ZV_FORCE_INLINE zvVector4f toVector(const P4& p)
    {
        zvVector4f r;
        r.set(p.v[0], p.v[1], p.v[2], p.v[3]);
        return r;
    }

    /// a + (b - a) * t on all four components.
    ZV_FORCE_INLINE P4 lerp(const P4& a, const P4& b, float t)
    {
        P4 r;
        for (int i = 0; i < 4; ++i)
        {
            // At t = 0 this gives a exactly, but at t = 1 rounding can leave it a bit away from b,
            // so which end is passed as a matters when results are compared bit for bit.
            r.v[i] = a.v[i] + (b.v[i] - a.v[i]) * t;
        }
        return r;
    }

    /// The point of segment w-h at x = px, interpolated from w.
    ZV_FORCE_INLINE P4 pointAtX(const P4& w, const P4& h, float px)
    {
        // Both callers have passed a straddle test, so the ends differ in x and t lies between 0
        // and 1. With w.x = 4, h.x = 0 and px = 1, t = (1 - 4) / (0 - 4) = 0.75. A difference that
        // comes out as zero yields w instead of a division by zero.
        const float d = h.x() - w.x();
        return lerp(w, h, d != 0.0f ? (px - w.x()) / d : 0.0f);
    }

    // In the events of both rules below, m_x is the signed count. m_s repeats it when B lies at or
    // above A, and is 0 when A lies above B.
    ZV_FORCE_INLINE void setEvent(ShadowResult& r, int x, int s, const P4& upper, const P4& lower)
    {
        r.m_x = x;
        r.m_s = s;
        r.m_upper = toVector(upper);
        r.m_lower = toVector(lower);
    }

    // A zero m_x is what marks "no event": noteEvent passes over such a result, so a cleared one
    // cannot replace an event noted before.
    ZV_FORCE_INLINE void clearEvent(ShadowResult& r)
    {
        r.m_x = 0;
        r.m_s = 0;
        r.m_upper.setZero();
        r.m_lower.setZero();
    }

    /// Keeps the last event of each kind.
    ZV_FORCE_INLINE void noteEvent(const ShadowResult& r, ShadowResult& ab, ShadowResult& ba)
    {
        if (r.m_x != 0)
        {
            if (r.m_s != 0)
            {
                ba = r;
            }
            else
            {
                ab = r;
            }
        }
    }

    /// A point of A against segment e-f of B: the edge counts when it
    /// straddles x (smaller x < p.x <= larger x); passing exactly through p
    /// counts as above. Returns the count when the edge is above, else 0.
    ZV_FORCE_INLINE int pointARule(const P4& p, const P4& e, const P4& f, ShadowResult& ab, ShadowResult& ba)
    {
        // The sign gives the direction of the edge in x: e.x = 0, f.x = 4 and p.x = 1 give 1 - 0 =
        // 1, and the reversed edge gives -1. The half-open range makes a chain of edges through
        // p.x count once at a shared vertex.
        const int diff = int(p.x() <= f.x()) - int(p.x() <= e.x());
        if (diff == 0)
        {
            return 0;
        }
        // Interpolation starts from the end with the larger x whichever way the edge runs, so the
        // two directed copies of an edge yield the same bits for q and reach the same height
        // decision.
        const bool fIsW = f.x() >= p.x();
        const P4 q = pointAtX(fIsW ? f : e, fIsW ? e : f, p.x());
        if (p.y() <= q.y())
        {
            // B at or above A goes to ba, with the point on B as upper and the point on A as
            // lower. In ab the upper point is the one on A. Both rules keep to this, and the
            // interpolations rely on it to know which points belong to which operand.
            setEvent(ba, diff, diff, q, p);
            return diff;
        }
        setEvent(ab, diff, 0, p, q);
        return 0;
    }

    /// The mirror for a point of B against segment e-f of A: straddles when
    /// smaller x <= p.x < larger x; an edge exactly through p counts as below.
    /// Returns the count when the edge is below, else 0.
    ZV_FORCE_INLINE int pointBRule(const P4& p, const P4& e, const P4& f, ShadowResult& ab, ShadowResult& ba)
    {
        const int diff = int(e.x() <= p.x()) - int(f.x() <= p.x());
        if (diff == 0)
        {
            return 0;
        }
        // Here the end with the smaller x is the base, mirroring the other rule; again the choice
        // does not depend on the edge's direction.
        const bool eIsW = e.x() <= p.x();
        const P4 q = pointAtX(eIsW ? e : f, eIsW ? f : e, p.x());
        // For a point of B on the edge of A, equality again means that B counts as above A, just
        // as in pointARule. Both rules have to settle a tie the same way, or the counts from the
        // two sides would not cancel.
        if (q.y() <= p.y())
        {
            setEvent(ba, diff, diff, p, q);
            return diff;
        }
        setEvent(ab, diff, 0, q, p);
        return 0;
    }

    const char* const s_eventsText = "(ab.m_x && ab.m_s == 0) && (ba.m_x && ba.m_s && ba.m_s == ba.m_x)";

    /// Reports events that do not bracket the closing point; out of line, as it is never taken
    /// in a consistent run.
    ZV_NEVER_INLINE void reportUnbracketedEvents(const ShadowResult& ab, const ShadowResult& ba, float dplus, float dminus)
    {
        const float eps = 1.1920929e-7f;
        ZV_ASSERT(0x4C6E0A11, (ab.m_x && ab.m_s == 0) && (ba.m_x && ba.m_s && ba.m_s == ba.m_x), s_eventsText);
        // Written as a negated comparison so that a NaN is reported too.
        if (!(dplus >= -eps))
        {
            // The longest %f text of a finite float is 47 characters (sign, 39 digits, point, six
            // decimals), so 64 bytes hold it with the terminator.
            char buf[64];
            std::snprintf(buf, sizeof(buf), "%f", double(dplus));
            ZV_ASSERT(0x4C6E0A12, false, "dplus >= -zvSimdReal_Eps\ndplus = " << buf << ", but was expected positive.");
        }
        if (!(dminus < eps))
        {
            char buf[64];
            std::snprintf(buf, sizeof(buf), "%f", double(dminus));
            ZV_ASSERT(0x4C6E0A13, false, "dminus < zvSimdReal_Eps\ndminus = " << buf << ", but was expected negative.");
        }
    }

    /// The parameter where the gap between the two events closes, with the
    /// reports for events that do not bracket it.
    ZV_FORCE_INLINE float bracketParameter(const ShadowResult& ab, const ShadowResult& ba, float dplus, float dminus)
    {
        const float eps = 1.1920929e-7f;
        const bool eventsOk = (ab.m_x && ab.m_s == 0) && (ba.m_x && ba.m_s && ba.m_s == ba.m_x);
        if (!eventsOk || !(dplus >= -eps) || !(dminus < eps))
        {
            reportUnbracketedEvents(ab, ba, dplus, dminus);
        }
        // With dplus = 1 and dminus = -3 the result is 1 / 4 = 0.25, where 1 + 0.25 * (-3 - 1) =
        // 0. Events that failed the check are reported but still interpolated, and two equal gaps
        // give 0, which selects the ba event's points.
        const float den = dplus - dminus;
        return den != 0.0f ? dplus / den : 0.0f;
    }

    ZV_FORCE_INLINE bool isFinite3(const zvVector4f& v)
    {
        const P4 p = load(v);
        return std::isfinite(p.v[0]) && std::isfinite(p.v[1]) && std::isfinite(p.v[2]);
    }

    /// Inclusive overlap on x, y, z; false for a NaN bound.
    ZV_FORCE_INLINE bool boxesOverlap(const zvAabb& a, const zvAabb& b)
    {
        return a.m_min.lessEqual(b.m_max).allAreSet<zvVector4ComparisonMask::MASK_XYZ>() &&
               b.m_min.lessEqual(a.m_max).allAreSet<zvVector4ComparisonMask::MASK_XYZ>();
    }

    // With z stretched to nearly the whole float range, height can no longer separate a face's box
    // from an edge's in the sweep; x and y decide alone.
    ZV_FORCE_INLINE void widenZ(zvAabb& box)
    {
        box.m_min.setComponent<2>(-3.40282e38f);
        box.m_max.setComponent<2>(3.40282e38f);
    }

    ZV_FORCE_INLINE float dot3(const P4& a, const P4& b)
    {
        return a.v[0] * b.v[0] + a.v[1] * b.v[1] + a.v[2] * b.v[2];
    }

    // buildOutputEdges finds runs by comparing neighbours, so this order has to bring records of
    // equal feature and index together, and the start and end lists must both be sorted by it.
    struct LessFeature
    {
        ZV_FORCE_INLINE bool operator()(const zvaiBooleanOperation::SortVertex& a,
                                        const zvaiBooleanOperation::SortVertex& b) const
        {
            return zvaiBooleanOperation::lessByIndexPair(&a, &b) != 0;
        }
    };

    // Valid only after m_sortKey has been filled: addSortVertices and copyUnintersectedEdges leave
    // it at 0, and buildOutputEdges computes it for one run at a time.
    struct LessKey
    {
        ZV_FORCE_INLINE bool operator()(const zvaiBooleanOperation::SortVertex& a,
                                        const zvaiBooleanOperation::SortVertex& b) const
        {
            return zvaiBooleanOperation::lessByFourthField(&a, &b) != 0;
        }
    };

    /// Ascending; most faces have three or four edges, where the general sort's set-up dominates.
    ZV_FORCE_INLINE void sortSmallUint32(zvUint32* v, int n)
    {
        if (n > 16)
        {
            zvAlgorithm::sortUint32(v, n);
            return;
        }
        for (int i = 1; i < n; ++i)
        {
            const zvUint32 x = v[i];
            int j = i;
            for (; j > 0 && v[j - 1] > x; --j)
            {
                v[j] = v[j - 1];
            }
            v[j] = x;
        }
    }

    /// Below this count boxes are sorted by insertion: the order of the stable radix sort by
    /// min x without its passes over every key byte.
    const int s_maxInsertionSortedBoxes = 32;

    // Stricter than ==: 0.0 and -0.0 compare as different, and a NaN matches itself when the bits
    // agree. Copying through memcpy keeps clear of the aliasing rules.
    ZV_FORCE_INLINE bool sameBits(float a, float b)
    {
        zvUint32 x, y;
        std::memcpy(&x, &a, sizeof(x));
        std::memcpy(&y, &b, sizeof(y));
        return x == y;
    }

    // buildOutputEdges refuses a run that carries this feature, so no edge can be formed under it.
    const zvUint32 s_endFeature = 0xFFFFFFFFu;
    /// Appends v; false when the array could not grow (it then holds what it held).
    template <typename T> bool pushed(zvArray<T>& a, const T& v)
    {
        const int n = a.getSize();
        a.pushBack(v);
        return a.getSize() > n;
    }
} // namespace

// The base answer takes in every face pair. pairIncluded asks the filter after both faces have
// passed isFaceUsable.
bool zvaiBooleanFilter::isFaceIncluded(int, int)
{
    return true;
}

//
// Operand data
//

zvResult zvaiBooleanOperation::GeometricInfo::set(const zvaiEdgeGeometry& geometry, const zvAabb* edgeBox)
{
    // The operand is viewed, not copied: these pointers, and the edge pointers in the two indexes
    // built below, require the geometry to stay alive and unchanged until reset or the next set.
    m_geometry = &geometry;
    m_vertices = geometry.m_vertices.begin();
    const int numVertices = geometry.getNumVertices();
    const int numEdges = geometry.getNumEdges();
    // The scratch (free until the closed-loop check) holds, with edgeBox, the edges whose box
    // meets it, then a code word per vertex: whether it is finite and on which sides of
    // edgeBox it lies. A refused code block leaves each edge to test its ends itself.
    const int numListable = edgeBox ? numEdges : 0;
    const bool haveCodes = m_loopScratch.reserve(numListable + numVertices).isSuccess();
    if (!haveCodes && m_loopScratch.reserve(numListable).isFailure())
    {
        return ZV_FAILURE;
    }
    m_loopScratch.setSizeUnchecked(haveCodes ? numListable + numVertices : numListable);
    zvUint32* const listed = m_loopScratch.begin();
    zvUint32* const codes = haveCodes ? listed + numListable : ZV_NULL;
    const zvUint32 finiteCode = 0x100u;
    // Bits 0-2: not at or below the box's max on x, y, z; bits 4-6: not at or above its min.
    // A finite edge's box misses edgeBox exactly when both ends share such a bit (a NaN bound
    // sets every bit, as it fails the overlap test).
    const zvUint32 sideBits = 0x77u;
    // Without edgeBox the side bits are computed against zeros, which does no harm, as the code
    // that reads them is reached only when there is a box.
    const __m128 boxMin = edgeBox ? edgeBox->m_min.m_quad : _mm_setzero_ps();
    const __m128 boxMax = edgeBox ? edgeBox->m_max.m_quad : _mm_setzero_ps();
    // The box grows in a local: the code stores below could alias the member, which would
    // be written back at every vertex.
    zvAabb aabb;
    aabb.setEmpty();
    for (int i = 0; i < numVertices; ++i)
    {
        // Non-finite positions stay out of every box and predicate.
        const bool finite = isFinite3(m_vertices[i]);
        if (finite)
        {
            aabb.includePoint(m_vertices[i]);
        }
        if (codes)
        {
            const __m128 q = m_vertices[i].m_quad;
            const zvUint32 above = zvUint32(_mm_movemask_ps(_mm_cmpnle_ps(q, boxMax)));
            const zvUint32 below = zvUint32(_mm_movemask_ps(_mm_cmpnle_ps(boxMin, q)));
            // The mask 0x77 drops bits 3 and 7, which come from the w lanes, so whatever w holds
            // cannot make an edge look outside the box.
            codes[i] = (finite ? finiteCode : 0u) | ((above | (below << 4)) & sideBits);
        }
    }
    m_aabb = aabb;
    const auto isFiniteVertex = [&](zvUint32 v)
    { return codes ? (codes[v] & finiteCode) != 0 : isFinite3(m_vertices[v]); };
    if (m_badFaces.tryResize(geometry.getNumFaces(), 0).isFailure())
    {
        return ZV_FAILURE;
    }
    // Clears the marks of an operand set earlier, which would otherwise keep good faces of this
    // one out of the cut.
    m_badFaces.assignAll(0);
    bool reported = false;
    int numListed = 0;
    for (int k = 0; k < numEdges; ++k)
    {
        const Edge& e = geometry.m_edges[k];
        // Unsigned: an index of 2^31 or more would pass a signed check as negative.
        const bool inRange = e.m_a < zvUint32(numVertices) && e.m_b < zvUint32(numVertices);
        // The range test comes first, since isFiniteVertex indexes the codes or the vertex array
        // with the value.
        const bool ok = inRange && isFiniteVertex(e.m_a) && isFiniteVertex(e.m_b);
        if (!ok)
        {
            m_badFaces.set(int(e.m_face));
            if (!reported)
            {
                ZV_WARN_ONCE(0x4C6E0A20, "Edge geometry boolean: an edge uses a missing or non-finite vertex; "
                                         "its face takes no part.");
                reported = true;
            }
        }
        if (!edgeBox || !inRange)
        {
            continue;
        }
        // Both directions of a pair share the box, so every group of listed edges is whole.
        bool meets;
        if (codes && ok)
        {
            // With a box of 0 to 3 on x and y, ends (5, 0) and (6, 1) share the x bit, so the edge
            // misses. Ends (5, 0) and (0, 5) have different bits, and the edge is listed because
            // its box covers that of the operand, even though the segment itself passes outside.
            meets = (codes[e.m_a] & codes[e.m_b] & sideBits) == 0;
        }
        else
        {
            zvAabb box;
            box.setEmpty();
            box.includePoint(m_vertices[e.m_a]);
            box.includePoint(m_vertices[e.m_b]);
            meets = boxesOverlap(box, *edgeBox);
        }
        if (meets)
        {
            listed[numListed++] = zvUint32(k);
        }
    }
    // listed lives in m_loopScratch, so the subset has to be consumed here, before
    // markUnclosedFaces below overwrites that scratch.
    if (edgeBox ? m_uniqueEdges.setEdgeSubset(geometry, listed, numListed).isFailure()
                : m_uniqueEdges.setEdgeGeometry(geometry).isFailure())
    {
        return ZV_FAILURE;
    }
    // The face index takes in all edges even when edgeBox has narrowed the unique ones: a shadow
    // on a face is a winding count, which needs the face's complete loops.
    if (m_faceEdges.setEdgeGeometry(geometry).isFailure())
    {
        return ZV_FAILURE;
    }
    return markUnclosedFaces();
}

// A face passes when its sorted start vertices equal its sorted end vertices, which also accepts
// several loops, such as a hole. Edges 1-2, 3-1, 2-3 give 1, 2, 3 on both sides and pass; 1-2,
// 2-3, 3-4 give 1, 2, 3 against 2, 3, 4 and are marked. Needs m_faceEdges to be set.
zvResult zvaiBooleanOperation::GeometricInfo::markUnclosedFaces()
{
    // An empty face simply takes no part. A face of one or two edges, or one
    // whose starts and ends differ (not closed loops), has no area to cut.
    const int numFaces = m_faceEdges.getNumFaces();
    // f + 1 stays within the index's numFaces + 1 range starts.
    const Edge* const* const* starts = m_faceEdges.m_faceStartEdges.begin();
    bool reported = false;
    // Faces are numbered from 1 in the loops over this index, so entry 0 is not examined. The
    // second bound keeps the marks inside m_badFaces.
    for (int f = 1; f < numFaces && f < m_badFaces.getSize(); ++f)
    {
        const Edge* const* begin = starts[f];
        const Edge* const* end = starts[f + 1];
        const int n = int(end - begin);
        if (n == 0)
        {
            m_badFaces.set(f);
            continue;
        }
        bool closed = n >= 3;
        // Edges stored head to tail around the face, as most are, have their ends as a
        // rotation of their starts: the same lists once sorted.
        bool chained = closed;
        for (int k = 0; k < n && chained; ++k)
        {
            chained = begin[k]->m_b == begin[k + 1 < n ? k + 1 : 0]->m_a;
        }
        if (closed && !chained)
        {
            if (m_loopScratch.reserve(2 * n).isFailure())
            {
                return ZV_FAILURE;
            }
            m_loopScratch.setSizeUnchecked(2 * n);
            // This name hides the range starts declared above until the end of the block; here it
            // is the sorted list of start vertices, with the end vertices in the second half of
            // the same scratch.
            zvUint32* starts = m_loopScratch.begin();
            zvUint32* ends = starts + n;
            for (int k = 0; k < n; ++k)
            {
                starts[k] = begin[k]->m_a;
                ends[k] = begin[k]->m_b;
            }
            sortSmallUint32(starts, n);
            sortSmallUint32(ends, n);
            for (int k = 0; k < n && closed; ++k)
            {
                closed = starts[k] == ends[k];
            }
        }
        if (!closed)
        {
            m_badFaces.set(f);
            if (!reported)
            {
                ZV_WARN_ONCE(0x4C6E0A23, "Edge geometry boolean: a face has fewer than three edges or its edges do "
                                         "not form closed loops; it takes no part.");
                reported = true;
            }
        }
    }
    return ZV_SUCCESS;
}

void zvaiBooleanOperation::GeometricInfo::reset()
{
    m_vertices = ZV_NULL;
    m_geometry = ZV_NULL;
    m_uniqueEdges.clear();
    m_faceEdges.clear();
    m_aabb.setEmpty();
    m_badFaces.setSizeAndFill(0, 0);
}

zvaiBooleanOperation::zvaiBooleanOperation()
{
    m_a.m_aabb.setEmpty();
    m_b.m_aabb.setEmpty();
}

zvaiBooleanOperation::~zvaiBooleanOperation() = default;

// Needed after a finished run too: run leaves m_edgeAIntersected filled, and a new run that finds
// it so asserts and resets by itself. It also lets go of the operand pointers. m_featureMap and
// m_outOfMemory are not touched here, as run clears both at its start.
void zvaiBooleanOperation::reset()
{
    m_a.reset();
    m_b.reset();
    m_nextFaceFaceFeature = 0;
    m_firstFaceFaceFeature = 0;
    m_firstEdgeBFeature = 0;
    m_firstIntersectVertex = 0;
    m_edgeAIntersected.setSizeAndFill(0, 0);
    m_intersectVertices.clear();
    m_startVertices.clear();
    m_endVertices.clear();
    m_featureFacePairMap.clear();
}

//
// Predicates
//

namespace
{
    // A missing vertex is reported and stands in as the origin, so a predicate can finish its walk
    // without reading past the array.
    ZV_FORCE_INLINE P4 position(const zvaiBooleanOperation::GeometricInfo& info, zvUint32 v)
    {
        if (!info.m_geometry || v >= zvUint32(info.m_geometry->getNumVertices()))
        {
            ZV_ASSERT(0x4C6E0A21, false, "vertex index out of range");
            P4 z = {{0, 0, 0, 0}};
            return z;
        }
        return load(info.m_vertices[v]);
    }

    /// The edges of face f, or an empty run when f lies outside the index.
    ZV_FORCE_INLINE bool faceRun(const zvaiFaceEdges& fe, int f, const Edge* const*& begin, const Edge* const*& end)
    {
        if (f < 0 || f >= fe.getNumFaces())
        {
            ZV_ASSERT(0x4C6E0A22, false, "face index out of range");
            // The callers ignore the returned flag and rely on equal pointers, which give them an
            // empty loop.
            begin = end = ZV_NULL;
            return false;
        }
        begin = fe.getFaceEdgesBegin(zvUint32(f));
        end = fe.getFaceEdgesEnd(zvUint32(f));
        return true;
    }
} // namespace

// From two events in y to one event in z. Each event holds a point of A and a point of B at one x;
// moving both pairs along by the same t finds the place where A and B agree in y, and there the
// two heights are compared. The caller must have put the count in inOut.m_x, which is read here
// and copied to m_s when B is on top.
int zvaiBooleanOperation::interpolateShadow(const ShadowResult& abIn, const ShadowResult& baIn, ShadowResult& inOut)
{
    // Copied first, so the writes to inOut cannot disturb the inputs even if it is one of them.
    const ShadowResult ab = abIn;
    const ShadowResult ba = baIn;
    const P4 abU = load(ab.m_upper), abL = load(ab.m_lower), baU = load(ba.m_upper), baL = load(ba.m_lower);
    // The gap is B's y minus A's y: at least zero at the ba event, negative at the ab event. Gaps
    // of 2 and -2 give t = 0.5, halfway between the events.
    const float t = bracketParameter(ab, ba, baU.y() - baL.y(), abL.y() - abU.y());
    const P4 pa = lerp(baL, abU, t);
    const P4 pb = lerp(baU, abL, t);
    // Equal z counts as B on top, the same tie rule the point tests apply in y, so a touch is
    // decided alike at every level.
    if (pa.z() <= pb.z())
    {
        inOut.m_upper = toVector(pb);
        inOut.m_lower = toVector(pa);
        inOut.m_s = inOut.m_x;
    }
    else
    {
        inOut.m_upper = toVector(pa);
        inOut.m_lower = toVector(pb);
        inOut.m_s = 0;
    }
    return inOut.m_s;
}

// The same step one dimension up: the events now agree in x and y, and t is where the gap in z
// closes. The point is interpolated between the events' A-side points, so it lies on A's edge or
// on A's face, whichever took part.
void zvaiBooleanOperation::interpolatePiercePoint(const ShadowResult& ab, const ShadowResult& ba, zvVector4f& pointOut)
{
    const P4 abU = load(ab.m_upper), abL = load(ab.m_lower), baU = load(ba.m_upper), baL = load(ba.m_lower);
    const float t = bracketParameter(ab, ba, baU.z() - baL.z(), abL.z() - abU.z());
    pointOut = toVector(lerp(baL, abU, t));
}

// Sums the signed counts of the face edges on one side of the point, a winding number in the xy
// plane. For a counter-clockwise square from 0 to 4 and a point of A at (1, 1), the top edge runs
// towards smaller x and gives -1, negated to 1; the bottom edge lies below and adds 0 but leaves
// the ab event. So w = 1, with both events there to interpolate.
int zvaiBooleanOperation::shadowPoint(bool pointOfA, const zvVector4f& point, int face, ShadowResult& out) const
{
    const GeometricInfo& faceInfo = pointOfA ? m_b : m_a;
    const Edge* const* cur;
    const Edge* const* end;
    faceRun(faceInfo.m_faceEdges, face, cur, end);
    const P4 p = load(point);
    ShadowResult ab, ba;
    clearEvent(ab);
    clearEvent(ba);
    int w = 0;
    for (; cur != end; ++cur)
    {
        const P4 e = position(faceInfo, (*cur)->m_a);
        const P4 f = position(faceInfo, (*cur)->m_b);
        // Edges above a point of A count down, edges below a point of B count up.
        w += pointOfA ? -pointARule(p, e, f, ab, ba) : pointBRule(p, e, f, ab, ba);
    }
    // A point outside the outline can still have met edges and noted events; clearing the output
    // keeps them from being taken as a shadow.
    if (w == 0)
    {
        clearEvent(out);
        return 0;
    }
    out.m_x = w;
    return interpolateShadow(ab, ba, out);
}

void zvaiBooleanOperation::shadowVerticalPairOnFaceA(int faceA, const zvVector4f& first, const zvVector4f& second,
                                                     ShadowResult& outFirst, ShadowResult& outSecond) const
{
    // The ends share their x and y bits, so the walk makes the same straddle and height
    // decisions for both and records the same events but for the point itself (the upper
    // point of a below event, the lower one of an above event): one walk serves both, and
    // each end's shadow is interpolated from its own events, as shadowPoint would.
    const Edge* const* cur;
    const Edge* const* end;
    faceRun(m_a.m_faceEdges, faceA, cur, end);
    const P4 p = load(first);
    ShadowResult ab, ba;
    clearEvent(ab);
    clearEvent(ba);
    int w = 0;
    for (; cur != end; ++cur)
    {
        const P4 e = position(m_a, (*cur)->m_a);
        const P4 f = position(m_a, (*cur)->m_b);
        w += pointBRule(p, e, f, ab, ba);
    }
    if (w == 0)
    {
        clearEvent(outFirst);
        clearEvent(outSecond);
        return;
    }
    outFirst.m_x = w;
    // The first end has to be finished before its point in the events is overwritten below.
    interpolateShadow(ab, ba, outFirst);
    // pointBRule puts B's point in ab as the lower and in ba as the upper one, so these are the
    // two places where second takes over. An event that was not noted stays clear.
    if (ab.m_x != 0)
    {
        ab.m_lower = second;
    }
    if (ba.m_x != 0)
    {
        ba.m_upper = second;
    }
    outSecond.m_x = w;
    interpolateShadow(ab, ba, outSecond);
}

// The two wrappers cannot be exchanged: points of A and points of B go by mirrored straddle and
// tie rules, and pointOfA also selects the operand the face is taken from.
int zvaiBooleanOperation::shadowPointOnFaceB(const zvVector4f& point, int faceB, ShadowResult& out) const
{
    return shadowPoint(true, point, faceB, out);
}

int zvaiBooleanOperation::shadowPointOnFaceA(int faceA, const zvVector4f& point, ShadowResult& out) const
{
    return shadowPoint(false, point, faceA, out);
}

// Counts the crossing of two segments in the xy plane from their four end tests and puts the
// points above and below it in out. With A from (0, 0) to (4, 4) and B from (1, 3) to (3, 1), the
// ends of A straddle nothing, B's end at x = 3 lies below A (ab, 0) and its start at x = 1 above
// (ba, 1), so the count is -1. The gaps 2 and -2 then put the crossing at (2, 2).
int zvaiBooleanOperation::crossSegmentsX(const zvVector4f& a0v, const zvVector4f& a1v, const zvVector4f& b0v,
                                         const zvVector4f& b1v, ShadowResult& out)
{
    const P4 a0 = load(a0v), a1 = load(a1v), b0 = load(b0v), b1 = load(b1v);
    if ((a0.x() == a1.x() && a0.y() == a1.y()) || (b0.x() == b1.x() && b0.y() == b1.y()))
    {
        // A vertical segment (an extruded footprint's side edge) crosses nothing: its two
        // ends meet the other segment's straddle and height tests alike, so the four
        // counts cancel in pairs, as they would below.
        out.m_x = 0;
        out.m_s = 0;
        return 0;
    }
    ShadowResult ab, ba;
    clearEvent(ab);
    clearEvent(ba);
    const int c1 = pointARule(a1, b0, b1, ab, ba);
    const int c2 = pointARule(a0, b0, b1, ab, ba);
    const int c3 = pointBRule(b1, a0, a1, ab, ba);
    const int c4 = pointBRule(b0, a0, a1, ab, ba);
    const int p = c1 - c2 + c3 - c4;
    if (p == 0)
    {
        // Only the two counts are cleared on this path; the points in out keep their old values
        // and mean nothing while m_x is 0.
        out.m_x = 0;
        out.m_s = 0;
        return 0;
    }
    out.m_x = p;
    interpolateShadow(ab, ba, out);
    return out.m_x;
}

// Returns m_s, not the crossing count: a crossing adds to a pierce only where B's segment is at or
// above A's in z. One with A on top returns 0 but still leaves its event in out, which the caller
// needs for the other side of the bracket.
int zvaiBooleanOperation::crossSegments(const zvVector4f& a0, const zvVector4f& a1, const zvVector4f& b0,
                                        const zvVector4f& b1, ShadowResult& out)
{
    crossSegmentsX(a0, a1, b0, b1, out);
    return out.m_s;
}

namespace
{
    /// Whether the face's edges cancel in plan, so that no point has a shadow on it: each edge
    /// has equal x at its ends (straddled by no point) or is matched by another edge joining
    /// the same x and y values the other way, whose straddle and height decisions are the
    /// same with the opposite count. A wall's side face is such a face. Faces of more edges
    /// than this are not tried.
    bool edgesCancelInPlan(const zvaiBooleanOperation::GeometricInfo& info, const Edge* const* begin,
                           const Edge* const* end)
    {
        const int maxEdges = 8;
        const int n = int(end - begin);
        if (n > maxEdges)
        {
            return false;
        }
        P4 from[maxEdges], to[maxEdges];
        bool matched[maxEdges];
        for (int i = 0; i < n; ++i)
        {
            from[i] = position(info, begin[i]->m_a);
            to[i] = position(info, begin[i]->m_b);
            // Marking these as matched from the start also keeps them from being chosen as the
            // partner of another edge.
            matched[i] = from[i].x() == to[i].x();
        }
        for (int i = 0; i < n; ++i)
        {
            if (matched[i])
            {
                continue;
            }
            int j = i + 1;
            for (; j < n; ++j)
            {
                // For a wall through (0, 0) and (4, 0) the bottom edge goes from x = 0 to 4 and
                // the top edge from 4 back to 0 at the same y, so they pair up; its two upright
                // edges were marked above. Heights are ignored, since plan decisions use x and y
                // alone.
                if (!matched[j] && from[j].x() == to[i].x() && from[j].y() == to[i].y() && to[j].x() == from[i].x() &&
                    to[j].y() == from[i].y())
                {
                    break;
                }
            }
            if (j == n)
            {
                return false;
            }
            // A partner is used up, so two edges running the same way cannot both cancel against
            // one opposite edge.
            matched[j] = true;
        }
        return true;
    }
} // namespace

// The count is the change in the shadow's m_s between the edge's two ends, corrected by the edge's
// crossings with the face's own edges; the last event of each kind brackets the pierce in z. For
// an edge of A from (1, 1, -1) to (1, 1, 1) and a counter-clockwise face of B at z = 0, the start
// gives 1 and the end 0, so c = 1 and the point is (1, 1, 0). pointOut is written only when the
// result is non-zero.
int zvaiBooleanOperation::pierceEdgeFace(bool edgeOfA, const Edge& edge, int face, zvVector4f& pointOut,
                                         const zvAabb* faceBox) const
{
    // The edge's operand and the face's operand; the A side always goes
    // first into crossSegments, and the count is taken so that both mirror
    // images agree on the sign.
    const GeometricInfo& edgeInfo = edgeOfA ? m_a : m_b;
    const GeometricInfo& faceInfo = edgeOfA ? m_b : m_a;
    const Edge* const* cur;
    const Edge* const* end;
    faceRun(faceInfo.m_faceEdges, face, cur, end);
    const zvVector4f ea = toVector(position(edgeInfo, edge.m_a));
    const zvVector4f eb = toVector(position(edgeInfo, edge.m_b));
    ShadowResult r, ab, ba;
    clearEvent(r);
    clearEvent(ab);
    clearEvent(ba);
    // A point outside the face's x range is straddled by none of its edges, and no point has a
    // shadow on a face whose edges cancel in plan: no winding, no event, as the full walk
    // would find. The second is asked once, at the first shadow needed.
    const Edge* const* faceBegin = cur;
    // Three states: -1 not asked yet, 0 the face needs the full walk, 1 its edges cancel.
    int cancels = -1;
    const auto shadow = [&](const zvVector4f& point)
    {
        if (faceBox)
        {
            const float x = point.getComponent<0>();
            const float minX = faceBox->m_min.getComponent<0>(), maxX = faceBox->m_max.getComponent<0>();
            // The open and closed ends mirror the straddle rules. For a face from x = 0 to 4, a
            // point of A at 0 is skipped and one at 4 is not; for a point of B it is the other way
            // round.
            if (edgeOfA ? (x <= minX || x > maxX) : (x < minX || x >= maxX))
            {
                // r still holds the result of the previous step, and the caller notes it right
                // afterwards; left as it was, an old event would be recorded again in place of
                // none.
                clearEvent(r);
                return 0;
            }
        }
        if (cancels < 0)
        {
            cancels = edgesCancelInPlan(faceInfo, faceBegin, end) ? 1 : 0;
        }
        if (cancels != 0)
        {
            clearEvent(r);
            return 0;
        }
        return edgeOfA ? shadowPointOnFaceB(point, face, r) : shadowPointOnFaceA(face, point, r);
    };
    int sEnd, sStart;
    // Bit equality is required because the pair walk takes x and y from one end for both. The
    // shortcut applies to B's edges alone, as the walk it uses handles points of B.
    if (!edgeOfA && sameBits(ea.getComponent<0>(), eb.getComponent<0>()) &&
        sameBits(ea.getComponent<1>(), eb.getComponent<1>()))
    {
        // A vertical edge of B, an extruded footprint's side edge.
        ShadowResult rStart;
        shadowVerticalPairOnFaceA(face, eb, ea, r, rStart);
        sEnd = r.m_s;
        noteEvent(r, ab, ba);
        sStart = rStart.m_s;
        noteEvent(rStart, ab, ba);
        // Its ends share x and y, so it crosses none of the face's edges (crossSegmentsX
        // answers 0 without an event for each): only the shadows count.
        cur = end;
    }
    else
    {
        sEnd = shadow(eb);
        noteEvent(r, ab, ba);
        sStart = shadow(ea);
        noteEvent(r, ab, ba);
    }
    // The two operands subtract in opposite order, which goes with the exchange of which side is
    // the edge and which the face.
    int c = edgeOfA ? sStart - sEnd : sEnd - sStart;
    for (; cur != end; ++cur)
    {
        const P4 pa = position(faceInfo, (*cur)->m_a);
        const P4 pb = position(faceInfo, (*cur)->m_b);
        if (pa.x() == pb.x() && pa.y() == pb.y())
        {
            // A vertical edge of the face (a wall's side) crosses nothing, as crossSegmentsX finds.
            continue;
        }
        const zvVector4f ga = toVector(pa);
        const zvVector4f gb = toVector(pb);
        // A's segment goes in first in either case, as crossSegments reads its first two points as
        // A's and settles ties by that role. Exchanging the pairs would change both the count and
        // the tie decisions.
        c -= edgeOfA ? crossSegments(ea, eb, ga, gb, r) : crossSegments(ga, gb, ea, eb, r);
        noteEvent(r, ab, ba);
    }
    if (c != 0)
    {
        interpolatePiercePoint(ab, ba, pointOut);
    }
    return c;
}

int zvaiBooleanOperation::pierceEdgeAFaceB(const Edge& edgeA, int faceB, zvVector4f& pointOut) const
{
    return pierceEdgeFace(true, edgeA, faceB, pointOut, ZV_NULL);
}

int zvaiBooleanOperation::pierceEdgeBFaceA(int faceA, const Edge& edgeB, zvVector4f& pointOut) const
{
    return pierceEdgeFace(false, edgeB, faceA, pointOut, ZV_NULL);
}

//
// Recording pierces
//

bool zvaiBooleanOperation::pairIncluded(zvaiBooleanFilter* filter, int faceA, int faceB) const
{
    // The tests run in this order so that the filter is not asked about a face that was marked
    // bad.
    return m_a.isFaceUsable(faceA) && m_b.isFaceUsable(faceB) && filter->isFaceIncluded(faceA, faceB);
}

// The sign of count picks the list, negative for starts and positive for ends, and its size is the
// number of equal records: -2 adds two starts. Failure to grow is not returned but kept in
// m_outOfMemory, which run checks once all pierces are done.
void zvaiBooleanOperation::addSortVertices(zvUint32 feature, int vertex, int index, int count)
{
    ZV_ASSERT(0x4C6E0A30, count != 0, "count != 0");
    zvArray<SortVertex>& dst = count < 0 ? m_startVertices : m_endVertices;
    const int n = count < 0 ? -count : count;
    SortVertex* p = dst.expandBy(n);
    if (!p)
    {
        m_outOfMemory = true;
        ZV_ASSERT(0x4C6E0A31, false,
                  (count < 0 ? "zvaiArrayUtil::isOk(m_startVertices)" : "zvaiArrayUtil::isOk(m_endVertices)"));
        return;
    }
    for (int i = 0; i < n; ++i)
    {
        p[i].m_feature = feature;
        p[i].m_index = index;
        p[i].m_vertex = vertex;
        p[i].m_sortKey = 0.0f;
    }
}

// One feature number per face pair, handed out in order of first use. The key keeps A's face in
// the high half and B's in the low half, so faceA = 2 and faceB = 5 make 0x0000000200000005;
// buildOutputEdges takes it apart the same way. Note that B's face comes first in the parameters.
zvUint32 zvaiBooleanOperation::getFaceFaceFeature(int faceB, int faceA)
{
    const zvUint64 key = zvUint64(zvUint32(faceB)) | (zvUint64(zvUint32(faceA)) << 32);
    // Stored values are 32-bit features, so 64 set bits cannot be mistaken for one of them.
    const zvUint64 found = m_featureMap.getWithDefault(key, ~zvUint64(0));
    if (found != ~zvUint64(0))
    {
        return zvUint32(found);
    }
    const zvUint32 f = zvUint32(m_nextFaceFaceFeature++);
    zvResult inserted;
    m_featureMap.tryInsert(key, zvUint64(f), inserted);
    // Unrecorded, the pair would get a second feature on its next pierce.
    m_outOfMemory = m_outOfMemory || inserted.isFailure();
    return f;
}

// Tests the shared segment once and records the result for each directed edge of the group. An
// edge of A gets the pierce vertex both as a start and as an end, so its records a, v and v, b
// later pair into a-v and v-b. The face pair gets it on one side only, as one end of a cut line.
void zvaiBooleanOperation::intersectUniqueEdgeAFaceB(int u, int faceB, zvaiBooleanFilter* filter,
                                                     const zvAabb* faceBox)
{
    const Edge* const* begin = m_a.m_uniqueEdges.getUniqueEdgeBegin(u);
    const Edge* const* end = m_a.m_uniqueEdges.getUniqueEdgeEnd(u);
    bool any = false;
    // Finding one included pair first saves the pierce test for groups the filter or the bad-face
    // marks rule out entirely.
    for (const Edge* const* it = begin; it != end && !any; ++it)
    {
        any = pairIncluded(filter, int((*it)->m_face), faceB);
    }
    if (!any)
    {
        return;
    }
    const Edge& r = **begin;
    zvVector4f point;
    const int c = pierceEdgeFace(true, r, faceB, point, faceBox);
    if (c == 0)
    {
        return;
    }
    // This is the vertex's number in the output, where pierce points follow A's own vertices: with
    // 8 vertices in A, the third point is number 10. It holds only if exactly one point is pushed
    // at the end, after the records.
    const int v = m_firstIntersectVertex + m_intersectVertices.getSize();
    const Edge* edgesA = m_a.m_geometry->m_edges.begin();
    for (const Edge* const* it = begin; it != end; ++it)
    {
        const Edge& e = **it;
        if (!pairIncluded(filter, int(e.m_face), faceB))
        {
            continue;
        }
        // The index comes from pointer distance, which relies on the unique-edge groups pointing
        // into the operand's own edge array.
        const int k = int(&e - edgesA);
        if (k < 0 || k >= m_a.m_geometry->m_edges.getSize())
        {
            ZV_ASSERT(0x4C6E0A32, false, "int(edgeIndex) < m_a.m_geometry->m_edges.getSize()");
            continue;
        }
        m_edgeAIntersected.set(k);
        // One of these two calls has a negative count whichever sign c has, so the edge always
        // gains as many starts as ends.
        addSortVertices(zvUint32(k), v, k, -c);
        addSortVertices(zvUint32(k), v, k, c);
        const zvUint32 f = getFaceFaceFeature(faceB, int(e.m_face));
        // c was measured along the first edge of the group; one running the other way meets the
        // face from the other side, so its count is negated.
        const int m = e.m_a == r.m_a ? c : -c;
        addSortVertices(f, v, int(e.m_face), -m);
    }
    // The push stands first in the expression, so it happens even when the flag is already set and
    // later vertex numbers stay in step.
    m_outOfMemory = !pushed(m_intersectVertices, point) || m_outOfMemory;
}

// The counterpart for B's edges. The output holds no edges of B, so nothing is recorded for the
// edge itself, just one end of the cut line for each included face pair.
void zvaiBooleanOperation::intersectUniqueEdgeBFaceA(int faceA, int u, zvaiBooleanFilter* filter)
{
    const Edge* const* begin = m_b.m_uniqueEdges.getUniqueEdgeBegin(u);
    const Edge* const* end = m_b.m_uniqueEdges.getUniqueEdgeEnd(u);
    bool any = false;
    for (const Edge* const* it = begin; it != end && !any; ++it)
    {
        any = pairIncluded(filter, faceA, int((*it)->m_face));
    }
    if (!any)
    {
        return;
    }
    const Edge& r = **begin;
    zvVector4f point;
    const int c = pierceEdgeBFaceA(faceA, r, point);
    if (c == 0)
    {
        return;
    }
    const int v = m_firstIntersectVertex + m_intersectVertices.getSize();
    for (const Edge* const* it = begin; it != end; ++it)
    {
        const Edge& e = **it;
        if (!pairIncluded(filter, faceA, int(e.m_face)))
        {
            continue;
        }
        const zvUint32 f = getFaceFaceFeature(int(e.m_face), faceA);
        // The sign is opposite to the one used for A's edges. A face pair's line may begin at a
        // pierce of one kind and end at one of the other, and its starts and ends have to balance.
        addSortVertices(f, v, faceA, e.m_a == r.m_a ? c : -c);
    }
    m_outOfMemory = !pushed(m_intersectVertices, point) || m_outOfMemory;
}

//
// Candidate pairs
//

bool zvaiBooleanOperation::uniqueEdgeUsable(const GeometricInfo& info, int u) const
{
    // Every directed edge of the group shares the two end vertices, so one
    // usable face is enough; the pair test skips the others.
    for (const Edge* const* it = info.m_uniqueEdges.getUniqueEdgeBegin(u); it != info.m_uniqueEdges.getUniqueEdgeEnd(u);
         ++it)
    {
        if (info.isFaceUsable(int((*it)->m_face)))
        {
            return true;
        }
    }
    return false;
}

// Reads the vertices unchecked, so the caller must have seen uniqueEdgeUsable return true for u.
void zvaiBooleanOperation::uniqueEdgeAabb(const GeometricInfo& info, int u, zvAabb& out) const
{
    const Edge& r = **info.m_uniqueEdges.getUniqueEdgeBegin(u);
    out.setEmpty();
    out.includePoint(info.m_vertices[r.m_a]);
    out.includePoint(info.m_vertices[r.m_b]);
}

bool zvaiBooleanOperation::faceAabb(const GeometricInfo& info, int face, zvAabb& out) const
{
    // Both callers walk faces 1 .. count - 1 of the index, so face + 1 is a range start.
    const Edge* const* const* starts = info.m_faceEdges.m_faceStartEdges.begin();
    const Edge* const* cur = starts[face];
    const Edge* const* end = starts[face + 1];
    ZV_ASSERT(0x4C6E0A33, cur != end, "cur != end");
    out.setEmpty();
    for (; cur != end; ++cur)
    {
        // Start vertices are enough: the callers pass usable faces, whose edges form closed loops,
        // so each end is also the start of another edge.
        out.includePoint(info.m_vertices[(*cur)->m_a]);
    }
    return !out.isEmpty();
}

// Sorts by min x and writes end markers behind the last box. The markers sit in reserved room
// beyond the size, so getSize still gives the number of real boxes, and adding a box afterwards
// would overwrite them.
zvResult zvaiBooleanOperation::sortWithPadding(zvArray<AabbInt>& list)
{
    const int n = list.getSize();
    if (list.reserve(n + zv1AxisSweep::NUM_PADDING).isFailure())
    {
        return ZV_FAILURE;
    }
    if (n <= s_maxInsertionSortedBoxes)
    {
        AabbInt* boxes = list.begin();
        for (int i = 1; i < n; ++i)
        {
            if (boxes[i - 1].m_min[0] <= boxes[i].m_min[0])
            {
                continue;
            }
            const AabbInt x = boxes[i];
            int j = i;
            // Strictly greater, so boxes with equal min x keep their order and give the same pair
            // sequence as the radix sort.
            for (; j > 0 && boxes[j - 1].m_min[0] > x.m_min[0]; --j)
            {
                boxes[j] = boxes[j - 1];
            }
            boxes[j] = x;
        }
    }
    else
    {
        // Rounds up to a multiple of four for the sort's buffers: 33 boxes get room for 36.
        const int fixed = (n + 3) & ~3;
        if (m_sortKeys.reserve(fixed).isFailure() || m_sortedAabbs.reserve(fixed).isFailure())
        {
            return ZV_FAILURE;
        }
        m_sortKeys.setSizeUnchecked(fixed);
        m_sortedAabbs.setSizeUnchecked(fixed);
        zv1AxisSweep::sortAabbsUsingBuffers(list.begin(), n, m_sortKeys, m_sortedAabbs);
    }
    for (int i = 0; i < zv1AxisSweep::NUM_PADDING; ++i)
    {
        list.begin()[n + i].setEndMarker();
    }
    return ZV_SUCCESS;
}

zvResult zvaiBooleanOperation::collectUniqueEdgeAabbs(const GeometricInfo& info, const zvAabb& box,
                                                      zvArray<AabbInt>& out)
{
    out.clear();
    const int n = info.m_uniqueEdges.getNumUniqueEdges();
    // Room for all edges and the padding at once, so the unchecked growth below stays within the
    // storage.
    if (out.reserve(n + zv1AxisSweep::NUM_PADDING).isFailure())
    {
        return ZV_FAILURE;
    }
    for (int u = 0; u < n; ++u)
    {
        if (!uniqueEdgeUsable(info, u))
        {
            continue;
        }
        zvAabb e;
        uniqueEdgeAabb(info, u, e);
        if (boxesOverlap(e, box))
        {
            out.expandByUnchecked(1)->set(e, zvUint32(u));
        }
    }
    return sortWithPadding(out);
}

zvResult zvaiBooleanOperation::collectFaceAabbs(const GeometricInfo& info, const zvAabb& box, zvArray<AabbInt>& out)
{
    out.clear();
    const int n = info.m_faceEdges.getNumFaces();
    if (out.reserve(n + zv1AxisSweep::NUM_PADDING).isFailure())
    {
        return ZV_FAILURE;
    }
    for (int f = 1; f < n; ++f)
    {
        zvAabb fb;
        // The usability test has to come first: faceAabb reads vertices without checking their
        // indices and asserts on an empty face.
        if (!info.isFaceUsable(f) || !faceAabb(info, f, fb))
        {
            continue;
        }
        if (boxesOverlap(fb, box))
        {
            // Done after the overlap test, which would otherwise pass in z for faces far above or
            // below the other operand.
            widenZ(fb);
            out.expandByUnchecked(1)->set(fb, zvUint32(f));
        }
    }
    return sortWithPadding(out);
}

zvResult zvaiBooleanOperation::runIntersections(zvaiBooleanFilter* filter)
{
    // This counts range starts, one more than the number of faces, so 3 stands for faces 0 and 1
    // with face 1 as the triangle.
    const int numFacesA = m_a.m_faceEdges.m_faceStartEdges.getSize();
    if (numFacesA == 3 && m_a.m_geometry->getNumEdges() == 3)
    {
        // One triangle, the common case: the boxes are tested directly.
        const int numUnique = m_a.m_uniqueEdges.getNumUniqueEdges();
        ZV_ASSERT(0x4C6E0A34, numUnique == 3, "edgeList.getNumEdges() == 3");
        if (numUnique == 3)
        {
            zvAabb edgeBoxes[3];
            bool usable[3];
            for (int j = 0; j < 3; ++j)
            {
                // The box of an unusable edge would read its bad vertex indices.
                usable[j] = uniqueEdgeUsable(m_a, j);
                if (usable[j])
                {
                    uniqueEdgeAabb(m_a, j, edgeBoxes[j]);
                }
                else
                {
                    edgeBoxes[j].setEmpty();
                }
            }
            const int numFacesB = m_b.m_faceEdges.getNumFaces();
            for (int f = 1; f < numFacesB; ++f)
            {
                zvAabb fb;
                if (!m_b.isFaceUsable(f) || !faceAabb(m_b, f, fb))
                {
                    continue;
                }
                for (int j = 0; j < 3; ++j)
                {
                    if (usable[j] && boxesOverlap(edgeBoxes[j], fb))
                    {
                        // The face's box goes along so that shadows of ends outside its x range
                        // can be skipped. The sweep further down has no such box at hand and
                        // passes null.
                        intersectUniqueEdgeAFaceB(j, f, filter, &fb);
                    }
                }
            }
            const int numUniqueB = m_b.m_uniqueEdges.getNumUniqueEdges();
            for (int i = 0; i < numUniqueB; ++i)
            {
                if (!uniqueEdgeUsable(m_b, i))
                {
                    continue;
                }
                zvAabb eb;
                uniqueEdgeAabb(m_b, i, eb);
                // The same box that run gave to m_b.set when it recognised a single triangle, so
                // the edges left out of B's groups would have failed this test anyway.
                if (boxesOverlap(eb, m_a.m_aabb))
                {
                    intersectUniqueEdgeBFaceA(1, i, filter);
                }
            }
            return ZV_SUCCESS;
        }
    }

    if (collectUniqueEdgeAabbs(m_a, m_b.m_aabb, m_aabbsA).isFailure() ||
        collectFaceAabbs(m_b, m_a.m_aabb, m_aabbsB).isFailure())
    {
        return ZV_FAILURE;
    }
    {
        zv1AxisSweep::PairIterator it(m_aabbsA.begin(), m_aabbsA.getSize(), m_aabbsB.begin(), m_aabbsB.getSize());
        while (it.next())
        {
            intersectUniqueEdgeAFaceB(int(it.getKeyA()), int(it.getKeyB()), filter, ZV_NULL);
        }
    }
    // The two lists are filled a second time with exchanged contents: m_aabbsB now holds B's edges
    // and m_aabbsA the faces of A.
    if (collectUniqueEdgeAabbs(m_b, m_a.m_aabb, m_aabbsB).isFailure() ||
        collectFaceAabbs(m_a, m_b.m_aabb, m_aabbsA).isFailure())
    {
        return ZV_FAILURE;
    }
    {
        zv1AxisSweep::PairIterator it(m_aabbsB.begin(), m_aabbsB.getSize(), m_aabbsA.begin(), m_aabbsA.getSize());
        while (it.next())
        {
            // The arguments are crossed because the sweep's first list is B's edges: key B is the
            // face of A and key A the unique edge.
            intersectUniqueEdgeBFaceA(int(it.getKeyB()), int(it.getKeyA()), filter);
        }
    }
    return ZV_SUCCESS;
}

//
// Run
//

void zvaiBooleanOperation::run(zvResult& result, const zvaiEdgeGeometry& a, const zvaiEdgeGeometry& b,
                               zvaiEdgeGeometry& out, zvArray<FaceFaceEdgeRange>* ranges, zvaiBooleanFilter* filter)
{
    // The early returns that follow leave this value standing; it is replaced when an operand has
    // no edges and by the last step.
    result = ZV_FAILURE;
    if (!filter)
    {
        ZV_ASSERT(0x4C6E0A40, false, "filter");
        return;
    }
    // out is cleared and filled while both operands are still being read through pointers.
    if (&out == &a || &out == &b)
    {
        ZV_ASSERT(0x4C6E0A41, false, "the output geometry must not be an operand");
        return;
    }
    // Without edges on one side nothing can be cut, so the output is A unchanged.
    if (b.getNumEdges() == 0 || a.getNumEdges() == 0)
    {
        result = out.set(a);
        return;
    }
    if (m_edgeAIntersected.getSize() != 0)
    {
        ZV_ASSERT(0x4C6E0A42, false, "m_edgeAIntersected.getSize() == 0");
        reset();
    }

    m_intersectVertices.clear();
    m_startVertices.clear();
    m_endVertices.clear();
    m_featureMap.clear();
    m_outOfMemory = false;
    if (ranges)
    {
        ranges->clear();
    }

    // With one triangle for A, B's edges are only met where their box meets A's: B's
    // groups of edges are formed for those alone, the only ones the triangle path visits.
    const bool aSet = m_a.set(a).isSuccess();
    const bool oneTriangle = aSet && m_a.m_faceEdges.m_faceStartEdges.getSize() == 3 && a.getNumEdges() == 3 &&
                             m_a.m_uniqueEdges.getNumUniqueEdges() == 3;
    // A has to be set before B, as the box that limits B's edge groups is the one computed for A.
    if (!aSet || m_b.set(b, oneTriangle ? &m_a.m_aabb : ZV_NULL).isFailure())
    {
        ZV_ASSERT(0x4C6E0A43, false, "an operand's edges name faces out of range (or storage ran out)");
        reset();
        return;
    }
    zvResult setupResult = ZV_SUCCESS;
    // The filter receives both face indexes, so it cannot be set up before the operands are.
    filter->setup(setupResult, &m_a.m_faceEdges, &m_b.m_faceEdges);
    if (setupResult.isFailure())
    {
        return;
    }

    out.m_edges.clear();
    out.m_faces.clear();
    if (out.m_faces.reserve(a.getNumFaces()).isFailure())
    {
        return;
    }
    out.m_faces.append(a.m_faces.begin(), a.getNumFaces());

    const int numEdgesA = a.getNumEdges();
    if (m_edgeAIntersected.tryResize(numEdgesA, 0).isFailure())
    {
        return;
    }
    // Features are numbered in three ranges: A's directed edges, then a range set aside for B's
    // unique edges, then face pairs. With 12 edges in A and 18 in B, A has 0 to 11, B 12 to 29,
    // and the first face pair is 30. No pierce is filed under B's range, and buildOutputEdges
    // rejects it.
    m_firstEdgeBFeature = numEdgesA;
    m_firstFaceFaceFeature = m_nextFaceFaceFeature = numEdgesA + m_b.m_uniqueEdges.getNumUniqueEdges();
    m_firstIntersectVertex = a.getNumVertices();

    // Pierces that could not be recorded would leave edges unsplit.
    if (runIntersections(filter).isFailure() || m_outOfMemory)
    {
        return;
    }

    const int numFaces = m_a.m_faceEdges.getNumFaces();
    if (m_faceNormals.reserve(zvMax2(numFaces, 8)).isFailure())
    {
        return;
    }
    m_faceNormals.setSizeUnchecked(numFaces);
    for (int f = 1; f < numFaces; ++f)
    {
        // A bad face's edges may name missing vertices: it keeps the default normal.
        if (m_a.isFaceUsable(f))
        {
            a.calcNormalFromEdges(m_a.m_faceEdges.getFaceEdgesBegin(zvUint32(f)),
                                  m_a.m_faceEdges.getFaceEdgesEnd(zvUint32(f)), m_faceNormals[f]);
        }
        else
        {
            m_faceNormals[f].set(1.0f, 0.0f, 0.0f, 0.0f);
        }
    }

    // Has to run between finding the pierces and pairing them: it reads the marks set on A's edges
    // and adds the original ends of the marked ones to the record lists.
    if (copyUnintersectedEdges(out).isFailure())
    {
        return;
    }

    const int numVertices = a.getNumVertices() + m_intersectVertices.getSize();
    if (out.m_vertices.reserve(numVertices).isFailure())
    {
        return;
    }
    out.m_vertices.clear();
    // A's vertices first and pierce points second is the numbering the records already use;
    // unsplit edges keep their indices for the same reason.
    out.m_vertices.append(a.m_vertices.begin(), a.getNumVertices());
    out.m_vertices.append(m_intersectVertices.begin(), m_intersectVertices.getSize());

    result = buildOutputEdges(out, ranges);
}

// An edge that was not pierced goes straight to the output. A pierced one adds its own first
// vertex to the starts and its last to the ends, which closes the chain of pieces that the pierce
// records left open at both ends.
zvResult zvaiBooleanOperation::copyUnintersectedEdges(zvaiEdgeGeometry& out)
{
    const zvaiEdgeGeometry& a = *m_a.m_geometry;
    const int numEdges = a.getNumEdges();
    int n = 0;
    for (int k = 0; k < numEdges; ++k)
    {
        n += m_edgeAIntersected.get(k);
    }
    // The room is exact for the unchecked pushes below: numEdges - n copies, and n further records
    // in each list.
    if (out.m_edges.reserve(numEdges - n).isFailure() ||
        m_startVertices.reserve(m_startVertices.getSize() + n).isFailure() ||
        m_endVertices.reserve(m_endVertices.getSize() + n).isFailure())
    {
        return ZV_FAILURE;
    }
    for (int k = 0; k < numEdges; ++k)
    {
        const Edge& e = a.m_edges[k];
        if (m_edgeAIntersected.get(k))
        {
            SortVertex s = {zvUint32(k), k, int(e.m_a), 0.0f};
            SortVertex t = {zvUint32(k), k, int(e.m_b), 0.0f};
            m_startVertices.pushBackUnchecked(s);
            m_endVertices.pushBackUnchecked(t);
        }
        else
        {
            out.m_edges.pushBackUnchecked(e);
        }
    }
    ZV_ASSERT(0x4C6E0A44, out.m_edges.getSize() == numEdges - n, "dstEdges == geomOut.m_edges.end()");
    return ZV_SUCCESS;
}

zvResult zvaiBooleanOperation::buildOutputEdges(zvaiEdgeGeometry& out, zvArray<FaceFaceEdgeRange>* ranges)
{
    zvAlgorithm::sortRecords(m_startVertices.begin(), m_startVertices.getSize(), LessFeature());
    zvAlgorithm::sortRecords(m_endVertices.begin(), m_endVertices.getSize(), LessFeature());

    const int numFaceFace = m_nextFaceFaceFeature - m_firstFaceFaceFeature;
    // The map from face pairs to features is turned round here, so that a feature leads back to
    // its faces. This is needed only when ranges are asked for; otherwise the face of B is not
    // passed on.
    if (ranges)
    {
        if (m_featureFacePairMap.reserve(numFaceFace).isFailure())
        {
            return ZV_FAILURE;
        }
        m_featureFacePairMap.setSizeUnchecked(numFaceFace);
        for (auto it = m_featureMap.getIterator(); m_featureMap.isValid(it); it = m_featureMap.getNext(it))
        {
            const zvUint64 key = m_featureMap.getKey(it);
            const int index = int(m_featureMap.getValue(it)) - m_firstFaceFaceFeature;
            if (index >= 0 && index < numFaceFace)
            {
                m_featureFacePairMap[index].m_faceA = zvInt32(zvUint32(key >> 32));
                m_featureFacePairMap[index].m_faceB = zvInt32(zvUint32(key));
            }
        }
    }
    m_faceFaceEdges.clear();

    const zvaiEdgeGeometry& a = *m_a.m_geometry;
    const SortVertex* s = m_startVertices.begin();
    const SortVertex* e = m_endVertices.begin();
    const int nS = m_startVertices.getSize();
    const int nE = m_endVertices.getSize();
    const int numOutVertices = out.getNumVertices();
    int i = 0;
    int j = 0;
    LessFeature less;
    while (i < nS || j < nE)
    {
        // Runs of one (feature, index) in both lists; the lists are walked
        // side by side so an unpaired run can never make either overrun.
        const bool haveS = i < nS;
        const bool haveE = j < nE;
        // Takes the smaller of the two heads, and the start when they are equal. At least one of
        // the two run lengths is then non-zero, so each turn of the loop moves on.
        const SortVertex& key = (!haveE || (haveS && !less(e[j], s[i]))) ? s[i] : e[j];
        int ks = 0;
        while (i + ks < nS && s[i + ks].m_feature == key.m_feature && s[i + ks].m_index == key.m_index)
        {
            ks++;
        }
        int ke = 0;
        while (j + ke < nE && e[j + ke].m_feature == key.m_feature && e[j + ke].m_index == key.m_index)
        {
            ke++;
        }
        const zvUint32 feature = key.m_feature;
        const bool isEdgeA = feature < zvUint32(m_firstEdgeBFeature);
        bool ok = ks == ke && ks > 0 && !_isEdgeBFeature(feature) && feature != s_endFeature;
        for (int k = 0; ok && k < ks; ++k)
        {
            ok = s[i + k].m_vertex >= 0 && s[i + k].m_vertex < numOutVertices && e[j + k].m_vertex >= 0 &&
                 e[j + k].m_vertex < numOutVertices;
        }
        if (isEdgeA && (key.m_index < 0 || key.m_index >= a.getNumEdges()))
        {
            ok = false;
        }
        if (!ok)
        {
            ZV_ASSERT(0x4C6E0A45, ks == ke, "s->m_feature == e->m_feature");
            ZV_ASSERT(0x4C6E0A46, ks == ke, "s->m_index == e->m_index");
            ZV_WARN(0x4C6E0A47,
                    "Edge geometry boolean: the pieces of feature " << int(feature) << " do not pair; left out.");
            // An edge of A whose records do not pair is copied whole, so its face keeps its
            // outline; the records of a face pair are dropped.
            if (isEdgeA && key.m_index >= 0 && key.m_index < a.getNumEdges() &&
                !pushed(out.m_edges, a.m_edges[key.m_index]))
            {
                return ZV_FAILURE;
            }
            i += ks;
            j += ke;
            continue;
        }

        SortVertex* rs = m_startVertices.begin() + i;
        SortVertex* re = m_endVertices.begin() + j;
        const int k = ks;
        if (k > 1)
        {
            // Sums all ends minus all starts. Along a split edge the pierce points occur on both
            // sides and cancel, which leaves the direction from the edge's first vertex to its
            // last.
            P4 dir = {{0, 0, 0, 0}};
            for (int q = 0; q < k; ++q)
            {
                const P4 pe = load(out.m_vertices[re[q].m_vertex]);
                const P4 ps = load(out.m_vertices[rs[q].m_vertex]);
                for (int c = 0; c < 3; ++c)
                {
                    dir.v[c] += pe.v[c] - ps.v[c];
                }
            }
            for (int q = 0; q < k; ++q)
            {
                rs[q].m_sortKey = dot3(load(out.m_vertices[rs[q].m_vertex]), dir);
                re[q].m_sortKey = dot3(load(out.m_vertices[re[q].m_vertex]), dir);
            }
            // Starts and ends are ordered separately along dir and paired by rank. On a line in x
            // with starts 5 and 0 and ends 3 and 9, dir is 7, the keys sort to 0, 35 and 21, 63,
            // and the pieces are 0-3 and 5-9.
            zvAlgorithm::sortRecords(rs, k, LessKey());
            zvAlgorithm::sortRecords(re, k, LessKey());
        }

        if (isEdgeA)
        {
            const Edge& edge = a.m_edges[key.m_index];
            // A pierce point very close to the edge's end can round to a key that sorts past it.
            // Bringing the original vertices back to the first start and the last end keeps the
            // chain attached to the neighbouring edges.
            if (rs[0].m_vertex != int(edge.m_a))
            {
                for (int q = 1; q < k; ++q)
                {
                    if (rs[q].m_vertex == int(edge.m_a))
                    {
                        const SortVertex t = rs[0];
                        rs[0] = rs[q];
                        rs[q] = t;
                        break;
                    }
                }
            }
            if (re[k - 1].m_vertex != int(edge.m_b))
            {
                for (int q = 0; q < k - 1; ++q)
                {
                    if (re[q].m_vertex == int(edge.m_b))
                    {
                        const SortVertex t = re[k - 1];
                        re[k - 1] = re[q];
                        re[q] = t;
                        break;
                    }
                }
            }
            Edge* dst = out.m_edges.expandBy(k);
            if (!dst)
            {
                return ZV_FAILURE;
            }
            for (int q = 0; q < k; ++q)
            {
                // The pieces inherit the face and data of the edge they were cut from.
                dst[q].set(zvUint32(rs[q].m_vertex), zvUint32(re[q].m_vertex), edge.m_face, edge.m_data);
            }
        }
        else
        {
            // For a face pair the records carry A's face in m_index. B's face travels in m_data as
            // far as the ranges and does not reach the output edges.
            const int faceA = key.m_index;
            zvUint32 data = 0;
            if (ranges)
            {
                const int fi = int(feature) - m_firstFaceFaceFeature;
                if (fi >= 0 && fi < m_featureFacePairMap.getSize())
                {
                    const FacePair& pair = m_featureFacePairMap[fi];
                    ZV_ASSERT(0x4C6E0A48, pair.m_faceA == faceA, "facePair.m_faceA == faceAIndex");
                    data = zvUint32(pair.m_faceB);
                }
            }
            Edge* dst = m_faceFaceEdges.expandBy(k);
            if (!dst)
            {
                return ZV_FAILURE;
            }
            for (int q = 0; q < k; ++q)
            {
                dst[q].set(zvUint32(rs[q].m_vertex), zvUint32(re[q].m_vertex), zvUint32(faceA), data);
            }
        }
        i += ks;
        j += ke;
    }
    return addFaceFaceEdges(out, ranges);
}

// Groups the cut lines by A's face, the third field of an edge, because lines left in one face by
// different faces of B can cross and have to be split against each other.
zvResult zvaiBooleanOperation::addFaceFaceEdges(zvaiEdgeGeometry& out, zvArray<FaceFaceEdgeRange>* ranges)
{
    const int n = m_faceFaceEdges.getSize();
    zvAlgorithm::sortRecords(m_faceFaceEdges.begin(), n,
                             [](const Edge& x, const Edge& y) { return lessByThirdField(&x, &y) != 0; });
    int i = 0;
    while (i < n)
    {
        const zvUint32 face = m_faceFaceEdges[i].m_face;
        int k = 1;
        while (i + k < n && m_faceFaceEdges[i + k].m_face == face)
        {
            k++;
        }
        if (int(face) < m_faceNormals.getSize())
        {
            if (splitFaceFaceEdgesOfFace(m_faceNormals[int(face)], m_faceFaceEdges.begin() + i, k, int(face), ranges,
                                         out)
                    .isFailure())
            {
                return ZV_FAILURE;
            }
        }
        else
        {
            ZV_ASSERT(0x4C6E0A49, false, "face index inside the normal array");
        }
        i += k;
    }
    return ZV_SUCCESS;
}

// Splits the cut lines of one face of A where they cross, then writes the pieces to out. Crossings
// are found in the coordinate plane that the face's normal is nearest to, with the third
// coordinate as height. New points are appended to out.m_vertices.
zvResult zvaiBooleanOperation::splitFaceFaceEdgesOfFace(const zvVector4f& normal, const Edge* edges, int numEdges,
                                                        int faceA, zvArray<FaceFaceEdgeRange>* ranges,
                                                        zvaiEdgeGeometry& out)
{
    m_edgeEdgeIntersects.clear();
    if (m_edgeEdgeIntersects.reserve(32).isFailure())
    {
        return ZV_FAILURE;
    }
    const P4 nrm = load(normal);
    int h = 2;
    {
        const float ax = std::fabs(nrm.v[0]), ay = std::fabs(nrm.v[1]), az = std::fabs(nrm.v[2]);
        // Ties go to the later axis.
        if (az >= ay && az >= ax)
            h = 2;
        else if (ay >= ax)
            h = 1;
        else
            h = 0;
    }
    // The two kept axes stay in ascending order: a normal of (0.1, -0.9, 0.4) gives h = 1 with x
    // and z kept. The projection merely reorders coordinates, so unproject restores them without
    // rounding.
    const int c0 = h == 0 ? 1 : 0;
    const int c1 = h == 2 ? 1 : 2;
    auto project = [&](const P4& p)
    {
        P4 r = {{p.v[c0], p.v[c1], p.v[h], p.v[3]}};
        return r;
    };
    auto unproject = [&](const P4& q)
    {
        P4 r;
        r.v[c0] = q.v[0];
        r.v[c1] = q.v[1];
        r.v[h] = q.v[2];
        r.v[3] = q.v[3];
        return r;
    };

    m_aabbsA.clear();
    if (m_aabbsA.reserve(numEdges + zv1AxisSweep::NUM_PADDING).isFailure())
    {
        return ZV_FAILURE;
    }
    // A margin on all sides, so that segments whose boxes merely touch or are flat are still
    // offered as pairs.
    const zvVector4f grow = toVector(P4{{0.001f, 0.001f, 0.001f, 0.0f}});
    for (int i = 0; i < numEdges; ++i)
    {
        ZV_ASSERT(0x4C6E0A4A, int(edges[i].m_face) == faceA, "edgeA.m_face == faceAIndex");
        zvAabb box;
        box.setEmpty();
        box.includePoint(out.m_vertices[edges[i].m_a]);
        box.includePoint(out.m_vertices[edges[i].m_b]);
        box.m_min.setSub(box.m_min, grow);
        box.m_max.setAdd(box.m_max, grow);
        m_aabbsA.expandByUnchecked(1)->set(box, zvUint32(i));
    }
    if (sortWithPadding(m_aabbsA).isFailure())
    {
        return ZV_FAILURE;
    }

    zv1AxisSweep::IteratorAA it(m_aabbsA.begin(), m_aabbsA.getSize());
    while (it.next())
    {
        const int i = int(it.getKeyA());
        const int j = int(it.getKeyB());
        const Edge& ei = edges[i];
        const Edge& ej = edges[j];
        // Lines that share a vertex already meet there, and a split at that point would add a
        // piece of no length.
        if (ei.m_a == ej.m_a || ei.m_a == ej.m_b || ei.m_b == ej.m_a || ei.m_b == ej.m_b)
        {
            continue;
        }
        // Held by value, because appending the crossing below can move the vertex array while
        // these points are still in use.
        const P4 ai = load(out.m_vertices[ei.m_a]), bi = load(out.m_vertices[ei.m_b]);
        const P4 aj = load(out.m_vertices[ej.m_a]), bj = load(out.m_vertices[ej.m_b]);
        const P4 pai = project(ai), pbi = project(bi), paj = project(aj), pbj = project(bj);
        auto samePlane = [](const P4& x, const P4& y) { return x.v[0] == y.v[0] && x.v[1] == y.v[1]; };
        P4 point;
        bool found = false;
        // Ends that coincide in the plane under different vertex numbers are settled without
        // interpolation: the crossing is the end of edge i itself.
        if (samePlane(pai, paj) || samePlane(pai, pbj))
        {
            point = ai;
            found = true;
        }
        else if (samePlane(pbi, paj) || samePlane(pbi, pbj))
        {
            point = bi;
            found = true;
        }
        else
        {
            ShadowResult r;
            clearEvent(r);
            const zvVector4f vai = toVector(pai), vbi = toVector(pbi), vaj = toVector(paj), vbj = toVector(pbj);
            // The ties depend on which segment plays A, so a touch that one order does not count
            // is tried with the roles exchanged.
            if (crossSegmentsX(vai, vbi, vaj, vbj, r) != 0 || crossSegmentsX(vaj, vbj, vai, vbi, r) != 0)
            {
                point = unproject(load(r.m_upper));
                found = true;
            }
        }
        if (!found)
        {
            continue;
        }
        const int v = out.getNumVertices();
        EdgeEdgeIntersect* rec = pushed(out.m_vertices, toVector(point)) ? m_edgeEdgeIntersects.expandBy(2) : ZV_NULL;
        if (!rec)
        {
            return ZV_FAILURE;
        }
        P4 di, dj, qi, qj;
        for (int c = 0; c < 4; ++c)
        {
            di.v[c] = bi.v[c] - ai.v[c];
            dj.v[c] = bj.v[c] - aj.v[c];
            qi.v[c] = point.v[c] - ai.v[c];
            qj.v[c] = point.v[c] - aj.v[c];
        }
        // The key is the distance along the edge times its length: crossings at 1 and 3 on an edge
        // of length 4 get 4 and 12. It serves to order the crossings within one edge, so the scale
        // does not matter.
        rec[0] = {i, v, dot3(qi, di)};
        rec[1] = {j, v, dot3(qj, dj)};
    }

    const int numRecords = m_edgeEdgeIntersects.getSize();
    zvAlgorithm::sortRecords(m_edgeEdgeIntersects.begin(), numRecords,
                             [](const EdgeEdgeIntersect& x, const EdgeEdgeIntersect& y)
                             { return lessByIndexThenValue(&x, &y) != 0; });

    int r = 0;
    for (int i = 0; i < numEdges; ++i)
    {
        const int firstOut = out.getNumEdges();
        int prev = int(edges[i].m_a);
        auto addLink = [&](int p, int q)
        {
            Edge* dst = out.m_edges.expandBy(2);
            if (!dst)
            {
                return false;
            }
            // The face lies on both sides of a cut line, so each piece is written in both
            // directions. That also adds equal starts and ends, and the face's edges still form
            // closed loops.
            dst[0].set(zvUint32(p), zvUint32(q), zvUint32(faceA), 0);
            dst[1].set(zvUint32(q), zvUint32(p), zvUint32(faceA), 0);
            return true;
        };
        while (r < numRecords && m_edgeEdgeIntersects[r].m_edge < i)
        {
            r++;
        }
        // The records are sorted by edge and then by position, so one pass serves all edges. With
        // crossings v1 and v2 an edge becomes a-v1, v1-v2, v2-b, which makes six output edges.
        for (; r < numRecords && m_edgeEdgeIntersects[r].m_edge == i; ++r)
        {
            if (!addLink(prev, m_edgeEdgeIntersects[r].m_vertex))
            {
                return ZV_FAILURE;
            }
            prev = m_edgeEdgeIntersects[r].m_vertex;
        }
        if (!addLink(prev, int(edges[i].m_b)))
        {
            return ZV_FAILURE;
        }
        if (ranges)
        {
            // The range covers all pieces of one cut line, both directions counted, so its length
            // is 2 * (crossings + 1).
            FaceFaceEdgeRange range = {faceA, zvInt32(edges[i].m_data), firstOut, out.getNumEdges() - firstOut};
            ranges->pushBack(range);
        }
    }
    return ZV_SUCCESS;
}
