/*
 * Splits the faces of a navigation mesh into partitions: connected sets of faces with equal face
 * data that are grown from a seed face. growPartition floods outward from the seed, asks
 * Partitioner::canInclude about each face and calls include for those accepted. Between them these
 * two keep the partition's outline in a box tree, so that a new face cannot cross it as seen along
 * the up axis, and gather points for the optional height limit. partitionNavMesh also settles
 * which groups of removable edges lie inside one partition, while partitionNavMeshPerAxis tries
 * six directions per seed and keeps the largest result. A Partitioner must be reset before each
 * partition, and include relies on the checks of a canInclude call just before it.
 */
#include <Ai/Internal/NavMesh/zvaiNavMeshSimplificationPartitioner.h>

#include <Ai/Internal/NavMesh/zvaiNavMeshGenerationTimers.h>
#include <Ai/Internal/NavMesh/zvaiNavMeshSimplificationInternal.h>
#include <Ai/Pathfinding/NavMesh/Generation/zvaiNavMeshGenerationSettings.h>
#include <Ai/Pathfinding/NavMesh/zvaiNavMesh.h>
#include <Ai/Pathfinding/NavMesh/zvaiNavMeshUtils.h>
#include <Common/Base/Container/BitField/zvBitField.h>
#include <Common/Base/Math/Vector/zvVector4Util.h>
#include <Common/Base/Math/zvMath.h>
#include <Common/Base/Monitor/zvMonitorStream.h>

typedef zvaiNavMesh::Edge Edge;
typedef zvaiNavMesh::Face Face;
typedef zvaiNavMeshSimplificationUtils::PlaneFitter PlaneFitter;
typedef zvaiNavMeshSimplificationUtils::Partitioner Partitioner;
using zvaiSimplification::append;

void PlaneFitter::reset()
{
    m_sum.setZero();
    for (zvVector4f& c : m_sumOuter)
    {
        c.setZero();
    }
    m_numPoints = 0;
}

// Keeps running sums of the points and of their products in pairs, from which the plane can be
// fitted at any time. The cost of a fit does not grow with the number of points, and copying the
// fitter is enough to try out more points. A point added twice weighs double.
void PlaneFitter::addPoint(const zvVector4f& p)
{
    m_sum.add(p);
    for (int k = 0; k < 3; ++k)
    {
        m_sumOuter[k].addMul(p, zvSimdReal(p.getComponent(k)));
    }
    m_numPoints++;
}

// Derives the spread about the centroid from the raw sums, without going over the points again. On
// one axis, points 1 and 3 give sum 4, mean 2 and square sum 10, so the entry is 10 - 8 - 8 +
// 2*2*2 = 2, the same as 1 + 1 measured from the mean.
void PlaneFitter::calcScatterMatrix(zvMatrix3f& scatterOut, zvReal& reciprocalCountOut) const
{
    const zvReal n = zvReal(m_numPoints);
    // Without points the mean and the reciprocal become 0, and no division by zero takes place.
    const zvReal r = m_numPoints > 0 ? 1.0f / n : 0.0f;
    zvReal m[3], s[3];
    for (int i = 0; i < 3; ++i)
    {
        s[i] = m_sum.getComponent(i);
        m[i] = s[i] * r;
    }
    for (int j = 0; j < 3; ++j)
    {
        for (int i = 0; i < 3; ++i)
        {
            const zvReal sij = m_sumOuter[j].getComponent(i);
            scatterOut.setElement(i, j, sij - m[i] * s[j] - m[j] * s[i] + n * m[i] * m[j]);
        }
    }
    reciprocalCountOut = r;
}

// The plane goes through the centroid, and its normal is the direction in which the points spread
// least, the eigenvector of the smallest eigenvalue. planeOut is written even when the
// diagonalization reports a failure, so callers that ignore the result still get a plane. With no
// points it is all zero and the call succeeds.
zvResult PlaneFitter::fitPlane(zvVector4f& planeOut) const
{
    if (m_numPoints == 0)
    {
        planeOut.setZero();
        return ZV_SUCCESS;
    }
    zvMatrix3f scatter;
    zvReal r;
    calcScatterMatrix(scatter, r);
    // The sums are symmetric by construction; the check only guards against NaN input.
    for (int j = 0; j < 3; ++j)
    {
        for (int i = j + 1; i < 3; ++i)
        {
            scatter.setElement(i, j, scatter.getElement(j, i));
        }
    }
    zvMatrix3f eigenVectors;
    zvVector4f eigenValues;
    const zvResult result = scatter.diagonalizeSymmetric(eigenVectors, eigenValues, 20, 1.1920929e-7f);
    int best = 0;
    for (int k = 1; k < 3; ++k)
    {
        // Compares absolute values, since rounding can push an eigenvalue that should be zero
        // slightly below it. On a tie the earlier column stays.
        if (zvMath::fabs(eigenValues.getComponent(k)) < zvMath::fabs(eigenValues.getComponent(best)))
        {
            best = k;
        }
    }
    zvVector4f normal = eigenVectors.getColumn(best);
    zvVector4f centroid;
    centroid.setMul(m_sum, zvSimdReal(r));
    // Chosen so that the plane equation is zero at the centroid; with a unit normal, dot4xyz1 then
    // gives the signed distance of a point.
    const zvReal d = -(centroid.dot<3>(normal).getReal());
    normal.setComponent<3>(d);
    planeOut = normal;
    return result;
}

// Picks the two axes other than up for the flat view: up 0 gives axes 1 and 2, up 1 gives 0 and 2,
// up 2 gives 0 and 1. The tree, mesh and ignored list are held by pointer, so they must outlive
// the query.
Partitioner::BoundaryIntersectionQuery::BoundaryIntersectionQuery(const zvcdDynamicAabbTree* tree,
                                                                  const zvaiNavMesh* mesh, int upAxis,
                                                                  const zvArray<int>* ignoredEdges)
    : m_boundaryTree(tree), m_mesh(mesh), m_axisU(upAxis == 0 ? 1 : 0), m_axisV(upAxis == 2 ? 1 : 2),
      m_ignoredEdges(ignoredEdges), m_queryEdge(-1), m_found(false)
{
}

