/*
 * Finds where a moving segment first meets the triangles of several geometries, and extracts the
 * highest edge profile inside a convex volume. Triangles are first turned into bounding-box trees
 * by buildAccelerationData, and addGeometry pairs that data with its geometry; both must happen
 * before a cast. The public casts all go through one private function, which queries the trees
 * with the box of the whole sweep and lets a collector run the exact cast per leaf. Each hit is
 * folded into one partition shared by all geometries, so the result is the earliest contact over
 * x. Hits carry a packed identity, which the profile code unpacks to find the edge behind each
 * piece of its envelope.
 */
#include <Ai/Internal/SegmentCasting/zvaiGeometrySegmentCaster.h>

#include <Ai/Internal/SegmentCasting/zvaiSegmentCastingUtil.h>
#include <Common/Base/Container/Set/zvSet.h>
#include <Common/Base/Math/Matrix/zvMatrix4Util.h>
#include <Common/Base/System/Error/zvError.h>
#include <Common/Base/Types/Geometry/zvGeometry.h>
#include <Common/Internal/GeometryProcessing/ConvexHull/zvgpConvexHull.h>

#include <cmath>

namespace
{
    typedef zvaiGeometrySegmentCaster Caster;
    typedef zvaiSegmentCastingUtil Util;
    typedef zvaiIntervalPartition Partition;

    // Lower bound for the squared length of the x axis in getExtremalProfile; it is the
    // single-precision epsilon.
    const zvReal s_floatEpsilon = 1.1920929e-07f;
    // About 0.00787, in units of x where left to right is 1. It is both the narrowest edge piece
    // the profile accepts and the tolerance for left and right mapping to 0 and 1.
    const zvReal s_inv127 = 1.0f / 127.0f;

    // Ignores w. Plane equations keep their constant there, so callers that want the plane value
    // add w themselves.
    zvReal dot3(const zvVector4f& a, const zvVector4f& b)
    {
        return a.dot<3>(b).getReal();
    }

    /// The point with w 0, so that differences and sums keep w 0.
    zvVector4f point3(const zvVector4f& p)
    {
        zvVector4f q = p;
        q.zeroComponent3();
        return q;
    }

    // Clearing w on both inputs gives a pure direction, which getExtremalProfile relies on when it
    // uses the result as a matrix column.
    zvVector4f diff(const zvVector4f& a, const zvVector4f& b)
    {
        zvVector4f d;
        d.setSub(point3(a), point3(b));
        return d;
    }

    // Both passes of buildAccelerationData apply this test, so a triangle left out of the face
    // tree contributes no edges either.
    bool triangleIndicesOk(const zvGeometry& geometry, const zvGeometry::Triangle& t)
    {
        const int n = geometry.m_vertices.getSize();
        return t.m_a >= 0 && t.m_a < n && t.m_b >= 0 && t.m_b < n && t.m_c >= 0 && t.m_c < n;
    }

    // Triangles past the end of a non-empty mask count as not selected: a 10-bit mask on 12
    // triangles leaves out 10 and 11. The size comparison comes first so that get is not called
    // beyond the mask.
    bool isSelected(const zvBitField& mask, int t)
    {
        return mask.getSize() == 0 || (t < mask.getSize() && mask.get(t) != 0);
    }

    // Taking the minimum and maximum per component makes the box valid whichever way round the
    // points are given.
    zvAabb boxOf(const zvVector4f& a, const zvVector4f& b)
    {
        zvAabb box;
        box.m_min.setMin(a, b);
        box.m_max.setMax(a, b);
        return box;
    }

    // The same key for both directions of an edge: (7, 3) and (3, 7) both give 0x0000000300000007.
    // The indices must not be negative, which triangleIndicesOk has ensured, and the lower one
    // ends up in the high half.
    zvUint64 edgeKey(int a, int b)
    {
        const int lo = a < b ? a : b;
        const int hi = a < b ? b : a;
        return (zvUint64(zvUint32(lo)) << 32) | zvUint64(zvUint32(hi));
    }

    /// The leaf casts of every query: the polygon cast of one primitive into the temporary
    /// partition, folded into the result as the earliest contact.
    class CastQuery : public zvcdAabbTreeQueries::AabbCollector
    {
    public:
        enum Mode
        {
            /// The triangle in place.
            MODE_FACE,
            /// The triangle in place, then its copy along the extrusion (the segment shifted back).
            MODE_DOUBLED_FACE,
            /// The wall of an edge along the extrusion.
            MODE_EDGE_WALL
        };

