/*
 * Sweeps a segment along a displacement over a nav mesh instance and records, as intervals along
 * the segment from 0 to 1, where something stops it. One cast asks a prebuilt box tree for the
 * faces near the swept area, tests each and merges the results. The other needs no tree: it starts
 * on a known face, measures vertices in a frame of u along the segment and v along the
 * displacement, and crosses shared edges until it meets walls or v reaches 1. That walk keeps its
 * pending steps on a stack ordered so that pieces reach the partition from left to right.
 */
#include <Ai/Internal/SegmentCasting/zvaiNavMeshInstanceSegmentCaster.h>

#include <Ai/Internal/SegmentCasting/zvaiGeometrySegmentCaster.h>
#include <Ai/Internal/SegmentCasting/zvaiSegmentCastingUtil.h>
#include <Ai/Pathfinding/NavMesh/zvaiNavMesh.h>
#include <Ai/Pathfinding/NavMesh/zvaiNavMeshInstance.h>
#include <Ai/Pathfinding/NavMesh/zvaiNavMeshUtils.h>
#include <Common/Base/Container/Array/zvInplaceArray.h>
#include <Common/Base/System/Error/zvError.h>

#include <cmath>

namespace
{
    typedef zvaiIntervalPartition Partition;
    typedef zvaiIntervalPartition::Interval Interval;

    const zvReal s_floatEpsilon = 1.1920929e-07f;
    // The walk visits a face once per far-side edge that leads into it; sound meshes stay far below
    // this many visits per face, looping opposite links would not stop.
    const int s_maxVisitsPerFace = 16;

    zvReal dot3(const zvVector4f& a, const zvVector4f& b)
    {
        return a.dot<3>(b).getReal();
    }

    zvVector4f cross3(const zvVector4f& a, const zvVector4f& b)
    {
        zvVector4f c;
        c.setCross(a, b);
        c.zeroComponent3();
        return c;
    }

    /// a minus its component along the unit vector up (w 0).
    zvVector4f acrossUp(const zvVector4f& a, const zvVector4f& up)
    {
        zvVector4f p;
        p.setSubMul(a, up, zvSimdReal::fromFloat(dot3(a, up)));
        p.zeroComponent3();
        return p;
    }

    // NaN components compare false here, so a vector that holds one counts as not small.
    bool allSmall3(const zvVector4f& v)
    {
        return std::fabs(v.getComponent<0>()) <= s_floatEpsilon && std::fabs(v.getComponent<1>()) <= s_floatEpsilon &&
               std::fabs(v.getComponent<2>()) <= s_floatEpsilon;
    }

    // The frame's normalisations and quotients are the refined hardware estimates (one Newton step).

    /// v scaled to unit length; a zero vector stays zero.
    zvVector4f normalized3(const zvVector4f& v)
    {
        zvVector4f n;
        n.setNormalized<3>(v);
        return n;
    }

    /// xyz / (xyz . along), and w so that the plane is 0 at origin.
    zvVector4f planeThrough(const zvVector4f& xyz, const zvVector4f& along, const zvVector4f& origin)
    {
        zvVector4f plane;
        // Dividing by xyz . along makes the plane read 1 at origin + along. With xyz (0,1,0),
        // along (0,4,0) and origin (0,2,0) the plane is (0,0.25,0,-0.5), which gives 0 at y = 2
        // and 1 at y = 6. If xyz is perpendicular to along there is no finite scale.
        plane.setMul(xyz, xyz.dot<3>(along).reciprocal());
        plane.setComponent<3>(-dot3(plane, origin));
        return plane;
    }

    zvReal evaluatePlane(const zvVector4f& plane, const zvVector4f& p)
    {
        return dot3(plane, p) + plane.getComponent<3>();
    }

    /// The query of castSegment: every overlapping face cast in world space.
    class CastSegmentQuery : public zvcdAabbTreeQueries::AabbCollector
    {
    public:
        CastSegmentQuery(const zvVector4f& leftStart, const zvVector4f& rightStart, const zvVector4f& displacement,
                         const zvaiNavMeshInstance& instance)
            : m_leftStart(leftStart), m_rightStart(rightStart), m_displacement(displacement), m_instance(instance)
        {
        }

