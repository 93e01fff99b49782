/*
 * Builds small boxes and flat grids, gives them part ids and checks what the mesh makes of them:
 * the parts it extracts, its treatment of inward shells, and the samples, spheres and segments it
 * places around a surface. Extracted meshes land in a PartsOut, which gives back their references
 * when the test ends, even after a failed assertion. Meshes that are sampled get vertex normals
 * and a triangle tree first, through locatedBox or by the same calls in the test. Expected counts
 * follow from the shapes: a box with one cell per face has 12 triangles and 8 vertices.
 */
#include "zvgpMeshTestUtil.h"

#include <Common/Internal/GeometryProcessing/Mesh/zvgpMeshInternals.h>
#include <Support/zvTestSupport.h>

#include <algorithm>
#include <random>
#include <set>
#include <string>
#include <vector>

using namespace zvgpMeshTest;

namespace
{
    // Holds one reference to each mesh in the array and releases it on destruction. Null entries
    // are skipped, because extraction leaves one for an unused id.
    struct PartsOut
    {
        ~PartsOut()
        {
            for (zvgpMesh* m : m_parts)
            {
                if (m)
                {
                    m->removeReference();
                }
            }
            m_parts.clearAndDeallocate();
        }
        zvArray<zvgpMesh*> m_parts;
    };

    // The shift along x comes before the append, so parts can be set apart. h is half the side: h
    // = 1 with offset 5 spans x from 4 to 6.
    void appendBox(zvgpMesh& mesh, float h, int part, bool inwards, float offset = 0.0f)
    {
        Soup soup;
        subdividedBox(soup, 1, h);
        for (int i = 0; i < soup.m_geometry->m_vertices.getSize(); i++)
        {
            soup.m_geometry->m_vertices[i].add(zvVector4f(offset, 0, 0, 0));
        }
        mesh.appendGeometry(*soup.m_geometry, identity(), part, inwards, false);
    }
} // namespace

TEST(zvgpMeshParts, ExtractionByPartId)
{
    MeshRef none;
    appendBox(*none, 1.0f, -1, false);
    PartsOut out;
    // A placeholder: a call that extracts nothing has to leave the caller's array as it was, so
    // the size stays 1.
    out.m_parts.pushBack(ZV_NULL);
    EXPECT_EQ(none->extractParts(out.m_parts, false, false, false, zvgpMesh::HOLLOWS_MERGE), 0);
    EXPECT_EQ(out.m_parts.getSize(), 1);
    // An id no array can reach is refused, not allocated for.
    for (Triangle* t = none->m_triangles.getFirst(); t; t = t->next)
    {
        // The id is the index of the part's entry, so this one would need 0x7FFFFFFF + 1 entries,
        // more than an int can count.
        t->m_partId = 0x7FFFFFFF;
    }
    {
        zvTest::MessageCapture capture;
        EXPECT_EQ(none->extractParts(out.m_parts, false, false, false, zvgpMesh::HOLLOWS_IGNORE), 0);
        EXPECT_TRUE(capture.hasId(0x4F2A61C3));
    }
    EXPECT_EQ(out.m_parts.getSize(), 1);
    out.m_parts.clear();

    MeshRef two;
    appendBox(*two, 1.0f, 0, false);
    appendBox(*two, 1.0f, 1, false, 5.0f);
    {
        zvTest::MessageCapture capture;
        EXPECT_EQ(two->extractParts(out.m_parts, false, true, false, zvgpMesh::HOLLOWS_MERGE), 2);
        EXPECT_FALSE(capture.contains("Hollows found"));
    }
    ASSERT_EQ(out.m_parts.getSize(), 2);
    for (zvgpMesh* part : out.m_parts)
    {
        EXPECT_EQ(part->m_triangles.getSize(), 12);
        EXPECT_EQ(part->m_vertices.getSize(), 8);
        EXPECT_TRUE(part->isClosed());
        EXPECT_NE(part->getConvexHull(), nullptr);
        EXPECT_EQ(part->validateTopology(true), 0);
    }
    // Extraction copies the triangles: the source still has both boxes, 2 * 12.
    EXPECT_EQ(two->m_triangles.getSize(), 24);
}