        // Keeps references to the geometry and its edge array, so the query must not outlive the
        // entry it was made for; cast creates a new one per geometry.
        CastQuery(Mode mode, const Util::Motion& motion, const zvVector4f& extrusion, const Caster::Geometry& geometry,
                  int geometryIndex)
            : m_mode(mode), m_motion(motion), m_shifted(motion), m_extrusion(extrusion),
              m_geometry(*geometry.m_geometry), m_edges(geometry.m_accelerationData->m_edges),
              m_geometryIndex(geometryIndex)
        {
            // Moving the segment back by the extrusion is equivalent to moving the triangle
            // forward: a copy at height 3 of a triangle at height 1 is met by a segment at 3
            // exactly when the segment lowered by 2 meets the original. A turned motion holds four
            // positions, all shifted. A translated one holds two positions and a displacement in
            // point 2, which is a direction and must stay as it is.
            const int numShifted = motion.m_turned ? 4 : 2;
            for (int i = 0; i < numShifted; ++i)
            {
                m_shifted.m_points[i].setSub(motion.m_points[i], extrusion);
            }
        }

        bool processLeaf(zvUint32 leafData, const zvcdTreeNodeView&) override
        {
            // Such a value does not fit the 28 node bits of the hit data. Testing it while still
            // unsigned also keeps the conversion to int from going negative.
            if (leafData >= Caster::MAX_NODE_INDEX)
            {
                return true;
            }
            const int node = int(leafData);
            if (m_mode == MODE_EDGE_WALL)
            {
                // Edges name vertices of the geometry they were built from; one that shrank since has lost them.
                if (node >= m_edges.getSize() || m_edges[node].m_b >= m_geometry.m_vertices.getSize())
                {
                    return true;
                }
                // The test of m_b above covers m_a too, because edges are stored with m_a not
                // greater than m_b.
                const Caster::ExtrudedEdge& edge = m_edges[node];
                const int data = int(Caster::packHitData(Caster::HITTYPE_EXTRUDED_EDGE, m_geometryIndex, node));
                merge(Util::castAgainstExtrudedEdge(m_motion, m_geometry.m_vertices[edge.m_a],
                                                    m_geometry.m_vertices[edge.m_b], m_extrusion, data, m_temp));
                return true;
            }
            const int data = int(Caster::packHitData(Caster::HITTYPE_FACE, m_geometryIndex, node));
            merge(Util::castAgainstGeometryTriangle(m_motion, m_geometry, node, data, m_temp));
            if (m_mode == MODE_DOUBLED_FACE)
            {
                // The copy keeps the triangle's node index and differs only in hit type, so a
                // reader of the partition can tell which of the two was met.
                const int shiftedData = int(Caster::packHitData(Caster::HITTYPE_EXTRUDED_FACE, m_geometryIndex, node));
                merge(Util::castAgainstGeometryTriangle(m_shifted, m_geometry, node, shiftedData, m_temp));
            }
            return true;
        }

        // Earliest contacts so far. The caster swaps its partition in before the query and out
        // again afterwards, so hits from earlier queries take part in the merge.
        Partition m_result;

    private:
        // Leaves m_temp empty, so the next primitive's cast starts without remains of this one.
        void merge(bool hit) { Caster::mergeEarliestHit(hit, m_temp, m_result); }

        Mode m_mode;
        Util::Motion m_motion;
        Util::Motion m_shifted;
        zvVector4f m_extrusion;
        const zvGeometry& m_geometry;
        const zvArray<Caster::ExtrudedEdge>& m_edges;
        int m_geometryIndex;
        // Holds a single primitive's hit between its cast and the merge.
        Partition m_temp;
    };

    /// Upper envelope of the clipped edges along the profile direction.
    class ExtremalProfileQuery : public zvcdAabbTreeQueries::AabbCollector
    {
    public:
        // The hull, geometry, edges and profile are held by reference. All geometries write to the
        // same profile, so the envelope compares edges across geometries; the geometry index kept
        // here tells their pieces apart.
        ExtremalProfileQuery(const zvgpConvexHull& hull, const zvVector4f& xEqn, const zvVector4f& profileDirection,
                             const zvGeometry& geometry, const zvArray<Caster::ExtrudedEdge>& edges, int geometryIndex,
                             Partition& profile)
            : m_hull(hull), m_xEqn(xEqn), m_profileDirection(profileDirection), m_geometry(geometry), m_edges(edges),
              m_geometryIndex(geometryIndex), m_profile(profile)
        {
        }

