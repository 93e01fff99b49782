#include <Common/Base/Container/Array/zvInplaceArray.h>
#include <Common/Base/Math/zvMath.h>
#include <Common/Base/Memory/Util/zvMemUtil.h>
#include <Common/Internal/GeometryProcessing/Mesh/zvgpMesh.h>
#include <Common/Internal/GeometryProcessing/Mesh/zvgpMeshInternals.h>
#include <Common/Internal/GeometryProcessing/zvGeometryProcessing.h>
#include <Geometry/Internal/Algorithms/TreeQueries/zvcdTreeQueries.h>

#include <cmath>

using zvgpMeshInternals::lengthFromSquared;
using zvgpMeshInternals::reciprocal;
using zvgpMeshInternals::reciprocalSqrt;

namespace
{
    typedef zvgpMesh::Vertex Vertex;
    typedef zvgpMesh::Triangle Triangle;
    typedef zvgpMesh::Edge Edge;

    /// The nearest triangle found so far.
    struct Nearest
    {
        zvReal m_distanceSquared = ZV_REAL_MAX;
        const Triangle* m_triangle = ZV_NULL;
        /// How many triangles tested are as near as the kept one.
        int m_ties = 0;
        zvVector4f m_direction;
        zvVector4f m_weights;

        void test(const zvVector4f& point, const Triangle* t)
        {
            zvSimdReal d2;
            zvVector4f direction, weights;
            zvGeometryProcessing::pointTriangleDistanceSquared(d2, point, t->vertices[0]->m_position,
                                                               t->vertices[1]->m_position, t->vertices[2]->m_position,
                                                               direction, &weights);
            // Ties keep the earlier triangle.
            if (d2.getReal() < m_distanceSquared)
            {
                m_distanceSquared = d2.getReal();
                m_triangle = t;
                m_direction = direction;
                m_weights = weights;
                m_ties = 1;
            }
            else if (d2.getReal() == m_distanceSquared)
            {
                m_ties++;
            }
        }
    };

    ZV_FORCE_INLINE zvReal boxDistanceSquared(const zvAabb& box, const zvVector4f& p)
    {
        return _mm_cvtss_f32(zvcdTreeQueries::distanceSquared(box, p.m_quad));
    }

    typedef zvgpMesh::LocateFrame LocateFrame;

    /// Relative rounding slack of the frames' projections: each node's extents grow by
    /// this times its box's largest coordinate, each query's gaps shrink by it times the
    /// point's, so a frame's bound never passes the distance of a triangle inside it.
    const zvReal s_frameSlack = 2.0e-6f;

    /// Below this many triangles the plain boxes' walk is as short and cheaper per node.
    const int s_minFramedLeaves = 8192;

    /// The axes, centre and half extents of a frame, unpacked for building.
    struct FrameBox
    {
        zvVector4f m_axes[3]; // u, v, n
        zvVector4f m_centre;  // along u, v, n
        zvVector4f m_half;
    };

    /// u and v perpendicular to the unit normal n, continuous except across n.z = 0
    /// (Duff et al., "Building an orthonormal basis, revisited", 2017).
    void setAxes(FrameBox& box, const zvVector4f& n)
    {
        const zvReal x = n.getComponent<0>(), y = n.getComponent<1>(), z = n.getComponent<2>();
        const zvReal sign = z < 0.0f ? -1.0f : 1.0f;
        const zvReal a = -1.0f / (sign + z);
        const zvReal b = x * y * a;
        box.m_axes[0].set(1.0f + sign * x * x * a, sign * b, -sign * x, 0.0f);
        box.m_axes[1].set(b, sign + y * y * a, -y, 0.0f);
        box.m_axes[2].set(x, y, z, 0.0f);
    }

    void pack(const FrameBox& box, LocateFrame& f)
    {
        for (int i = 0; i < 3; i++)
        {
            f.m_rows[i].set(box.m_axes[0].getComponent(i), box.m_axes[1].getComponent(i), box.m_axes[2].getComponent(i),
                            box.m_half.getComponent(i));
        }
        f.m_rows[3].setNeg<4>(box.m_centre);
        f.m_rows[3].setComponent<3>(0.0f);
    }