TEST(zvgpMeshParts, HollowsAreInwardShellsWithinAnother)
{
    // The box of half side 1 lies inside the one of half side 2. Turned inwards it is a hollow:
    // merged, it gives one part of 24 triangles; discarded, one of 12; ignored, it stays a part of
    // its own and is not reported. Wound outwards it is no hollow, even under HOLLOWS_MERGE.
    struct Case
    {
        bool m_inwards;
        zvgpMesh::eHollows m_hollows;
        int m_parts;
        int m_hollowsFound;
    };
    const Case cases[] = {{true, zvgpMesh::HOLLOWS_MERGE, 1, 1},
                          {true, zvgpMesh::HOLLOWS_IGNORE, 2, 0},
                          {true, zvgpMesh::HOLLOWS_DISCARD, 1, 1},
                          {false, zvgpMesh::HOLLOWS_MERGE, 2, 0}};
    for (const Case& c : cases)
    {
        MeshRef mesh;
        appendBox(*mesh, 2.0f, 0, false);
        appendBox(*mesh, 1.0f, 1, c.m_inwards);
        PartsOut out;
        zvTest::MessageCapture capture;
        EXPECT_EQ(mesh->extractParts(out.m_parts, false, false, false, c.m_hollows), c.m_parts);
        ASSERT_EQ(out.m_parts.getSize(), c.m_parts);
        EXPECT_EQ(capture.contains("Hollows found: 1"), c.m_hollowsFound == 1);
        if (c.m_parts == 1)
        {
            const int shells = c.m_hollows == zvgpMesh::HOLLOWS_MERGE ? 2 : 1;
            EXPECT_EQ(out.m_parts[0]->m_triangles.getSize(), 12 * shells);
            EXPECT_TRUE(out.m_parts[0]->isClosed());
        }
    }
}

TEST(zvgpMeshParts, SortSharedVerticesAndUnusedIds)
{
    MeshRef mesh;
    appendBox(*mesh, 1.0f, 0, false);
    {
        Soup square;
        flatGrid(square, 1, 1, [](int, int) { return false; });
        mesh->appendGeometry(*square.m_geometry, identity(), 1, false, false);
        Soup strip;
        flatGrid(strip, 3, 1, [](int, int) { return false; });
        for (int i = 0; i < strip.m_geometry->m_vertices.getSize(); i++)
        {
            strip.m_geometry->m_vertices[i].add(zvVector4f(0, 5, 0, 0));
        }
        mesh->appendGeometry(*strip.m_geometry, identity(), 2, false, false);
    }
    PartsOut sorted;
    // By id the parts have 12, 2 and 6 triangles, so the order 2, 6, 12 can only come from the
    // sort, which the third flag turns on.
    EXPECT_EQ(mesh->extractParts(sorted.m_parts, false, false, true, zvgpMesh::HOLLOWS_IGNORE), 3);
    ASSERT_EQ(sorted.m_parts.getSize(), 3);
    EXPECT_EQ(sorted.m_parts[0]->m_triangles.getSize(), 2);
    EXPECT_EQ(sorted.m_parts[1]->m_triangles.getSize(), 6);
    EXPECT_EQ(sorted.m_parts[2]->m_triangles.getSize(), 12);

    // Two parts on one edge: each has its own vertices, the shared edge naked on both sides.
    Soup pair;
    const int a = pair.vertex(0, 0, 0), b = pair.vertex(1, 0, 0), c = pair.vertex(0, 1, 0), d = pair.vertex(1, 1, 0);
    pair.triangle(a, b, c);
    pair.triangle(c, b, d);
    MeshRef joined;
    append(*joined, pair);
    // The ids are set after the append, so the two triangles already share b and c and the
    // extraction has to separate them.
    joined->m_triangles.getFirst()->m_partId = 0;
    joined->m_triangles.getFirst()->next->m_partId = 1;
    PartsOut split;
    EXPECT_EQ(joined->extractParts(split.m_parts, false, false, false, zvgpMesh::HOLLOWS_IGNORE), 2);
    for (zvgpMesh* part : split.m_parts)
    {
        EXPECT_EQ(part->m_vertices.getSize(), 3);
        EXPECT_EQ(countNakedEdges(*part), 3);
    }
    // The source stays joined: 6 half-edges less the 2 bound ones on b-c.
    EXPECT_EQ(countNakedEdges(*joined), 4);

    // Part id 1 unused: its entry stays null, the hollow search and the sort step over it.
    MeshRef gap;
    appendBox(*gap, 1.0f, 0, false);
    appendBox(*gap, 1.0f, 2, false, 5.0f);
    PartsOut gapped;
    // The highest id, 2, makes three entries. The sort then moves the null of id 1 behind both
    // boxes, to index 2.
    EXPECT_EQ(gap->extractParts(gapped.m_parts, true, true, true, zvgpMesh::HOLLOWS_DISCARD), 3);
    ASSERT_EQ(gapped.m_parts.getSize(), 3);
    EXPECT_NE(gapped.m_parts[0], nullptr);
    EXPECT_NE(gapped.m_parts[1], nullptr);
    EXPECT_EQ(gapped.m_parts[2], nullptr);
}

