#include <Common/Internal/GeometryProcessing/AbstractMesh/zvgpAbstractMesh.h>
#include <Support/zvTestAllocators.h>
#include <Support/zvTestSupport.h>
#include <gtest/gtest.h>

#include <array>
#include <random>
#include <set>
#include <utility>
#include <vector>

namespace
{
    struct Vertex : zvgpAbstractMeshVertex<Vertex>
    {
        int m_id;
        static int compareOrder(const Vertex& a, const Vertex& b) { return a.m_id < b.m_id ? -1 : (a.m_id > b.m_id); }
    };
    struct Triangle : zvgpAbstractMeshTriangle<Vertex, Triangle>
    {
        int m_tag;
    };
    typedef zvgpTopology::Edge<Triangle> Edge;
    typedef zvgpAbstractMesh<Edge, Vertex, Triangle> Mesh;

    struct Element
    {
        Element* next;
        Element* prev;
        int m_payload;
    };
    typedef zvgpPool<Element> Pool;

    /// Page memory from a failing allocator the test controls.
    struct FailingPageAllocator
    {
        static zvTest::FailingAllocator& get()
        {
            static zvTest::FailingAllocator s_alloc;
            return s_alloc;
        }
    };

    int countPages(const Pool& pool)
    {
        int n = 0;
        for (Pool::Page* p = pool.m_pages; p; p = p->m_next)
        {
            n++;
        }
        return n;
    }

    /// Triangles over numbered vertices; every pair of opposite half-edges is bound.
    struct Fixture
    {
        Mesh m_mesh;
        std::vector<Vertex*> m_v;
        std::vector<Triangle*> m_t;

        Fixture(int numVertices, const std::vector<std::array<int, 3>>& triangles)
        {
            for (int i = 0; i < numVertices; i++)
            {
                m_v.push_back(m_mesh.m_vertices.allocate());
                m_v.back()->m_id = i;
            }
            for (const auto& t : triangles)
            {
                Triangle* tri = m_mesh.m_triangles.allocate();
                for (int k = 0; k < 3; k++)
                {
                    tri->vertices[k] = m_v[t[k]];
                }
                m_t.push_back(tri);
            }
            for (Triangle* a : m_t)
            {
                for (Triangle* b : m_t)
                {
                    for (int i = 0; i < 3; i++)
                    {
                        for (int j = 0; j < 3; j++)
                        {
                            Edge ea(a, i), eb(b, j);
                            if (a != b && ea.start() == eb.end() && ea.end() == eb.start())
                            {
                                ea.bind(eb);
                            }
                        }
                    }
                }
            }
        }

        /// Every link is symmetric and joins opposite half-edges.
        void expectConsistent() const
        {
            for (Triangle* t = m_mesh.m_triangles.getFirst(); t; t = t->next)
            {
                for (int i = 0; i < 3; i++)
                {
                    Edge e(t, i);
                    if (e.isNaked())
                    {
                        continue;
                    }
                    EXPECT_TRUE(e.link().link() == e);
                    EXPECT_EQ(e.link().start(), e.end());
                    EXPECT_EQ(e.link().end(), e.start());
                }
            }
        }

        std::set<std::pair<int, int>> iteratedEdges(int& visits) const
        {
            std::set<std::pair<int, int>> edges;
            visits = 0;
            for (Mesh::EdgeIterator it(m_mesh); it.isValid(); it.next())
            {
                int a = it->start()->m_id, b = it->end()->m_id;
                edges.insert({std::min(a, b), std::max(a, b)});
                visits++;
            }
            return edges;
        }
    };
} // namespace