    /// The point's projections on u, v and n less the frame's centre, in lanes 0 to 2.
    ZV_FORCE_INLINE __m128 frameOffsets(const LocateFrame& f, __m128 p)
    {
        const __m128 x = _mm_mul_ps(f.m_rows[0].m_quad, _mm_shuffle_ps(p, p, _MM_SHUFFLE(0, 0, 0, 0)));
        const __m128 y = _mm_mul_ps(f.m_rows[1].m_quad, _mm_shuffle_ps(p, p, _MM_SHUFFLE(1, 1, 1, 1)));
        const __m128 z = _mm_mul_ps(f.m_rows[2].m_quad, _mm_shuffle_ps(p, p, _MM_SHUFFLE(2, 2, 2, 2)));
        return _mm_add_ps(_mm_add_ps(_mm_add_ps(x, y), z), f.m_rows[3].m_quad);
    }

    /// The squared distance from the point to the frame's box, its gaps shrunk by the point's slack.
    ZV_FORCE_INLINE zvReal frameDistanceSquared(const LocateFrame& f, __m128 p, __m128 slack)
    {
        const __m128 xy = _mm_unpackhi_ps(f.m_rows[0].m_quad, f.m_rows[1].m_quad);
        const __m128 half = _mm_shuffle_ps(xy, f.m_rows[2].m_quad, _MM_SHUFFLE(3, 3, 3, 2));
        const __m128 q = frameOffsets(f, p);
        const __m128 a = _mm_andnot_ps(_mm_set1_ps(-0.0f), q);
        const __m128 gap = _mm_max_ps(_mm_sub_ps(_mm_sub_ps(a, half), slack), _mm_setzero_ps());
        const __m128 g2 = _mm_mul_ps(gap, gap);
        // (u^2 + v^2) + n^2 in lane 0.
        return _mm_cvtss_f32(_mm_add_ss(_mm_add_ss(g2, _mm_shuffle_ps(g2, g2, _MM_SHUFFLE(1, 1, 1, 1))),
                                        _mm_shuffle_ps(g2, g2, _MM_SHUFFLE(2, 2, 2, 2))));
    }

    template <int J> ZV_FORCE_INLINE __m128 broadcast(const zvVector4f& v)
    {
        return _mm_shuffle_ps(v.m_quad, v.m_quad, _MM_SHUFFLE(J, J, J, J));
    }

    /// Child axis J, and its half extent, projected on the parent frame's axes, made absolute.
    template <int J> ZV_FORCE_INLINE __m128 projectedHalfExtent(const LocateFrame& parent, const LocateFrame& child)
    {
        const __m128 x = _mm_mul_ps(parent.m_rows[0].m_quad, broadcast<J>(child.m_rows[0]));
        const __m128 y = _mm_mul_ps(parent.m_rows[1].m_quad, broadcast<J>(child.m_rows[1]));
        const __m128 z = _mm_mul_ps(parent.m_rows[2].m_quad, broadcast<J>(child.m_rows[2]));
        const __m128 c = _mm_andnot_ps(_mm_set1_ps(-0.0f), _mm_add_ps(_mm_add_ps(x, y), z));
        return _mm_mul_ps(c, broadcast<3>(child.m_rows[J]));
    }

