/*
 * Walks a triangulation's linked triangle and vertex lists and checks what it finds against
 * geometric and topological rules, or collects its edges for comparison. The collected edges are
 * keyed by coordinates with the smaller point first, so the two half-edges of a shared edge become
 * one entry. The set from constrainedEdges is the input for isConstrainedChain and
 * isConstrainedPath. It is a copy, so it has to be collected again after the triangulation
 * changes. The checks take the triangulation by const reference and report the first violation
 * they meet.
 */
#pragma once

// Instances and whole-triangulation checks shared by the triangulator tests.

#include <Common/Internal/GeometryProcessing/Triangulator/zvgpTriangulator.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <map>
#include <set>
#include <utility>
#include <vector>

namespace zvgpTriangulatorTest
{
    // The four instances share allocator, vertex and triangle types and differ in edge data policy
    // and in two of the integer arguments. The helpers are templates over the instance, so one
    // check serves them all.
    typedef zvgpTriangulatorBase TB;
    typedef zvgpTriangulatorType<zvContainerHeapAllocator, TB::VertexBase, TB::TriangleBase, TB::DefaultEdgeData,
                                 TB::SparseEdgeDataPolicy, -1, 4, 15, 0>
        Sparse15;
    typedef zvgpTriangulatorType<zvContainerHeapAllocator, TB::VertexBase, TB::TriangleBase, TB::DefaultEdgeData,
                                 TB::DenseEdgeDataPolicy, -1, 4, 23, 0>
        Dense23;
    typedef zvgpTriangulatorType<zvContainerHeapAllocator, TB::VertexBase, TB::TriangleBase, TB::DefaultEdgeData,
                                 TB::NoEdgeDataPolicy, -1, 4, 23, 0>
        None23;
    typedef zvgpTriangulatorType<zvContainerHeapAllocator, TB::VertexBase, TB::TriangleBase, TB::DefaultEdgeData,
                                 TB::DenseEdgeDataPolicy, -1, 1, 15, 0>
        Dense15;

    // Pairs compare by x, then by y, which gives the sets, maps and sorts below their order.
    typedef std::pair<int, int> Point;

    /// An undirected edge as the sets above hold it.
    inline std::pair<Point, Point> segment(Point p, Point q)
    {
        // The same ordering rule as in constrainedEdges and allEdges, so the result can be looked
        // up in their sets. For example, (5,1) and (2,9) give the pair (2,9), (5,1) whichever
        // comes first.
        return p < q ? std::make_pair(p, q) : std::make_pair(q, p);
    }

    template <typename TRI> Point pointOf(const typename TRI::Vertex* v)
    {
        return {v->m_x, v->m_y};
    }