        // leafData is the face index that buildAccelerationData stored with the box. Hidden faces
        // are tested again here because a face may have been hidden after the tree was built.
        bool processLeaf(zvUint32 leafData, const zvcdTreeNodeView&) override
        {
            const int f = int(leafData);
            if (f < 0 || f >= m_instance.getNumFaces() || (m_instance.getFaceFlags(f) & zvaiNavMesh::FACE_HIDDEN) != 0)
            {
                return true;
            }
            const zvaiNavMesh::Face& face = m_instance.getFace(f);
            // Both ends of each edge go in, so a shared corner appears twice: a square face gives
            // 8 points, not 4.
            zvInplaceArray<zvVector4f, 16> points;
            for (int e = face.m_startEdgeIndex; e < face.endEdgeIndex(); ++e)
            {
                zvVector4f a, b;
                m_instance.getEdgePointsWorld(e, a, b);
                points.pushBack(a);
                points.pushBack(b);
            }
            zvVector4f normal;
            zvaiNavMeshUtils::calcFaceNormalWorld(m_instance, f, normal);
            const bool hit = zvaiSegmentCastingUtil::castSegmentAgainstPolygon(
                m_leftStart, m_rightStart, m_displacement, points.begin(), points.getSize(), normal, f, m_temp);
            zvaiGeometrySegmentCaster::mergeEarliestHit(hit, m_temp, m_result);
            return true;
        }

        Partition m_result;

    private:
        zvVector4f m_leftStart;
        zvVector4f m_rightStart;
        zvVector4f m_displacement;
        const zvaiNavMeshInstance& m_instance;
        // Holds the result for one face only; it is reused from leaf to leaf, and what must last
        // is merged into m_result.
        Partition m_temp;
    };

    /// The surface walk of castSegmentFromFace, with an explicit stack of pending steps so that a
    /// long chain of faces (or opposite links that loop) cannot exhaust the call stack. A face's
    /// steps are pushed in reverse, so they run in the order the recursive walk would take them.
    class SurfaceWalk
    {
    public:
        // The limit grows with the mesh: 100 faces allow 1600 visits. Taking at least one face
        // keeps the limit positive for an empty instance, where prepareFace then turns the start
        // face down.
        SurfaceWalk(const zvaiNavMeshInstance& instance, const zvVector4f& uEqn, const zvVector4f& vEqn,
                    Partition& partition)
            : m_instance(instance), m_uEqn(uEqn), m_vEqn(vEqn), m_partition(partition),
              m_maxVisits(s_maxVisitsPerFace * zvMax2(instance.getNumFaces(), 1)), m_numVisits(0)
        {
        }

        void run(int startFace)
        {
            Step start;
            start.m_kind = STEP_START_FACE;
            start.m_face = startFace;
            start.m_piece.m_leftX = 0.0f;
            start.m_piece.m_rightX = 1.0f;
            start.m_vMin = 0.0f;
            m_stack.pushBack(start);
            while (m_stack.getSize() > 0)
            {
                // Taken by value because the walk functions push onto m_stack, which may move its
                // storage and leave a reference dangling.
                const Step step = m_stack.back();
                m_stack.popBack();
                if (step.m_kind == STEP_WALL || step.m_kind == STEP_OFF_MESH)
                {
                    append(step);
                    continue;
                }
                // Only face visits count; walls and off-mesh pieces have already been handled
                // above. When the limit is hit, the pieces appended so far stay in the partition.
                if (++m_numVisits > m_maxVisits)
                {
                    ZV_WARN(0x3A1D6E10, "Surface walk visits faces too often: opposite links loop; walk stopped");
                    m_stack.clear();
                    break;
                }
                if (step.m_kind == STEP_START_FACE)
                {
                    walkStartFace(step);
                }
                else
                {
                    walkFace(step);
                }
            }
        }