TEST(zvgpPool, ReleasedSlotsComeBackNewestFirstAndPagesGoWithTheirLastElement)
{
    Pool pool;
    std::vector<Element*> first;
    for (int i = 0; i < 32; i++)
    {
        first.push_back(pool.allocate());
        if (i > 0)
        {
            EXPECT_EQ(first[i], reinterpret_cast<Element*>(reinterpret_cast<Pool::Slot*>(first[i - 1]) + 1));
        }
    }
    EXPECT_EQ(pool.getFirst(), first.back());
    Pool::Page* page1 = pool.m_pages;
    Element* e33 = pool.allocate();
    ASSERT_EQ(countPages(pool), 2);
    EXPECT_NE(pool.m_pages, page1);
    EXPECT_EQ(pool.m_pages->m_next, page1);
    EXPECT_EQ(Pool::pageOf(e33), pool.m_pages);

    Element* e34 = pool.allocate();
    EXPECT_EQ(e34, reinterpret_cast<Element*>(reinterpret_cast<Pool::Slot*>(e33) + 1));

    // Released slots are taken before fresh ones, the last released first, without a new page.
    pool.release(first[3]);
    pool.release(e33);
    pool.release(first[7]);
    for (Element* expected : {first[7], e33, first[3]})
    {
        Element* e = pool.allocate();
        EXPECT_EQ(e, expected);
        EXPECT_EQ(pool.getFirst(), e);
    }
    EXPECT_EQ(countPages(pool), 2);
    EXPECT_EQ(pool.getSize(), 34);

    // The first page drains with a slot of the second between its released ones: the page goes,
    // its slots leave the released list and the second page's slot is the next one handed out.
    for (int i = 0; i < 16; i++)
    {
        pool.release(first[i]);
    }
    pool.release(e34);
    for (int i = 16; i < 31; i++)
    {
        pool.release(first[i]);
    }
    EXPECT_EQ(countPages(pool), 2);
    pool.release(first[31]);
    EXPECT_EQ(countPages(pool), 1);
    EXPECT_EQ(pool.m_pages, Pool::pageOf(e33));
    EXPECT_EQ(pool.allocate(), e34);
    EXPECT_EQ(pool.getSize(), 2);
    EXPECT_EQ(pool.getFirst(), e34);
    EXPECT_EQ(pool.m_released, nullptr);

    pool.release(e33);
    pool.release(e34);
    EXPECT_EQ(pool.m_pages, nullptr);
    EXPECT_EQ(pool.m_released, nullptr);
    EXPECT_EQ(pool.getFirst(), nullptr);
    EXPECT_EQ(pool.getSize(), 0);
    pool.release(nullptr);
}

TEST(zvgpPool, MixedAllocationsAndReleasesKeepTheListsWhole)
{
    // A seeded mix that grows, shrinks to nothing and grows again; after each step the live list,
    // the released list and the pages must agree.
    Pool pool;
    std::vector<Element*> live;
    std::mt19937 rng(193);
    int payload = 0;
    for (int step = 0; step < 6000; step++)
    {
        const int phase = (step / 1000) % 3;
        const int allocatePercent = phase == 0 ? 70 : (phase == 1 ? 25 : 55);
        if (step % 97 == 0)
        {
            // A reservation, of which at least one slot and at most all are taken, the rest
            // left to later allocations.
            const int n = 1 + int(rng() % 80);
            ASSERT_TRUE(pool.reserve(n));
            for (int k = 1 + int(rng() % n); k > 0; k--)
            {
                live.push_back(pool.allocateReserved());
                live.back()->m_payload = payload++;
            }
        }
        else if (live.empty() || int(rng() % 100) < allocatePercent)
        {
            Element* e = pool.allocate();
            ASSERT_NE(e, nullptr);
            e->m_payload = payload++;
            live.push_back(e);
        }
        else
        {
            const std::size_t k = rng() % live.size();
            pool.release(live[k]);
            live[k] = live.back();
            live.pop_back();
        }
        std::set<Pool::Page*> pagesInUse;
        std::set<Element*> seen;
        for (Element* e : live)
        {
            pagesInUse.insert(Pool::pageOf(e));
        }
        int n = 0;
        for (Element* e = pool.getFirst(); e; e = e->next)
        {
            ASSERT_TRUE(seen.insert(e).second);
            ASSERT_EQ(e->prev ? e->prev->next : pool.getFirst(), e);
            n++;
        }
        ASSERT_EQ(n, int(live.size()));
        ASSERT_EQ(pool.getSize(), n);
        for (Element* e : live)
        {
            ASSERT_TRUE(seen.count(e));
        }
        // Every page holds a live element; its count is its live elements.
        std::set<Pool::Page*> pages;
        for (Pool::Page* p = pool.m_pages; p; p = p->m_next)
        {
            pages.insert(p);
            int used = 0;
            for (Element* e : live)
            {
                used += Pool::pageOf(e) == p;
            }
            ASSERT_EQ(p->m_numUsed, used);
        }
        ASSERT_EQ(pages, pagesInUse);
        // Released slots lie in live pages and are not live.
        for (Element* e = pool.m_released; e; e = e->next)
        {
            ASSERT_EQ(e->prev ? e->prev->next : pool.m_released, e);
            ASSERT_TRUE(pages.count(Pool::pageOf(e)));
            ASSERT_FALSE(seen.count(e));
            ASSERT_TRUE(seen.insert(e).second);
        }
    }
    // Payloads survive the neighbours' reuse.
    std::set<int> payloads;
    for (Element* e : live)
    {
        ASSERT_TRUE(payloads.insert(e->m_payload).second);
    }
}

