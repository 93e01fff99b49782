#include <Ai/Internal/NavMesh/zvaiNavMeshSimplificationUtils.h>

#include <Geometry/Internal/DataStructures/DynamicTree/zvcdDynamicAabbTree.h>

#include <gtest/gtest.h>

#include <vector>

namespace
{
    typedef zvaiNavMeshSimplificationUtils Utils;
    typedef Utils::Segment Segment;

    /// Segments over a shared vertex array, with their boxes in a tree as the segment pass keeps them.
    struct Borders
    {
        zvArray<zvVector4f> m_vertices;
        zvArray<Segment> m_segments;
        zvArray<zvAabb> m_aabbs;
        zvcdDynamicAabbTree m_tree;
        zvVector4f m_frameUp[3];
        zvVector4f m_frameDown[3];

        Borders()
        {
            Utils::getAxisFrame(2, m_frameUp);
            Utils::getAxisFrame(5, m_frameDown);
        }

        int addSegment(int partition, int opposite, std::vector<zvVector4f> points)
        {
            m_segments.setSize(m_segments.getSize() + 1);
            Segment& s = m_segments.back();
            s.m_partition = partition;
            s.m_oppositePartition = opposite;
            zvAabb box;
            box.setEmpty();
            for (const zvVector4f& p : points)
            {
                s.m_indices.pushBack(m_vertices.getSize());
                m_vertices.pushBack(p);
                box.includePoint(p);
            }
            s.m_boundary.setSize(s.m_indices.getSize() - 1);
            const int index = m_segments.getSize() - 1;
            box.m_min.setInt24W(index);
            m_aabbs.pushBack(box);
            return index;
        }

        /// Every segment but the one being simplified goes into the tree.
        void buildTree(int except)
        {
            for (int i = 0; i < m_aabbs.getSize(); i++)
            {
                if (i != except)
                {
                    m_tree.insert(m_aabbs[i], zvUint32(i));
                }
            }
        }
    };
} // namespace

TEST(zvaiNavMeshSimplificationQueries, PieceTestThresholdAndParallelPieces)
{
    zvVector4f frame[3];
    Utils::getAxisFrame(2, frame);
    const zvReal tol = 1.0000001e-6f;
    struct Row
    {
        zvVector4f m_q0, m_q1;
        bool m_hit;
    };
    const Row rows[] = {
        {zvVector4f(1, 0.0009f, 0), zvVector4f(1, 2, 0), true},
        {zvVector4f(1, 0.0011f, 0), zvVector4f(1, 2, 0), false},
        {zvVector4f(1, -1, 0), zvVector4f(1, 1, 0), true},
        // Collinear and overlapping, then parallel and touching: never reported.
        {zvVector4f(1, 0, 0), zvVector4f(3, 0, 0), false},
        {zvVector4f(1, 0.0005f, 0), zvVector4f(3, 0.0005f, 0), false},
        // Crossing in x-y only at a different height: the frame drops z.
        {zvVector4f(1, -1, 7), zvVector4f(1, 1, -7), true},
    };
    for (const Row& r : rows)
    {
        EXPECT_EQ(Utils::segmentsIntersect2d(zvVector4f(0, 0, 0), zvVector4f(2, 0, 0), r.m_q0, r.m_q1, frame, tol),
                  r.m_hit);
    }
}

TEST(zvaiNavMeshSimplificationQueries, ShortcutsAgainstOwnAndNeighbouringBorders)
{
    Borders b;
    // A zigzag along partition 0's border; its vertices are 0 to 4.
    const int own = b.addSegment(
        0, 1,
        {zvVector4f(0, 0, 0), zvVector4f(1, 1, 0), zvVector4f(2, -1, 0), zvVector4f(3, 1, 0), zvVector4f(4, 0, 0)});
    // 0 -> 4 crosses the zigzag's middle edges; 1 -> 3 touches only edges ending at its own ends.
    EXPECT_TRUE(Utils::shortcutIntersectsBorders(0, 4, b.m_vertices, b.m_segments, b.m_tree, own, 2, 2, b.m_frameUp,
                                                 b.m_frameUp));
    EXPECT_FALSE(Utils::shortcutIntersectsBorders(1, 3, b.m_vertices, b.m_segments, b.m_tree, own, 2, 2, b.m_frameUp,
                                                  b.m_frameUp));
    // The position form skips edge ends within 0.001 of the piece's ends.
    EXPECT_FALSE(Utils::shortcutIntersectsBordersAtPoints(zvVector4f(1.0009f, 1, 0), zvVector4f(3, 1, 0), b.m_vertices,
                                                          b.m_segments, b.m_tree, own, 2, 2, b.m_frameUp, b.m_frameUp));
    EXPECT_TRUE(Utils::shortcutIntersectsBordersAtPoints(zvVector4f(0.9989f, 1, 0), zvVector4f(3, 1, 0), b.m_vertices,
                                                         b.m_segments, b.m_tree, own, 2, 2, b.m_frameUp, b.m_frameUp));

    // A border across 1 -> 3 in the tree: hit when it borders one of the shortcut's partitions.
    const int across = b.addSegment(5, 6, {zvVector4f(2, 0.5f, 0), zvVector4f(2, 2, 0)});
    b.buildTree(own);
    EXPECT_TRUE(Utils::shortcutIntersectsBorders(1, 3, b.m_vertices, b.m_segments, b.m_tree, own, 2, 2, b.m_frameUp,
                                                 b.m_frameUp));
    // With an axis of its own on each side only segments of the two partitions count.
    EXPECT_FALSE(Utils::shortcutIntersectsBorders(1, 3, b.m_vertices, b.m_segments, b.m_tree, own, 2, 5, b.m_frameUp,
                                                  b.m_frameDown));
    b.m_segments[across].m_oppositePartition = 1;
    EXPECT_TRUE(Utils::shortcutIntersectsBorders(1, 3, b.m_vertices, b.m_segments, b.m_tree, own, 2, 5, b.m_frameUp,
                                                 b.m_frameDown));
    b.m_segments[across].m_oppositePartition = 0;
    EXPECT_TRUE(Utils::shortcutIntersectsBorders(1, 3, b.m_vertices, b.m_segments, b.m_tree, own, 2, -1, b.m_frameUp,
                                                 b.m_frameDown));
}

