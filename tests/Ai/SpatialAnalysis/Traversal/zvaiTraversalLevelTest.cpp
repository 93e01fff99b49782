// A level of two sections side by side holding five traversals, each between
// a start and a goal pad that a walkable ring also joins: a 1.2 m gap across
// the seam (jump), a 1.5 m block (climb-up onto it, drop-down off it), a 1 m
// high, 0.2 m thick wall (vault) and a beam 1 m above a 0.4 m gap (duck-under).
// With the analysis' pairs added as user edges, path search takes each
// traversal and the paths are far shorter than the rings.

#include <Ai/Pathfinding/Character/zvaiPath.h>
#include <Ai/Pathfinding/NavMesh/Streaming/zvaiStreamingCollection.h>
#include <Ai/Pathfinding/Utilities/zvaiPathfindingUtil.h>
#include <Ai/SpatialAnalysis/Traversal/Analyzer/zvaiClimbUpAnalyzer.h>
#include <Ai/SpatialAnalysis/Traversal/Analyzer/zvaiDropDownAnalyzer.h>
#include <Ai/SpatialAnalysis/Traversal/Analyzer/zvaiDuckUnderAnalyzer.h>
#include <Ai/SpatialAnalysis/Traversal/Analyzer/zvaiJumpAnalyzer.h>
#include <Ai/SpatialAnalysis/Traversal/Analyzer/zvaiVaultAnalyzer.h>

#include "zvaiTraversalScenes.h"

#include <Support/zvTestSupport.h>

#include <functional>
#include <string>

using namespace zvaiTraversalTest;

namespace
{
    /// Where a pad of a lane lies: its section and face.
    struct Pad
    {
        int section, face;
        zvVector4f centre;
    };

    /// A lane of 3 x 3 cells without the middle column's lower two: a start pad [x, x + 4] and a goal
    /// pad [x + 4 + gap, x + 8 + gap] over y in [y, y + 4], joined by strips up to a bar over
    /// y in [y + 12, y + 14]. Vertex heights come from z (column 0..3, row 0..3); cell sections
    /// from sectionOf (column). A tall wall stands in the gap between the strips.
    struct Lane
    {
        float x, y, gap;
        std::function<float(int, int)> z;
        std::function<int(int)> sectionOf;
        Pad start, goal;

        void build(std::vector<SectionSpec>& sections)
        {
            const float xs[4] = {x, x + 4, x + 4 + gap, x + 8 + gap};
            const float ys[4] = {y, y + 4, y + 12, y + 14};
            int faceOf[3][3];
            for (int r = 0; r < 3; ++r)
            {
                for (int c = 0; c < 3; ++c)
                {
                    faceOf[c][r] = -1;
                    if (c == 1 && r < 2)
                    {
                        continue;
                    }
                    SectionSpec& s = sections[std::size_t(sectionOf(c))];
                    const std::vector<zvVector4f> corners = {
                        point(xs[c], ys[r], z(c, r)), point(xs[c + 1], ys[r], z(c + 1, r)),
                        point(xs[c + 1], ys[r + 1], z(c + 1, r + 1)), point(xs[c], ys[r + 1], z(c, r + 1))};
                    faceOf[c][r] = int(s.m_faces.size());
                    s.m_faces.push_back(corners);
                    s.m_walkableQuads.push_back(corners);
                }
            }
            // Right side (1) of a cell meets the left side (3) of the next, its top (2) the bottom (0)
            // of the one above.
            auto join = [&](int c0, int r0, int side0, int c1, int r1, int side1)
            {
                const int sa = sectionOf(c0), sb = sectionOf(c1);
                if (sa == sb)
                {
                    sections[std::size_t(sa)].m_links.push_back({faceOf[c0][r0], side0, faceOf[c1][r1], side1});
                    return;
                }
                sections[std::size_t(sa)].m_externalLinks.push_back({faceOf[c0][r0], side0, sb, faceOf[c1][r1], side1});
                sections[std::size_t(sb)].m_externalLinks.push_back({faceOf[c1][r1], side1, sa, faceOf[c0][r0], side0});
            };
            join(0, 0, 2, 0, 1, 0);
            join(0, 1, 2, 0, 2, 0);
            join(2, 0, 2, 2, 1, 0);
            join(2, 1, 2, 2, 2, 0);
            join(0, 2, 1, 1, 2, 3);
            join(1, 2, 1, 2, 2, 3);
            sections[std::size_t(sectionOf(1))].m_boxes.push_back(
                solidBox({x + 4.1f, y + 4, 0, x + 3.9f + gap, y + 12, 3}));
            start = {sectionOf(0), faceOf[0][0], point(x + 2, y + 2, z(0, 0))};
            goal = {sectionOf(2), faceOf[2][0], point(x + 6 + gap, y + 2, z(3, 0))};
        }
    };