namespace
{
    struct P2
    {
        zvReal x, y;
    };
    ZV_FORCE_INLINE P2 sub(P2 a, P2 b)
    {
        return {a.x - b.x, a.y - b.y};
    }
    ZV_FORCE_INLINE zvReal dot(P2 a, P2 b)
    {
        return a.x * b.x + a.y * b.y;
    }
    ZV_FORCE_INLINE zvReal cross(P2 a, P2 b)
    {
        return a.x * b.y - a.y * b.x;
    }
    ZV_FORCE_INLINE zvReal clamp01(zvReal x)
    {
        return x < 0.0f ? 0.0f : (x > 1.0f ? 1.0f : x);
    }

    // A distance in mesh units, shared by both tests below. canInclude widens its query boxes by
    // the same amount, so that edges this close are found in the tree at all.
    const zvReal s_tolerance = 0.001f;

    /// Edges S->P and S->R from one shared point: do they run along each other?
    bool foldsBack(P2 s, P2 p, P2 r)
    {
        const P2 sp = sub(p, s);
        const P2 sr = sub(r, s);
        // At 90 degrees or more the two edges lead away from each other and cannot overlap.
        if (!(dot(sp, sr) > 0.0f))
        {
            return false;
        }
        const zvReal c = zvMath::fabs(cross(sp, sr));
        const zvReal lenP = zvMath::sqrt(dot(sp, sp));
        const zvReal lenR = zvMath::sqrt(dot(sr, sr));
        const zvReal distP = lenR > 0.0f ? c / lenR : 0.0f;
        const zvReal distR = lenP > 0.0f ? c / lenP : 0.0f;
        // Takes the smaller distance of either end to the other edge's line, so a short edge lying
        // along a long one is caught. With s (0,0), p (10,0) and r (1,0.0005) the distances are
        // about 0.005 and 0.0005, and the second is within the tolerance.
        return zvMin2(distP, distR) <= s_tolerance;
    }

    /// Closest points of two segments (Q0 + s d1, L0 + t d2), closer than the tolerance?
    bool segmentsMeet(P2 q0, P2 q1, P2 l0, P2 l1)
    {
        const P2 d1 = sub(q1, q0);
        const P2 d2 = sub(l1, l0);
        const P2 r = sub(l0, q0);
        const zvReal a = dot(d1, d1), e = dot(d2, d2), b = dot(d1, d2), c = dot(d1, r), f = dot(d2, r);
        const zvReal denom = a * e - b * b;
        // Parallel or zero-length segments make denom vanish, so s starts at 1. The two lines
        // below then derive t from s and s again from t, each clamped to its segment. For
        // (0,0)-(2,0) against (1,-1)-(1,1), denom is 16, s and t are both 0.5, and the distance is
        // 0, so they meet.
        zvReal s = denom <= 1.1920929e-7f ? 1.0f : clamp01((c * e - b * f) / denom);
        const zvReal t = e > 0.0f ? clamp01((b * s - f) / e) : 0.0f;
        s = a > 0.0f ? clamp01((b * t + c) / a) : 0.0f;
        const P2 d = {q0.x + s * d1.x - (l0.x + t * d2.x), q0.y + s * d1.y - (l0.y + t * d2.y)};
        return dot(d, d) < s_tolerance * s_tolerance;
    }
} // namespace

// Tests one boundary edge from the tree against the query edge. The return value is false once a
// hit is known, and m_found keeps the answer for intersects.
bool Partitioner::BoundaryIntersectionQuery::processLeaf(zvUint32 leafData, const zvcdTreeNodeView&)
{
    const int leafEdge = int(leafData);
    // These are the boundary edges that the candidate face would cover. They leave the outline if
    // it joins, so touching them is no crossing.
    if (m_ignoredEdges)
    {
        for (int e : *m_ignoredEdges)
        {
            if (e == leafEdge)
            {
                return !m_found;
            }
        }
    }
    const Edge& q = m_mesh->getEdge(m_queryEdge);
    const Edge& l = m_mesh->getEdge(leafEdge);
    auto at = [&](int v) -> P2
    {
        const zvVector4f& x = m_mesh->getVertex(v);
        return {x.getComponent(m_axisU), x.getComponent(m_axisV)};
    };
    const P2 q0 = at(q.m_a), q1 = at(q.m_b), l0 = at(l.m_a), l1 = at(l.m_b);
    bool hit = false;
    // Edges with a common vertex are at distance zero there, so segmentsMeet would report every
    // ordinary corner. They get the fold-back test instead.
    if (l.m_a != q.m_a && l.m_a != q.m_b && l.m_b != q.m_a && l.m_b != q.m_b)
    {
        hit = segmentsMeet(q0, q1, l0, l1);
    }
    else
    {
        // One case for each way of sharing an end, with the shared point first and the two far
        // ends after it. An edge met by its own reverse counts as a hit, as the far end lies
        // exactly on the other edge.
        hit = (q.m_a == l.m_a && foldsBack(q0, q1, l1)) || (q.m_b == l.m_b && foldsBack(q1, q0, l0)) ||
              (q.m_a == l.m_b && foldsBack(q0, q1, l0)) || (q.m_b == l.m_a && foldsBack(q1, q0, l1));
    }
    m_found = m_found || hit;
    return !m_found;
}

// Clears the previous answer first, so one query object can serve many edges in turn.
bool Partitioner::BoundaryIntersectionQuery::intersects(int edgeIndex, const zvAabb& queryBox)
{
    m_queryEdge = edgeIndex;
    m_found = false;
    m_boundaryTree->queryAabb(queryBox, this);
    return m_found;
}