    /// Every triangle counter-clockwise with positive area, links symmetric, naked edges only on
    /// the border, and the areas summing to the domain square.
    template <typename TRI>::testing::AssertionResult isValid(const TRI& tri)
    {
        typedef typename TRI::Edge Edge;
        // Held in 64 bits so that 2 * m * m and the area sum are not computed in int.
        const std::int64_t m = TRI::MAX_COORD;
        std::int64_t doubledArea = 0;
        int numTriangles = 0;
        for (typename TRI::Triangle* t = tri.m_mesh.m_triangles.getFirst(); t; t = t->next)
        {
            numTriangles++;
            const auto* a = t->vertices[0];
            const auto* b = t->vertices[1];
            const auto* c = t->vertices[2];
            // The orientation value is twice the signed area: corners (0,0), (m,0), (m,m) give m *
            // m. Zero is rejected too, since it means three collinear corners.
            const std::int64_t o = TRI::orient(a, b, c->m_x, c->m_y);
            if (o <= 0)
            {
                return ::testing::AssertionFailure()
                       << "triangle (" << a->m_x << "," << a->m_y << ") (" << b->m_x << "," << b->m_y << ") (" << c->m_x
                       << "," << c->m_y << ") has orientation " << o;
            }
            doubledArea += o;
            for (int i = 0; i < 3; i++)
            {
                const Edge e(t, i);
                if (e.isNaked())
                {
                    const auto* s = e.start();
                    const auto* f = e.end();
                    // Both ends must lie on the same side of the square. An edge from (0,0) to
                    // (m,m) has both ends on the border but crosses the interior, so it fails.
                    const bool border = (s->m_x == f->m_x && (s->m_x == 0 || s->m_x == m)) ||
                                        (s->m_y == f->m_y && (s->m_y == 0 || s->m_y == m));
                    if (!border)
                    {
                        return ::testing::AssertionFailure() << "naked edge inside the domain";
                    }
                    // A naked edge has no neighbour, so the link checks below do not apply to it.
                    continue;
                }
                const Edge l = e.link();
                // Both triangles run counter-clockwise, so the neighbour sees the shared edge in
                // the opposite direction: its start is this edge's end.
                if (!(l.link() == e) || l.start() != e.end() || l.end() != e.start())
                {
                    return ::testing::AssertionFailure() << "asymmetric link";
                }
            }
        }
        if (numTriangles != tri.getNumTriangles())
        {
            return ::testing::AssertionFailure() << "triangle list and count differ";
        }
        // Two triangles that split the square contribute m * m each, giving 2 * m * m. As every
        // term is positive, a gap alone lowers the sum and an overlap alone raises it.
        if (doubledArea != 2 * m * m)
        {
            return ::testing::AssertionFailure() << "doubled area " << doubledArea << " instead of " << 2 * m * m;
        }
        return ::testing::AssertionSuccess();
    }

    /// Every unconstrained interior edge passes the in-circle test.
    template <typename TRI>::testing::AssertionResult isConstrainedDelaunay(const TRI& tri)
    {
        for (typename TRI::Triangle* t = tri.m_mesh.m_triangles.getFirst(); t; t = t->next)
        {
            for (int i = 0; i < 3; i++)
            {
                // No edge is filtered out here, so the check relies on isDelaunay to accept naked
                // and constrained edges.
                if (!tri.isDelaunay(typename TRI::Edge(t, i)))
                {
                    return ::testing::AssertionFailure() << "edge " << i << " of a triangle is not Delaunay";
                }
            }
        }
        return ::testing::AssertionSuccess();
    }

    /// The constrained edges as undirected pairs of points.
    template <typename TRI> std::set<std::pair<Point, Point>> constrainedEdges(const TRI& tri)
    {
        std::set<std::pair<Point, Point>> out;
        for (typename TRI::Triangle* t = tri.m_mesh.m_triangles.getFirst(); t; t = t->next)
        {
            for (int i = 0; i < 3; i++)
            {
                const typename TRI::Edge e(t, i);
                if (tri.isConstrained(e))
                {
                    Point a = pointOf<TRI>(e.start()), b = pointOf<TRI>(e.end());
                    // An interior edge is met once from each of its triangles; ordering the ends
                    // lets the set keep it once.
                    out.insert(a < b ? std::make_pair(a, b) : std::make_pair(b, a));
                }
            }
        }
        return out;
    }

    /// All undirected edges as pairs of points.
    template <typename TRI> std::set<std::pair<Point, Point>> allEdges(const TRI& tri)
    {
        std::set<std::pair<Point, Point>> out;
        for (typename TRI::Triangle* t = tri.m_mesh.m_triangles.getFirst(); t; t = t->next)
        {
            for (int i = 0; i < 3; i++)
            {
                const typename TRI::Edge e(t, i);
                Point a = pointOf<TRI>(e.start()), b = pointOf<TRI>(e.end());
                out.insert(a < b ? std::make_pair(a, b) : std::make_pair(b, a));
            }
        }
        return out;
    }

