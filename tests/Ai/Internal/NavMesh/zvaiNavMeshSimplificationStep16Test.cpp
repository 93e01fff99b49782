// The segment pass on borders that the clean-up, boundary filter, partitioning and tracing
// produced from seeded meshes, with the pass's own twin test and plane fitter.

#include <Ai/Internal/NavMesh/zvaiNavMeshSimplificationUtils.h>

#include <Ai/Internal/NavMesh/zvaiNavMeshGenerationTimers.h>
#include <Ai/Pathfinding/NavMesh/Generation/zvaiNavMeshGenerationSettings.h>
#include <Ai/Pathfinding/NavMesh/zvaiNavMesh.h>
#include <Common/Base/Container/BitField/zvBitField.h>
#include <Support/Ai/zvaiTestMeshes.h>
#include <Support/zvTestSupport.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

namespace
{
    typedef zvaiNavMeshSimplificationUtils Utils;
    typedef Utils::Segment Segment;

    /// A grid of unit cells with seeded holes and face data blocks, its corners moved by up to
    /// 0.2 so that the borders zigzag, or the two storeys joined by ramps; every face then gets
    /// its own copies of its corners, 3.5e-4 apart at most.
    void buildFloor(zvaiNavMesh& mesh, std::mt19937& random, bool storeys)
    {
        // One draw in [-1, 1) serves both uses; the call sites scale it to 0.2 for grid corners
        // and to 3.5e-4 for the copies per face.
        std::uniform_real_distribution<float> offset(-1.0f, 1.0f);
        if (storeys)
        {
            zvaiTest::buildTwoStoreys(mesh);
            // With a face data striding of 0 the storeys carry no face data, so only the grid
            // branch below gets blocks of differing data.
            mesh.setFaceDataStriding(0, 0);
        }
        else
        {
            zvaiTest::GridOptions options;
            // Each side gets 8 to 16 cells, since random() % 9 yields 0 to 8.
            options.m_nx = 8 + int(random() % 9);
            options.m_ny = 8 + int(random() % 9);
            for (int c = 0; c < options.m_nx * options.m_ny; ++c)
            {
                // Cell c lies at column c % nx and row c / nx: with nx = 10, cell 23 is x = 3, y =
                // 2. Cells on the rim can't become holes, and because && stops early they use up
                // no draw either, so changing this condition shifts every later random value of
                // the seed.
                const int x = c % options.m_nx, y = c / options.m_nx;
                if (x > 0 && y > 0 && x < options.m_nx - 1 && y < options.m_ny - 1 && random() % 8 == 0)
                    options.m_holes.push_back(c);
            }
            options.m_edgeDataStriding = 0;
            const std::vector<int> cellFace = zvaiTest::buildGrid(mesh, options);
            // Blocks are 3 to 6 cells wide and form a checkerboard of 0 and 1. With block 3, cell
            // (4, 1) gets (1 + 0) % 2 = 1 and cell (4, 4) gets (1 + 1) % 2 = 0. Cells with a
            // negative entry have no face to write to.
            const int block = 3 + int(random() % 4);
            for (int c = 0; c < int(cellFace.size()); ++c)
                if (cellFace[size_t(c)] >= 0)
                    mesh.getFaceDataPtr(cellFace[size_t(c)])[0] =
                        ((c % options.m_nx) / block + (c / options.m_nx) / block) % 2;
            // The grid corners move before they are split per face below, so faces that use the
            // same vertex move together and no gap opens between them.
            for (int v = 0; v < mesh.getNumVertices(); ++v)
            {
                // One draw per statement: argument order differs between compilers.
                const float dx = 0.2f * offset(random);
                const float dy = 0.2f * offset(random);
                mesh.m_vertices[v].add(zvVector4f(dx, dy, 0.0f, 0.0f));
            }
        }
        // The new array receives one vertex for each face edge, while the old one stays in place
        // because later faces still read from it.
        zvArray<zvVector4f> own;
        for (int f = 0; f < mesh.getNumFaces(); ++f)
        {
            const zvaiNavMesh::Face& face = mesh.getFace(f);
            for (int e = face.m_startEdgeIndex; e < face.endEdgeIndex(); ++e)
            {
                const float dx = 3.5e-4f * offset(random);
                const float dy = 3.5e-4f * offset(random);
                zvVector4f v = mesh.getVertex(mesh.getEdge(e).m_a);
                v.add(zvVector4f(dx, dy, 0.0f, 0.0f));
                // The size before pushBack is the index the copy is about to get. The old m_a has
                // to be read first, as it is here, since this line overwrites it.
                mesh.getEdge(e).m_a = own.getSize();
                own.pushBack(v);
            }
            // The end of an edge is the start of the next one, so this needs a loop of its own
            // after all starts are renumbered. The last edge wraps round: in a face with edges 8
            // to 11, edge 11 ends at the start of edge 8.
            for (int e = face.m_startEdgeIndex; e < face.endEdgeIndex(); ++e)
                mesh.getEdge(e).m_b = mesh.getEdge(e + 1 < face.endEdgeIndex() ? e + 1 : face.m_startEdgeIndex).m_a;
        }
        mesh.m_vertices.swap(own);
    }