// The stamp arrays are still empty here; the first reset sizes them from the counts taken from
// this mesh. The heights start inverted, so the first point sets both.
Partitioner::Partitioner(const zvaiNavMesh& mesh, const Settings& settings, zvaiPartitionTimers* timers)
    : m_removableEdges(ZV_NULL), m_settings(&settings), m_minHeight(3.40282e38f), m_maxHeight(-3.40282e38f),
      m_meshAabb(mesh.m_aabb), m_timers(timers), m_stamp(0), m_numFaces(0), m_numMeshFaces(mesh.getNumFaces()),
      m_numMeshEdges(mesh.getNumEdges())
{
    m_plane.setZero();
}

// Without a bit field no edge is removable, which is how partitionNavMeshPerAxis runs.
bool Partitioner::isRemovable(int e) const
{
    return m_removableEdges && e < m_removableEdges->getSize() && m_removableEdges->get(e);
}

// Starts an empty partition. It has to succeed before canInclude or include is called, since they
// index the arrays sized here.
zvResult Partitioner::reset()
{
    const zvUint32 t0 = zvMonitorStream::readTicks();
    zvResult result = ZV_SUCCESS;
    // True on the first call, and again after a failed one, because the failure path empties the
    // stamp arrays.
    if (m_faceStamp.getSize() != m_numMeshFaces || m_edgeStamp.getSize() != m_numMeshEdges)
    {
        m_edgeHandle.setSize(m_numMeshEdges);
        if (!zvaiSimplification::setSizeAndFill(m_faceStamp, m_numMeshFaces, -1) ||
            !zvaiSimplification::setSizeAndFill(m_edgeStamp, m_numMeshEdges, -1) ||
            m_edgeHandle.getSize() != m_numMeshEdges)
        {
            m_faceStamp.clear();
            m_edgeStamp.clear();
            result = ZV_FAILURE;
        }
    }
    // Raising the stamp empties the face set and the boundary set without touching the arrays. A
    // face stamped 1 in the first partition no longer matches when the stamp is 2. The fill value
    // -1 is below any stamp in use, which start at 1.
    m_stamp++;
    m_numFaces = 0;
    m_planeFitter.reset();
    m_points.clear();
    m_plane.setZero();
    m_minHeight = 3.40282e38f;
    m_maxHeight = -3.40282e38f;
    m_edgesToRemove.clear();
    m_edgesToAdd.clear();
    m_tree.clear();
    if (result.isSuccess())
    {
        result = m_tree.reserveLeaves(16);
    }
    if (m_timers)
    {
        m_timers->m_timer_reset.addCall(t0);
    }
    return result;
}

namespace
{
    // The box spans both ends of the edge. False means it is not valid, as with coordinates that
    // are not finite.
    bool edgeBox(const zvaiNavMesh& mesh, int e, zvAabb& boxOut)
    {
        zvVector4f a, b;
        mesh.getEdgePoints(e, a, b);
        boxOut.m_min.setMin(a, b);
        boxOut.m_max.setMax(a, b);
        return boxOut.isValid();
    }

    /// Position of v in the mesh, false when the mesh has no such vertex.
    bool vertexOf(const zvaiNavMesh& mesh, int v, zvVector4f& out)
    {
        if (v < 0 || v >= mesh.getNumVertices())
        {
            return false;
        }
        out = mesh.getVertex(v);
        return true;
    }
} // namespace

// Puts the edge into the tree and remembers its handle, without which removeBoundaryEdge could not
// find the leaf again.
zvResult Partitioner::addBoundaryEdge(const zvaiNavMesh& mesh, int edgeIndex)
{
    zvAabb edgeAabb;
    const bool valid = edgeBox(mesh, edgeIndex, edgeAabb);
    ZV_ASSERT(0x1A3C5E91, valid, "edgeAabb.isValid()");
    if (!valid)
    {
        // Never reached through canInclude, which refuses such faces.
        return ZV_SUCCESS;
    }
    zvResult result = ZV_SUCCESS;
    const zvUint32 handle = m_tree.tryInsert(edgeAabb, zvUint32(edgeIndex), result);
    if (result.isFailure())
    {
        return ZV_FAILURE;
    }
    ZV_ASSERT(0x1A3C5E92, getHandle(edgeIndex) == zvUint32(-1),
              "m_boundary.getWithDefault(edgeIndex, zvUint32(-1)) == zvUint32(-1)");
    // The handle array is not cleared between partitions; the stamp beside it is what marks a
    // handle as current.
    m_edgeStamp[edgeIndex] = m_stamp;
    m_edgeHandle[edgeIndex] = handle;
    return ZV_SUCCESS;
}

void Partitioner::removeBoundaryEdge(int edgeToRemove)
{
    const zvUint32 handle = getHandle(edgeToRemove);
    ZV_ASSERT(0x1A3C5E93, handle != zvUint32(-1), "handle != (TreeHandle) -1");
    if (handle == zvUint32(-1))
    {
        return;
    }
    m_tree.remove(handle);
    // Taking the stamp away makes the edge count as not on the boundary, so its old handle is not
    // used again.
    m_edgeStamp[edgeToRemove] = -1;
}

