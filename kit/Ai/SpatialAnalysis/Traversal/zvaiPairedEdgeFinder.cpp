/*
 * Finds stretches of nav-mesh boundary edges that face each other and clips each candidate to the
 * part that fits the offset and angle limits. buildAccelerationData gathers one section's boundary
 * edges and puts their boxes in a tree. findPairs then runs directSearch, which queries the end
 * section's tree with each start edge's enlarged box, and on request castSearch, which sweeps
 * edges over the other instance's faces. Both hand their candidates to testPair, which expects two
 * segments running the same way, so start points go in against the start edge's direction and are
 * swapped back when the pair is stored.
 */
#include <Ai/SpatialAnalysis/Traversal/zvaiPairedEdgeFinder.h>

#include <Ai/Pathfinding/NavMesh/zvaiNavMeshInstance.h>
#include <Common/Base/System/Error/zvWarnOnce.h>
#include <Geometry/Internal/DataStructures/DynamicTree/zvcdDynamicAabbTree.h>

#include <cmath>

namespace
{
    constexpr zvReal EPS = 1.1920929e-07f;
    /// How far outside its edge, away from the edge's face, a cast search's segment runs.
    constexpr zvReal CAST_OFFSET = 0.02f;

    struct V3
    {
        zvReal x, y, z;

        V3() : x(0), y(0), z(0) {}
        V3(zvReal x_, zvReal y_, zvReal z_) : x(x_), y(y_), z(z_) {}
        explicit V3(const zvVector4f& v) : x(v.getComponent<0>()), y(v.getComponent<1>()), z(v.getComponent<2>()) {}

        V3 operator+(const V3& b) const { return V3(x + b.x, y + b.y, z + b.z); }
        V3 operator-(const V3& b) const { return V3(x - b.x, y - b.y, z - b.z); }
        V3 operator*(zvReal s) const { return V3(x * s, y * s, z * s); }
        zvReal dot(const V3& b) const { return x * b.x + y * b.y + z * b.z; }
        V3 cross(const V3& b) const { return V3(y * b.z - z * b.y, z * b.x - x * b.z, x * b.y - y * b.x); }
        zvReal length() const { return std::sqrt(dot(*this)); }
        V3 normalized() const
        {
            const zvReal l = length();
            return l > 0 ? *this * (1.0f / l) : V3();
        }
        zvVector4f toVector() const { return zvVector4f(x, y, z, 0.0f); }
    };

    V3 lerp(const V3& a, const V3& b, zvReal t)
    {
        return a + (b - a) * t;
    }

    /// v without its part along up.
    V3 nonVertical(const V3& v, const V3& up)
    {
        return v - up * v.dot(up);
    }

    /// The coordinates of v in which up is exactly 0.
    V3 maskedHorizontal(const V3& v, const V3& up)
    {
        // With up (0, 0, 1) this equals nonVertical. With a tilted up such as (0.6, 0, 0.8) only y
        // is kept, since x and z both have a share of up.
        return V3(up.x == 0 ? v.x : 0, up.y == 0 ? v.y : 0, up.z == 0 ? v.z : 0);
    }

    bool isNearZero(const V3& v)
    {
        return std::fabs(v.x) <= EPS && std::fabs(v.y) <= EPS && std::fabs(v.z) <= EPS;
    }

    /// Narrows [lo, hi] to the parameters where the value, linear from v0 at 0 to v1 at 1, lies in
    /// [min, max) (a constant) or between the crossings of min and max (otherwise).
    void clipWindow(zvReal v0, zvReal v1, zvReal min, zvReal max, zvReal& lo, zvReal& hi)
    {
        const zvReal slope = v1 - v0;
        if (std::fabs(slope) <= EPS)
        {
            if (!(min <= v0 && v0 < max))
            {
                // Marks the window empty for good: later calls can only lower hi, and testPair
                // clamps -1 to 0, which cannot exceed the clamped start.
                hi = -1.0f;
            }
            return;
        }
        // Values from 0 to 2 with a window of 0.5 to 1.5 cross at t = 0.25 and 0.75. Falling
        // values, 2 to 0, give the crossings in reverse order, hence the fmin and fmax.
        const zvReal tMin = (min - v0) / slope;
        const zvReal tMax = (max - v0) / slope;
        lo = std::fmax(lo, std::fmin(tMin, tMax));
        hi = std::fmin(hi, std::fmax(tMin, tMax));
    }