    /// The child's box on each axis of the parent frame (whose centre is still zero): the
    /// centre's projection less and plus the absolute projections of the half extents.
    ZV_FORCE_INLINE void addChildRange(const LocateFrame& parent, const LocateFrame& child, zvVector4f& lo,
                                       zvVector4f& hi)
    {
        zvVector4f centre, world;
        centre.setNeg<4>(child.m_rows[3]);
        world.set(child.m_rows[0].dot<3>(centre), child.m_rows[1].dot<3>(centre), child.m_rows[2].dot<3>(centre),
                  zvSimdReal(0.0f));
        const __m128 q = frameOffsets(parent, world.m_quad);
        const __m128 r =
            _mm_add_ps(_mm_add_ps(projectedHalfExtent<0>(parent, child), projectedHalfExtent<1>(parent, child)),
                       projectedHalfExtent<2>(parent, child));
        lo.m_quad = _mm_min_ps(lo.m_quad, _mm_sub_ps(q, r));
        hi.m_quad = _mm_max_ps(hi.m_quad, _mm_add_ps(q, r));
    }

    /// Centre and half extents from the projections' range, grown by the node's slack.
    void setExtents(FrameBox& box, const zvVector4f& lo, const zvVector4f& hi, const zvAabb& aabb)
    {
        zvVector4f m, negMin;
        m.setAbs(aabb.m_max);
        negMin.setAbs(aabb.m_min);
        m.setMax(m, negMin);
        const zvReal grow =
            s_frameSlack * zvMath::max2(zvMath::max2(m.getComponent<0>(), m.getComponent<1>()), m.getComponent<2>());
        box.m_centre.setAdd(lo, hi);
        box.m_centre.setMul(box.m_centre, zvSimdReal(0.5f));
        box.m_half.setSub(hi, lo);
        box.m_half.setMul(box.m_half, zvSimdReal(0.5f));
        box.m_half.add(zvVector4f(grow, grow, grow, 0.0f));
        box.m_centre.setComponent<3>(0.0f);
        box.m_half.setComponent<3>(0.0f);
    }

    /// A node waiting in the closest-point walk with its box's squared distance.
    struct PendingNode
    {
        zvUint32 m_node;
        zvReal m_distanceSquared;
    };

    typedef zvgpMesh::TrianglesTree TrianglesTree;

    /// The closest-point walks over the triangle tree. Both prune every node whose box, or
    /// frame when there are frames, is farther than the best triangle so far, so neither
    /// ever prunes a nearest triangle.
    class Walk
    {
    public:
        Walk(const TrianglesTree& tree, Triangle* const* triangles, const LocateFrame* frames, const zvVector4f& point)
            : m_tree(tree), m_triangles(triangles), m_frames(frames), m_point(point)
        {
            zvVector4f a;
            a.setAbs(point);
            m_slack =
                _mm_set1_ps(zvMath::max2(zvMath::max2(a.getComponent<0>(), a.getComponent<1>()), a.getComponent<2>()) *
                            s_frameSlack);
        }

        /// Depth first, nearer box first: the first nearest triangle in this order is the
        /// answer, so it decides between equally near ones. Nodes farther than limit are pruned too.
        /// False when the scratch for the pending nodes was refused and nodes were left out.
        bool inBoxOrder(Nearest& nearest, zvReal limit) const
        {
            PendingNode stack[128];
            int size = 0;
            zvArray<PendingNode, zvContainerTempAllocator> overflow;
            bool complete = true;
            auto push = [&](zvUint32 node, zvReal d2)
            {
                if (size < 128)
                {
                    stack[size++] = {node, d2};
                }
                else if (overflow.reserve(overflow.getSize() + 1).isFailure())
                {
                    complete = false;
                }
                else
                {
                    overflow.pushBack({node, d2});
                }
            };
            push(m_tree.getRoot(), boxDistanceSquared(m_tree.getNode(m_tree.getRoot()).getAabb(), m_point));
            while (size > 0 || !overflow.isEmpty())
            {
                PendingNode pending;
                if (!overflow.isEmpty())
                {
                    pending = overflow.back();
                    overflow.popBack();
                }
                else
                {
                    pending = stack[--size];
                }
                if (!(pending.m_distanceSquared <= zvMath::min2(nearest.m_distanceSquared, limit)))
                {
                    continue;
                }
                const TrianglesTree::Node& node = m_tree.getNode(pending.m_node);
                if (node.isLeaf())
                {
                    // The next pending leaf's corners, while this one is measured.
                    if (size > 0 && overflow.isEmpty() && m_tree.getNode(stack[size - 1].m_node).isLeaf())
                    {
                        prefetchCorners(m_tree.getNode(stack[size - 1].m_node));
                    }
                    nearest.test(m_point, triangleOf(node));
                    continue;
                }
                const zvUint32 c0 = node.getChild(0), c1 = node.getChild(1);
                const zvReal d0 = boxDistanceSquared(m_tree.getNode(c0).getAabb(), m_point);
                const zvReal d1 = boxDistanceSquared(m_tree.getNode(c1).getAabb(), m_point);
                prefetchChildLists(node);
                // The frames only prune: the order is the boxes'.
                const zvReal b0 =
                    m_frames ? zvMath::max2(d0, frameDistanceSquared(m_frames[c0], m_point.m_quad, m_slack)) : d0;
                const zvReal b1 =
                    m_frames ? zvMath::max2(d1, frameDistanceSquared(m_frames[c1], m_point.m_quad, m_slack)) : d1;
                if (d1 < d0)
                {
                    push(c0, b0);
                    push(c1, b1);
                }
                else
                {
                    push(c1, b1);
                    push(c0, b0);
                }
            }
            return complete;
        }