// Conservative height test: would the partition's points together with those of this face stay
// within the limit? It works on a copy of the fitter and on local heights, and takes its points
// back out of m_points at the end, so the partition is unchanged whatever the answer. Positions
// come from referenceMesh, and a vertex index missing there refuses the face.
bool Partitioner::passesSlabTest(const zvaiNavMesh& mesh, const zvaiNavMesh& referenceMesh, int faceIndex, int upAxis,
                                 zvResult& resultOut)
{
    const Face& face = mesh.getFace(faceIndex);
    const int numPointsBefore = m_points.getSize();
    PlaneFitter fitter = m_planeFitter;
    zvReal lo = m_minHeight, hi = m_maxHeight;
    bool pass = true;
    for (int e = face.m_startEdgeIndex; e < face.endEdgeIndex() && pass; ++e)
    {
        if (isRemovable(e))
        {
            continue;
        }
        zvVector4f p;
        if (!vertexOf(referenceMesh, mesh.getEdge(e).m_a, p))
        {
            pass = false;
            break;
        }
        fitter.addPoint(p);
        if (!append(m_points, p))
        {
            resultOut = ZV_FAILURE;
            pass = false;
            break;
        }
        lo = zvMin2(lo, p.getComponent(upAxis));
        hi = zvMax2(hi, p.getComponent(upAxis));
    }
    const zvReal limit = m_settings->m_maxPartitionHeightError;
    // A spread along the up axis that is already within the limit settles the matter without a
    // plane fit.
    if (pass && !(hi - lo <= limit))
    {
        zvVector4f plane;
        fitter.fitPlane(plane);
        zvVector4f axes[3];
        axes[0] = plane;
        axes[0].setComponent<3>(0.0f);
        const zvReal len2 = axes[0].lengthSquared<3>().getReal();
        if (len2 > 0.0f)
        {
            axes[0].mul(zvSimdReal(1.0f / zvMath::sqrt(len2)));
        }
        else
        {
            axes[0].setZero();
        }
        // The fitted normal and two directions square to it give three slabs to measure, each of
        // which encloses all the points.
        zvVector4Util::computeUnitPerpendicular(axes[0], axes[1]);
        axes[2].setCross(axes[0], axes[1]);
        // A slab of thickness t whose normal has up component bu reaches t / bu along the up axis.
        // On a 45 degree slope 3 high, a slab 0.07 thick gives 0.07 / 0.707 = 0.099, which passes
        // a limit of 0.1 although hi - lo is 3.
        zvReal estimate = hi - lo;
        for (const zvVector4f& b : axes)
        {
            const zvReal bu = zvMath::fabs(b.getComponent(upAxis));
            // A direction nearly square to up says nothing about height and would divide by almost
            // zero.
            if (!(bu > 0.001f))
            {
                continue;
            }
            zvReal mn = 3.40282e38f, mx = -3.40282e38f;
            for (const zvVector4f& p : m_points)
            {
                const zvReal x = b.dot<3>(p).getReal();
                mn = zvMin2(mn, x);
                mx = zvMax2(mx, x);
            }
            estimate = zvMin2(estimate, (mx - mn) / bu);
        }
        pass = estimate <= limit;
    }
    // Each path out of the loop comes through here, including the failures, so the trial points do
    // not stay behind.
    m_points.setSizeUnchecked(numPointsBefore);
    return pass;
}

// Tells whether the face can join the current partition. Neither the faces nor the boundary
// change; only the two scratch edge lists are rewritten. A false answer can be a refusal or a
// failed allocation, and resultOut tells them apart.
bool Partitioner::canInclude(const zvaiNavMesh& mesh, const zvaiNavMesh& referenceMesh, int faceIndex, int upAxis,
                             zvResult& resultOut)
{
    resultOut = ZV_SUCCESS;
    const Face& face = mesh.getFace(faceIndex);
    // The first face is not held to the size, height or crossing tests, so a seed with valid edge
    // boxes gets a partition even when it exceeds the height limit by itself.
    if (m_numFaces == 0)
    {
        for (int e = face.m_startEdgeIndex; e < face.endEdgeIndex(); ++e)
        {
            zvAabb box;
            if (!isRemovable(e) && !edgeBox(mesh, e, box))
            {
                return false;
            }
        }
        return true;
    }
    if (m_numFaces >= m_settings->m_maxPartitionSize)
    {
        return false;
    }
    const zvUint32 t0 = zvMonitorStream::readTicks();
    // The tests sit in a lambda so that each early return still reaches the timer below.
    const bool answer = [&]() -> bool
    {
        const bool heightMode = m_settings->m_useHeightPartitioning != 0;
        const bool conservative = heightMode && m_settings->m_useConservativeHeightPartitioning != 0;
        if (conservative && !passesSlabTest(mesh, referenceMesh, faceIndex, upAxis, resultOut))
        {
            return false;
        }
        m_edgesToRemove.clear();
        m_edgesToAdd.clear();
        if (m_edgesToRemove.reserve(face.m_numEdges).isFailure() || m_edgesToAdd.reserve(face.m_numEdges).isFailure())
        {
            resultOut = ZV_FAILURE;
            return false;
        }
        // Fewer than three points do not fix a plane. m_plane comes from the last include, so the
        // new face is measured against the partition as it stands, not against a plane refitted
        // with its own points.
        const bool planeMode = heightMode && !conservative && m_planeFitter.getNumPoints() > 2;
        const zvReal limit = m_settings->m_maxPartitionHeightError;
        for (int e = face.m_startEdgeIndex; e < face.endEdgeIndex(); ++e)
        {
            if (isRemovable(e))
            {
                continue;
            }
            const Edge& edge = mesh.getEdge(e);
            if (planeMode)
            {
                zvVector4f a, b;
                mesh.getEdgePoints(e, a, b);
                const zvReal da = zvMath::fabs(m_plane.dot4xyz1(a).getReal());
                const zvReal db = zvMath::fabs(m_plane.dot4xyz1(b).getReal());
                // Negated so that a distance that is not a number refuses the face.
                if (!(da <= limit) || !(db <= limit))
                {
                    return false;
                }
            }
            // Nothing of the partition lies across this edge, so it would become part of the
            // outline.
            if (!edge.hasOpposite() || !containsFace(edge.getOppositeFaceIndex()))
            {
                m_edgesToAdd.pushBackUnchecked(e);
                continue;
            }
            const int o = edge.getOppositeEdgeIndex();
            const Edge& opposite = mesh.getEdge(o);
            // An edge shared with the partition must be the exact reverse of one now on the
            // outline, because include will take that one out of the tree.
            if (edge.m_a != opposite.m_b || edge.m_b != opposite.m_a || !isBoundaryEdge(o))
            {
                return false;
            }
            m_edgesToRemove.pushBackUnchecked(o);
        }
        const zvReal meshLo = m_meshAabb.m_min.getComponent(upAxis);
        const zvReal meshHi = m_meshAabb.m_max.getComponent(upAxis);
        BoundaryIntersectionQuery query(&m_tree, &mesh, upAxis, &m_edgesToRemove);
        for (int e : m_edgesToAdd)
        {
            zvAabb box;
            if (!edgeBox(mesh, e, box))
            {
                return false;
            }
            // The margin equals s_tolerance, so edges that come close without touching still reach
            // the exact test. Along the up axis the box then takes the full height of the mesh,
            // which lets parts that lie above one another be found as overlapping.
            box.m_min.sub(zvSimdReal(0.001f));
            box.m_max.add(zvSimdReal(0.001f));
            box.m_min.setComponent(upAxis, meshLo);
            box.m_max.setComponent(upAxis, meshHi);
            if (!box.isValid())
            {
                return false;
            }
            if (query.intersects(e, box))
            {
                return false;
            }
        }
        return true;
    }();
    if (m_timers)
    {
        m_timers->m_timer_canInclude.addCall(t0);
    }
    return answer;
}

