#pragma once

// The traversal analyzers' test helpers over the hand-built levels: what
// every annotation carries and the stretches a table expects.

#include <Support/Ai/zvaiTraversalLevels.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace zvaiTraversalTest
{
    /// Edge A of an annotation's user-edge pair: its two points.
    inline void edgeA(const zvaiTraversalAnnotationLibrary& library, int i, zvVector4f& a0, zvVector4f& a1)
    {
        library.getUserEdgePair(i).getPoint(0, a0);
        library.getUserEdgePair(i).getPoint(1, a1);
    }

    /// A new library holding one annotation of the type along x in [0, 1], up along z.
    inline zvaiTraversalAnnotationLibrary* libraryWithOne(zvaiTraversalType type)
    {
        zvaiTraversalAnnotationLibrary* library = new zvaiTraversalAnnotationLibrary();
        library->m_up = point(0, 0, 1);
        zvaiUserEdgeUtils::UserEdgePair pair;
        pair.setPoint(0, point(0, 0));
        pair.setPoint(1, point(1, 0));
        library->addAnnotation(pair, type, 0);
        return library;
    }

    /// Edge A's extent along y, and its x, of every annotation whose edge A lies near x = startX.
    struct Stretch
    {
        float y0, y1, x, endX, endZ;
    };

    inline std::vector<Stretch> stretchesFrom(const zvaiTraversalAnnotationLibrary& library, float startX)
    {
        std::vector<Stretch> out;
        for (int i = 0; i < library.getNumAnnotations(); ++i)
        {
            zvVector4f a0, a1, b0, b1;
            edgeA(library, i, a0, a1);
            library.getUserEdgePair(i).getPoint(2, b0);
            library.getUserEdgePair(i).getPoint(3, b1);
            if (std::fabs(a0.getComponent(0) - startX) < 0.1f)
            {
                out.push_back({std::min(a0.getComponent(1), a1.getComponent(1)),
                               std::max(a0.getComponent(1), a1.getComponent(1)), a0.getComponent(0), b0.getComponent(0),
                               b0.getComponent(2)});
            }
        }
        std::sort(out.begin(), out.end(), [](const Stretch& a, const Stretch& b) { return a.y0 < b.y0; });
        return out;
    }

    /// The stretches from startX match the expected y ranges, each landing at endX; answers them.
    inline std::vector<Stretch> expectStretches(const zvaiTraversalAnnotationLibrary& library, float startX,
                                                const std::vector<std::vector<float>>& expected, float endX)
    {
        const std::vector<Stretch> got = stretchesFrom(library, startX);
        EXPECT_EQ(expected.size(), got.size());
        for (std::size_t i = 0; i < got.size() && i < expected.size(); ++i)
        {
            EXPECT_NEAR(expected[i][0], got[i].y0, 0.05f) << i;
            EXPECT_NEAR(expected[i][1], got[i].y1, 0.05f) << i;
            EXPECT_NEAR(endX, got[i].endX, 0.02f) << i;
        }
        return got;
    }

    /// What every annotation carries: a one-way pair at the base cost, edge B the matching stretch (B0
    /// across from A1), at least the shortest edge length long, and its type's partitions and vectors.
    inline void expectOneWayPairs(const zvaiTraversalAnnotationLibrary& library, zvaiTraversalType type, float cost,
                                  int numPartitions, int numVectors)
    {
        zvHalf half;
        half.setRealRounded(cost);
        for (int i = 0; i < library.getNumAnnotations(); ++i)
        {
            const zvaiUserEdgeUtils::UserEdgePair& pair = library.getUserEdgePair(i);
            EXPECT_EQ(type, library.getTraversalType(i));
            EXPECT_EQ(zvaiUserEdgeUtils::USER_EDGE_A_TO_B, pair.m_direction);
            EXPECT_EQ(half.getBits(), pair.m_costAtoB.getBits());
            EXPECT_EQ(0.0f, pair.m_costBtoA.getReal());
            EXPECT_EQ(numPartitions, library.getNumPartitions(i));
            EXPECT_EQ(numVectors, library.getNumVectors(i));
            zvVector4f a0, a1, b0, b1;
            edgeA(library, i, a0, a1);
            pair.getPoint(2, b0);
            pair.getPoint(3, b1);
            EXPECT_NEAR(a1.getComponent(1), b0.getComponent(1), 0.05f);
            EXPECT_NEAR(a0.getComponent(1), b1.getComponent(1), 0.05f);
            EXPECT_GE(lengthOf(a0, a1), 0.1f - 1e-5f);
        }
    }

} // namespace zvaiTraversalTest
