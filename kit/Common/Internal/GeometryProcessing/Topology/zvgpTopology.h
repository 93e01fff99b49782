#pragma once

// Half-edge handles over triangles with three vertex references and three
// neighbour links. A link word packs the neighbour triangle's address with the
// neighbour's edge index in its two low bits; a word below 4 carries no
// triangle and marks a naked (boundary) edge. Records are 16-byte aligned, so
// the two bits are always free.

#include <Common/Base/System/Error/zvError.h>

#include <cstdint>
#include <type_traits>

namespace zvgpTopology
{
    /// Pointer-sized packed neighbour link.
    typedef std::uintptr_t Link;

    ZV_FORCE_INLINE int nextIndex(int i)
    {
        ZV_ASSERT(0x23BE31ED, i < 3, "i<3");
        return (9 >> (i << 1)) & 3;
    }
    ZV_FORCE_INLINE int prevIndex(int i)
    {
        ZV_ASSERT(0x23BE31ED, i < 3, "i<3");
        return (18 >> (i << 1)) & 3;
    }

    /// The triangle-record head the handles need: the live-list links of the
    /// pool, the three vertices and the three neighbour links.
    template <typename VERTEX, typename TRIANGLE> struct alignas(16) TriangleBase
    {
        TRIANGLE* next = ZV_NULL;
        TRIANGLE* prev = ZV_NULL;
        VERTEX* vertices[3] = {ZV_NULL, ZV_NULL, ZV_NULL};
        Link links[3] = {0, 0, 0};

        ZV_FORCE_INLINE bool isReferenced() const { return ((links[0] | links[1] | links[2]) & ~Link(3)) != 0; }
    };

    /// The vertex-record head: the live-list links of the pool.
    template <typename VERTEX> struct alignas(16) VertexBase
    {
        VERTEX* next = ZV_NULL;
        VERTEX* prev = ZV_NULL;
    };

    /// Half-edge (triangle, index) running from vertex index to vertex next(index).
    template <typename TRIANGLE> struct Edge
    {
        ZV_FORCE_INLINE Edge() : m_triangle(ZV_NULL), m_index(0) {}
        ZV_FORCE_INLINE Edge(TRIANGLE* t, int i) : m_triangle(t), m_index(i) {}
        ZV_FORCE_INLINE static Edge fromLink(Link l)
        {
            return Edge(reinterpret_cast<TRIANGLE*>(l & ~Link(3)), int(l & 3));
        }

        ZV_FORCE_INLINE bool isValid() const { return m_triangle != ZV_NULL; }
        ZV_FORCE_INLINE bool operator==(const Edge& o) const
        {
            return m_triangle == o.m_triangle && m_index == o.m_index;
        }

        ZV_FORCE_INLINE Edge next() const { return Edge(m_triangle, nextIndex(m_index)); }
        ZV_FORCE_INLINE Edge prev() const { return Edge(m_triangle, prevIndex(m_index)); }
        ZV_FORCE_INLINE auto* start() const { return m_triangle->vertices[m_index]; }
        ZV_FORCE_INLINE auto* end() const { return m_triangle->vertices[nextIndex(m_index)]; }
        /// The vertex opposite the edge.
        ZV_FORCE_INLINE auto* apex() const { return m_triangle->vertices[prevIndex(m_index)]; }
        ZV_FORCE_INLINE Link& linkWord() const { return m_triangle->links[m_index]; }
        /// The twin; a null triangle when naked.
        ZV_FORCE_INLINE Edge link() const { return fromLink(linkWord()); }
        ZV_FORCE_INLINE bool isNaked() const { return linkWord() < 4; }

        /// True when other is no edge or runs the opposite way.
        ZV_FORCE_INLINE bool isOpposite(const Edge& other) const
        {
            return !other.m_triangle || (start() == other.end() && end() == other.start());
        }

        /// Links the two half-edges both ways; other may be no edge, which makes this one naked.
        /// A pair that does not run opposite is reported and linked all the same.
        void bind(const Edge& other) const
        {
            if (other.m_triangle && !isOpposite(other))
            {
                int found = -1;
                // The partner's edges in the order 2, 0, 1.
                for (int k = 2, n = 0; n < 3; k = nextIndex(k), n++)
                {
                    if (isOpposite(Edge(other.m_triangle, k)))
                    {
                        found = k;
                        break;
                    }
                }
                if (found >= 0)
                {
                    ZV_REPORT(0xFFFFFFFF, "Edge index should be " << found << " instead of " << other.m_index);
                }
                else
                {
                    ZV_REPORT(0xFFFFFFFF, "Incorrect triangle bind");
                }
                ZV_ASSERT(0x09801541, false, "Incorrect edge bind");
            }
            linkWord() = reinterpret_cast<Link>(other.m_triangle) + Link(other.m_index);
            if (other.m_triangle)
            {
                other.linkWord() = reinterpret_cast<Link>(m_triangle) + Link(m_index);
            }
        }

        /// Makes the edge naked on both sides.
        void unbind() const
        {
            Link& l = linkWord();
            if (l > 3)
            {
                fromLink(l).linkWord() = 0;
            }
            l = 0;
        }

        /// Replaces the diagonal shared with the twin triangle by the other diagonal of
        /// their quadrilateral; returns the new diagonal. No geometric test is made.
        Edge flip() const
        {
            const Edge twin = link();
            if (!twin.m_triangle)
            {
                ZV_ASSERT(0x2E6F1B07, false, "Cannot flip a naked edge");
                return *this;
            }
            const Edge ePrev = prev();
            const Edge tPrev = twin.prev();
            m_triangle->vertices[m_index] = tPrev.start();
            twin.m_triangle->vertices[twin.m_index] = ePrev.start();
            const Edge outer1 = ePrev.link();
            const Edge outer2 = tPrev.link();
            twin.bind(outer1);
            bind(outer2);
            ePrev.bind(tPrev);
            return ePrev;
        }

        /// Joins the twins of next() and prev() and makes those two edges naked: the
        /// triangle leaves its fan while its outer neighbours meet.
        void bridgeNeighbours() const
        {
            const Edge a = next().link();
            const Edge b = prev().link();
            if (a.m_triangle)
            {
                a.bind(b);
            }
            else if (b.m_triangle)
            {
                b.bind(a);
            }
            next().linkWord() = 0;
            prev().linkWord() = 0;
        }

        TRIANGLE* m_triangle;
        int m_index;
    };
} // namespace zvgpTopology

namespace zvgpTopology
{
    namespace Detail
    {
        struct SizeCheckVertex : VertexBase<SizeCheckVertex>
        {
        };
        struct SizeCheckTriangle : TriangleBase<SizeCheckVertex, SizeCheckTriangle>
        {
        };
    } // namespace Detail
    static_assert(sizeof(Link) == sizeof(void*), "a link holds a whole address");
    static_assert(sizeof(Detail::SizeCheckVertex) == 16, "vertex head: next, prev");
    static_assert(sizeof(Detail::SizeCheckTriangle) == 64, "triangle head: next, prev, 3 vertices, 3 links");
} // namespace zvgpTopology