// Adds a face that canInclude has just accepted. An edge shared with the partition takes its
// opposite off the outline, and the other edges are added to it: a second triangle beside a first
// one removes one and adds two, leaving four. Removable edges are passed over for the points and
// the outline alike.
zvResult Partitioner::include(const zvaiNavMesh& mesh, const zvaiNavMesh& referenceMesh, int faceIndex, int upAxis)
{
    const zvUint32 t0 = zvMonitorStream::readTicks();
    const zvResult result = [&]() -> zvResult
    {
        const Face& face = mesh.getFace(faceIndex);
        const bool heightMode = m_settings->m_useHeightPartitioning != 0;
        const bool conservative = heightMode && m_settings->m_useConservativeHeightPartitioning != 0;
        for (int e = face.m_startEdgeIndex; e < face.endEdgeIndex(); ++e)
        {
            if (isRemovable(e))
            {
                continue;
            }
            const Edge& edge = mesh.getEdge(e);
            if (heightMode)
            {
                zvVector4f p;
                // passesSlabTest refuses a face with a vertex missing from referenceMesh, but the
                // first face does not go through that test, so the position in mesh stands in
                // here.
                if (!vertexOf(conservative ? referenceMesh : mesh, edge.m_a, p))
                {
                    p = mesh.getVertex(edge.m_a);
                }
                if (conservative)
                {
                    if (!append(m_points, p))
                    {
                        return ZV_FAILURE;
                    }
                    m_minHeight = zvMin2(m_minHeight, p.getComponent(upAxis));
                    m_maxHeight = zvMax2(m_maxHeight, p.getComponent(upAxis));
                }
                m_planeFitter.addPoint(p);
            }
            if (m_numFaces > 0 && edge.hasOpposite() && containsFace(edge.getOppositeFaceIndex()))
            {
                removeBoundaryEdge(edge.getOppositeEdgeIndex());
            }
            else if (addBoundaryEdge(mesh, e).isFailure())
            {
                return ZV_FAILURE;
            }
        }
        if (heightMode && !conservative)
        {
            // Refitted once per face, after its points are in, so the plane is ready for the next
            // canInclude. The result can be ignored because m_plane is written either way.
            m_planeFitter.fitPlane(m_plane);
        }
        // Stamped only after the loop, so while its edges are handled the face does not yet count
        // as part of the partition.
        m_faceStamp[faceIndex] = m_stamp;
        m_numFaces++;
        return ZV_SUCCESS;
    }();
    if (m_timers)
    {
        m_timers->m_timer_include.addCall(t0);
    }
    return result;
}

namespace
{
    /// First-in-first-out face queue over a growing array; the consumed head is compacted away
    /// when it passes half the array.
    struct FaceQueue
    {
        zvArray<int> m_items;
        int m_head = 0;
        bool push(int f) { return append(m_items, f); }
        bool isEmpty() const { return m_head >= m_items.getSize(); }
        // Expects a queue that is not empty; callers ask isEmpty first.
        int pop()
        {
            const int f = m_items[m_head++];
            // Moves the rest down only when more than half has been consumed, so each move copies
            // fewer items than were popped since the last one. With the head at 65 of 120 entries,
            // 55 are moved. The minimum of 64 spares short queues the work.
            if (m_head > 64 && 2 * m_head > m_items.getSize())
            {
                m_items.removeAtAndCopy(0, m_head);
                m_head = 0;
            }
            return f;
        }
        void clear()
        {
            m_items.clear();
            m_head = 0;
        }
    };

    /// Queues the free neighbours of f across its edges, in edge order.
    bool queueFreeNeighbours(const zvaiNavMesh& mesh, int f, const zvBitField& isFree, FaceQueue& queue)
    {
        // A free face can be queued several times, once for each neighbour that joins, so
        // growPartition checks again that it is free when it comes out.
        const Face& face = mesh.getFace(f);
        for (int e = face.m_startEdgeIndex; e < face.endEdgeIndex(); ++e)
        {
            const Edge& edge = mesh.getEdge(e);
            if (edge.hasOpposite() && isFree.get(edge.getOppositeFaceIndex()) &&
                !queue.push(edge.getOppositeFaceIndex()))
            {
                return false;
            }
        }
        return true;
    }

    // Partitions lie one after another in partitionFaces, and facesPerPartition holds their
    // lengths: sizes 3 and 2 mean that the first three faces are partition 0 and the next two
    // partition 1.
    bool appendPartition(const zvArray<int>& faces, zvArray<int>& facesPerPartition, zvArray<int>& partitionFaces)
    {
        int* dst = partitionFaces.expandBy(faces.getSize());
        if (!dst || !append(facesPerPartition, faces.getSize()))
        {
            return false;
        }
        for (int f : faces)
        {
            *dst++ = f;
        }
        return true;
    }