    private:
        enum StepKind
        {
            /// A face that holds part of the segment (v = 0) over [m_leftX, m_rightX].
            STEP_START_FACE,
            /// A face reached over a far-side edge, with the range and the v already swept.
            STEP_FACE,
            /// A wall piece to append once everything before it is in.
            STEP_WALL,
            /// The segment beyond a boundary: y = 0, data -1.
            STEP_OFF_MESH
        };

        struct Step
        {
            StepKind m_kind;
            // The face to visit. A wall step keeps the face that owns the edge and an off-mesh
            // step keeps -1, but append reads neither this nor m_vMin.
            int m_face;
            // Far-side edges that lie wholly at or below this v are skipped, which keeps the walk
            // moving forward from the edge it came in over.
            zvReal m_vMin;
            /// The range (faces) or the piece itself (walls, off-mesh stretches).
            Interval m_piece;
        };

        typedef zvInplaceArray<zvReal, 16> Scratch;
        typedef zvInplaceArray<Step, 16> Steps;

        static Step rangeStep(StepKind kind, int face, zvReal uMin, zvReal uMax, zvReal vMin)
        {
            Step step;
            step.m_kind = kind;
            step.m_face = face;
            step.m_vMin = vMin;
            step.m_piece = Interval::makeDomain(uMin, uMax);
            return step;
        }

        // Relies on steps arriving in ascending u. Pieces left without width are dropped.
        void append(const Step& step)
        {
            Interval piece = step.m_piece;
            // The raise absorbs small overlaps of neighbouring faces; off-mesh stretches take it too,
            // so that faces which overlap each other cannot put the pieces out of order.
            if (m_partition.getNumIntervals() > 0)
            {
                // If the partition ends at 0.42, a piece over [0.40, 0.60] becomes [0.42, 0.60],
                // while one over [0.40, 0.41] ends up with its left past its right and is dropped
                // below.
                piece.m_leftX = zvMax2(piece.m_leftX, m_partition.getExtremeX<Partition::OP_MAX>());
            }
            const bool inRange = step.m_kind == STEP_OFF_MESH || piece.clipToYRange(0.0f, 1.0f);
            if (inRange && piece.m_rightX > piece.m_leftX)
            {
                m_partition.appendInterval(piece);
            }
        }

        /// u and v of the face's vertices (vertex k ends edge start + k); the first vertex of
        /// smallest u, or -1 when the face cannot be walked.
        int prepareFace(int f, int& numEdgesOut, Scratch& u, Scratch& v) const
        {
            // Callers must test the returned index and not this count, which can be non-zero even
            // when -1 is returned.
            numEdgesOut = 0;
            if (f < 0 || f >= m_instance.getNumFaces())
            {
                ZV_ASSERT(0x3C4E1A0A, false, "Index out-of-range");
                return -1;
            }
            const zvaiNavMesh::Face& face = m_instance.getFace(f);
            const int n = face.m_numEdges;
            const bool edgesOk = n > 0 && face.m_startEdgeIndex >= 0 && face.endEdgeIndex() <= m_instance.getNumEdges();
            int minUOffset = -1;
            for (int k = 0; edgesOk && k < n; ++k)
            {
                const int b = m_instance.getEdge(face.m_startEdgeIndex + k).m_b;
                if (b < 0 || b >= m_instance.getNumVertices())
                {
                    ZV_ASSERT(0x3C4E1A0A, false, "Index out-of-range");
                    return -1;
                }
                zvVector4f p;
                m_instance.getVertexPositionWorld(b, p);
                u.pushBack(evaluatePlane(m_uEqn, p));
                v.pushBack(evaluatePlane(m_vEqn, p));
                // The strict comparison keeps the first of several equal minima.
                if (minUOffset == -1 || u[k] < u[minUOffset])
                {
                    minUOffset = k;
                }
            }
            // A face without edges has no vertex to start from: it is not walked.
            ZV_ASSERT(0x3A1D6E11, minUOffset != -1, "minUOffset != -1");
            numEdgesOut = n;
            return minUOffset;
        }