    void getEdgeWorld(const zvaiNavMeshInstance& instance, int edge, zvVector4f& a, zvVector4f& b)
    {
        instance.getEdgePointsWorld(edge, a, b);
    }
} // namespace

zvaiPairedEdgeFinder::AccelerationData::AccelerationData() : m_edgeTree(ZV_NULL), m_instanceCasterData(ZV_NULL) {}

zvaiPairedEdgeFinder::AccelerationData::~AccelerationData()
{
    if (m_instanceCasterData != ZV_NULL)
    {
        m_instanceCasterData->removeReference();
    }
    if (m_edgeTree != ZV_NULL)
    {
        m_edgeTree->removeReference();
    }
    m_boundaryEdges.clearAndDeallocate();
}

zvUint32 zvaiPairedEdgeFinder::AccelerationData::getMemorySize() const
{
    // Each boundary edge counts 8 bytes for its two 32-bit indices, so 10 edges add 80. The
    // instance caster data is left out because the section's own total counts it separately.
    const int tree = m_edgeTree != ZV_NULL ? m_edgeTree->getMemoryFootprint() : 0;
    return zvUint32(tree) + 8u * zvUint32(m_boundaryEdges.getSize()) + 28u;
}

zvaiPairedEdgeFinder::AccelerationData*
zvaiPairedEdgeFinder::buildAccelerationData(const zvaiNavMeshInstance& instance,
                                            zvaiNavMeshInstanceSegmentCaster::AccelerationData* instanceCasterData)
{
    AccelerationData* data = new AccelerationData();
    if (instanceCasterData != ZV_NULL)
    {
        instanceCasterData->addReference();
        data->m_instanceCasterData = instanceCasterData;
    }
    for (int f = 0; f < instance.getNumFaces(); ++f)
    {
        if (instance.getFaceFlags(f) & zvaiNavMesh::FACE_HIDDEN)
        {
            continue;
        }
        const zvaiNavMesh::Face& face = instance.getFace(f);
        // User edges first, then the face's own.
        for (int pass = 0; pass < 2; ++pass)
        {
            const int begin = pass == 0 ? face.m_startUserEdgeIndex : face.m_startEdgeIndex;
            const int end = pass == 0 ? face.endUserEdgeIndex() : face.endEdgeIndex();
            for (int e = begin; begin >= 0 && e < end; ++e)
            {
                if (!instance.getEdge(e).hasOpposite())
                {
                    data->m_boundaryEdges.pushBack(BoundaryEdge{f, e});
                }
            }
        }
    }
    // The tree belongs to data from here on, so the failure path below gives up both the tree and
    // the caster reference by releasing data alone.
    data->m_edgeTree = new zvcdDynamicAabbTree();
    const int n = data->m_boundaryEdges.getSize();
    if (data->m_edgeTree->reserveLeaves(n).isFailure())
    {
        data->removeReference();
        return ZV_NULL;
    }
    for (int i = 0; i < n; ++i)
    {
        zvVector4f a, b;
        getEdgeWorld(instance, data->m_boundaryEdges[i].m_edge, a, b);
        zvAabb box;
        box.m_min.setMin(a, b);
        box.m_max.setMax(a, b);
        // The leaf carries the array position, by which directSearch looks the edge up again, so
        // m_boundaryEdges must not be reordered or shortened once the tree is built.
        data->m_edgeTree->insert(box, zvUint32(i));
    }
    data->m_edgeTree->rebuild();
    return data;
}

zvaiPairedEdgeFinder::zvaiPairedEdgeFinder(const zvaiNavMeshInstance* startInstance, const AccelerationData* startData,
                                           const zvaiNavMeshInstance* endInstance, const AccelerationData* endData)
    : m_startInstance(startInstance), m_startData(startData), m_endInstance(endInstance), m_endData(endData)
{
    // A self pair lists the same instance twice and counts it twice, matching the two releases in
    // the destructor. Data may be null, in which case the searches return without adding pairs.
    const zvReferencedObject* held[] = {m_startInstance, m_startData, m_endInstance, m_endData};
    for (const zvReferencedObject* object : held)
    {
        if (object != ZV_NULL)
        {
            object->addReference();
        }
    }
}