        /// Best first by the frames' bounds: the first triangles tested are the nearest and
        /// little else is opened; nearest.m_ties tells whether the box order has to decide
        /// between equally near ones. Needs the frames. False when the scratch for the
        /// pending nodes was refused and nodes were left out.
        bool nearestFirst(Nearest& nearest) const
        {
            // A binary heap, the nearest bound on top.
            zvInplaceArray<PendingNode, 128, zvContainerTempAllocator> heap;
            bool complete = true;
            auto push = [&heap, &complete](zvUint32 node, zvReal d2)
            {
                // The parents move down into the hole, and the node is written once.
                if (!heap.expandBy(1))
                {
                    complete = false;
                    return;
                }
                PendingNode* h = heap.begin();
                int i = heap.getSize() - 1;
                for (; i > 0 && h[(i - 1) / 2].m_distanceSquared > d2; i = (i - 1) / 2)
                {
                    h[i] = h[(i - 1) / 2];
                }
                h[i].m_node = node;
                h[i].m_distanceSquared = d2;
            };
            auto pop = [&heap]()
            {
                PendingNode* h = heap.begin();
                const PendingNode top = h[0];
                const PendingNode last = heap.back();
                heap.popBack();
                const int n = heap.getSize();
                int i = 0;
                for (int c = 1; c < n; c = 2 * i + 1)
                {
                    if (c + 1 < n && h[c + 1].m_distanceSquared < h[c].m_distanceSquared)
                    {
                        c++;
                    }
                    if (!(h[c].m_distanceSquared < last.m_distanceSquared))
                    {
                        break;
                    }
                    h[i] = h[c];
                    i = c;
                }
                if (n > 0)
                {
                    h[i] = last;
                }
                return top;
            };
            push(m_tree.getRoot(), bound(m_tree.getRoot(), ZV_REAL_MAX));
            while (!heap.isEmpty())
            {
                const PendingNode pending = pop();
                if (!(pending.m_distanceSquared <= nearest.m_distanceSquared))
                {
                    break;
                }
                const TrianglesTree::Node& node = m_tree.getNode(pending.m_node);
                if (node.isLeaf())
                {
                    nearest.test(m_point, triangleOf(node));
                    continue;
                }
                prefetchChildLists(node);
                for (int k = 0; k < 2; k++)
                {
                    const zvUint32 c = node.getChild(k);
                    const zvReal b = bound(c, nearest.m_distanceSquared);
                    if (b <= nearest.m_distanceSquared)
                    {
                        push(c, b);
                    }
                }
            }
            return complete;
        }