TEST(zvgpPool, PagesAreFreedWithTheSizeTheyWereTakenWith)
{
    zvTest::FailingAllocator& alloc = FailingPageAllocator::get();
    {
        zvgpPool<Element, FailingPageAllocator> pool;
        alloc.setAllocationsBeforeFailure(1);
        std::vector<Element*> e;
        for (int i = 0; i < 32; i++)
        {
            e.push_back(pool.allocate());
            ASSERT_NE(e.back(), nullptr);
        }
        // The first page is full and no second one can be had.
        EXPECT_EQ(pool.allocate(), nullptr);
        EXPECT_EQ(pool.getSize(), 32);
        EXPECT_EQ(alloc.getNumBlocksInUse(), 1);
        EXPECT_EQ(alloc.getBytesInUse(), int(zvgpPool<Element, FailingPageAllocator>::pageBytes(32)));
        // A released slot needs no page.
        Element* last = e.back();
        pool.release(last);
        EXPECT_EQ(pool.allocate(), last);
        EXPECT_EQ(alloc.getNumBlocksInUse(), 1);
        alloc.setAllocationsBeforeFailure(0x7FFFFFFF);
        EXPECT_NE(pool.allocate(), nullptr);
        EXPECT_EQ(alloc.getNumBlocksInUse(), 2);
    }
    // The destructor frees the pages a live list still names.
    EXPECT_EQ(alloc.getNumBlocksInUse(), 0);
    EXPECT_EQ(alloc.getBytesInUse(), 0);
}