namespace
{
    /// A notch at (2, -1) under the chord (0, 0) - (4, 0), with another border parallel to the
    /// chord at the given distance on the walkable side.
    struct Notch : Borders
    {
        int m_own;

        explicit Notch(zvReal gap, zvReal otherFrom = -1.0f, zvReal otherTo = 5.0f, zvReal chordEnd = 4.0f)
        {
            m_own =
                addSegment(0, -1, {zvVector4f(0, 0, 0), zvVector4f(chordEnd / 2, -1, 0), zvVector4f(chordEnd, 0, 0)});
            addSegment(1, -1, {zvVector4f(otherTo, gap, 0), zvVector4f(otherFrom, gap, 0)});
        }

        bool impassable(zvReal minWidth, zvReal maxWidth, zvResult& result)
        {
            const zvArrayBase<int>& idx = m_segments[m_own].m_indices;
            return Utils::isCorridorImpassable(minWidth, maxWidth, m_vertices[idx[0]], m_vertices[idx[1]],
                                               m_vertices[idx[2]], idx[1], m_vertices, m_segments, m_aabbs, m_own, 2,
                                               m_frameUp, m_tree, result);
        }
    };
} // namespace

TEST(zvaiNavMeshSimplificationQueries, CorridorLeftByACut)
{
    zvResult result = ZV_FAILURE;
    {
        Notch narrow(0.5f);
        EXPECT_TRUE(narrow.impassable(0.4f, 0.6f, result));
        EXPECT_EQ(result, ZV_SUCCESS);
        // The tree was built from the boxes on first use.
        EXPECT_EQ(narrow.m_tree.getNumLeaves(), 2);
    }
    {
        Notch wide(1.0f);
        EXPECT_FALSE(wide.impassable(0.4f, 0.6f, result));
        EXPECT_EQ(result, ZV_SUCCESS);
    }
    {
        // No width to keep: false without building the tree.
        Notch narrow(0.5f);
        EXPECT_FALSE(narrow.impassable(0.0f, 0.0f, result));
        EXPECT_TRUE(narrow.m_tree.isEmpty());
    }
    {
        // The removed vertex on the chord (within 0.01 of the mean width): nothing is cut away.
        Notch flat(0.5f);
        flat.m_vertices[1].set(2.0f, -0.004f, 0.0f);
        EXPECT_FALSE(flat.impassable(0.4f, 0.6f, result));
    }
}

TEST(zvaiNavMeshSimplificationQueries, ShortChordTakesOneSampleAtItsMiddle)
{
    zvResult result = ZV_FAILURE;
    // A chord of 0.08, shorter than one step (0.1); the other border covers its middle or only its start.
    Notch middle(0.5f, 0.03f, 0.05f, 0.08f);
    EXPECT_TRUE(middle.impassable(0.4f, 0.6f, result));
    Notch start(0.5f, -1.0f, 0.03f, 0.08f);
    EXPECT_FALSE(start.impassable(0.4f, 0.6f, result));
}

TEST(zvaiNavMeshSimplificationQueries, TinyCorridorWidthEndsTheSampling)
{
    // A maximum width inside its range but far below the chord length: the step shrinks with it.
    zvResult result = ZV_FAILURE;
    Notch narrow(1e-30f);
    narrow.impassable(0.0f, 1e-30f, result);
    EXPECT_EQ(result, ZV_SUCCESS);
    Notch wide(0.5f);
    EXPECT_FALSE(wide.impassable(1e-20f, 1e-20f, result));
}
