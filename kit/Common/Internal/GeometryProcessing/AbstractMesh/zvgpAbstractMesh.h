#pragma once

// Triangle mesh template under every mesh of the geometry-processing library:
// triangles with three vertex references and three packed neighbour links,
// edges addressed as half-edges, vertices and triangles in paged pools.
//
// The client records derive from zvgpTopology::VertexBase and TriangleBase and
// add their payload. The vertex record supplies the order that picks the
// representative half-edge of an undirected edge:
//     static int compareOrder(const VERTEX& a, const VERTEX& b); // <0, 0, >0

#include <Common/Base/Object/zvReferencedObject.h>
#include <Common/Internal/GeometryProcessing/Topology/zvgpTopology.h>
#include <Common/Internal/GeometryProcessing/zvgpPool.h>

namespace zvgpAbstractMeshUtil
{
    /// The release check of a triangle: a triangle still linked to neighbours is
    /// reported, and its links are undone so no neighbour keeps pointing at a freed slot.
    template <typename TRIANGLE> void releaseTriangle(TRIANGLE& t)
    {
        if (t.isReferenced())
        {
            ZV_ASSERT(0x00075542, false, "Triangle still referenced");
            for (int i = 0; i < 3; i++)
            {
                zvgpTopology::Edge<TRIANGLE>(&t, i).unbind();
            }
        }
        for (int i = 0; i < 3; i++)
        {
            t.vertices[i] = reinterpret_cast<std::remove_reference_t<decltype(t.vertices[i])>>(~std::uintptr_t(0));
            t.links[i] = ~zvgpTopology::Link(0);
        }
    }
} // namespace zvgpAbstractMeshUtil

/// Base of client triangle records: release runs the check above.
template <typename VERTEX, typename TRIANGLE>
struct zvgpAbstractMeshTriangle : public zvgpTopology::TriangleBase<VERTEX, TRIANGLE>
{
    ZV_FORCE_INLINE void onPoolRelease() { zvgpAbstractMeshUtil::releaseTriangle(*this); }
};

template <typename VERTEX> struct zvgpAbstractMeshVertex : public zvgpTopology::VertexBase<VERTEX>
{
};

template <typename EDGE, typename VERTEX, typename TRIANGLE, typename ALLOCATOR = zvContainerHeapAllocator>
class zvgpAbstractMesh : public zvReferencedObject
{
public:
    typedef EDGE Edge;
    typedef VERTEX Vertex;
    typedef TRIANGLE Triangle;
    typedef zvgpPool<VERTEX, ALLOCATOR> VertexPool;
    typedef zvgpPool<TRIANGLE, ALLOCATOR> TrianglePool;

    zvgpAbstractMesh() = default;
    ~zvgpAbstractMesh() override
    {
        resetMesh();
        m_vertices.freePages();
        m_triangles.freePages();
    }

    /// Empties both pools.
    virtual void reset() { resetMesh(); }

    /// The representative half-edge of an undirected edge: the edge when it is naked
    /// or its start precedes its end in the vertex order, else its twin.
    static EDGE master(const EDGE& e)
    {
        if (e.isNaked())
        {
            return e;
        }
        const int order = VERTEX::compareOrder(*e.start(), *e.end());
        if (order < 0)
        {
            return e;
        }
        if (order == 0)
        {
            ZV_ASSERT(0x00571567, false, "Cannot find ordering");
            return e;
        }
        return e.link();
    }
    static ZV_FORCE_INLINE bool isMaster(const EDGE& e) { return master(e) == e; }

    /// Visits every undirected edge once, at its master half-edge, in live-list order.
    class EdgeIterator
    {
    public:
        explicit EdgeIterator(const zvgpAbstractMesh& mesh) : m_edge(mesh.m_triangles.getFirst(), 0) { skip(); }
        ZV_FORCE_INLINE bool isValid() const { return m_edge.m_triangle != ZV_NULL; }
        ZV_FORCE_INLINE const EDGE& operator*() const { return m_edge; }
        ZV_FORCE_INLINE const EDGE* operator->() const { return &m_edge; }
        void next()
        {
            step();
            skip();
        }

    private:
        void step()
        {
            if (++m_edge.m_index == 3)
            {
                m_edge = EDGE(m_edge.m_triangle->next, 0);
            }
        }
        void skip()
        {
            while (m_edge.m_triangle && !isMaster(m_edge))
            {
                step();
            }
        }
        EDGE m_edge;
    };

    VertexPool m_vertices;
    TrianglePool m_triangles;

private:
    // The whole mesh goes at once, so no triangle's links are undone: every neighbour a link
    // names is freed with it, and a walk of the live list would visit each triangle, in the
    // order edits left them, only to write memory about to be freed.
    void resetMesh()
    {
        m_vertices.clear();
        m_triangles.clear();
    }
};