namespace
{
    // h is half the side of the box and n the number of cells along each side of a face. The
    // normals and the tree are made last, from the finished geometry.
    MeshRef locatedBox(float h, int n = 1)
    {
        Soup soup;
        subdividedBox(soup, n, h);
        MeshRef mesh;
        append(*mesh, soup);
        mesh->assignVertexNormals();
        mesh->rebuildTrianglesTree(0.0f);
        return mesh;
    }
} // namespace

TEST(zvgpMeshSampling, OffsetSample)
{
    MeshRef mesh = locatedBox(10.0f);
    zvVector4f p(0.3f, 0.2f, 10.0f, 0.0f);
    // The top face lies at z = 10, so one unit along its normal ends at z = 11, and w receives the
    // distance reached.
    EXPECT_TRUE(mesh->offsetSample(zvSimdReal(1.0f), zvVector4f(0, 0, 1, 0), p, 8, true));
    EXPECT_NEAR(p.getComponent<2>(), 11.0f, 1e-5f);
    EXPECT_NEAR(p.getComponent<3>(), 1.0f, 1e-5f);

    // Pushed almost along the face, it would need a step above four times the distance.
    zvVector4f slanted(0.3f, 0.2f, 10.0f, 0.0f);
    // Normalised, z is about 0.0995, so getting 1 away from the face would take a step of about
    // 10, while the limit is 4.
    zvVector4f n(1.0f, 0.0f, 0.1f, 0.0f);
    n.normalize<3>();
    EXPECT_FALSE(mesh->offsetSample(zvSimdReal(1.0f), n, slanted, 8, true));

    // From deep inside it is rejected as inside.
    zvVector4f inner(0.0f, 0.0f, 5.0f, 0.0f);
    // A step of 1 leads from z = 5 to z = 4, which is still 6 below the top face.
    EXPECT_FALSE(mesh->offsetSample(zvSimdReal(1.0f), zvVector4f(0, 0, -1, 0), inner, 8, true));
}

TEST(zvgpMeshSampling, EdgeSampleCounts)
{
    // A 10 x 2 x 2 box: four edges of length 10, eight of length 2, the face diagonals flat.
    Soup soup;
    subdividedBox(soup, 1, 1.0f);
    for (int i = 0; i < soup.m_geometry->m_vertices.getSize(); i++)
    {
        zvVector4f& v = soup.m_geometry->m_vertices[i];
        v.setComponent<0>(v.getComponent<0>() * 5.0f);
    }
    MeshRef mesh;
    append(*mesh, soup);
    mesh->assignVertexNormals();
    mesh->rebuildTrianglesTree(0.0f);
    zvgpMesh::SurfaceSamplingConfig config;
    config.m_offsetDistance = zvSimdReal(0.05f);
    config.m_edgeSpacing = zvSimdReal(1.0f);
    // The faces at a box edge have normals at right angles, cosine 0, which is within the limit.
    // Those on both sides of a face diagonal have cosine 1 and are left out.
    config.m_maxEdgeCosine = 0.5f;
    config.m_concaveEdgesOnly = 0;
    config.m_sampleVertices = 0;
    config.m_sampleEdges = 1;
    config.m_edgeMidpointsOnly = 0;
    zvArray<zvVector4f> samples;
    // Both ends of an edge are sampled, so k intervals give k + 1 samples: 4 * 14 + 8 * 6 = 104.
    mesh->sampleSurface(config, samples, false);
    // k = trunc(10 + 0.5) + 3 = 13 intervals on the long edges, trunc(2.5) + 3 = 5 on the short.
    EXPECT_EQ(samples.getSize(), 4 * 14 + 8 * 6);
    for (const zvVector4f& s : samples)
    {
        EXPECT_NEAR(s.getComponent<3>(), 0.05f, 0.0015f);
    }
    samples.clear();
    config.m_edgeMidpointsOnly = 1;
    mesh->sampleSurface(config, samples, false);
    EXPECT_EQ(samples.getSize(), 12);

    // A very long edge is capped at 64 intervals; the concave filter leaves a box nothing.
    samples.clear();
    config.m_edgeMidpointsOnly = 0;
    config.m_edgeSpacing = zvSimdReal(0.1f);
    mesh->sampleSurface(config, samples, false);
    // A long edge would take 100 + 3 intervals and is cut to 64, so 65 samples. A short one takes
    // 20 + 3 = 23, so 24.
    EXPECT_EQ(samples.getSize(), 4 * 65 + 8 * 24);
    samples.clear();
    config.m_concaveEdgesOnly = 1;
    mesh->sampleSurface(config, samples, false);
    EXPECT_EQ(samples.getSize(), 0);

    // Vertices, and the warning for weights.
    config.m_concaveEdgesOnly = 0;
    config.m_sampleEdges = 0;
    config.m_sampleVertices = 1;
    zvTest::MessageCapture capture;
    // The last argument asks for weights. It only adds the warning; the 8 corners are sampled all
    // the same.
    mesh->sampleSurface(config, samples, true);
    EXPECT_TRUE(capture.hasId(0xFAC164F0));
    EXPECT_TRUE(capture.contains("Weighted surface sampling not implemented"));
    EXPECT_EQ(samples.getSize(), 8);
    samples.clearAndDeallocate();
}