zvaiPairedEdgeFinder::~zvaiPairedEdgeFinder()
{
    const zvReferencedObject* held[] = {m_endData, m_endInstance, m_startData, m_startInstance};
    for (const zvReferencedObject* object : held)
    {
        if (object != ZV_NULL)
        {
            object->removeReference();
        }
    }
}

void zvaiPairedEdgeFinder::findPairs(const Settings& settings, zvArray<EdgePair>& pairs) const
{
    pairs.clear();
    // A copy, because the cast searches still need the caller's window, whose low end must be 0 or
    // less, while the direct search gets a narrower one.
    Settings direct = settings;
    if (settings.m_searchAbove || settings.m_searchBelow)
    {
        ZV_ASSERT(0x3D7E9A01, settings.m_minHorizontalDelta <= 0, "settings.m_minHorizontalDelta <= 0");
        // End edges directly above or behind come from the cast searches only.
        direct.m_minHorizontalDelta = 0.01f;
    }
    directSearch(direct, pairs);
    if (settings.m_searchAbove)
    {
        castSearch(settings, true, pairs);
    }
    if (settings.m_searchBelow)
    {
        castSearch(settings, false, pairs);
    }
}

void zvaiPairedEdgeFinder::directSearch(const Settings& settingsIn, zvArray<EdgePair>& pairs) const
{
    Settings settings = settingsIn;
    if (settings.m_searchBelow)
    {
        settings.m_minHorizontalDelta = 0.0f;
        if (settings.m_maxHorizontalDelta <= 0)
        {
            return;
        }
    }
    if (m_startData == ZV_NULL || m_endData == ZV_NULL || m_endData->m_edgeTree == ZV_NULL)
    {
        return;
    }
    const bool sameSection = m_startInstance->getSectionUid() == m_endInstance->getSectionUid();
    // The box must reach as far as the larger of the two limits in magnitude: -0.5 and 2 give 2.
    // With up (0, 0, 1), e is then (2, 2, 0), so the box grows sideways while the height window
    // alone sets its vertical growth.
    const zvReal reach = std::fmax(std::fabs(settings.m_minHorizontalDelta), std::fabs(settings.m_maxHorizontalDelta));
    zvVector4f e;
    e.setSub(zvVector4f(1.0f, 1.0f, 1.0f, 0.0f), settings.m_up);
    e.mul(zvSimdReal(reach));
    zvVector4f lowUp, highUp;
    lowUp.setMul(settings.m_up, zvSimdReal(settings.m_minHeightDelta));
    highUp.setMul(settings.m_up, zvSimdReal(settings.m_maxHeightDelta));
    zvArray<zvUint32, zvContainerTempAllocator> hits;
    for (const BoundaryEdge& start : m_startData->m_boundaryEdges)
    {
        zvVector4f a, b;
        getEdgeWorld(*m_startInstance, start.m_edge, a, b);
        ZV_ASSERT(0x3D7E9A02, a.distanceToSquared(b).getReal() > EPS,
                  "left.distanceToSquared(right).isGreater(zvSimdReal_Eps)");
        zvAabb box;
        box.m_min.setMin(a, b);
        box.m_min.add(lowUp);
        box.m_min.sub(e);
        box.m_max.setMax(a, b);
        box.m_max.add(highUp);
        box.m_max.add(e);
        ZV_ASSERT(0x3D7E9A03, box.isValid(), "aabb.isValid()");
        hits.clear();
        m_endData->m_edgeTree->queryAabbIntoArray(box, hits);
        for (zvUint32 leaf : hits)
        {
            const BoundaryEdge& end = m_endData->m_boundaryEdges[int(leaf)];
            // Edge indices are numbered per instance, so equal indices mean the same edge only
            // within one section.
            if (sameSection && end.m_edge == start.m_edge)
            {
                continue;
            }
            zvVector4f c, d, p0, p1, q0, q1;
            getEdgeWorld(*m_endInstance, end.m_edge, c, d);
            // Boundary edges that face each other run in opposite directions, so the start edge
            // goes in as b, a to make the two parallel. The stored pair swaps both segments back,
            // which keeps each end point opposite its start point.
            if (testPair(b, a, c, d, settings, p0, p1, q0, q1))
            {
                pairs.pushBack(EdgePair{p1, p0, q1, q0, start.m_face, start.m_edge, end.m_face, end.m_edge});
            }
        }
    }
    hits.clearAndDeallocate();
}