    private:
        /// The node's box distance, and its frame's when the box is within limit.
        ZV_FORCE_INLINE zvReal bound(zvUint32 i, zvReal limit) const
        {
            const zvReal d = boxDistanceSquared(m_tree.getNode(i).getAabb(), m_point);
            return d <= limit ? zvMath::max2(d, frameDistanceSquared(m_frames[i], m_point.m_quad, m_slack)) : d;
        }

        ZV_FORCE_INLINE const Triangle* triangleOf(const TrianglesTree::Node& leaf) const
        {
            return m_triangles[int(leaf.getLeafData())];
        }

        ZV_FORCE_INLINE void prefetchCorners(const TrianglesTree::Node& leaf) const
        {
            for (const Vertex* v : triangleOf(leaf)->vertices)
            {
                zvMemUtil::prefetch(&v->m_position, int(sizeof(v->m_position)));
            }
        }

        /// A leaf child is usually tested next: ask for its triangle's corner list now.
        ZV_FORCE_INLINE void prefetchChildLists(const TrianglesTree::Node& node) const
        {
            for (int k = 0; k < 2; k++)
            {
                const TrianglesTree::Node& c = m_tree.getNode(node.getChild(k));
                if (c.isLeaf())
                {
                    zvMemUtil::prefetch(triangleOf(c)->vertices, int(sizeof(Triangle::vertices)));
                }
            }
        }

        const TrianglesTree& m_tree;
        Triangle* const* m_triangles;
        const LocateFrame* m_frames;
        const zvVector4f& m_point;
        __m128 m_slack;
    };

    /// Locates the point: its signed distance (negative inside) and, in outwardOut, the
    /// located direction turned outwards, so that from an inner point it leads back to the surface.
    zvReal locateSigned(const zvgpMesh& mesh, const zvVector4f& point, zvVector4f& outwardOut)
    {
        zvVector4fComparison inside;
        const zvReal s = zvgpMeshInternals::lengthFromSquared(mesh.locate(point, outwardOut, inside).getReal());
        if (inside.anyIsSet())
        {
            outwardOut.setNeg<4>(outwardOut);
            return -s;
        }
        return s;
    }

    void checkPoint(const zvVector4f& p, const char* text)
    {
        if (!p.isOk<3>())
        {
            ZV_ASSERT(0x00054421, false, text);
        }
    }
} // namespace

void zvgpMesh::rebuildLocateFrames()
{
    m_locateFrames.clear();
    const TrianglesTree& tree = *m_trianglesTree;
    const int numNodes = tree.m_nodes.getSize();
    if (tree.isEmpty() || tree.getNumLeaves() < s_minFramedLeaves ||
        m_locateFrames.reserveExactly(numNodes).isFailure())
    {
        return;
    }
    m_locateFrames.setSizeUnchecked(numNodes);
    const zvVector4f zero(0.0f, 0.0f, 0.0f, 0.0f);
    // Compacted in pre-order: every child comes after its parent.
    for (int i = numNodes - 1; i >= int(tree.getRoot()); i--)
    {
        const TrianglesTree::Node& node = tree.getNode(zvUint32(i));
        FrameBox box;
        zvVector4f lo, hi;
        lo.setAll(ZV_REAL_MAX);
        hi.setAll(-ZV_REAL_MAX);
        if (node.isLeaf())
        {
            const Triangle* t = m_treeTriangles[int(node.getLeafData())];
            setAxes(box, t->m_plane);
            box.m_centre = zero;
            box.m_half = zero;
            LocateFrame raw;
            pack(box, raw);
            for (const Vertex* v : t->vertices)
            {
                zvVector4f q;
                q.m_quad = frameOffsets(raw, v->m_position.m_quad);
                lo.setMin(lo, q);
                hi.setMax(hi, q);
            }
        }
        else
        {
            const LocateFrame& c0 = m_locateFrames[int(node.getChild(0))];
            const LocateFrame& c1 = m_locateFrames[int(node.getChild(1))];
            zvVector4f n(c0.m_rows[0].getComponent<2>() + c1.m_rows[0].getComponent<2>(),
                         c0.m_rows[1].getComponent<2>() + c1.m_rows[1].getComponent<2>(),
                         c0.m_rows[2].getComponent<2>() + c1.m_rows[2].getComponent<2>(), 0.0f);
            const zvReal l2 = n.lengthSquared<3>().getReal();
            // Opposite halves of a closed surface have no mean normal; any frame holds them.
            if (l2 > 1.0e-6f)
            {
                n.setMul(n, zvSimdReal(1.0f / zvMath::sqrt(l2)));
            }
            else
            {
                n.set(0.0f, 0.0f, 1.0f, 0.0f);
            }
            setAxes(box, n);
            box.m_centre = zero;
            box.m_half = zero;
            LocateFrame axes;
            pack(box, axes);
            addChildRange(axes, c0, lo, hi);
            addChildRange(axes, c1, lo, hi);
        }
        setExtents(box, lo, hi, node.getAabb());
        pack(box, m_locateFrames[i]);
    }
}