        /// The neighbour across the edge, or -1 when the edge is a wall.
        int neighbourAcross(int edgeIndex) const
        {
            const zvaiNavMesh::Edge& edge = m_instance.getEdge(edgeIndex);
            if (!edge.hasOpposite() || edge.isBlocked() || edge.isExternal())
            {
                return -1;
            }
            const int opposite = edge.getOppositeEdgeIndex();
            const int face = edge.getOppositeFaceIndex();
            if (opposite >= m_instance.getNumEdges() || face >= m_instance.getNumFaces())
            {
                return -1;
            }
            // A twin that starts where this edge starts runs the same way: no way across.
            return m_instance.getEdge(opposite).m_a == edge.m_a ? -1 : face;
        }

        /// The steps of the far side of face f over [uMin, uMax] above vMin, in walk order.
        void farSide(int f, const Scratch& u, const Scratch& v, int n, int minU, zvReal uMin, zvReal uMax, zvReal vMin,
                     Steps& out) const
        {
            // Goes backwards through the vertices from the one of smallest u. For a face wound
            // counter-clockwise about up, that order follows the far side from left to right, so
            // the steps come out sorted by u. Edge k runs from vertex p to vertex k, and the edge
            // that leaves the minU vertex on the near side is never tested.
            const int startEdge = m_instance.getFace(f).m_startEdgeIndex;
            const int stop = (minU + 1) % n;
            int k = minU;
            do
            {
                const int p = (k + n - 1) % n;
                bool next = true;
                // Edges that end at or before uMin lie left of the range and are passed over.
                if (u[p] > uMin)
                {
                    // The 0.01 is slack for nearly vertical edges: going from u 0.505 to 0.500 is
                    // stepped over, while going from 0.6 to 0.5 ends the far side.
                    if (u[k] - u[p] > 0.01f)
                    {
                        // u rises again: past the largest u, on the near side.
                        break;
                    }
                    if (u[k] < u[p])
                    {
                        if (u[k] >= uMax)
                        {
                            break;
                        }
                        // An edge with both ends at v >= 1 lies beyond the sweep, so nothing is
                        // recorded for its range, and a missing interval means that part got the
                        // whole way. With vMin 0.4, an edge from v 0.3 to 0.4 is skipped as
                        // already swept, but one from 0.3 to 0.6 is handled.
                        next = (v[k] >= 1.0f && v[p] >= 1.0f) || (v[k] <= vMin && v[p] <= vMin);
                    }
                }
                if (!next)
                {
                    const int edgeIndex = startEdge + k;
                    const int neighbour = neighbourAcross(edgeIndex);
                    // The range cannot be empty if the incoming one is not: at this point u[k] <
                    // u[p], u[k] < uMax and u[p] > uMin.
                    const zvReal left = zvMax2(u[k], uMin), right = zvMin2(u[p], uMax);
                    if (neighbour < 0)
                    {
                        Step wall;
                        wall.m_kind = STEP_WALL;
                        wall.m_face = f;
                        wall.m_vMin = vMin;
                        // The piece is set from the whole edge first and its range narrowed
                        // afterwards, so the cut to [left, right] does not alter the points that
                        // define the wall.
                        wall.m_piece.setFromPoints(u[k], v[k], u[p], v[p], edgeIndex);
                        wall.m_piece.m_leftX = left;
                        wall.m_piece.m_rightX = right;
                        out.pushBack(wall);
                    }
                    else
                    {
                        // The lower end of the edge is the most v that is sure to be swept along
                        // all of it. With vMin 0.2 and ends at 0.5 and 0.7 the neighbour starts
                        // from 0.5; the maximum keeps vMin from ever falling along a chain of
                        // faces.
                        out.pushBack(rangeStep(STEP_FACE, neighbour, left, right, zvMax2(vMin, zvMin2(v[k], v[p]))));
                    }
                }
                k = p;
            } while (k != stop);
        }

        // The stack hands out the last step pushed first, so the leftmost step must go in last.
        // Everything it leads to is then finished before its right-hand sibling begins, which is
        // what keeps append's input in order.
        void pushReversed(const Steps& steps)
        {
            for (int i = steps.getSize() - 1; i >= 0; --i)
            {
                m_stack.pushBack(steps[i]);
            }
        }