    /// Lowest free face at or after from, -1 when none.
    int nextFreeFace(const zvBitField& isFree, int from)
    {
        for (int f = from; f < isFree.getSize(); ++f)
        {
            if (isFree.get(f))
            {
                return f;
            }
        }
        return -1;
    }
    /// Grows the partitioner's (reset) partition from seed over free faces through a first-in-
    /// first-out queue: a face joins when accept(f) and the growth test allow, and takes the seed's
    /// face data. Leaves partition empty when the growth test refuses the seed itself.
    template <typename ACCEPT>
    zvResult growPartition(const zvaiNavMesh& mesh, const zvaiNavMesh& referenceMesh, Partitioner& partitioner,
                           int seed, int upAxis, zvBitField& isFree, FaceQueue& queue, zvArray<int>& partition,
                           ACCEPT accept)
    {
        partition.clear();
        queue.clear();
        if (!queue.push(seed))
        {
            return ZV_FAILURE;
        }
        int partitionData = 0;
        while (!queue.isEmpty())
        {
            const int f = queue.pop();
            // The face joined through an earlier entry in the queue.
            if (!isFree.get(f))
            {
                continue;
            }
            zvResult result = ZV_SUCCESS;
            // An empty partition means that f is the seed, whose face data all later faces have to
            // match.
            if (partition.isEmpty())
            {
                if (!partitioner.canInclude(mesh, referenceMesh, f, upAxis, result))
                {
                    return result;
                }
                partitionData = mesh.getFaceDataValue(f);
            }
            else if (mesh.getFaceDataValue(f) != partitionData || !accept(f) ||
                     !partitioner.canInclude(mesh, referenceMesh, f, upAxis, result))
            {
                // A refused face stays free. If another of its neighbours joins later it is queued
                // again, and may then fit the changed outline.
                if (result.isFailure())
                {
                    return ZV_FAILURE;
                }
                continue;
            }
            if (partitioner.include(mesh, referenceMesh, f, upAxis).isFailure() || !append(partition, f))
            {
                return ZV_FAILURE;
            }
            // Cleared before the neighbours are queued, so that faces joining later do not queue
            // this one again.
            isFree.clear(f);
            if (!queueFreeNeighbours(mesh, f, isFree, queue))
            {
                return ZV_FAILURE;
            }
        }
        return ZV_SUCCESS;
    }
    /// Appends the partition's connected pieces (through opposite links between its faces) as
    /// partitions, numbering each face's piece in pieceOf. Empties the partitioner's face set.
    zvResult splitIntoConnectedPieces(const zvaiNavMesh& mesh, Partitioner& partitioner, const zvArray<int>& partition,
                                      FaceQueue& queue, zvArray<int>& pieceOf, zvArray<int>& facesPerPartition,
                                      zvArray<int>& partitionFaces)
    {
        int piece = 0;
        for (int seed : partition)
        {
            // Already taken into an earlier piece. The partitioner's face set serves as the list
            // of faces not yet visited.
            if (!partitioner.containsFace(seed))
            {
                continue;
            }
            const int first = partitionFaces.getSize();
            queue.clear();
            if (!queue.push(seed))
            {
                return ZV_FAILURE;
            }
            // Faces leave the set when they are queued, not when they are popped, so no face
            // enters the queue twice.
            partitioner.excludeFace(seed);
            while (!queue.isEmpty())
            {
                const int f = queue.pop();
                pieceOf[f] = piece;
                if (!append(partitionFaces, f))
                {
                    return ZV_FAILURE;
                }
                const Face& face = mesh.getFace(f);
                for (int e = face.m_startEdgeIndex; e < face.endEdgeIndex(); ++e)
                {
                    const Edge& edge = mesh.getEdge(e);
                    if (edge.hasOpposite() && partitioner.containsFace(edge.getOppositeFaceIndex()))
                    {
                        partitioner.excludeFace(edge.getOppositeFaceIndex());
                        if (!queue.push(edge.getOppositeFaceIndex()))
                        {
                            return ZV_FAILURE;
                        }
                    }
                }
            }
            if (!append(facesPerPartition, partitionFaces.getSize() - first))
            {
                return ZV_FAILURE;
            }
            // Numbers start at 0 on each call, so the caller must clear pieceOf between partitions
            // or old pieces would be mistaken for new ones.
            piece++;
        }
        return ZV_SUCCESS;
    }

    /// Drops, from the survivors kept since firstGroup, every group whose faces are not all in one
    /// piece; its edges are no longer removable.
    void keepGroupsWithinOnePiece(const zvArray<int>& edgeFace, const zvArray<int>& pieceOf, int firstGroup,
                                  int firstEdge, zvArray<int>& sizes, zvArray<int>& edges, zvBitField& removable)
    {
        // Compacts in place; the write positions do not overtake the read positions. With sizes 2,
        // 3 and the first group dropped, the sizes become 3 and edges 2 to 4 move to 0 to 2.
        int writeGroup = firstGroup, writeEdge = firstEdge, readEdge = firstEdge;
        for (int g = firstGroup; g < sizes.getSize(); ++g)
        {
            const int n = sizes[g];
            const int start = readEdge;
            readEdge += n;
            bool onePiece = true;
            for (int i = start; i < start + n; ++i)
            {
                // A face taken out of the partition has piece -1, so a group that was whole when
                // it was kept is dropped if one of its faces was given back afterwards.
                const int piece = pieceOf[edgeFace[edges[i]]];
                onePiece = onePiece && piece >= 0 && piece == pieceOf[edgeFace[edges[start]]];
            }
            if (!onePiece)
            {
                for (int i = start; i < start + n; ++i)
                {
                    removable.clear(edges[i]);
                }
                continue;
            }
            sizes[writeGroup++] = n;
            for (int i = start; i < start + n; ++i)
            {
                edges[writeEdge++] = edges[i];
            }
        }
        sizes.setSizeUnchecked(writeGroup);
        edges.setSizeUnchecked(writeEdge);
    }
} // namespace