zvaiPairedEdgeFinder::Cast zvaiPairedEdgeFinder::getBelowCast(const zvVector4f& a, const zvVector4f& b,
                                                              const Settings& settings)
{
    // With up (0, 0, 1), a = (0, 0, 0) and b = (1, 0, 0), d is (-1, 0, 0) and n is (0, -1, 0),
    // away from a face lying left of a to b. Heights of -3 to -1 then give a segment from (1,
    // -0.02, -3) to (0, -0.02, -3), swept up by 2.
    const V3 up(settings.m_up), o(b), d = V3(a) - V3(b);
    const V3 n = up.cross(d).normalized();
    const V3 start = o + up * settings.m_minHeightDelta + n * CAST_OFFSET;
    return Cast{start.toVector(), (start + d).toVector(),
                (up * (settings.m_maxHeightDelta - settings.m_minHeightDelta)).toVector()};
}

zvaiPairedEdgeFinder::Cast zvaiPairedEdgeFinder::getAboveCast(const zvVector4f& a, const zvVector4f& b,
                                                              const Settings& settings)
{
    // Runs along the end edge rather than against it, so n points into the face and is subtracted.
    // The heights change sign because the start surface lies below the end edge: a window of 1 to
    // 3 starts the cast 1 below the edge and sweeps it 2 further down.
    const V3 up(settings.m_up), o(a), d = V3(b) - V3(a);
    const V3 n = up.cross(d).normalized();
    const V3 start = o - up * settings.m_minHeightDelta - n * CAST_OFFSET;
    return Cast{start.toVector(), (start + d).toVector(),
                (up * (settings.m_minHeightDelta - settings.m_maxHeightDelta)).toVector()};
}