zvgpMesh::Location::Location()
{
    m_direction.setZero();
    m_normal.setZero();
    m_weights.setZero();
    m_closestPoint.setZero();
    m_distanceSquared = zvSimdReal(ZV_REAL_MAX);
    m_sign = zvSimdReal(-1.0f);
}

void zvgpMesh::assignVertexNormals()
{
    for (Vertex* v = m_vertices.getFirst(); v; v = v->next)
    {
        v->m_normal.setZero();
    }
    for (Triangle* t = m_triangles.getFirst(); t; t = t->next)
    {
        const zvVector4f& p0 = t->vertices[0]->m_position;
        const zvVector4f& p1 = t->vertices[1]->m_position;
        const zvVector4f& p2 = t->vertices[2]->m_position;
        zvVector4f d;
        d.setSub(p0, p1);
        const zvReal l2 = lengthFromSquared(d.lengthSquared<3>().getReal());
        d.setSub(p1, p2);
        const zvReal l0 = lengthFromSquared(d.lengthSquared<3>().getReal());
        d.setSub(p2, p0);
        const zvReal l1 = lengthFromSquared(d.lengthSquared<3>().getReal());
        const zvReal cosines[3] = {(l1 * l1 + l2 * l2 - l0 * l0) * reciprocal(2.0f * l1 * l2),
                                   (l0 * l0 + l2 * l2 - l1 * l1) * reciprocal(2.0f * l0 * l2),
                                   (l0 * l0 + l1 * l1 - l2 * l2) * reciprocal(2.0f * l0 * l1)};
        for (int i = 0; i < 3; i++)
        {
            const zvReal c = cosines[i];
            if (c > -1.0f && c < 1.0f)
            {
                t->vertices[i]->m_normal.setAddMul(t->vertices[i]->m_normal, t->m_plane, zvMath::acos(zvSimdReal(c)));
            }
        }
    }
    for (Vertex* v = m_vertices.getFirst(); v; v = v->next)
    {
        const zvReal l2 = v->m_normal.lengthSquared<3>().getReal();
        if (l2 > 0.0f)
        {
            v->m_normal.setMul(v->m_normal, zvSimdReal(reciprocalSqrt(l2)));
        }
        else
        {
            v->m_normal.setZero();
        }
        v->m_normal.setComponent<3>(0.0f);
    }
    m_normalsAssigned = 1;
}