        // Clips the edge to the hull, expresses the remainder as a height along the profile
        // direction over x, and inserts that line so that the higher one wins at each x.
        bool processLeaf(zvUint32 leafData, const zvcdTreeNodeView&) override
        {
            if (leafData >= Caster::MAX_NODE_INDEX || int(leafData) >= m_edges.getSize() ||
                m_edges[int(leafData)].m_b >= m_geometry.m_vertices.getSize())
            {
                return true;
            }
            const Caster::ExtrudedEdge& edge = m_edges[int(leafData)];
            zvVector4f a = point3(m_geometry.m_vertices[edge.m_a]);
            zvVector4f b = point3(m_geometry.m_vertices[edge.m_b]);
            // Orders the ends by increasing x, so that the clipped points below reach
            // setFromPoints with the left one first.
            if (dot3(diff(b, a), m_xEqn) < 0.0f)
            {
                const zvVector4f t = a;
                a = b;
                b = t;
            }
            zvReal t0 = 0.0f, t1 = 1.0f;
            // The clip narrows t0 and t1 to the part inside the hull. An edge that only touches it
            // at a point leaves no range and is dropped.
            if (!m_hull.clipLine(a, b, t0, t1, 0.0f) || t1 <= t0)
            {
                return true;
            }
            const zvVector4f ab = diff(b, a);
            zvVector4f p0, p1;
            p0.setAddMul(a, ab, zvSimdReal::fromFloat(t0));
            p1.setAddMul(a, ab, zvSimdReal::fromFloat(t1));
            const zvReal x0 = dot3(m_xEqn, p0) + m_xEqn.getComponent<3>();
            const zvReal x1 = dot3(m_xEqn, p1) + m_xEqn.getComponent<3>();
            // An edge that barely changes in x has no usable height as a function of x, since its
            // slope would divide by almost nothing. A piece from 0.500 to 0.505 is dropped, one
            // from 0.50 to 0.51 is kept. The negated comparison also drops undefined values, for
            // which a plain less-than would be false.
            if (!(std::fabs(x0 - x1) >= s_inv127))
            {
                return true;
            }
            // The interval carries the packed edge identity, because the envelope stores heights
            // only and getExtremalProfile has to return to the edge for its u and v.
            Partition::Interval interval;
            interval.setFromPoints(
                x0, dot3(m_profileDirection, p0), x1, dot3(m_profileDirection, p1),
                int(Caster::packHitData(Caster::HITTYPE_EXTRUDED_EDGE, m_geometryIndex, int(leafData))));
            ZV_ASSERT(0x3A1D6E07, interval.isOk(), "interval.isOk()");
            // Coordinates far out give infinite or undefined lines, which no envelope can order.
            const bool finite = std::isfinite(interval.m_leftX) && std::isfinite(interval.m_rightX) &&
                                std::isfinite(interval.m_slope) && std::isfinite(interval.m_offset);
            if (interval.isOk() && finite)
            {
                m_profile.insertInterval<Partition::OP_MAX>(interval);
            }
            return true;
        }

    private:
        const zvgpConvexHull& m_hull;
        zvVector4f m_xEqn;
        zvVector4f m_profileDirection;
        const zvGeometry& m_geometry;
        const zvArray<Caster::ExtrudedEdge>& m_edges;
        int m_geometryIndex;
        Partition& m_profile;
    };

    // Treats the point as having w 1 whatever its w holds, so the translation column is always
    // added.
    void transformPoint(const zvMatrix4f& m, const zvVector4f& p, zvReal out[4])
    {
        for (int r = 0; r < 4; ++r)
        {
            out[r] = m.getColumn<0>().getComponent(r) * p.getComponent<0>() +
                     m.getColumn<1>().getComponent(r) * p.getComponent<1>() +
                     m.getColumn<2>().getComponent(r) * p.getComponent<2>() + m.getColumn<3>().getComponent(r);
        }
    }
} // namespace

// What the public casts hand to the common one. Casts without extrusion pass a zero vector.
struct zvaiGeometrySegmentCaster::CastInput
{
    Util::Motion m_motion;
    zvVector4f m_extrusion;
};

zvaiGeometrySegmentCaster::AccelerationData::~AccelerationData() {}