// Puts each face into exactly one partition. The groups come in as sizes plus one flat edge list,
// and are replaced by those that lie inside a single partition, in the order in which partitions
// settled them. While a partition grows, edges of undecided groups count as removable, so they
// take no part in its outline or height tests. Malformed groups and indices out of range fail
// before any work is done.
zvResult zvaiNavMeshSimplificationUtils::partitionNavMesh(
    const zvaiNavMesh& mesh, const zvaiNavMesh& referenceMesh, const zvaiNavMeshGenerationSettings& settings,
    zvaiPartitionTimers& timers, zvArray<int>& facesPerPartitionOut, zvArray<int>& partitionFacesOut,
    zvArray<int>& edgesPerGroupInOut, zvArray<int>& removableEdgesInOut)
{
    if (!areMeshIndicesInRange(mesh))
    {
        return ZV_FAILURE;
    }
    const int numFaces = mesh.getNumFaces();
    const int numEdges = mesh.getNumEdges();
    // Group check input: every group's edges must be mesh edges.
    {
        int total = 0;
        for (int n : edgesPerGroupInOut)
        {
            if (n < 0)
            {
                return ZV_FAILURE;
            }
            total += n;
        }
        // The flat list is cut up by these sizes further down, so they have to add up to its
        // length.
        if (total != removableEdgesInOut.getSize())
        {
            return ZV_FAILURE;
        }
        for (int e : removableEdgesInOut)
        {
            if (e < 0 || e >= numEdges)
            {
                return ZV_FAILURE;
            }
        }
    }
    // Gives the owning face for each edge, which the edge itself does not store; it stays -1 for
    // an edge that no face uses.
    zvArray<int> edgeFace;
    zvBitField isFree, removable;
    if (!zvaiSimplification::setSizeAndFill(edgeFace, numEdges, -1) || isFree.tryResize(numFaces, 1).isFailure() ||
        removable.tryResize(numEdges, 0).isFailure())
    {
        return ZV_FAILURE;
    }
    for (int f = 0; f < numFaces; ++f)
    {
        const Face& face = mesh.getFace(f);
        for (int e = face.m_startEdgeIndex; e < face.endEdgeIndex(); ++e)
        {
            edgeFace[e] = f;
        }
    }
    for (int e : removableEdgesInOut)
    {
        removable.set(e);
    }
    const int upAxis = zvaiSimplification::upAxisOf(settings.m_up);
    Partitioner partitioner(mesh, settings.m_simplificationSettings, &timers);
    zvArray<int> survivorSizes, survivorEdges, partition, pieceOf;
    if (!zvaiSimplification::setSizeAndFill(pieceOf, numFaces, -1))
    {
        return ZV_FAILURE;
    }
    FaceQueue queue;
    // All faces below seed are already placed, so each search can go on from there instead of from
    // 0.
    for (int seed = nextFreeFace(isFree, 0); seed >= 0; seed = nextFreeFace(isFree, seed))
    {
        if (partitioner.reset().isFailure())
        {
            return ZV_FAILURE;
        }
        // Set for the growth alone and taken away afterwards, once the partition's shape is
        // settled.
        partitioner.m_removableEdges = &removable;
        if (growPartition(mesh, referenceMesh, partitioner, seed, upAxis, isFree, queue, partition,
                          [](int) { return true; })
                .isFailure())
        {
            return ZV_FAILURE;
        }
        if (partition.isEmpty())
        {
            // A face the growth test cannot take (an edge box that is not finite) stands alone.
            isFree.clear(seed);
            // A lone face settles no groups: those with an edge on it stay in the list, and their
            // edges stay removable for the partitions that follow.
            partitioner.m_removableEdges = ZV_NULL;
            if (!append(partition, seed) || !appendPartition(partition, facesPerPartitionOut, partitionFacesOut))
            {
                return ZV_FAILURE;
            }
            continue;
        }
        partitioner.m_removableEdges = ZV_NULL;
        // Group check: a group survives only inside one partition.
        const int firstSurvivor = survivorSizes.getSize();
        const int firstSurvivorEdge = survivorEdges.getSize();
        bool tookOut = false;
        int readGroup = 0, writeGroup = 0, readEdge = 0, writeEdge = 0;
        for (; readGroup < edgesPerGroupInOut.getSize(); ++readGroup)
        {
            const int n = edgesPerGroupInOut[readGroup];
            const int* edges = removableEdgesInOut.begin() + readEdge;
            readEdge += n;
            int numIn = 0;
            for (int i = 0; i < n; ++i)
            {
                // Counted against the face set as it is now, so faces given back because of an
                // earlier group no longer count as inside.
                numIn += partitioner.containsFace(edgeFace[edges[i]]) ? 1 : 0;
            }
            if (numIn == n || numIn > 0)
            {
                if (numIn == n)
                {
                    int* dst = survivorEdges.expandBy(n);
                    if (!dst || !append(survivorSizes, n))
                    {
                        return ZV_FAILURE;
                    }
                    for (int i = 0; i < n; ++i)
                    {
                        dst[i] = edges[i];
                    }
                }
                else
                {
                    // The group is only partly inside, so its faces here are given back to grow
                    // again with these edges treated as ordinary ones. The group goes to neither
                    // list and is gone for good. Each such step uses up a group, so the repeated
                    // growing comes to an end.
                    for (int i = 0; i < n; ++i)
                    {
                        const int f = edgeFace[edges[i]];
                        for (int k = 0; k < partition.getSize(); ++k)
                        {
                            if (partition[k] == f)
                            {
                                // Fills the gap with the last face. This changes the order of the
                                // partition, which is then used for nothing but seeds and
                                // clean-up.
                                partition[k] = partition.back();
                                partition.popBack();
                                partitioner.excludeFace(f);
                                isFree.set(f);
                                tookOut = true;
                                // The next search starts at seed, so no face given back may lie
                                // below it.
                                seed = zvMin2(seed, f);
                                // A second edge on the same face finds it gone and changes
                                // nothing.
                                break;
                            }
                        }
                    }
                }
                for (int i = 0; i < n; ++i)
                {
                    // The group is decided either way, so later partitions treat its edges as
                    // ordinary ones.
                    removable.clear(edges[i]);
                }
                continue;
            }
            // No edge of this group lies in the partition, so it moves up in the list and waits
            // for a later one. The write position is at or before the read position, so groups
            // still to be read are not overwritten.
            edgesPerGroupInOut[writeGroup++] = n;
            for (int i = 0; i < n; ++i)
            {
                removableEdgesInOut[writeEdge++] = edges[i];
            }
        }
        edgesPerGroupInOut.setSizeUnchecked(writeGroup);
        removableEdgesInOut.setSizeUnchecked(writeEdge);
        if (!tookOut)
        {
            // All faces may stay and still none be left to write only if the partition is empty;
            // otherwise it is written as it is, being connected already.
            if (!partition.isEmpty() && !appendPartition(partition, facesPerPartitionOut, partitionFacesOut))
            {
                return ZV_FAILURE;
            }
            continue;
        }
        // Faces were taken out, which may have cut the partition apart: each connected piece
        // becomes a partition, and a group kept in this partition stays only within one piece.
        if (splitIntoConnectedPieces(mesh, partitioner, partition, queue, pieceOf, facesPerPartitionOut,
                                     partitionFacesOut)
                .isFailure())
        {
            return ZV_FAILURE;
        }
        // Looks just at the groups kept for this partition. It has to run while pieceOf still
        // holds the piece numbers, before the loop below clears them.
        keepGroupsWithinOnePiece(edgeFace, pieceOf, firstSurvivor, firstSurvivorEdge, survivorSizes, survivorEdges,
                                 removable);
        // Resets only the entries that were used, which brings the whole array back to -1 for the
        // next partition.
        for (int f : partition)
        {
            pieceOf[f] = -1;
        }
    }
    // The caller's lists now receive the surviving groups; on an earlier failure they are left
    // partly consumed.
    edgesPerGroupInOut.swap(survivorSizes);
    removableEdgesInOut.swap(survivorEdges);
    return ZV_SUCCESS;
}