    float flat(int, int)
    {
        return 0.0f;
    }

    struct Feature
    {
        std::string name;
        Pad from, to;
        zvaiTraversalType type;
    };

    const zvaiPathfindingUtil::FindPathOutput* findPath(const zvaiStreamingCollection& collection, const Pad& from,
                                                        const Pad& to)
    {
        zvaiPathfindingUtil::FindPathInput* input = new zvaiPathfindingUtil::FindPathInput();
        input->m_searchParameters.m_up = point(0, 0, 1);
        input->m_startPoint = from.centre;
        input->m_startFaceKey = zvaiGetPackedKey(from.section, from.face);
        input->m_goalPoints.pushBack(to.centre);
        input->m_goalFaceKeys.pushBack(zvaiGetPackedKey(to.section, to.face));
        zvaiPathfindingUtil::FindPathOutput* output = new zvaiPathfindingUtil::FindPathOutput();
        zvaiPathfindingUtil::findPath(collection, *input, *output);
        input->removeReference();
        return output;
    }

    float lengthOf(const zvArray<zvaiPath::PathPoint>& points)
    {
        float length = 0.0f;
        for (int i = 1; i < points.getSize(); ++i)
        {
            length += zvaiTraversalTest::lengthOf(points[i - 1].m_position, points[i].m_position);
        }
        return length;
    }

    /// Distance from p to the segment a-b.
    float distanceToSegment(const zvVector4f& p, const zvVector4f& a, const zvVector4f& b)
    {
        zvVector4f ab, ap;
        ab.setSub(b, a);
        ap.setSub(p, a);
        const float l2 = ab.lengthSquared<3>().getReal();
        const float t = l2 > 0 ? std::fmin(1.0f, std::fmax(0.0f, ap.dot<3>(ab).getReal() / l2)) : 0.0f;
        zvVector4f q = a;
        q.addMul(ab, zvSimdReal(t));
        return zvaiTraversalTest::lengthOf(p, q);
    }
} // namespace