void zvaiGeometrySegmentCaster::mergeEarliestHit(bool hasHit, zvaiIntervalPartition& hit, zvaiIntervalPartition& result)
{
    if (hasHit)
    {
        if (result.getNumIntervals() == 0)
        {
            // The exchange hands over the pieces without combining anything, and hit receives the
            // empty result.
            result.swap(hit);
        }
        else
        {
            // The lower value wins at each x: a result of 0.6 over 0 to 1 merged with a hit of 0.4
            // over 0.2 to 0.5 becomes 0.4 in that middle range and stays 0.6 on both sides.
            result.combineUnion<zvaiIntervalPartition::OP_MIN>(hit);
        }
    }
    // Runs without a hit as well, so anything a cast that found nothing left in the partition is
    // discarded.
    hit.clear();
}

int zvaiGeometrySegmentCaster::AccelerationData::getMemorySize() const
{
    // Counts the capacity rather than the size of the edge array, so reserved but unfilled entries
    // are included.
    int size = int(sizeof(AccelerationData)) + m_edges.getCapacity() * int(sizeof(ExtrudedEdge));
    if (m_faceTree)
    {
        size += m_faceTree->getMemoryFootprint();
    }
    if (m_edgeTree)
    {
        size += m_edgeTree->getMemoryFootprint();
    }
    return size;
}

zvaiGeometrySegmentCaster::~zvaiGeometrySegmentCaster()
{
    // Drops the entries from the back, which releases their acceleration data in the reverse order
    // of adding.
    while (m_geometries.getSize() > 0)
    {
        m_geometries.popBack();
    }
}

void zvaiGeometrySegmentCaster::addGeometry(const zvGeometry* geometry, AccelerationData* accelerationData)
{
    ZV_ASSERT(0x3A1D6E01, geometry != ZV_NULL && accelerationData != ZV_NULL,
              "geometry != ZV_NULL && accelerationData != ZV_NULL");
    if (geometry == ZV_NULL || accelerationData == ZV_NULL)
    {
        return;
    }
    Geometry entry;
    entry.m_geometry = geometry;
    // This assignment takes a reference of its own, unlike setAndDontIncrementRefCount. A caller
    // that got the data from buildAccelerationData still holds its first reference and has to
    // release it.
    entry.m_accelerationData = accelerationData;
    m_geometries.pushBack(entry);
    ZV_WARN_IF(m_geometries.getSize() > MAX_GEOMETRIES, 0x6A5FF5AA,
               "Too many concurrent geometries for reliable profile reconstruction");
}

int zvaiGeometrySegmentCaster::getNumCastGeometries() const
{
    // The packed data holds four geometry indices: later geometries cannot be told apart.
    return m_geometries.getSize() < MAX_GEOMETRIES ? m_geometries.getSize() : MAX_GEOMETRIES;
}