        void walkFace(const Step& step)
        {
            Scratch u, v;
            int n;
            const int minU = prepareFace(step.m_face, n, u, v);
            if (minU < 0)
            {
                return;
            }
            Steps steps;
            farSide(step.m_face, u, v, n, minU, step.m_piece.m_leftX, step.m_piece.m_rightX, step.m_vMin, steps);
            pushReversed(steps);
        }

        /// The face's own neighbour across edgeIndex for the segment's exits: any opposite link counts.
        int exitNeighbour(int edgeIndex) const
        {
            const zvaiNavMesh::Edge& edge = m_instance.getEdge(edgeIndex);
            if (!edge.hasOpposite())
            {
                return -1;
            }
            const int face = edge.getOppositeFaceIndex();
            return face < m_instance.getNumFaces() ? face : -1;
        }

        // Follows the segment itself (v = 0) as well as the sweep. Where the segment leaves this
        // face, the range is cut there and the remainder goes to the neighbour as another start
        // face, or off the mesh if there is none. The part that stays is swept through the far
        // side.
        void walkStartFace(const Step& step)
        {
            Scratch u, v;
            int n;
            const int minU = prepareFace(step.m_face, n, u, v);
            if (minU < 0)
            {
                return;
            }
            zvReal uMin = step.m_piece.m_leftX, uMax = step.m_piece.m_rightX;
            const zvReal eps = 0.001f * (uMax - uMin);
            const int startEdge = m_instance.getFace(step.m_face).m_startEdgeIndex;
            bool lowerExit = false, upperExit = false;
            int lower = -1, upper = -1;
            for (int k = 0; k < n && !(lowerExit && upperExit); ++k)
            {
                const int p = (k + n - 1) % n;
                // Looks for edges that cross v = 0. Refusing v[p] == 0 counts a crossing exactly
                // at a vertex once, on the edge that ends there. Edges almost parallel to the
                // segment are refused too, which also keeps the divisor below away from zero.
                if (!(v[p] * v[k] <= 0.0f) || v[p] == 0.0f || std::fabs(v[p] - v[k]) < 0.001f)
                {
                    continue;
                }
                // The u at which the edge meets v = 0. From (u 0.2, v 1) to (u 0.4, v -1) it is
                // 0.2 + 0.2 * 1 / 2 = 0.3.
                const zvReal w = u[p] + (u[k] - u[p]) * v[p] / (v[p] - v[k]);
                // Crossings within a thousandth of the range from either end are ignored, so no
                // sliver steps arise there.
                if (!(uMin + eps < w && w < uMax - eps))
                {
                    continue;
                }
                // With counter-clockwise winding, an edge that goes down through v = 0 bounds the
                // face on the left and one that goes up bounds it on the right.
                if (v[p] > v[k])
                {
                    // The exact comparisons with 0 and 1 hold because those literals are handed on
                    // unchanged. A range cut on its left has uMin > 0 and can only go on to the
                    // right, and the reverse for the other side, so the walk along the segment
                    // never turns back.
                    if (uMin == 0.0f && !lowerExit)
                    {
                        lowerExit = true;
                        uMin = w;
                        lower = exitNeighbour(startEdge + k);
                    }
                }
                else if (uMax == 1.0f && !upperExit)
                {
                    upperExit = true;
                    uMax = w;
                    upper = exitNeighbour(startEdge + k);
                }
            }

            Steps steps;
            // Left remainder, far side, right remainder: this order is ascending in u and must be
            // kept.
            if (lowerExit)
            {
                steps.pushBack(rangeStep(lower >= 0 ? STEP_START_FACE : STEP_OFF_MESH, lower, 0.0f, uMin, 0.0f));
            }
            farSide(step.m_face, u, v, n, minU, uMin, uMax, step.m_vMin, steps);
            if (upperExit)
            {
                steps.pushBack(rangeStep(upper >= 0 ? STEP_START_FACE : STEP_OFF_MESH, upper, uMax, 1.0f, 0.0f));
            }
            pushReversed(steps);
        }