void zvgpMesh::computeLocation(const zvVector4f& point, Location& location, bool useTree) const
{
    if (!m_normalsAssigned)
    {
        ZV_ERROR(0x672B48D7, "assignVertexNormals not called");
    }
    Nearest nearest;
    // The linear search needs no scratch: it also answers when a walk had to leave nodes out.
    bool searchAll = !useTree;
    if (useTree)
    {
        const TrianglesTree& tree = *m_trianglesTree;
        if (!tree.isEmpty())
        {
            const LocateFrame* frames =
                m_locateFrames.getSize() == tree.m_nodes.getSize() ? m_locateFrames.begin() : ZV_NULL;
            const Walk walk(tree, m_treeTriangles.begin(), frames, point);
            if (frames)
            {
                const bool complete = walk.nearestFirst(nearest);
                // Equally near triangles: the box-order walk names the one that wins, and
                // opens only nodes no farther than the distance found.
                if (!complete || nearest.m_ties > 1)
                {
                    const zvReal limit = complete ? nearest.m_distanceSquared : ZV_REAL_MAX;
                    nearest = Nearest();
                    searchAll = !walk.inBoxOrder(nearest, limit);
                }
            }
            else
            {
                searchAll = !walk.inBoxOrder(nearest, ZV_REAL_MAX);
            }
        }
    }
    if (searchAll)
    {
        nearest = Nearest();
        for (const Triangle* t = m_triangles.getFirst(); t; t = t->next)
        {
            nearest.test(point, t);
        }
    }

    if (nearest.m_distanceSquared < 1.1920929e-7f)
    {
        nearest.m_distanceSquared = 0.0f;
    }
    const Triangle* t = nearest.m_triangle;
    if (!t)
    {
        location.m_direction.setZero();
        location.m_normal.setZero();
        location.m_weights.setZero();
        location.m_distanceSquared = zvSimdReal(ZV_REAL_MAX);
        location.m_sign = zvSimdReal(1.0f);
        location.m_region.m_type = Location::Region::NONE;
        location.m_region.m_feature = nullEdge();
        return;
    }
    location.m_distanceSquared = zvSimdReal(nearest.m_distanceSquared);
    location.m_direction = nearest.m_direction;
    const zvReal dl2 = location.m_direction.lengthSquared<3>().getReal();
    if (dl2 > 0.0f)
    {
        const zvReal w = location.m_direction.getComponent<3>();
        location.m_direction.setMul(location.m_direction, zvSimdReal(reciprocalSqrt(dl2)));
        location.m_direction.setComponent<3>(w);
    }
    location.m_weights = nearest.m_weights;
    location.m_closestPoint.setMul(t->vertices[0]->m_position, zvSimdReal(nearest.m_weights.getComponent<0>()));
    location.m_closestPoint.setAddMul(location.m_closestPoint, t->vertices[1]->m_position,
                                      zvSimdReal(nearest.m_weights.getComponent<1>()));
    location.m_closestPoint.setAddMul(location.m_closestPoint, t->vertices[2]->m_position,
                                      zvSimdReal(nearest.m_weights.getComponent<2>()));
    location.m_normal = t->m_plane;
    location.m_sign = zvSimdReal(1.0f);
    location.m_region.m_type = Location::Region::TRIANGLE;
    location.m_region.m_feature = Edge(const_cast<Triangle*>(t), 0);

    const int mask = (nearest.m_weights.getComponent<0>() != 0.0f ? 1 : 0) |
                     (nearest.m_weights.getComponent<1>() != 0.0f ? 2 : 0) |
                     (nearest.m_weights.getComponent<2>() != 0.0f ? 4 : 0);
    Triangle* mt = const_cast<Triangle*>(t);
    switch (mask)
    {
    case 1:
    case 2:
    case 4:
    {
        const int i = mask == 1 ? 0 : (mask == 2 ? 1 : 2);
        location.m_region.m_type = Location::Region::VERTEX;
        location.m_region.m_feature = Edge(mt, i);
        location.m_normal = t->vertices[i]->m_normal;
        break;
    }
    case 3:
    case 5:
    case 6:
    {
        const int i = mask == 3 ? 0 : (mask == 5 ? 2 : 1);
        const Edge e(mt, i);
        location.m_region.m_type = Location::Region::EDGE;
        location.m_region.m_feature = e;
        if (!e.isNaked())
        {
            location.m_normal.add(e.link().m_triangle->m_plane);
        }
        break;
    }
    case 7:
        if (nearest.m_distanceSquared == 0.0f)
        {
            location.m_sign = zvSimdReal(-1.0f);
        }
        break;
    default:
        ZV_ASSERT(0x049FBB29, false, "internal error");
        break;
    }
    if (!(location.m_normal.dot<3>(location.m_direction).getReal() > 0.0f))
    {
        location.m_sign = zvSimdReal(-1.0f);
    }
}