TEST(zvgpPool, ReservedSlotsFollowEachOtherAndNoneIsLost)
{
    typedef zvgpPool<Element, FailingPageAllocator> Paged;
    zvTest::FailingAllocator& alloc = FailingPageAllocator::get();
    alloc.setAllocationsBeforeFailure(0x7FFFFFFF);
    const auto next = [](Element* e, int k) { return reinterpret_cast<Element*>(reinterpret_cast<Paged::Slot*>(e) + k); };
    {
        Paged pool;
        std::vector<Element*> e;
        for (int i = 0; i < 33; i++)
        {
            e.push_back(pool.allocate());
        }
        // The first page's 31 fresh slots hold a reservation of 20.
        ASSERT_TRUE(pool.reserve(20));
        EXPECT_EQ(alloc.getNumBlocksInUse(), 2);
        for (int k = 1; k <= 20; k++)
        {
            e.push_back(pool.allocateReserved());
            EXPECT_EQ(e.back(), next(e[32], k));
            EXPECT_EQ(pool.getFirst(), e.back());
        }
        // 11 fresh slots are too few for 50: a page of 50 is taken, the 11 go to the released list.
        ASSERT_TRUE(pool.reserve(50));
        EXPECT_EQ(alloc.getNumBlocksInUse(), 3);
        EXPECT_EQ(alloc.getBytesInUse(), int(2 * Paged::pageBytes(32) + Paged::pageBytes(50)));
        Element* const run = pool.allocateReserved();
        e.push_back(run);
        for (int k = 1; k < 50; k++)
        {
            e.push_back(pool.allocateReserved());
            EXPECT_EQ(e.back(), next(run, k));
            EXPECT_EQ(Paged::pageOf(e.back()), Paged::pageOf(run));
        }
        EXPECT_NE(Paged::pageOf(run), Paged::pageOf(e[32]));
        // The 11 come back before any fresh slot, the last first.
        for (int k = 11; k >= 1; k--)
        {
            e.push_back(pool.allocate());
            EXPECT_EQ(e.back(), next(e[52], k));
        }
        EXPECT_EQ(alloc.getNumBlocksInUse(), 3);
        e.push_back(pool.allocate());
        EXPECT_EQ(alloc.getNumBlocksInUse(), 4);
        EXPECT_EQ(pool.getSize(), int(e.size()));
        std::set<Element*> distinct(e.begin(), e.end());
        EXPECT_EQ(distinct.size(), e.size());

        // Refused, a reservation changes nothing; an untouched one can be given back.
        Element* const released = e[40];
        pool.release(released);
        alloc.setAllocationsBeforeFailure(0);
        EXPECT_FALSE(pool.reserve(100));
        EXPECT_EQ(alloc.getNumBlocksInUse(), 4);
        EXPECT_EQ(pool.m_released, released);
        alloc.setAllocationsBeforeFailure(0x7FFFFFFF);
        Element* const lastFresh = e.back();
        ASSERT_TRUE(pool.reserve(100));
        EXPECT_EQ(alloc.getNumBlocksInUse(), 5);
        pool.releaseUnusedReservation();
        EXPECT_EQ(alloc.getNumBlocksInUse(), 4);
        // The page that was first keeps its 31 fresh slots, now released ones, ahead of the other.
        for (int k = 31; k >= 1; k--)
        {
            e.push_back(pool.allocate());
            EXPECT_EQ(e.back(), next(lastFresh, k));
        }
        EXPECT_EQ(pool.allocate(), released);
        EXPECT_EQ(alloc.getNumBlocksInUse(), 4);

        // Released one by one, every page goes with its last element, the large one too.
        for (Element* x : e)
        {
            pool.release(x);
        }
        EXPECT_EQ(pool.m_pages, nullptr);
        EXPECT_EQ(pool.m_released, nullptr);
        EXPECT_EQ(alloc.getNumBlocksInUse(), 0);
        EXPECT_EQ(alloc.getBytesInUse(), 0);
    }
}