    /// Steps 12 to 15 on a mesh, then the segment pass as the driver calls it.
    struct Pass
    {
        zvaiNavMeshGenerationSettings m_settings;
        // Copy of the mesh from before any vertex is merged; partitioning gets it next to the
        // altered mesh.
        zvaiNavMesh m_reference;
        // m_inputToOutput is indexed by mesh vertex and gives an index into m_vertices, or a
        // negative value where the vertex has no output. m_twins is indexed by segment and holds
        // the other side's segment, or -1 for a border without an opposite partition.
        zvArray<int> m_groupSizes, m_removable, m_perPartition, m_partitionFaces, m_inputToOutput, m_twins;
        zvArray<Segment> m_segments;
        zvArray<zvVector4f> m_vertices;
        // Indexed by output vertex, unlike the bit field from findUnremovableVertices, which is
        // indexed by mesh vertex.
        zvBitField m_locked;
        zvaiPartitionTimers m_partitionTimers;
        zvaiSimplifySegmentsTimers m_timers;
        /// The segments' vertex lists as traced.
        std::vector<std::vector<int>> m_traced;

        Pass()
        {
            m_settings.m_up = zvVector4f(0, 0, 1, 0);
            m_settings.m_characterHeight = 2.0f;
            m_settings.m_edgeMatchingParams.m_maxStepHeight = 0.5f;
            Utils::Settings& s = m_settings.m_simplificationSettings;
            s.m_boundaryEdgeFilterThreshold = 0.0f;
            // The copies made by buildFloor shift by up to 3.5e-4 per axis, so two copies of one
            // corner differ by at most 7e-4 per axis, well inside this tolerance.
            s.m_maxSharedVertexHorizontalError = 0.01f;
            s.m_maxSharedVertexVerticalError = 0.01f;
            s.m_maxBoundaryVertexHorizontalError = 0.01f;
            s.m_maxBoundaryVertexVerticalError = 0.01f;
            s.m_maxPartitionHeightError = 0.05f;
            s.m_maxBorderSimplifyArea = 0.6f;
            // The test sets this to 0 in every other run to switch notch filling off.
            s.m_maxConcaveBorderSimplifyArea = 0.3f;
            // The test reads this value back as its limit for the distance between a traced vertex
            // and the simplified border.
            s.m_maxBorderDistanceError = 0.25f;
            s.m_maxBorderHeightError = 0.1f;
            s.m_holeReplacementArea = 3.0f;
            s.m_aabbReplacementAreaFraction = 1.0f;
            s.m_maxLoopShrinkFraction = 0.5f;
            s.m_minCorridorWidth = 0.2f;
            s.m_maxCorridorWidth = 0.5f;
        }

        // Changes the mesh in place and stops at the first failure. The order is fixed by the
        // data: the filter fills the group sizes and removable edges that partitioning takes,
        // partitioning fills the tables that tracing takes, and tracing fills the segments for the
        // rest. Call it once per Pass, because m_traced is appended to.
        zvResult stepsTwelveToFifteen(zvaiNavMesh& mesh)
        {
            if (m_reference.copy(mesh).isFailure() ||
                Utils::mergeSharedVerticesSelectively(m_settings, mesh).isFailure())
                return ZV_FAILURE;
            Utils::matchDegenerateTwins(mesh);
            if (Utils::removeDegenerateEdges(mesh).isFailure() ||
                Utils::filterBoundaryEdges(m_settings, mesh, ZV_NULL, &m_groupSizes, &m_removable, ZV_NULL)
                    .isFailure() ||
                Utils::partitionNavMesh(mesh, m_reference, m_settings, m_partitionTimers, m_perPartition,
                                        m_partitionFaces, m_groupSizes, m_removable)
                    .isFailure() ||
                Utils::traceSegments(mesh, m_perPartition, m_partitionFaces, m_segments, m_removable).isFailure() ||
                Utils::assignSegmentVertices(mesh, m_segments, m_vertices, m_inputToOutput).isFailure())
                return ZV_FAILURE;
            zvBitField unremovable(mesh.getNumVertices(), 0);
            if (Utils::findUnremovableVertices(mesh, m_perPartition, m_partitionFaces, m_segments, unremovable)
                    .isFailure() ||
                Utils::assignSegmentMaterialsAndSettings(m_settings, mesh, m_perPartition, m_partitionFaces, m_segments)
                    .isFailure())
                return ZV_FAILURE;
            // The pass locks output vertices.
            m_locked.setSizeAndFill(m_vertices.getSize(), 0);
            // Carries each bit from mesh numbering to output numbering: if mesh vertex 12 maps to
            // output vertex 5, bit 5 is set. A vertex with a negative entry is not part of the
            // output and has no bit to set.
            for (int v = 0; v < mesh.getNumVertices(); ++v)
                if (unremovable.get(v) && m_inputToOutput[v] >= 0)
                    m_locked.set(m_inputToOutput[v]);
            // Taken now because the segment pass rewrites the index lists. Entry s belongs to
            // segment s, which the later comparisons rely on.
            for (const Segment& seg : m_segments)
                m_traced.emplace_back(seg.m_indices.begin(), seg.m_indices.end());
            return ZV_SUCCESS;
        }