zvSimdReal zvgpMesh::locate(const zvVector4f& point, zvVector4f& directionOut, zvVector4fComparison& insideOut) const
{
    Location location;
    computeLocation(point, location, true);
    directionOut = location.m_direction;
    insideOut.set(location.m_sign.getReal() < 0.0f ? 0xF : 0);
    return location.m_distanceSquared;
}

zvSimdReal zvgpMesh::projectToOffset(zvSimdReal& distanceOut, zvReal target, zvVector4f& point, int iterations) const
{
    distanceOut = zvSimdReal(0.0f);
    checkPoint(point, "Invalid input");
    zvVector4f sum;
    sum.setZero();
    int count = 0;
    for (int i = 0; i < iterations; i++)
    {
        zvVector4f u;
        // Stepping along the outward direction brings inner points towards the target too.
        const zvReal s = locateSigned(*this, point, u);
        distanceOut = zvSimdReal(s);
        point.setAddMul(point, u, zvSimdReal((target - s) * 0.5f));
        checkPoint(point, "Invalid output");
        sum.add(point);
        count++;
    }
    if (count > 0)
    {
        // Without iterations the point stays where it is.
        point.setMul(sum, zvSimdReal(1.0f / zvReal(count)));
    }
    zvVector4f u;
    distanceOut = zvSimdReal(locateSigned(*this, point, u));
    return distanceOut;
}

zvSimdReal zvgpMesh::projectAlongDirection(zvSimdReal& distanceOut, zvReal target, const zvVector4f& axis,
                                           zvVector4f& point, int iterations) const
{
    distanceOut = zvSimdReal(0.0f);
    for (int i = 0; i < iterations; i++)
    {
        checkPoint(point, "Invalid input");
        zvVector4f u;
        // The distance is used unclamped: held within half the target, every step
        // would move the point at least that far outwards and the iteration never settles.
        const zvReal s = locateSigned(*this, point, u);
        distanceOut = zvSimdReal(s);
        zvVector4f step;
        step.setMul(u, zvSimdReal(target - s));
        point.setAddMul(point, axis, step.dot<3>(axis));
    }
    return distanceOut;
}

bool zvgpMesh::regionsAreConnected(const Location::Region* const* regions, int count)
{
    zvArray<const Triangle*, zvContainerTempAllocator> touched;
    for (int r = 0; r < count; r++)
    {
        const Location::Region& region = *regions[r];
        const Edge& f = region.m_feature;
        switch (region.m_type)
        {
        case Location::Region::TRIANGLE:
            touched.pushBack(f.m_triangle);
            break;
        case Location::Region::EDGE:
            touched.pushBack(f.m_triangle);
            if (!f.isNaked())
            {
                touched.pushBack(f.link().m_triangle);
            }
            break;
        case Location::Region::VERTEX:
        {
            touched.pushBack(f.m_triangle);
            // Around the vertex through the edge ending at it, one way only.
            Edge e = f.prev();
            // A damaged fan that never closes must not hold the walk.
            for (int steps = 0; !e.isNaked() && steps < (1 << 20); steps++)
            {
                const Edge twin = e.link();
                if (twin.m_triangle == f.m_triangle)
                {
                    break;
                }
                touched.pushBack(twin.m_triangle);
                e = twin.prev();
            }
            break;
        }
        default:
            break;
        }
    }
    for (int r = 0; r < count; r++)
    {
        const Triangle* own = regions[r]->m_feature.m_triangle;
        bool found = false;
        for (const Triangle* t : touched)
        {
            found = found || (own && t == own);
        }
        if (!found)
        {
            return false;
        }
    }
    return true;
}