TEST(zvgpPool, ReservationAcrossPagesFindsEachSlotByItsNumber)
{
    typedef zvgpPool<Element, FailingPageAllocator> Paged;
    // A full page of a reservation is the largest power of two of slots one heap block holds.
    EXPECT_LE(Paged::pageBytes(zvInt64(1) << Paged::MAX_CHUNK_SHIFT), zvInt64(0x7FFFFFFF));
    EXPECT_GT(Paged::pageBytes(zvInt64(2) << Paged::MAX_CHUNK_SHIFT), zvInt64(0x7FFFFFFF));
    zvTest::FailingAllocator& alloc = FailingPageAllocator::get();
    alloc.setAllocationsBeforeFailure(0x7FFFFFFF);
    {
        Paged pool;
        pool.m_chunkShift = 3;
        std::vector<Element*> e{pool.allocate()};
        // 31 fresh slots are enough for 20 but not within one page of 8: a table and pages of
        // 8, 8 and 4, the 31 released.
        ASSERT_TRUE(pool.reserve(20));
        EXPECT_EQ(alloc.getNumBlocksInUse(), 5);
        EXPECT_EQ(alloc.getBytesInUse(), int(Paged::pageBytes(32) + 2 * Paged::pageBytes(8) + Paged::pageBytes(4) +
                                             3 * sizeof(Paged::Slot*)));
        Paged::Reserved r = pool.reserved();
        for (int c = 0; c < 20; c++)
        {
            e.push_back(pool.allocateReserved());
            ASSERT_EQ(e.back(), r[c]) << c;
            EXPECT_EQ(pool.getFirst(), e.back());
            EXPECT_EQ(pool.m_pages, Paged::pageOf(e.back())) << c;
            EXPECT_EQ(Paged::pageOf(e.back()), Paged::pageOf(r[c & ~7])) << c;
            EXPECT_EQ(Paged::pageOf(e.back()) == Paged::pageOf(e[1]), c < 8) << c;
        }
        EXPECT_EQ(alloc.getNumBlocksInUse(), 5);
        for (int k = 0; k < 31; k++)
        {
            e.push_back(pool.allocate());
            EXPECT_EQ(Paged::pageOf(e.back()), Paged::pageOf(e[0]));
        }

        // Partly taken, a reservation gives back the pages it has not reached; the page it
        // reached keeps its fresh slots for later allocations. The previous table goes.
        ASSERT_TRUE(pool.reserve(20));
        EXPECT_EQ(alloc.getNumBlocksInUse(), 8);
        r = pool.reserved();
        for (int c = 0; c < 10; c++)
        {
            e.push_back(pool.allocateReserved());
            ASSERT_EQ(e.back(), r[c]) << c;
        }
        pool.releaseUnusedReservation();
        EXPECT_EQ(alloc.getNumBlocksInUse(), 7);
        for (int c = 10; c < 16; c++)
        {
            e.push_back(pool.allocate());
            EXPECT_EQ(e.back(), r[c]) << c;
        }
        EXPECT_EQ(alloc.getNumBlocksInUse(), 7);

        // Refused the table or any page, a reservation changes nothing, its earlier pages given back.
        Element* const released = e[3];
        pool.release(released);
        Paged::Page* const first = pool.m_pages;
        for (int refuse = 0; refuse < 4; refuse++)
        {
            alloc.setAllocationsBeforeFailure(refuse);
            EXPECT_FALSE(pool.reserve(20)) << refuse;
            EXPECT_EQ(alloc.getNumBlocksInUse(), 7) << refuse;
            EXPECT_EQ(pool.m_pages, first) << refuse;
            EXPECT_EQ(pool.m_released, released) << refuse;
            EXPECT_EQ(pool.reserved()[15], r[15]) << refuse;
        }
        alloc.setAllocationsBeforeFailure(0x7FFFFFFF);
        // Untouched, a reservation across pages is given back whole, its table too.
        ASSERT_TRUE(pool.reserve(20));
        EXPECT_EQ(alloc.getNumBlocksInUse(), 10);
        pool.releaseUnusedReservation();
        EXPECT_EQ(alloc.getNumBlocksInUse(), 6);
        EXPECT_EQ(pool.m_pages, first);

        std::set<Element*> distinct(e.begin(), e.end());
        EXPECT_EQ(distinct.size(), e.size());
        e.erase(e.begin() + 3);
        for (Element* x : e)
        {
            pool.release(x);
        }
        EXPECT_EQ(pool.m_pages, nullptr);
        EXPECT_EQ(alloc.getNumBlocksInUse(), 0);
    }
    EXPECT_EQ(alloc.getBytesInUse(), 0);
}

TEST(zvgpPool, ElementOutsideItsPageIsReported)
{
    Pool pool;
    std::vector<Element*> e;
    for (int i = 0; i < 33; i++)
    {
        e.push_back(pool.allocate());
    }
    Pool::Page* own = Pool::pageOf(e[0]);
    Pool::pageOf(e[0]) = Pool::pageOf(e[32]);
    {
        zvTest::MessageCapture capture;
        pool.release(e[0]);
        EXPECT_TRUE(capture.hasId(0x5E8E620D));
        EXPECT_TRUE(capture.contains("Invalid pool pointer"));
    }
    // Neither page lost a count to the stray release.
    EXPECT_EQ(own->m_numUsed, 32);
    EXPECT_EQ(Pool::pageOf(e[32])->m_numUsed, 1);
    pool.clear();
    EXPECT_EQ(pool.m_pages, nullptr);
    EXPECT_EQ(pool.getSize(), 0);
}

TEST(zvgpTopology, NavigationTablesAndIndexThree)
{
    for (int i = 0; i < 3; i++)
    {
        EXPECT_EQ(zvgpTopology::nextIndex(i), (i + 1) % 3);
        EXPECT_EQ(zvgpTopology::prevIndex(i), (i + 2) % 3);
    }
    zvTest::MessageCapture capture;
    zvgpTopology::nextIndex(3);
    zvgpTopology::prevIndex(3);
    EXPECT_EQ(capture.countId(0x23BE31ED), 2);
    EXPECT_TRUE(capture.contains("i<3"));
}