TEST(zvgpMeshSampling, SpheresClearOfTheSurface)
{
    MeshRef mesh = locatedBox(1.0f, 2);
    zvArray<zvVector4f> spheres;
    for (bool inside : {false, true})
    {
        spheres.clear();
        mesh->sampleSpheres(0, 1.0f, spheres, inside);
        EXPECT_LE(spheres.getSize(), 1);
    }
    spheres.clear();
    mesh->sampleSpheres(3, 1.0f, spheres, true);
    EXPECT_GT(spheres.getSize(), 8);
    for (const zvVector4f& s : spheres)
    {
        const float r = s.getComponent<3>();
        EXPECT_GT(r, 0.0f);
        // On each axis the centre's distance from the origin plus the radius stays within 1: a
        // sphere at x = 0.5 can have a radius of 0.5 at most.
        for (int k = 0; k < 3; k++)
        {
            // Within the box, clear of its faces.
            EXPECT_LE(std::fabs(s.getComponent(k)) + r, 1.0f + 1e-5f);
        }
    }
    // A flat mesh spans no solid hull: no spheres.
    Soup flat;
    flatGrid(flat, 2, 2, [](int, int) { return false; });
    MeshRef square;
    append(*square, flat);
    square->assignVertexNormals();
    square->rebuildTrianglesTree(0.0f);
    spheres.clear();
    square->sampleSpheres(3, 1.0f, spheres, false);
    EXPECT_EQ(spheres.getSize(), 0);
    spheres.clearAndDeallocate();
}

TEST(zvgpMeshJobs, ConcaveEdgeJobSegments)
{
    MeshRef mesh = locatedBox(10.0f);
    // Makes a segment of length 2 along x at the given height, with both ends to be moved up along
    // z. The top face of the box is at z = 10.
    const auto sampleAt = [](float height, float offset)
    {
        zvgpMeshInternals::ConcaveEdgeJob::Sample s;
        s.m_ends[0] = zvVector4f(-1.0f, 0.0f, height, 0.0f);
        s.m_ends[1] = zvVector4f(1.0f, 0.0f, height, 0.0f);
        s.m_directions[0] = s.m_directions[1] = zvVector4f(0, 0, 1, 0);
        s.m_offsets[0] = s.m_offsets[1] = zvVector4f(offset, offset, offset, offset);
        s.m_depth = 0;
        return s;
    };
    {
        // Moved ends 1.5 offsets above the top face: one clear pair.
        zvgpMeshInternals::ConcaveEdgeJob job;
        job.m_mesh = &*mesh;
        job.m_samples.pushBack(sampleAt(10.0f + 1.5f, 1.0f));
        job.run();
        // Segments are stored as consecutive end points, so one segment is two entries. The
        // samples are the job's work list, which run() has to use up.
        ASSERT_EQ(job.m_segments.getSize(), 2);
        EXPECT_NEAR(job.m_segments[0].getComponent<2>(), 11.5f, 1e-5f);
        EXPECT_NEAR(job.m_segments[1].getComponent<0>(), 1.0f, 1e-5f);
        EXPECT_TRUE(job.m_samples.isEmpty());
    }
    {
        // The cached hull does not hold the midpoint: nothing.
        ASSERT_TRUE(mesh->buildConvexHull());
        zvgpMeshInternals::ConcaveEdgeJob job;
        job.m_mesh = &*mesh;
        // The midpoint (0, 0, 11.5) is above the top of the hull at z = 10. The hull is released
        // afterwards, so the next block runs without one.
        job.m_samples.pushBack(sampleAt(10.0f + 1.5f, 1.0f));
        job.run();
        EXPECT_EQ(job.m_segments.getSize(), 0);
        mesh->releaseConvexHull();
    }
    {
        // Ends deep inside cannot move out: split down to depth 5, nothing kept.
        zvgpMeshInternals::ConcaveEdgeJob job;
        job.m_mesh = &*mesh;
        // The top face is 10 above these ends and the offset is only 1, and every shorter piece of
        // the segment lies just as deep.
        job.m_samples.pushBack(sampleAt(0.0f, 1.0f));
        job.run();
        EXPECT_EQ(job.m_segments.getSize(), 0);
        EXPECT_TRUE(job.m_samples.isEmpty());
    }
}