zvaiGeometrySegmentCaster::AccelerationData*
zvaiGeometrySegmentCaster::buildAccelerationData(const zvGeometry& geometry, const zvBitField& triangleMask,
                                                 bool withExtrusion)
{
    AccelerationData* data = new AccelerationData();
    // The new tree already carries one reference, which the pointer adopts; a plain assignment
    // would add a second that nobody releases.
    data->m_faceTree.setAndDontIncrementRefCount(new zvcdDynamicAabbTree());
    const int n = geometry.m_triangles.getSize();
    ZV_WARN_IF(zvUint32(n) >= MAX_NODE_INDEX, 0x10E24EBF, "Geometry too large for accurate profile reconstruction");
    // Hit data cannot name a node beyond 2^28, so such triangles are not cast against.
    const int numPackable = zvUint32(n) < MAX_NODE_INDEX ? n : int(MAX_NODE_INDEX);
    data->m_faceTree->reserveLeaves(numPackable);
    bool badIndices = false;
    // The leaf data is the triangle's index in the geometry, not a running count, so left-out
    // triangles cause gaps but a hit still names the right triangle.
    for (int t = 0; t < numPackable; ++t)
    {
        if (!isSelected(triangleMask, t))
        {
            continue;
        }
        const zvGeometry::Triangle& tri = geometry.m_triangles[t];
        if (!triangleIndicesOk(geometry, tri))
        {
            // Only noted here and asserted once after the loop, so the remaining triangles are
            // still inserted.
            badIndices = true;
            continue;
        }
        zvAabb box = boxOf(geometry.m_vertices[tri.m_a], geometry.m_vertices[tri.m_b]);
        box.includePoint(geometry.m_vertices[tri.m_c]);
        data->m_faceTree->insert(box, zvUint32(t));
    }
    ZV_ASSERT(0x3C4E1A0A, !badIndices, "Index out-of-range");
    data->m_faceTree->rebuild();
    if (!withExtrusion)
    {
        // A null edge tree is how cast and getExtremalProfile recognise data built without
        // extrusion.
        data->m_edgeTree = ZV_NULL;
        return data;
    }

    zvSetUint64 pairs;
    // The set removes edges shared between triangles, so each wall is cast against once: triangles
    // (0, 1, 2) and (2, 1, 3) name six edges and leave five keys.
    for (int t = 0; t < numPackable; ++t)
    {
        const zvGeometry::Triangle& tri = geometry.m_triangles[t];
        if (isSelected(triangleMask, t) && triangleIndicesOk(geometry, tri))
        {
            pairs.insert(edgeKey(tri.m_a, tri.m_b));
            pairs.insert(edgeKey(tri.m_b, tri.m_c));
            pairs.insert(edgeKey(tri.m_a, tri.m_c));
        }
    }
    ZV_WARN_IF(zvUint32(pairs.getSize()) >= MAX_NODE_INDEX, 0x10E24EBE,
               "Geometry too large for accurate profile reconstruction");
    data->m_edges.reserve(pairs.getSize());
    data->m_edgeTree.setAndDontIncrementRefCount(new zvcdDynamicAabbTree());
    data->m_edgeTree->reserveLeaves(pairs.getSize());
    // Walks the set's slots, of which some are unused. Edges are therefore numbered in slot order,
    // unrelated to triangle order, and an edge index has meaning only together with the m_edges
    // array built here.
    for (int i = 0; i < pairs.m_elem.getSize() && zvUint32(data->m_edges.getSize()) < MAX_NODE_INDEX; ++i)
    {
        if (!pairs.isSlotUsed(i))
        {
            continue;
        }
        ExtrudedEdge edge;
        // Reverses edgeKey: the high half is the lower vertex index. This establishes m_a <= m_b,
        // which the leaf callbacks depend on when they test m_b alone.
        edge.m_a = zvInt32(zvUint32(pairs.m_elem[i] >> 32));
        edge.m_b = zvInt32(zvUint32(pairs.m_elem[i]));
        // The current array size is the index the edge is about to get, so the insertion has to
        // come before the pushBack.
        data->m_edgeTree->insert(boxOf(geometry.m_vertices[edge.m_a], geometry.m_vertices[edge.m_b]),
                                 zvUint32(data->m_edges.getSize()));
        data->m_edges.pushBack(edge);
    }
    data->m_edgeTree->rebuild();
    pairs.clearAndDeallocate();
    return data;
}

// Type 2, geometry 1 and node 5 give (2 * 4 | 1) << 28 | 5 = 0x90000005. The masks confine each
// index to its own bits. Extruded-edge values have the top bit set and turn negative when stored
// as int, so readers convert them back to unsigned before unpacking.
zvUint32 zvaiGeometrySegmentCaster::packHitData(HitType hitType, int geometryIndex, int nodeIndex)
{
    ZV_ASSERT(0x3A1D6E02, zvUint32(geometryIndex) < zvUint32(MAX_GEOMETRIES), "geometryIndex < 4");
    ZV_ASSERT(0x3A1D6E03, zvUint32(nodeIndex) < MAX_NODE_INDEX, "nodeIndex < 0x10000000");
    return (((zvUint32(hitType) * 4u) | (zvUint32(geometryIndex) & 3u)) << 28) |
           (zvUint32(nodeIndex) & (MAX_NODE_INDEX - 1u));
}

// 0x90000005 yields type 2, geometry 1 and node 5. The two type bits can also hold 3, which is no
// HitType, so a value of unknown origin needs its type tested.
void zvaiGeometrySegmentCaster::unpackHitData(zvUint32 value, HitType& hitTypeOut, int& geometryIndexOut,
                                              int& nodeIndexOut)
{
    hitTypeOut = HitType(value >> 30);
    geometryIndexOut = int((value >> 28) & 3u);
    nodeIndexOut = int(value & (MAX_NODE_INDEX - 1u));
}