        // Rewrites m_segments and m_vertices in place and fills m_twins, so running it again on
        // the same input needs both arrays restored first.
        zvResult stepSixteen(const zvaiNavMesh& mesh)
        {
            return Utils::simplifySegments(m_settings, m_vertices, m_segments, m_twins, mesh, m_locked, m_timers,
                                           ZV_NULL, ZV_NULL);
        }

        std::vector<int> indices(int s) const
        {
            const zvArray<int>& a = m_segments[s].m_indices;
            return std::vector<int>(a.begin(), a.end());
        }
    };

    /// FNV-1a over raw bytes: the digest of a pass's output, bit for bit.
    void fold(std::uint64_t& digest, const void* data, size_t size)
    {
        // Unsigned bytes matter: a signed byte of 0x80 or more would be sign-extended and flip the
        // upper bits of the digest in the xor.
        const unsigned char* bytes = static_cast<const unsigned char*>(data);
        for (size_t i = 0; i < size; ++i)
            digest = (digest ^ bytes[i]) * 1099511628211ull;
    }

    // Twice the signed area of the triangle o, p, q seen from above, positive when q lies left of
    // the line from o to p. For (0, 0), (2, 0), (1, 1) it is 2 * 1 - 0 * 1 = 2. Converting the
    // first operand makes each subtraction run in double.
    double cross(const zvVector4f& o, const zvVector4f& p, const zvVector4f& q)
    {
        return (double(p.getComponent<0>()) - o.getComponent<0>()) *
                   (double(q.getComponent<1>()) - o.getComponent<1>()) -
               (double(p.getComponent<1>()) - o.getComponent<1>()) *
                   (double(q.getComponent<0>()) - o.getComponent<0>());
    }

    /// Proper crossing of two pieces seen from above; touching and running along do not count.
    bool crossStrictly(const zvVector4f& a0, const zvVector4f& a1, const zvVector4f& b0, const zvVector4f& b1)
    {
        // Each piece must have its ends strictly on both sides of the other. (0, 0)-(2, 0) and (1,
        // -1)-(1, 1) give -2 * 2 and 2 * -2, both negative, so they cross. If the second piece
        // started at (1, 0), the first product would be 0 and the answer false.
        return cross(a0, a1, b0) * cross(a0, a1, b1) < 0 && cross(b0, b1, a0) * cross(b0, b1, a1) < 0;
    }

    /// Distance seen from above from p to the piece ab.
    double planarDistance(const zvVector4f& p, const zvVector4f& a, const zvVector4f& b)
    {
        const double ux = double(b.getComponent<0>()) - a.getComponent<0>(),
                     uy = double(b.getComponent<1>()) - a.getComponent<1>();
        const double px = double(p.getComponent<0>()) - a.getComponent<0>(),
                     py = double(p.getComponent<1>()) - a.getComponent<1>();
        const double len = ux * ux + uy * uy;
        // The clamp keeps the nearest point on the piece and not on its endless line: for p = (5,
        // 4) and the piece (0, 0)-(2, 0), t = 10 / 4 is cut to 1 and the distance is hypot(3, 4) =
        // 5. A piece of length zero falls back to the distance from a.
        const double t = len > 0 ? std::clamp((px * ux + py * uy) / len, 0.0, 1.0) : 0.0;
        return std::hypot(px - t * ux, py - t * uy);
    }
} // namespace