TEST(zvgpTopology, BindToNoEdgeMakesNakedAndUnbindClearsBothSides)
{
    Fixture f(4, {{0, 1, 2}, {1, 0, 3}});
    Edge e(f.m_t[0], 0);
    ASSERT_FALSE(e.isNaked());
    EXPECT_TRUE(e.link() == Edge(f.m_t[1], 0));
    Edge(f.m_t[0], 1).bind(Edge(nullptr, 2));
    EXPECT_LT(f.m_t[0]->links[1], 4u);
    EXPECT_TRUE(Edge(f.m_t[0], 1).isNaked());
    EXPECT_TRUE(e.isOpposite(Edge(f.m_t[1], 0)));
    EXPECT_TRUE(e.isOpposite(Edge()));
    EXPECT_FALSE(e.isOpposite(Edge(f.m_t[1], 1)));
    EXPECT_EQ(e.apex(), f.m_v[2]);

    e.unbind();
    EXPECT_EQ(f.m_t[0]->links[0], 0u);
    EXPECT_EQ(f.m_t[1]->links[0], 0u);
}

TEST(zvgpTopology, MismatchedBindIsReportedAndLinked)
{
    struct Case
    {
        std::array<int, 3> m_partner;
        const char* m_report;
    };
    const Case cases[] = {
        // Edge 1 of the partner (0 -> 1... reversed) runs opposite to edge 0 of (0, 1, 2).
        {{3, 1, 0}, "Edge index should be 1 instead of 0"},
        {{3, 4, 5}, "Incorrect triangle bind"},
    };
    for (const Case& c : cases)
    {
        Fixture f(6, {{0, 1, 2}, c.m_partner});
        zvTest::MessageCapture capture;
        Edge a(f.m_t[0], 0), b(f.m_t[1], 0);
        a.bind(b);
        EXPECT_TRUE(capture.contains(c.m_report)) << capture.text();
        EXPECT_TRUE(capture.hasId(0x09801541));
        EXPECT_TRUE(capture.contains("Incorrect edge bind"));
        EXPECT_TRUE(a.link() == b);
        EXPECT_TRUE(b.link() == a);
    }
}

TEST(zvgpTopology, FlipReplacesTheDiagonal)
{
    // (a, b, c) = (0, 1, 2) and (b, a, d) = (1, 0, 3), each with an outer neighbour on every edge.
    Fixture f(8, {{0, 1, 2}, {1, 0, 3}, {2, 1, 4}, {0, 2, 5}, {3, 0, 6}, {1, 3, 7}});
    const Edge diagonal = Edge(f.m_t[0], 0).flip();
    std::set<Vertex*> ends{diagonal.start(), diagonal.end()};
    EXPECT_EQ(ends, (std::set<Vertex*>{f.m_v[2], f.m_v[3]}));
    EXPECT_TRUE(diagonal.link().link() == diagonal);
    f.expectConsistent();
    // All four outer triangles still have a twin on their inner edge.
    for (int outer = 2; outer < 6; outer++)
    {
        Edge inner(f.m_t[outer], 0);
        ASSERT_FALSE(inner.isNaked());
        EXPECT_TRUE(inner.link().m_triangle == f.m_t[0] || inner.link().m_triangle == f.m_t[1]);
    }
}

TEST(zvgpTopology, NakedEdgeIsNotFlipped)
{
    Fixture f(3, {{0, 1, 2}});
    zvTest::MessageCapture capture;
    EXPECT_TRUE(Edge(f.m_t[0], 1).flip() == Edge(f.m_t[0], 1));
    EXPECT_TRUE(capture.contains("Cannot flip a naked edge"));
    EXPECT_EQ(f.m_t[0]->vertices[1], f.m_v[1]);
}