// Builds one box around the entire motion, then queries the face tree, the edge tree or both for
// each geometry, as the kind demands. The same box serves all geometries.
void zvaiGeometrySegmentCaster::cast(const CastInput& input, CastKind kind, zvaiIntervalPartition& partition) const
{
    ZV_ASSERT(0x3A1D6E04, partition.getNumIntervals() == 0, "partition.getNumIntervals() == 0");
    ZV_ASSERT(0x3A1D6E05, m_geometries.getSize() > 0, "m_geometries.getSize() > 0");
    // Pieces already present would otherwise enter the merge as if they were contacts of this
    // cast.
    partition.clear();

    const zvVector4f* p = input.m_motion.m_points;
    zvAabb box = boxOf(p[0], p[1]);
    // In a turned motion, points 2 and 3 are the end positions. Otherwise point 2 is the
    // displacement, and the ends have to be computed from it before they can join the box.
    if (input.m_motion.m_turned)
    {
        box.includePoint(p[2]);
        box.includePoint(p[3]);
    }
    else
    {
        zvVector4f leftEnd, rightEnd;
        leftEnd.setAdd(p[0], p[2]);
        rightEnd.setAdd(p[1], p[2]);
        box.includePoint(leftEnd);
        box.includePoint(rightEnd);
    }
    const bool withExtrusion = kind != CAST_FACES;
    if (withExtrusion)
    {
        // Every primitive whose swept solid can reach the segment lies in the box moved back along the extrusion.
        zvVector4f zero;
        zero.setZero();
        zvVector4f positive, negative;
        // Splits the extrusion by sign so that each side only grows. For (3, -2, 0) the minimum
        // moves by -3 in x and the maximum by +2 in y, which takes in a triangle that reaches the
        // segment only after being swept.
        positive.setMax(input.m_extrusion, zero);
        negative.setMin(input.m_extrusion, zero);
        box.m_min.setSub(box.m_min, positive);
        box.m_max.setSub(box.m_max, negative);
    }

    const int numGeometries = getNumCastGeometries();
    for (int i = 0; i < numGeometries; ++i)
    {
        const Geometry& geometry = m_geometries[i];
        const AccelerationData& data = *geometry.m_accelerationData;
        if (withExtrusion)
        {
            ZV_ASSERT(0x3A1D6E06, data.m_edgeTree, "Acceleration data must be built with extrusion enabled");
            // The geometry is left out entirely, its faces included, because its walls cannot be
            // cast.
            if (!data.m_edgeTree)
            {
                continue;
            }
        }
        if (kind != CAST_EXTRUDED_EDGES)
        {
            CastQuery faces(withExtrusion ? CastQuery::MODE_DOUBLED_FACE : CastQuery::MODE_FACE, input.m_motion,
                            input.m_extrusion, geometry, i);
            // Lends the accumulated contacts to the query without copying them. Without this swap,
            // the one after the query would replace the earlier geometries' hits with this
            // geometry's alone.
            faces.m_result.swap(partition);
            data.m_faceTree->queryAabb(box, &faces);
            faces.m_result.swap(partition);
        }
        if (withExtrusion)
        {
            // The walls continue from the partition the faces have just returned, so a wall hit
            // stays only where it comes earlier than a face hit.
            CastQuery walls(CastQuery::MODE_EDGE_WALL, input.m_motion, input.m_extrusion, geometry, i);
            walls.m_result.swap(partition);
            data.m_edgeTree->queryAabb(box, &walls);
            walls.m_result.swap(partition);
        }
    }
}

void zvaiGeometrySegmentCaster::castSegment(const zvVector4f& leftStart, const zvVector4f& rightStart,
                                            const zvVector4f& displacement, zvaiIntervalPartition& partition) const
{
    zvVector4f none;
    none.setZero();
    // Reads the face tree only, so data built without extrusion is sufficient.
    cast({Util::Motion(leftStart, rightStart, displacement), none}, CAST_FACES, partition);
}

void zvaiGeometrySegmentCaster::castSegmentWithExtrusion(const zvVector4f& leftStart, const zvVector4f& rightStart,
                                                         const zvVector4f& displacement, const zvVector4f& extrusion,
                                                         zvaiIntervalPartition& partition) const
{
    // Needs data built with extrusion for each geometry that is to take part.
    cast({Util::Motion(leftStart, rightStart, displacement), extrusion}, CAST_FACES_AND_EXTRUSION, partition);
}

void zvaiGeometrySegmentCaster::castSegmentAgainstExtrudedEdges(const zvVector4f& leftStart,
                                                                const zvVector4f& rightStart,
                                                                const zvVector4f& displacement,
                                                                const zvVector4f& extrusion,
                                                                zvaiIntervalPartition& partition) const
{
    // Tests the walls alone; contacts with the triangles and their translated copies are not
    // reported.
    cast({Util::Motion(leftStart, rightStart, displacement), extrusion}, CAST_EXTRUDED_EDGES, partition);
}