void zvaiPairedEdgeFinder::castSearch(const Settings& settings, bool above, zvArray<EdgePair>& pairs) const
{
    ZV_ASSERT(0x3D7E9A04, settings.m_minHorizontalDelta <= 0, "settings.m_minHorizontalDelta <= 0");
    ZV_ASSERT(0x3D7E9A05, settings.m_maxHorizontalDelta >= 0, "settings.m_maxHorizontalDelta >= 0");
    if (above)
    {
        // Heights are measured from start to end, so an end surface above needs both limits
        // positive and one below needs both negative. One Settings therefore cannot meet the
        // conditions of both searches.
        ZV_ASSERT(0x3D7E9A06, settings.m_minHeightDelta > 0, "settings.m_minHeightDelta > 0");
        ZV_ASSERT(0x3D7E9A07, settings.m_maxHeightDelta > 0, "settings.m_maxHeightDelta > 0");
    }
    else
    {
        ZV_ASSERT(0x3D7E9A08, settings.m_minHeightDelta < 0, "settings.m_minHeightDelta < 0");
        ZV_ASSERT(0x3D7E9A09, settings.m_maxHeightDelta < 0, "settings.m_maxHeightDelta < 0");
    }
    // Above: the end edges cast down over the start instance; below: the start edges over the end one.
    const zvaiNavMeshInstance* edgeInstance = above ? m_endInstance : m_startInstance;
    const AccelerationData* edgeData = above ? m_endData : m_startData;
    const zvaiNavMeshInstance* faceInstance = above ? m_startInstance : m_endInstance;
    const AccelerationData* faceData = above ? m_startData : m_endData;
    // Checked before the caster is created, so this return has nothing to release. Only the side
    // cast over needs caster data; the other side supplies just its edge list.
    if (edgeData == ZV_NULL || faceData == ZV_NULL || faceData->m_instanceCasterData == ZV_NULL)
    {
        ZV_WARN_ONCE(0x3D7E9A0A, "The above and below searches need the instance caster data of the instance they "
                                 "cast over; none ran");
        return;
    }
    zvaiNavMeshInstanceSegmentCaster* caster =
        new zvaiNavMeshInstanceSegmentCaster(faceInstance, faceData->m_instanceCasterData);
    // A cast stretch lies CAST_OFFSET outwards of its edge by construction, so the window's top is
    // raised past that offset: a window ending at 0 still keeps the surfaces straight above or below.
    Settings window = settings;
    // testPair sees the cast's offset as a horizontal distance of about 0.02, so an upper limit of
    // 0 becomes 0.04 and lets it through.
    window.m_maxHorizontalDelta += 2.0f * CAST_OFFSET;
    const zvVector4f noHeight(0.0f, 0.0f, 0.0f, 0.0f);
    zvaiIntervalPartition hits;
    for (const BoundaryEdge& edge : edgeData->m_boundaryEdges)
    {
        zvVector4f a, b;
        getEdgeWorld(*edgeInstance, edge.m_edge, a, b);
        const Cast cast = above ? getAboveCast(a, b, settings) : getBelowCast(a, b, settings);
        // The origin and d repeat the choice made in getAboveCast and getBelowCast, so a position
        // along the cast is the same position along the edge. A change to one must be made in the
        // other.
        const zvVector4f& origin = above ? a : b;
        zvVector4f d;
        d.setSub(above ? b : a, origin);
        hits.clear();
        caster->castSegment(cast.m_start, cast.m_end, cast.m_sweep, hits);
        for (const zvaiIntervalPartition::Interval& hit : hits.m_intervals)
        {
            zvVector4f onFace[2], onEdge[2];
            hit.toWorldSegment(cast.m_start, d, cast.m_sweep, onFace[0], onFace[1]);
            // The same stretch again, now measured from the edge itself with a zero sweep, so the
            // points lie on the edge without the cast's offset or height.
            hit.toWorldSegment(origin, d, noHeight, onEdge[0], onEdge[1]);
            const zvVector4f* startPoints = above ? onFace : onEdge;
            const zvVector4f* endPoints = above ? onEdge : onFace;
            zvVector4f p0, p1, q0, q1;
            if (testPair(startPoints[0], startPoints[1], endPoints[0], endPoints[1], window, p0, p1, q0, q1))
            {
                pairs.pushBack(above ? EdgePair{p1, p0, q1, q0, hit.m_intData, -1, edge.m_face, edge.m_edge}
                                     : EdgePair{p1, p0, q1, q0, edge.m_face, edge.m_edge, hit.m_intData, -1});
            }
        }
    }
    hits.m_intervals.clearAndDeallocate();
    caster->removeReference();
}