TEST(zvaiTraversalLevel, PathsTakeEachTraversalAndAreFarShorterThanTheDetours)
{
    // Section 0 holds the jump's start half and the block, section 1 the jump's goal half, the wall
    // and the beam; the seam runs at x = 10, lanes lie 3 apart (beyond any jump).
    std::vector<SectionSpec> sections(2);
    Lane jump{6, 0, 1.2f, flat, [](int c) { return c == 0 ? 0 : 1; }, {}, {}};
    Lane block{1, 17, 0.4f, [](int c, int r) { return c >= 2 && r <= 1 ? 1.5f : 0.0f; }, [](int) { return 0; }, {}, {}};
    Lane wall{11, 17, 0.4f, flat, [](int) { return 1; }, {}, {}};
    Lane beam{11, 34, 0.4f, flat, [](int) { return 1; }, {}, {}};
    for (Lane* lane : {&jump, &block, &wall, &beam})
    {
        lane->build(sections);
    }
    sections[0].m_boxes.push_back(solidBox({block.x + 4.2f, block.y, 0, block.x + 8.4f, block.y + 4, 1.5f}));
    sections[1].m_boxes.push_back(solidBox({wall.x + 4.1f, wall.y, 0, wall.x + 4.3f, wall.y + 4, 1}));
    sections[1].m_boxes.push_back(cuttingBox({beam.x + 4.1f, beam.y - 0.5f, 1, beam.x + 4.3f, beam.y + 4, 1.2f}));

    Scene scene(sections);
    zvaiVaultAnalyzer* vault = new zvaiVaultAnalyzer();
    // The beam is also a wall top to vault; ducking under it is to be the cheaper way.
    vault->m_baseCost = 2.0f;
    scene.run({new zvaiJumpAnalyzer(), new zvaiDropDownAnalyzer(), new zvaiClimbUpAnalyzer(), vault,
               new zvaiDuckUnderAnalyzer()});

    zvaiStreamingCollection collection;
    collection.setTree();
    for (int s = 0; s < 2; ++s)
    {
        ASSERT_TRUE(collection.addInstance(scene.m_instances[std::size_t(s)], ZV_NULL).isSuccess());
        ASSERT_EQ(s, scene.m_instances[std::size_t(s)]->m_runtimeId);
    }
    const Feature features[] = {
        {"jump", jump.start, jump.goal, ZVAI_TRAVERSAL_TYPE_JUMP},
        {"climb-up", block.start, block.goal, ZVAI_TRAVERSAL_TYPE_CLIMB_UP},
        {"drop-down", block.goal, block.start, ZVAI_TRAVERSAL_TYPE_DROP_DOWN},
        {"vault", wall.start, wall.goal, ZVAI_TRAVERSAL_TYPE_VAULT},
        {"duck-under", beam.start, beam.goal, ZVAI_TRAVERSAL_TYPE_DUCK_UNDER},
    };
    std::vector<float> detours;
    for (const Feature& f : features)
    {
        const zvaiPathfindingUtil::FindPathOutput* detour = findPath(collection, f.from, f.to);
        detours.push_back(lengthOf(detour->m_pathOut));
        EXPECT_GT(detours.back(), 10.0f) << f.name << ": the ring is the only way";
        detour->removeReference();
    }

    const zvaiUserEdgeUtils::UpdateParameters update;
    for (int s = 0; s < 2; ++s)
    {
        zvaiUserEdgeUtils::addUserEdgePairs(collection, scene.library(s).getUserEdgePairs(), update);
    }

    for (std::size_t k = 0; k < sizeof(features) / sizeof(features[0]); ++k)
    {
        const Feature& f = features[k];
        SCOPED_TRACE(f.name);
        for (int reverse = 0; reverse < 2; ++reverse)
        {
            const zvaiPathfindingUtil::FindPathOutput* path =
                reverse ? findPath(collection, f.to, f.from) : findPath(collection, f.from, f.to);
            bool crossedFeature = false;
            for (const zvaiPath::PathPoint& p : path->m_pathOut)
            {
                if (!zvaiTraversalAnnotationLibrary::userdataIsAnnotationIndex(p.m_userEdgeData))
                {
                    continue;
                }
                const int index = zvaiTraversalAnnotationLibrary::getAnnotationIndexFromUserdata(p.m_userEdgeData);
                ASSERT_TRUE(p.m_sectionId == 0 || p.m_sectionId == 1);
                const zvaiTraversalAnnotationLibrary& library = scene.library(p.m_sectionId);
                ASSERT_LT(index, library.getNumAnnotations());
                // Crossed from edge A, its way.
                zvVector4f a0, a1, b0, b1;
                edgeA(library, index, a0, a1);
                library.getUserEdgePair(index).getPoint(2, b0);
                library.getUserEdgePair(index).getPoint(3, b1);
                EXPECT_LT(distanceToSegment(p.m_position, a0, a1), distanceToSegment(p.m_position, b0, b1))
                    << "reverse " << reverse;
                if (!reverse && library.getTraversalType(index) == f.type)
                {
                    crossedFeature = true;
                    if (f.type == ZVAI_TRAVERSAL_TYPE_JUMP)
                    {
                        // Found by the mixed pair and kept by the start section.
                        EXPECT_EQ(0, p.m_sectionId);
                        EXPECT_EQ(1u, library.getUserEdgePair(index).m_instanceUidA);
                        EXPECT_EQ(2u, library.getUserEdgePair(index).m_instanceUidB);
                    }
                }
            }
            if (!reverse)
            {
                EXPECT_TRUE(crossedFeature);
                EXPECT_LE(lengthOf(path->m_pathOut), 0.75f * detours[k])
                    << lengthOf(path->m_pathOut) << " against " << detours[k];
            }
            path->removeReference();
        }
    }
    collection.clear();
}