TEST(zvgpTopology, BridgeNeighboursJoinsTheOuterTriangles)
{
    Fixture f(5, {{0, 1, 2}, {2, 1, 3}, {0, 2, 4}});
    // Cut a triangle whose two outer neighbours share nothing: the bind reports, then links.
    zvTest::MessageCapture capture;
    Edge(f.m_t[0], 0).bridgeNeighbours();
    EXPECT_TRUE(Edge(f.m_t[0], 1).isNaked());
    EXPECT_TRUE(Edge(f.m_t[0], 2).isNaked());
    EXPECT_TRUE(Edge(f.m_t[1], 0).link() == Edge(f.m_t[2], 0));
    EXPECT_TRUE(capture.hasId(0x09801541));
}

TEST(zvgpAbstractMesh, ReleasingALinkedTriangleUnlinksItsNeighbours)
{
    Fixture f(4, {{0, 1, 2}, {1, 0, 3}});
    zvTest::MessageCapture capture;
    f.m_mesh.m_triangles.release(f.m_t[0]);
    EXPECT_TRUE(capture.hasId(0x00075542));
    EXPECT_TRUE(capture.contains("Triangle still referenced"));
    EXPECT_TRUE(Edge(f.m_t[1], 0).isNaked());
    EXPECT_EQ(f.m_mesh.m_triangles.getSize(), 1);
    capture.clear();
    Edge(f.m_t[1], 0).unbind();
    f.m_mesh.m_triangles.release(f.m_t[1]);
    EXPECT_TRUE(capture.lines().empty());
}

TEST(zvgpAbstractMesh, MasterFollowsTheVertexOrder)
{
    Fixture f(4, {{0, 1, 2}, {1, 0, 3}});
    const Edge forward(f.m_t[0], 0), backward(f.m_t[1], 0), naked(f.m_t[0], 1);
    EXPECT_TRUE(Mesh::master(forward) == forward);
    EXPECT_TRUE(Mesh::master(backward) == forward);
    // 1 -> 2 is naked; 2 -> 0 too, whatever the order says.
    EXPECT_TRUE(Mesh::master(naked) == naked);
    EXPECT_TRUE(Mesh::isMaster(Edge(f.m_t[0], 2)));
    EXPECT_FALSE(Mesh::isMaster(backward));

    f.m_v[1]->m_id = 0;
    zvTest::MessageCapture capture;
    EXPECT_TRUE(Mesh::master(backward) == backward);
    EXPECT_TRUE(capture.hasId(0x00571567));
    EXPECT_TRUE(capture.contains("Cannot find ordering"));
}

TEST(zvgpAbstractMesh, EdgeIteratorVisitsEachEdgeOnce)
{
    struct Case
    {
        int m_numVertices;
        std::vector<std::array<int, 3>> m_triangles;
        int m_numEdges;
    };
    const Case cases[] = {
        {4, {{0, 2, 1}, {0, 1, 3}, {1, 2, 3}, {2, 0, 3}}, 6},
        {6, {{0, 1, 2}, {2, 1, 3}, {2, 3, 4}, {4, 3, 5}}, 9},
        {0, {}, 0},
    };
    for (const Case& c : cases)
    {
        Fixture f(c.m_numVertices, c.m_triangles);
        f.expectConsistent();
        int visits = 0;
        EXPECT_EQ(int(f.iteratedEdges(visits).size()), c.m_numEdges);
        EXPECT_EQ(visits, c.m_numEdges);
    }
}

TEST(zvgpAbstractMesh, ResetEmptiesBothPools)
{
    Fixture f(4, {{0, 2, 1}, {0, 1, 3}, {1, 2, 3}, {2, 0, 3}});
    zvTest::MessageCapture capture;
    f.m_mesh.reset();
    EXPECT_EQ(f.m_mesh.m_vertices.getSize(), 0);
    EXPECT_EQ(f.m_mesh.m_triangles.getSize(), 0);
    EXPECT_EQ(f.m_mesh.m_vertices.m_pages, nullptr);
    EXPECT_EQ(f.m_mesh.m_triangles.m_pages, nullptr);
    EXPECT_TRUE(capture.lines().empty());
    EXPECT_NE(f.m_mesh.m_triangles.allocate(), nullptr);
}