        const zvaiNavMeshInstance& m_instance;
        zvVector4f m_uEqn;
        zvVector4f m_vEqn;
        // Belongs to the caller; append is the only place in the walk that adds to it.
        Partition& m_partition;
        zvArray<Step> m_stack;
        int m_maxVisits;
        int m_numVisits;
    };
} // namespace

zvaiNavMeshInstanceSegmentCaster::AccelerationData::~AccelerationData() {}

// Without a tree only the object itself is counted.
int zvaiNavMeshInstanceSegmentCaster::AccelerationData::getMemorySize() const
{
    return int(sizeof(AccelerationData)) + (m_tree ? m_tree->getMemoryFootprint() : 0);
}

// The instance must not be null, since both casts dereference it. The acceleration data may be
// null if only castSegmentFromFace is used, and otherwise has to be built from the same instance
// because its leaves are face indices.
zvaiNavMeshInstanceSegmentCaster::zvaiNavMeshInstanceSegmentCaster(const zvaiNavMeshInstance* instance,
                                                                   AccelerationData* accelerationData)
    : m_navMeshInstance(instance), m_accelerationData(accelerationData)
{
}

zvaiNavMeshInstanceSegmentCaster::~zvaiNavMeshInstanceSegmentCaster() {}

// Returns an object made with new, which passes to the caller. Boxes and hidden flags are read
// once, so a face that is moved or unhidden later is not found correctly until the data is built
// again.
zvaiNavMeshInstanceSegmentCaster::AccelerationData*
zvaiNavMeshInstanceSegmentCaster::buildAccelerationData(const zvaiNavMeshInstance& instance)
{
    AccelerationData* data = new AccelerationData();
    data->m_tree.setAndDontIncrementRefCount(new zvcdDynamicAabbTree());
    zvVector4f noExtent;
    noExtent.setZero();
    for (int f = 0; f < instance.getNumFaces(); ++f)
    {
        if ((instance.getFaceFlags(f) & zvaiNavMesh::FACE_HIDDEN) != 0)
        {
            continue;
        }
        zvAabb box;
        zvaiNavMeshUtils::calcFaceAabbWorld(instance, f, noExtent, box);
        data->m_tree->insert(box, zvUint32(f));
    }
    data->m_tree->rebuild();
    return data;
}

// Leaves the partition empty when there is no acceleration data or no tree.
void zvaiNavMeshInstanceSegmentCaster::castSegment(const zvVector4f& leftStart, const zvVector4f& rightStart,
                                                   const zvVector4f& displacement,
                                                   zvaiIntervalPartition& partition) const
{
    ZV_ASSERT(0x3A1D6E12, partition.getNumIntervals() == 0, "partition.getNumIntervals() == 0");
    partition.clear();
    ZV_ASSERT(0x3A1D6E13, m_accelerationData, "m_accelerationData");
    if (!m_accelerationData || !m_accelerationData->m_tree)
    {
        return;
    }
    zvVector4f leftEnd, rightEnd;
    leftEnd.setAdd(leftStart, displacement);
    rightEnd.setAdd(rightStart, displacement);
    zvAabb box;
    // The box must enclose all four corners of the swept area, the two start points and the two
    // displaced ones, or faces near the far end would be missed.
    box.m_min.setMin(leftStart, rightStart);
    box.m_max.setMax(leftStart, rightStart);
    box.includePoint(leftEnd);
    box.includePoint(rightEnd);
    CastSegmentQuery query(leftStart, rightStart, displacement, *m_navMeshInstance);
    m_accelerationData->m_tree->queryAabb(box, &query);
    partition.swap(query.m_result);
}