bool zvaiPairedEdgeFinder::testPair(const zvVector4f& p0In, const zvVector4f& p1In, const zvVector4f& q0In,
                                    const zvVector4f& q1In, const Settings& settings, zvVector4f& p0Out,
                                    zvVector4f& p1Out, zvVector4f& q0Out, zvVector4f& q1Out)
{
    ZV_ASSERT(0x3D7E9A0B, settings.m_angleMatched, "Non-angle-matched pairings not yet supported");
    const V3 up(settings.m_up);
    V3 p0(p0In), p1(p1In), q0(q0In), q1(q1In);

    const V3 dpH = maskedHorizontal(p1 - p0, up), dqH = maskedHorizontal(q1 - q0, up);
    const zvReal lp = dpH.length(), lq = dqH.length();
    if (lp < settings.m_minEdgeLength || lq < settings.m_minEdgeLength)
    {
        return false;
    }
    // The product test comes first so that a minimum edge length of 0 cannot lead to a division by
    // zero.
    if (lp * lq < EPS || dpH.dot(dqH) / (lp * lq) <= settings.m_cosMaxPlanarAngle)
    {
        return false;
    }

    const V3 npRaw = nonVertical(p1 - p0, up), nqRaw = nonVertical(q1 - q0, up);
    ZV_ASSERT(0x3D7E9A0C, !isNearZero(npRaw), "Start edge must not be parallel to up-vector");
    ZV_ASSERT(0x3D7E9A0D, !isNearZero(nqRaw), "End edge must not be parallel to up-vector");
    const V3 sum = npRaw.normalized() + nqRaw.normalized();
    // For unit vectors the squared length of the sum is 2 + 2cos, so this applies the planar angle
    // limit to the projections along up. A cosine limit of 0.5 gives 3: parallel edges score 4 and
    // pass, perpendicular ones score 2 and fail.
    if (sum.dot(sum) <= 2.0f * (settings.m_cosMaxPlanarAngle + 1.0f))
    {
        return false;
    }
    const V3 k = sum.normalized();
    const zvReal kp0 = k.dot(p0), kp1 = k.dot(p1), kq0 = k.dot(q0), kq1 = k.dot(q1);
    ZV_ASSERT(0x3D7E9A0E, kp0 < kp1 && kq0 < kq1, "planeDists(0) < planeDists(1) && planeDists(2) < planeDists(3)");
    // Both edges are measured along their bisector k and cut to the range they share. Spans of 0
    // to 4 and 1 to 6 share 1 to 4, so the start is cut at 0.25 and 1 and the end at 0 and 0.6.
    // Points with equal parameters then lie straight across from each other.
    const zvReal lo = std::fmax(kp0, kq0), hi = std::fmin(kp1, kq1);
    if (!(lo < hi))
    {
        return false;
    }
    {
        const V3 a = lerp(p0, p1, (lo - kp0) / (kp1 - kp0)), b = lerp(p0, p1, (hi - kp0) / (kp1 - kp0));
        const V3 c = lerp(q0, q1, (lo - kq0) / (kq1 - kq0)), d = lerp(q0, q1, (hi - kq0) / (kq1 - kq0));
        p0 = a, p1 = b, q0 = c, q1 = d;
    }

    const V3 dp = p1 - p0, dq = q1 - q0;
    // Taking out each segment's part along w, the horizontal normal of their mean direction,
    // leaves the angle seen from the side. Directions (4, 0, 0) and (4, 0, 4) give 16 / sqrt(16 *
    // 32), about 0.71. A product of 0 is treated as a right angle.
    const V3 w = up.cross((dp + dq) * 0.5f).normalized();
    const zvReal wp = w.dot(dp), wq = w.dot(dq);
    const zvReal product = (dp.dot(dp) - wp * wp) * (dq.dot(dq) - wq * wq);
    const zvReal cosSlope = product > 0 ? (dp.dot(dq) - wp * wq) / std::sqrt(product) : 0.0f;
    if (cosSlope <= settings.m_cosMaxRelativeSlopeAngle)
    {
        return false;
    }

    // For a start edge passed in reverse this points away from its face, so s is positive beyond
    // the edge and negative back over the face. The gaps are square to k, so s and h change
    // linearly from one end to the other, as clipWindow requires.
    const V3 outward = up.cross(dp);
    zvReal s[2], h[2];
    const V3 ends[2][2] = {{p0, q0}, {p1, q1}};
    for (int i = 0; i < 2; ++i)
    {
        const V3 gap = ends[i][1] - ends[i][0];
        const V3 across = nonVertical(gap, up);
        s[i] = across.dot(outward) < 0 ? -across.length() : across.length();
        h[i] = up.dot(gap);
    }
    zvReal tStart = 0.0f, tEnd = 1.0f;
    clipWindow(s[0], s[1], settings.m_minHorizontalDelta, settings.m_maxHorizontalDelta, tStart, tEnd);
    clipWindow(h[0], h[1], settings.m_minHeightDelta, settings.m_maxHeightDelta, tStart, tEnd);
    // Either bound may lie outside 0 to 1. A start of 1.4 becomes 1 and an end of -1 becomes 0, so
    // the points below never run past the segments.
    tStart = std::fmin(std::fmax(tStart, 0.0f), 1.0f);
    tEnd = std::fmin(std::fmax(tEnd, 0.0f), 1.0f);
    {
        const V3 a = lerp(p0, p1, tStart), b = lerp(p0, p1, tEnd);
        const V3 c = lerp(q0, q1, tStart), d = lerp(q0, q1, tEnd);
        p0 = a, p1 = b, q0 = c, q1 = d;
    }
    // The window may have cut a long overlap short, so the minimum is applied again, to the start
    // segment's horizontal length.
    if (nonVertical(p1 - p0, up).length() < settings.m_minEdgeLength)
    {
        return false;
    }
    p0Out = p0.toVector();
    p1Out = p1.toVector();
    q0Out = q0.toVector();
    q1Out = q1.toVector();
    // A reversed range such as 0.8 to 0.2 still has length and passes the check above, so it is
    // turned down here. The outputs are written by then, and both searches read them only on true.
    return tStart < tEnd;
}