void zvaiGeometrySegmentCaster::castTurnedSegment(const zvVector4f& leftStart, const zvVector4f& rightStart,
                                                  const zvVector4f& leftEnd, const zvVector4f& rightEnd,
                                                  zvaiIntervalPartition& partition) const
{
    zvVector4f none;
    none.setZero();
    // Passes the two end positions instead of a displacement, so left and right may move by
    // different amounts.
    cast({Util::Motion(leftStart, rightStart, leftEnd, rightEnd), none}, CAST_FACES, partition);
}

void zvaiGeometrySegmentCaster::castTurnedSegmentWithExtrusion(const zvVector4f& leftStart,
                                                               const zvVector4f& rightStart, const zvVector4f& leftEnd,
                                                               const zvVector4f& rightEnd, const zvVector4f& extrusion,
                                                               zvaiIntervalPartition& partition) const
{
    cast({Util::Motion(leftStart, rightStart, leftEnd, rightEnd), extrusion}, CAST_FACES_AND_EXTRUSION, partition);
}

// Works in two stages: the edges of all geometries are merged into one upper envelope over x, then
// each piece is traced back to its edge and converted to u and v. Every early return happens
// before the outputs are filled, so they stay empty on failure.
void zvaiGeometrySegmentCaster::getExtremalProfile(const zvVector4f* planes, int numPlanes, const zvVector4f& left,
                                                   const zvVector4f& right, const zvVector4f& profileDirection,
                                                   const zvVector4f& uDirection, const zvVector4f& vDirection,
                                                   zvaiIntervalPartition& uPartition,
                                                   zvaiIntervalPartition& vPartition) const
{
    ZV_ASSERT(0x3A1D6E08, uPartition.getNumIntervals() == 0 && vPartition.getNumIntervals() == 0,
              "uPartition.isEmpty() && vPartition.isEmpty()");
    uPartition.clear();
    vPartition.clear();

    // Every geometry is needed for the envelope: without one's edges the profile would be wrong.
    const int numGeometries = getNumCastGeometries();
    for (int i = 0; i < numGeometries; ++i)
    {
        const bool hasEdges = bool(m_geometries[i].m_accelerationData->m_edgeTree);
        ZV_ASSERT(0x3A1D6E06, hasEdges, "Acceleration data must be built with extrusion enabled");
        if (!hasEdges)
        {
            return;
        }
    }

    zvgpConvexHull hull;
    // Absent planes give -1 and so take the same exit as a volume that is not three-dimensional.
    const int dim = planes != ZV_NULL && numPlanes > 0 ? hull.buildFromPlanes(planes, numPlanes) : -1;
    ZV_ASSERT(0x3A1D6E09, dim == 3, "dim == 3");
    if (dim != 3)
    {
        return;
    }
    if (!hull.hasIndices())
    {
        hull.buildIndices();
    }
    const zvAabb box = hull.getBoundingBox(zvgpConvexHull::SOURCE_VERTICES);

    zvVector4f xVec;
    // Perpendicular to both u and v, so moving a point along either leaves its x unchanged.
    xVec.setCross(uDirection, vDirection);
    xVec.zeroComponent3();
    ZV_ASSERT(0x3A1D6E0A, dot3(xVec, xVec) > s_floatEpsilon, "xVec.lengthSquared<3>().isGreater(zvSimdReal_Eps)");
    const zvVector4f leftToRight = diff(right, left);
    zvVector4f xEqn;
    // Scales the axis so that x grows by 1 from left to right, and the next line shifts it to 0 at
    // left. With left (2, 0, 0), right (6, 0, 0), u along y and v along z, the equation is (0.25,
    // 0, 0) with w -0.5: left gives 0.5 - 0.5 = 0 and right 1.5 - 0.5 = 1.
    xEqn.setMul(xVec, zvSimdReal::fromFloat(1.0f / dot3(xVec, leftToRight)));
    xEqn.setComponent<3>(-dot3(xEqn, left));
    const zvReal xLeft = dot3(xEqn, left) + xEqn.getComponent<3>();
    const zvReal xRight = dot3(xEqn, right) + xEqn.getComponent<3>();
    ZV_ASSERT(0x3A1D6E0B, std::fabs(xLeft) <= s_inv127,
              "xEqn.dot4xyz1(left).approxEqual(zvSimdReal_0, zvSimdReal_Inv_127)");
    ZV_ASSERT(0x3A1D6E0C, std::fabs(xRight - 1.0f) <= s_inv127,
              "xEqn.dot4xyz1(right).approxEqual(zvSimdReal_1, zvSimdReal_Inv_127)");
    // If left to right lies in the plane of u and v, the division above is by zero and the
    // equation is not finite. Nothing can be expressed over x then.
    if (!xEqn.isOk<4>())
    {
        return;
    }

    Partition profile;
    for (int i = 0; i < numGeometries; ++i)
    {
        const Geometry& geometry = m_geometries[i];
        ExtremalProfileQuery query(hull, xEqn, profileDirection, *geometry.m_geometry,
                                   geometry.m_accelerationData->m_edges, i, profile);
        // The box only preselects edges; the exact limit is the hull clip in the callback.
        geometry.m_accelerationData->m_edgeTree->queryAabb(box, &query);
    }
    if (profile.getNumIntervals() == 0)
    {
        return;
    }

    zvMatrix4f m;
    // The matrix takes (u, v, x, 1) to a position: u, v and left-to-right are directions with w 0,
    // and left is the origin with w 1. Its inverse therefore reads u and v directly off an edge
    // point.
    zvVector4f c0 = point3(uDirection), c1 = point3(vDirection), c3 = point3(left);
    c3.setComponent<3>(1.0f);
    m.setColumns(c0, c1, leftToRight, c3);
    zvMatrix4f inverse;
    const zvResult res = zvMatrix4Util::invert(m, inverse, 0.001f);
    ZV_ASSERT(0x3A1D6E0D, res.isSuccess(), "res == ZV_SUCCESS");
    if (res.isFailure())
    {
        return;
    }
    // An upper bound, as pieces may be left out below.
    uPartition.reserve(profile.getNumIntervals());
    vPartition.reserve(profile.getNumIntervals());
    for (int k = 0; k < profile.getNumIntervals(); ++k)
    {
        const Partition::Interval& piece = profile.getInterval(k);
        HitType hitType;
        int geometryIndex, edgeIndex;
        unpackHitData(zvUint32(piece.m_intData), hitType, geometryIndex, edgeIndex);
        ZV_ASSERT(0x3A1D6E0E, hitType == HITTYPE_EXTRUDED_EDGE, "hitType == HITTYPE_EXTRUDED_EDGE");
        const zvReal xs[2] = {piece.m_leftX, piece.m_rightX};
        if (hitType != HITTYPE_EXTRUDED_EDGE || geometryIndex >= numGeometries ||
            edgeIndex >= m_geometries[geometryIndex].m_accelerationData->m_edges.getSize() || !(xs[1] > xs[0]))
        {
            // Both outputs leave the piece out, so they keep sharing their pieces.
            continue;
        }
        const zvGeometry& geometry = *m_geometries[geometryIndex].m_geometry;
        const ExtrudedEdge& edge = m_geometries[geometryIndex].m_accelerationData->m_edges[edgeIndex];
        const zvVector4f pa = point3(geometry.m_vertices[edge.m_a]);
        const zvVector4f ab = diff(point3(geometry.m_vertices[edge.m_b]), pa);
        const zvReal xa = dot3(xEqn, pa) + xEqn.getComponent<3>();
        // Change in x over the whole edge, used to find the edge parameter for a given x. On an
        // edge from x 0.2 to 0.6, a piece starting at 0.3 has t = 0.1 / 0.4 = 0.25. If the edge
        // runs the other way both terms are negative and t is 0.75. It is not zero, because the
        // query inserted only edges spanning at least 1/127 in x.
        const zvReal xPerT = dot3(xEqn, ab);
        zvReal uv[2][4];
        for (int end = 0; end < 2; ++end)
        {
            zvVector4f q;
            q.setAddMul(pa, ab, zvSimdReal::fromFloat((xs[end] - xa) / xPerT));
            q.setComponent<3>(1.0f);
            // Components 0 and 1 receive u and v; component 2 is x again and is not used.
            transformPoint(inverse, q, uv[end]);
        }
        // Both outputs get the same two x values in the same step, which keeps piece k of one
        // matched to piece k of the other. The data is -1 because the edge identity is not passed
        // on.
        uPartition.appendIntervalFromPoints(xs[0], uv[0][0], xs[1], uv[1][0], -1);
        vPartition.appendIntervalFromPoints(xs[0], uv[0][1], xs[1], uv[1][1], -1);
    }
}