void zvaiNavMeshInstanceSegmentCaster::castSegmentFromFace(const zvVector4f& leftStart, const zvVector4f& rightStart,
                                                           const zvVector4f& displacement, const zvVector4f& up,
                                                           int startFace, zvaiIntervalPartition& partition) const
{
    ZV_ASSERT(0x3A1D6E14, partition.getNumIntervals() == 0, "partition.isEmpty()");
    partition.clear();

    zvVector4f leftToRight;
    leftToRight.setSub(rightStart, leftStart);
    // The walk needs the displacement on the side that up x leftToRight points to. If it points
    // the other way, the ends trade places here and the result is mirrored at the end. With up
    // (0,0,1), left at the origin and right at (2,0,0), a displacement of (0,-4,0) gives -8 and so
    // an exchange.
    const bool exchanged = dot3(cross3(up, leftToRight), displacement) < 0.0f;
    const zvVector4f& left = exchanged ? rightStart : leftStart;
    const zvVector4f& right = exchanged ? leftStart : rightStart;
    leftToRight.setSub(right, left);

    const zvVector4f displacementProj = acrossUp(displacement, up);
    ZV_ASSERT(0x3A1D6E15, !allSmall3(displacementProj), "!displacementProj.allEqualZero<3>(zvSimdReal_Eps)");
    const zvVector4f leftToRightProj = acrossUp(leftToRight, up);
    ZV_ASSERT(0x3A1D6E16, !allSmall3(leftToRightProj), "!leftToRightProj.allEqualZero<3>(zvSimdReal_Eps)");
    const zvVector4f d = normalized3(displacementProj);
    const zvVector4f l = normalized3(leftToRightProj);
    const zvVector4f perp = cross3(d, up);
    // By the triple product this is the same side test on the projected directions, so after the
    // exchange it fails mainly when the displacement runs along the segment or either has no part
    // across up.
    const bool frameOk = dot3(l, perp) > 0.0f;
    ZV_ASSERT(0x3A1D6E17, frameOk, "leftToRightProjDir.dot<3>(displacementProjRightPerpDir).isGreaterZero()");
    if (!frameOk)
    {
        // A degenerate frame has no sides to walk between.
        return;
    }
    // u does not change along the displacement and v does not change along the segment, even when
    // the two are not at right angles. Both normals are perpendicular to up, so height has no
    // effect: faces stacked above each other get the same u and v, and only the links from
    // startFace tell them apart.
    const zvVector4f uEqn = planeThrough(perp, leftToRightProj, left);
    const zvVector4f vEqn = planeThrough(cross3(up, l), displacementProj, left);

    zvVector4f leftEnd, rightEnd;
    leftEnd.setAdd(left, displacement);
    rightEnd.setAdd(right, displacement);
    // In this order the corners must read (1,1), (0,1), (1,0) and (0,0) in (u,v). The comparison
    // only feeds the asserts; the isOk test after it is what returns early.
    const zvVector4f* corners[4] = {&rightEnd, &leftEnd, &right, &left};
    const zvReal expectedU[4] = {1.0f, 0.0f, 1.0f, 0.0f}, expectedV[4] = {1.0f, 1.0f, 0.0f, 0.0f};
    bool uOk = true, vOk = true;
    for (int i = 0; i < 4; ++i)
    {
        uOk = uOk && std::fabs(evaluatePlane(uEqn, *corners[i]) - expectedU[i]) <= 0.001f;
        vOk = vOk && std::fabs(evaluatePlane(vEqn, *corners[i]) - expectedV[i]) <= 0.001f;
    }
    ZV_ASSERT(0x3A1D6E18, uOk, "uVals.allEqual<4>(zvVector4::getConstant<ZV_QUADREAL_1010>(), eps)");
    ZV_ASSERT(0x3A1D6E19, vOk, "vVals.allEqual<4>(zvVector4::getConstant<ZV_QUADREAL_1100>(), eps)");
    if (!uEqn.isOk<4>() || !vEqn.isOk<4>())
    {
        return;
    }

    SurfaceWalk walk(*m_navMeshInstance, uEqn, vEqn, partition);
    walk.run(startFace);
    ZV_ASSERT(0x3A1D6E1A, partition.isOk(), "partition.isOk()");
    if (exchanged)
    {
        // Turns positions back to the caller's direction: a piece over [0.2, 0.5] becomes [0.5,
        // 0.8].
        partition.mirrorX(0.5f);
        ZV_ASSERT(0x3A1D6E1A, partition.isOk(), "partition.isOk()");
    }
}