// Grows a trial partition for each of six axis directions the seed faces, and keeps the one with
// the most faces. partitionAxesOut gets one direction code per partition, parallel to
// facesPerPartitionOut.
zvResult
zvaiNavMeshSimplificationUtils::partitionNavMeshPerAxis(const zvaiNavMesh& mesh, const zvaiNavMesh& referenceMesh,
                                                        const zvaiNavMeshGenerationSettings& settings,
                                                        zvaiPartitionTimers& timers, zvArray<int>& facesPerPartitionOut,
                                                        zvArray<int>& partitionAxesOut, zvArray<int>& partitionFacesOut)
{
    if (!areMeshIndicesInRange(mesh))
    {
        return ZV_FAILURE;
    }
    const int numFaces = mesh.getNumFaces();
    zvBitField isFree;
    zvArray<zvVector4f> normals;
    if (isFree.tryResize(numFaces, 1).isFailure() || normals.reserveExactly(numFaces).isFailure())
    {
        return ZV_FAILURE;
    }
    for (int f = 0; f < numFaces; ++f)
    {
        zvVector4f n;
        zvaiNavMeshUtils::calcFaceNormal(mesh, f, n);
        normals.pushBackUnchecked(n);
    }
    Partitioner partitioner(mesh, settings.m_simplificationSettings, &timers);
    zvArray<int> trial, best;
    FaceQueue queue;
    // The code holds the axis in its upper bits and the sign in the lowest: 0 is -x, 1 is +x, 4 is
    // -z and 5 is +z. A component of at least 0.5 puts a unit normal within 60 degrees of the
    // direction. Its largest component is at least 0.577, so one direction or more fits, and
    // several can: (0.6, 0.8, 0) fits both 1 and 3.
    auto facing = [&](int f, int axis) -> bool
    {
        const zvReal c = normals[f].getComponent(axis >> 1);
        return (axis & 1 ? c : -c) >= 0.5f;
    };
    for (int seed = nextFreeFace(isFree, 0); seed >= 0; seed = nextFreeFace(isFree, seed))
    {
        best.clear();
        int bestAxis = 5;
        for (int axis = 0; axis < 6; ++axis)
        {
            trial.clear();
            if (!facing(seed, axis))
            {
                continue;
            }
            if (partitioner.reset().isFailure())
            {
                return ZV_FAILURE;
            }
            // The trial's own axis serves as up, so the outline is checked for crossings as seen
            // along the direction the faces look in.
            if (growPartition(mesh, referenceMesh, partitioner, seed, axis >> 1, isFree, queue, trial,
                              [&](int f) { return facing(f, axis); })
                    .isFailure())
            {
                return ZV_FAILURE;
            }
            // Every trial starts from the same free faces.
            for (int f : trial)
            {
                isFree.set(f);
            }
            // Must be strictly larger to win, so on a tie the lower direction code stays and runs
            // repeat.
            if (trial.getSize() > best.getSize())
            {
                best.swap(trial);
                bestAxis = axis;
            }
        }
        if (best.isEmpty())
        {
            // No direction takes a face whose normal is not finite: it stands alone.
            isFree.clear(seed);
            if (!append(best, seed) || !appendPartition(best, facesPerPartitionOut, partitionFacesOut) ||
                !append(partitionAxesOut, 5))
            {
                return ZV_FAILURE;
            }
            continue;
        }
        // The trials gave all their faces back, so the winner's faces have to be claimed here
        // before the next seed is looked for.
        for (int f : best)
        {
            isFree.clear(f);
        }
        if (!appendPartition(best, facesPerPartitionOut, partitionFacesOut) || !append(partitionAxesOut, bestAxis))
        {
            return ZV_FAILURE;
        }
    }
    return ZV_SUCCESS;
}