TEST(zvaiNavMeshSimplificationStep16, TracedBordersOfSeededMeshesStaySound)
{
    int internal = 0, shortened = 0, boxes = 0;
    // Every run holds the distance limit, with notches filled or not; the worst distance of each
    // kind is kept.
    double worstDistance[2] = {0.0, 0.0};
    // The segments and vertices of every run, as an earlier, slower pass produced them: a faster
    // pass must not move a single bit.
    std::uint64_t digest = 14695981039346656037ull;
    for (int run = 0; run < 48; ++run)
    {
        // Runs 0 and 1 share seed 0, and runs 46 and 47 share seed 23. Both runs of a pair start
        // the generator alike, so they get the same floor and partition size and differ only in
        // notch filling.
        const int seed = run / 2;
        const bool fillNotches = (run & 1) != 0;
        SCOPED_TRACE(testing::Message() << "seed " << seed << (fillNotches ? " with notches filled" : ""));
        std::mt19937 random(2050 + seed);
        // Seeds 5, 11, 17 and 23 use the two storeys.
        const bool storeys = seed % 6 == 5;
        zvaiNavMesh mesh;
        buildFloor(mesh, random, storeys);
        Pass pass;
        if (!fillNotches)
            pass.m_settings.m_simplificationSettings.m_maxConcaveBorderSimplifyArea = 0.0f;
        // Gives 6 to 45. The draw comes after buildFloor, so it depends on how many values that
        // took.
        pass.m_settings.m_simplificationSettings.m_maxPartitionSize = 6 + int(random() % 40);
        // Opened before the first step, so a message from any of the steps fails the check for an
        // empty capture below.
        zvTest::MessageCapture capture;
        ASSERT_EQ(ZV_SUCCESS, pass.stepsTwelveToFifteen(mesh));
        // Indices from here upwards belong to vertices that the segment pass adds; the box test
        // below depends on that.
        const int traced = pass.m_vertices.getSize();
        std::vector<double> signs;
        // Open segments store 0 so that the list stays aligned with the segment numbers.
        for (const Segment& seg : pass.m_segments)
            signs.push_back(seg.isClosed() ? Utils::loopArea(pass.m_vertices, seg.m_indices, 2) : 0.0);
        const zvArray<Segment> tracedSegments = pass.m_segments;
        const zvArray<zvVector4f> tracedVertices = pass.m_vertices;
        ASSERT_EQ(ZV_SUCCESS, pass.stepSixteen(mesh));
        EXPECT_TRUE(capture.lines().empty()) << capture.text();
        const int numSegments = pass.m_segments.getSize();

        // A second pass over the same borders gives the same segments and new vertices, bit for bit.
        const zvArray<Segment> simplified = pass.m_segments;
        const zvArray<zvVector4f> simplifiedVertices = pass.m_vertices;
        // Only segments and vertices are rolled back. All checks from here on look at the results
        // of this second call.
        pass.m_segments = tracedSegments;
        pass.m_vertices = tracedVertices;
        ASSERT_EQ(ZV_SUCCESS, pass.stepSixteen(mesh));
        ASSERT_EQ(simplifiedVertices.getSize(), pass.m_vertices.getSize());
        // Compares bytes, so even 0.0 and -0.0 count as different. The size check above has to
        // stop the test first, or this could read past the shorter array.
        EXPECT_EQ(0, std::memcmp(simplifiedVertices.begin(), pass.m_vertices.begin(),
                                 sizeof(zvVector4f) * size_t(pass.m_vertices.getSize())));
        for (int s = 0; s < numSegments; ++s)
            EXPECT_EQ(std::vector<int>(simplified[s].m_indices.begin(), simplified[s].m_indices.end()),
                      pass.indices(s));
        fold(digest, pass.m_vertices.begin(), sizeof(zvVector4f) * size_t(pass.m_vertices.getSize()));
        for (int s = 0; s < numSegments; ++s)
        {
            const int n = pass.m_segments[s].m_indices.getSize();
            // The length goes in before the indices, so that lists {1, 2}, {3} and {1}, {2, 3}
            // feed different bytes to the digest.
            fold(digest, &n, sizeof(n));
            fold(digest, pass.m_segments[s].m_indices.begin(), sizeof(int) * size_t(n));
        }

        // Every border between two partitions found its twin, and both sides end identical.
        for (int s = 0; s < numSegments; ++s)
        {
            const Segment& seg = pass.m_segments[s];
            EXPECT_TRUE(seg.isOK());
            if (seg.m_oppositePartition < 0)
            {
                EXPECT_EQ(-1, pass.m_twins[s]);
                continue;
            }
            // Counts both sides of a border, so one border between two partitions adds 2.
            internal++;
            const int t = pass.m_twins[s];
            // Must stop the test here, since t is used as an index right after.
            ASSERT_GE(t, 0) << "segment " << s;
            EXPECT_EQ(s, pass.m_twins[t]);
            const std::vector<int> mine = pass.indices(s), theirs = pass.indices(t);
            // The two sides run in opposite directions: if one holds 4, 7, 9, the other has to
            // hold 9, 7, 4.
            EXPECT_EQ(mine, std::vector<int>(theirs.rbegin(), theirs.rend())) << "segments " << s << ", " << t;
            shortened += mine.size() < pass.m_traced[size_t(s)].size() ? 1 : 0;
        }

        const double limit = pass.m_settings.m_simplificationSettings.m_maxBorderDistanceError;
        for (int s = 0; s < numSegments; ++s)
        {
            const Segment& seg = pass.m_segments[s];
            if (seg.isClosed())
            {
                // A positive product means that the loop kept its winding and did not shrink to
                // zero area.
                EXPECT_GT(Utils::loopArea(pass.m_vertices, seg.m_indices, 2) * signs[size_t(s)], 0.0)
                    << "segment " << s;
            }
            // A box has only new corners; every other border stays near its traced vertices.
            if (seg.isClosed() && seg.m_indices.getSize() == 5 && seg.m_indices[0] >= traced)
            {
                boxes++;
                continue;
            }
            for (int v : pass.m_traced[size_t(s)])
            {
                // Measured from each traced vertex to the nearest remaining piece of the same
                // segment, seen from above only, so height plays no part.
                double best = 1e30;
                for (int i = 0; i + 1 < seg.m_indices.getSize(); ++i)
                    best = std::min(best, planarDistance(pass.m_vertices[v], pass.m_vertices[seg.m_indices[i]],
                                                         pass.m_vertices[seg.m_indices[i + 1]]));
                worstDistance[fillNotches] = std::max(worstDistance[fillNotches], best);
                // The factor leaves room for rounding: with a limit of 0.25, up to 0.250025
                // passes.
                EXPECT_LE(best, limit * 1.0001) << "segment " << s << " vertex " << v;
            }
        }

        // No two borders of one partition cross, seen from above (every pair of pieces).
        for (int a = 0; a < numSegments; ++a)
            for (int b = a; b < numSegments; ++b)
            {
                const Segment& sa = pass.m_segments[a];
                const Segment& sb = pass.m_segments[b];
                // Two segments are compared when they have a partition in common on either side.
                // The test for >= 0 keeps two outer borders of unrelated partitions from matching
                // through their shared -1.
                const bool share = sa.m_partition == sb.m_partition || sa.m_partition == sb.m_oppositePartition ||
                                   (sa.m_oppositePartition >= 0 && (sa.m_oppositePartition == sb.m_partition ||
                                                                    sa.m_oppositePartition == sb.m_oppositePartition));
                // Twins hold the same points in reverse, so comparing them adds nothing. A segment
                // is still compared with itself, to find loops that cross themselves.
                if (!share || pass.m_twins[a] == b)
                    continue;
                // Within one segment j starts after i, so each pair is looked at once.
                // Neighbouring pieces meet at an end, which crossStrictly does not count.
                for (int i = 0; i + 1 < sa.m_indices.getSize(); ++i)
                    for (int j = a == b ? i + 1 : 0; j + 1 < sb.m_indices.getSize(); ++j)
                        EXPECT_FALSE(
                            crossStrictly(pass.m_vertices[sa.m_indices[i]], pass.m_vertices[sa.m_indices[i + 1]],
                                          pass.m_vertices[sb.m_indices[j]], pass.m_vertices[sb.m_indices[j + 1]]))
                            << "segments " << a << " and " << b;
            }
    }
    // The twin, box and removal paths all ran.
    EXPECT_GT(internal, 0);
    EXPECT_GT(shortened, 0);
    EXPECT_GT(boxes, 0);
    // The digest covers raw float and int bytes from all runs in order, so changing a seed, a
    // setting, the floor builder or the number of runs changes it as well as a change in the pass.
    EXPECT_EQ(0x8b8a8bb38b7c18d3ull, digest) << std::hex << digest;
    // Recorded in the test report for comparison only; the limit itself is enforced vertex by
    // vertex above.
    RecordProperty("worstDistanceWithoutNotchFilling", std::to_string(worstDistance[0]));
    RecordProperty("worstDistanceWithNotchFilling", std::to_string(worstDistance[1]));
}