    /// The segment p-q is a chain of constrained edges through the vertices lying on it.
    template <typename TRI>
    ::testing::AssertionResult isConstrainedChain(const TRI& tri, Point p, Point q,
                                                  const std::set<std::pair<Point, Point>>& constrained)
    {
        // Vertices on the segment, each with its position along it as the sort key.
        std::vector<std::pair<std::int64_t, Point>> on;
        // p and q must differ: with a zero direction, every vertex would pass the test below.
        const std::int64_t dx = q.first - p.first, dy = q.second - p.second;
        for (typename TRI::Vertex* v = tri.m_mesh.m_vertices.getFirst(); v; v = v->next)
        {
            const std::int64_t vx = v->m_x - p.first, vy = v->m_y - p.second;
            // The dot product grows from 0 at p to the squared length at q, and the cross product
            // below is zero on the line. For p (0,0) and q (4,2), vertex (2,1) has cross 4 - 4 = 0
            // and along 10, within 0 to 20; vertex (6,3) has along 30 and lies beyond q.
            const std::int64_t along = vx * dx + vy * dy;
            if (dx * vy - dy * vx == 0 && along >= 0 && along <= dx * dx + dy * dy)
            {
                on.push_back({along, {v->m_x, v->m_y}});
            }
        }
        std::sort(on.begin(), on.end());
        // The size test comes first because front and back need a non-empty vector.
        if (on.size() < 2 || on.front().second != p || on.back().second != q)
        {
            return ::testing::AssertionFailure() << "an end of the segment is not a vertex";
        }
        for (size_t k = 0; k + 1 < on.size(); k++)
        {
            // Neighbours in sorted order have no vertex between them, so each piece has to be a
            // single edge.
            Point a = on[k].second, b = on[k + 1].second;
            if (!constrained.count(a < b ? std::make_pair(a, b) : std::make_pair(b, a)))
            {
                return ::testing::AssertionFailure() << "piece (" << a.first << "," << a.second << ")-(" << b.first
                                                     << "," << b.second << ") is not a constrained edge";
            }
        }
        return ::testing::AssertionSuccess();
    }

    /// p and q are joined by a path of constrained edges.
    inline bool isConstrainedPath(Point p, Point q, const std::set<std::pair<Point, Point>>& constrained)
    {
        std::map<Point, std::vector<Point>> adj;
        for (const auto& e : constrained)
        {
            adj[e.first].push_back(e.second);
            adj[e.second].push_back(e.first);
        }
        // Depth-first search. Points are marked when pushed, so each is pushed at most once and
        // cycles end. Unlike the chain check, the path may leave the straight line, and p equal to
        // q succeeds without any edge.
        std::set<Point> seen = {p};
        std::vector<Point> stack = {p};
        while (!stack.empty())
        {
            Point a = stack.back();
            stack.pop_back();
            if (a == q)
            {
                return true;
            }
            // A point without constrained edges gets an empty list here, so the search simply runs
            // dry.
            for (Point b : adj[a])
            {
                if (seen.insert(b).second)
                {
                    stack.push_back(b);
                }
            }
        }
        return false;
    }

    /// The number of triangles with v as a corner.
    template <typename TRI> int trianglesAround(const TRI& tri, const typename TRI::Vertex* v)
    {
        int n = 0;
        for (typename TRI::Triangle* t = tri.m_mesh.m_triangles.getFirst(); t; t = t->next)
        {
            // Compares addresses, not coordinates, so v must be a vertex of this triangulation.
            n += (t->vertices[0] == v || t->vertices[1] == v || t->vertices[2] == v) ? 1 : 0;
        }
        return n;
    }

    /// The half-edge from p to q, null when the triangulation has none.
    template <typename TRI> typename TRI::Edge edgeBetween(const TRI& tri, Point p, Point q)
    {
        for (typename TRI::Triangle* t = tri.m_mesh.m_triangles.getFirst(); t; t = t->next)
        {
            for (int i = 0; i < 3; i++)
            {
                const typename TRI::Edge e(t, i);
                // Direction matters: swapping p and q finds the half-edge of the triangle on the
                // other side, and a border edge exists in one direction only.
                if (pointOf<TRI>(e.start()) == p && pointOf<TRI>(e.end()) == q)
                {
                    return e;
                }
            }
        }
        return typename TRI::Edge();
    }
} // namespace zvgpTriangulatorTest
