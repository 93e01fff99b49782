// The older compressed mesh built from triangle soups: chunking, strips and
// materials, big triangles, convex pieces, instances and the shape-key
// mapping, the 16-bit and key limits, and T-junction repair.

#include <Rigidsim/Collide/Shape/Deprecated/CompressedMesh/zvpCompressedMeshShapeBuilder.h>

#include <Common/Base/Memory/Router/zvMemoryRouter.h>
#include <Common/Internal/GeometryProcessing/IndexedMesh/zvgpIndexedMesh.h>
#include <Rigidsim/Collide/Shape/Compound/Collection/SimpleMesh/zvpSimpleMeshShape.h>
#include <Rigidsim/Collide/Shape/Compound/Tree/Tazu/zvpTazuBvTreeShape.h>
#include <Rigidsim/Collide/Shape/Compound/Tree/Tazu/zvpTazuUtility.h>
#include <Rigidsim/Collide/Shape/Convex/Triangle/zvpTriangleShape.h>
#include <Rigidsim/Internal/Collide/Tazu/zvpTazuCode.h>
#include <Support/zvTestAllocators.h>
#include <Support/zvTestRefusals.h>
#include <Support/zvTestSupport.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <optional>
#include <random>
#include <set>
#include <vector>

namespace
{
    using Builder = zvpCompressedMeshShapeBuilder;
    using Cms = zvpCompressedMeshShape;

    zvMatrix4f identity()
    {
        zvMatrix4f m;
        m.setIdentity();
        return m;
    }

    zvMatrix4f translation(float x, float y, float z)
    {
        zvMatrix4f m;
        m.setColumns(zvVector4f(1, 0, 0, 0), zvVector4f(0, 1, 0, 0), zvVector4f(0, 0, 1, 0), zvVector4f(x, y, z, 1));
        return m;
    }

    // Appends three fresh vertices each time, even when positions repeat, so with this helper
    // alone triangle t owns vertices 3t to 3t + 2. The tests rely on that numbering.
    void addTriangle(zvGeometry& g, const zvVector4f& a, const zvVector4f& b, const zvVector4f& c, int material = 0)
    {
        const int i = g.m_vertices.getSize();
        g.m_vertices.pushBack(a);
        g.m_vertices.pushBack(b);
        g.m_vertices.pushBack(c);
        g.m_triangles.expandBy(1)->set(i, i + 1, i + 2, material);
    }

    /// n small separate triangles along x, three vertices each.
    zvGeometry separateTriangles(int n)
    {
        zvGeometry g;
        // Each triangle is half a unit wide and the next starts half a unit further on, so no
        // corners coincide and n triangles need 3n vertices.
        for (int i = 0; i < n; ++i)
            addTriangle(g, {zvReal(i), 0, 0}, {i + 0.5f, 0, 0}, {zvReal(i), 0, 0.5f});
        return g;
    }

    /// The triangle's corners as the shape hands it out for key.
    bool childCorners(const Cms* mesh, zvpShapeKey key, zvVector4f* out)
    {
        // Storage in which the mesh can build the child, so the corners are copied out before it
        // goes out of scope.
        zvpShapeBufferStorage buffer;
        const zvpShape* child = mesh->getChildShape(key, buffer);
        if (!child || child->getType() != zvcdShapeType::TRIANGLE)
            return false;
        for (int k = 0; k < 3; ++k)
            out[k] = static_cast<const zvpTriangleShape*>(child)->getVertex(k);
        return true;
    }

    /// Whether (p0, p1, p2) is (q0, q1, q2) up to rotation within tol on every axis.
    bool sameTriangle(const zvVector4f* p, const zvVector4f* q, float tol)
    {
        // Tries the three rotations but no reversal, so a triangle with flipped winding does not
        // count as the same.
        for (int r = 0; r < 3; ++r)
        {
            bool all = true;
            for (int k = 0; k < 3 && all; ++k)
                all = p[k].allEqual<3>(q[(k + r) % 3], zvSimdReal(tol));
            if (all)
                return true;
        }
        return false;
    }
} // namespace

TEST(zvpCompressedMeshShapeBuilder, OneTriangleOneChunkAndItsKey)
{
    zvGeometry g;
    addTriangle(g, {0, 0, 0}, {1, 0, 0}, {0, 0, 1});
    // The caller owns the returned reference, which is why each test ends its meshes with
    // removeReference.
    Cms* mesh = Builder::createMeshFromGeometry(g, 0.01f, Cms::MATERIAL_NONE);
    ASSERT_EQ(1, mesh->m_chunks.getSize());
    // Nine numbers are three vertices with three coordinates each, stored flat.
    EXPECT_EQ(9, mesh->m_chunks[0].m_vertices.getSize());
    EXPECT_EQ(3, mesh->m_chunks[0].m_indices.getSize());
    // A single triangle is written as three plain indices, with no strip.
    EXPECT_EQ(0, mesh->m_chunks[0].m_stripLengths.getSize());
    EXPECT_EQ(0, mesh->m_bigTriangles.getSize());
    EXPECT_EQ(0, mesh->m_chunks[0].m_transformIndex);
    EXPECT_EQ(1, mesh->m_transforms.getSize());
    EXPECT_TRUE(mesh->validateLoadedData());
    mesh->removeReference();

    Builder b;
    b.m_createMapping = true;
    // With 17 bits per index the chunk part of a key starts at bit 18.
    mesh = b.createMeshShape(0.01f, Cms::MATERIAL_NONE, 17);
    // The order matters: geometry goes in between beginSubpart and endSubpart, and the number
    // returned here is what addInstance takes to place the part and hand out its keys.
    const int s = b.beginSubpart(mesh);
    EXPECT_TRUE(b.addGeometry(g, identity(), mesh));
    b.endSubpart(mesh);
    zvArray<zvUint32> keys;
    b.addInstance(s, identity(), mesh, &keys);
    ASSERT_EQ(1, keys.getSize());
    // Chunk 0 has section 1 in the key, giving 1 << 18, because section 0 belongs to the big
    // triangles.
    EXPECT_EQ(1u << 18, keys[0]);
    EXPECT_EQ(1u << 18, b.m_shapeKeys[0]);
    mesh->removeReference();
}

TEST(zvpCompressedMeshShapeBuilder, ChunkLimitsVerticesExtentAndSingleMaterials)
{
    {
        // 85 triangles with three vertices each make 255.
        Cms* mesh = Builder::createMeshFromGeometry(separateTriangles(85), 0.01f, Cms::MATERIAL_NONE);
        EXPECT_EQ(1, mesh->m_chunks.getSize()) << "255 vertices fit one chunk";
        mesh->removeReference();
        zvGeometry g = separateTriangles(85);
        g.m_vertices.pushBack(zvVector4f(0, 1, 5));
        // Reuses vertices 0 and 1, so one more triangle adds a single vertex and the count lands
        // exactly on 256.
        g.m_triangles.expandBy(1)->set(0, 1, 255, 0);
        ASSERT_EQ(256, g.m_vertices.getSize());
        mesh = Builder::createMeshFromGeometry(g, 0.01f, Cms::MATERIAL_NONE);
        EXPECT_EQ(2, mesh->m_chunks.getSize()) << "256 vertices are split";
        mesh->removeReference();
    }
    // With an error of 1 the extent equals the number of grid steps. 65534 steps still fit a
    // chunk's 16-bit coordinates; one more sends the triangle to the big triangles, which stand
    // outside the chunks.
    for (const float extent : {65534.0f, 65535.0f})
    {
        zvGeometry g;
        addTriangle(g, {0, 0, 0}, {extent, 0, 0}, {0, 0, 1000});
        Cms* mesh = Builder::createMeshFromGeometry(g, 1.0f, Cms::MATERIAL_NONE);
        const bool fits = extent == 65534.0f;
        EXPECT_EQ(fits ? 1 : 0, mesh->m_chunks.getSize()) << extent;
        EXPECT_EQ(fits ? 0 : 1, mesh->m_bigTriangles.getSize()) << extent;
        mesh->removeReference();
    }
    {
        // The triangles would share a chunk by size, but in this mode a chunk stores one material,
        // so 3 and 5 force a split.
        zvGeometry g;
        addTriangle(g, {0, 0, 0}, {1, 0, 0}, {0, 0, 1}, 3);
        addTriangle(g, {5, 0, 0}, {6, 0, 0}, {5, 0, 1}, 5);
        Cms* mesh = Builder::createMeshFromGeometry(g, 0.01f, Cms::MATERIAL_SINGLE_VALUE_PER_CHUNK);
        ASSERT_EQ(2, mesh->m_chunks.getSize());
        EXPECT_EQ(3u, mesh->m_chunks[0].m_materialInfo);
        EXPECT_EQ(5u, mesh->m_chunks[1].m_materialInfo);
        mesh->removeReference();
    }
}

TEST(zvpCompressedMeshShapeBuilder, StripMaterialsAndGridSnapping)
{
    // A strip of four triangles: (0,1,2), (2,1,3), (2,3,4), (4,3,5).
    zvGeometry g;
    // Vertices alternate between z = 0 and z = 1 while x grows after each pair, a ladder whose
    // order is already strip order.
    for (int i = 0; i < 6; ++i)
        g.m_vertices.pushBack(zvVector4f(zvReal(i / 2), 0, zvReal(i % 2)));
    const int tris[4][3] = {{0, 1, 2}, {2, 1, 3}, {2, 3, 4}, {4, 3, 5}};
    for (const auto& t : tris)
        g.m_triangles.expandBy(1)->set(t[0], t[1], t[2], 7);
    Cms* mesh = Builder::createMeshFromGeometry(g, 0.01f, Cms::MATERIAL_ONE_BYTE_PER_TRIANGLE);
    ASSERT_EQ(1, mesh->m_chunks.getSize());
    const Cms::Chunk& c = mesh->m_chunks[0];
    ASSERT_EQ(1, c.m_stripLengths.getSize());
    // A strip of n indices holds n - 2 triangles, so six indices stand for all four.
    EXPECT_EQ(6, c.m_stripLengths[0]);
    ASSERT_EQ(6, mesh->m_materials8.getSize());
    // The material list has one entry per index of the strip, not per triangle: four real ones,
    // then two filled with 0xFF.
    const zvUint8 expected[6] = {7, 7, 7, 7, 0xFF, 0xFF};
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(expected[i], mesh->m_materials8[i]) << i;
    // In the mode with one material per chunk this field is the material itself; here it stays 0
    // although the triangles use 7.
    EXPECT_EQ(0u, c.m_materialInfo);
    mesh->removeReference();

    // Adding half a step and truncating gives -1.2 to -1, 2.2 to 2 and 0.99 to 0. Rounding to
    // nearest would have sent -1.7 to -2.
    zvVector4f p(-1.7f, 1.7f, 0.49f);
    Builder::snapToGrid(p, 1.0f);
    EXPECT_EQ(-1.0f, p.getComponent<0>()) << "truncation toward zero";
    EXPECT_EQ(2.0f, p.getComponent<1>());
    EXPECT_EQ(0.0f, p.getComponent<2>());
}

TEST(zvpCompressedMeshShapeBuilder, ConvexPiecesFromCornersAndTooManyHullVertices)
{
    Builder b;
    Cms* mesh = b.createMeshShape(0.01f, Cms::MATERIAL_NONE);
    zvGeometry cube;
    // Bits 0, 1 and 2 of i give x, y and z. No triangles are added, so the piece has to come from
    // the hull of the points.
    for (int i = 0; i < 8; ++i)
        cube.m_vertices.pushBack(zvVector4f(zvReal(i & 1), zvReal((i >> 1) & 1), zvReal((i >> 2) & 1)));
    EXPECT_TRUE(b.addConvexPiece(cube, mesh));
    ASSERT_EQ(1, mesh->m_convexPieces.getSize());
    EXPECT_EQ(8, mesh->m_convexPieces[0].getNumVertices());

    zvGeometry sphere;
    for (int i = 0; i < 40; ++i)
    {
        // A spiral over the unit sphere: every point is a hull vertex.
        const float z = 1.0f - (i + 0.5f) * 2.0f / 40.0f, r = std::sqrt(1.0f - z * z), phi = 2.39996f * i;
        sphere.m_vertices.pushBack(zvVector4f(r * std::cos(phi), r * std::sin(phi), z));
    }
    zvTest::MessageCapture capture;
    EXPECT_FALSE(b.addConvexPiece(sphere, mesh));
    EXPECT_TRUE(capture.hasId(0x1CC91291));
    EXPECT_TRUE(capture.contains("Number of convex hull vertices (40) too large, maximum allowed: 32"))
        << capture.text();
    // The refused sphere must not leave a partial piece behind; the cube added earlier is still
    // the only one.
    EXPECT_EQ(1, mesh->m_convexPieces.getSize());

    zvGeometry back;
    Builder::getConvexPieceGeometry(mesh, 0, back);
    // A cube has six faces of two triangles each.
    EXPECT_EQ(12, back.m_triangles.getSize());
    mesh->removeReference();
}

TEST(zvpCompressedMeshShapeBuilder, InstancesReferenceChunksAndRebaseKeys)
{
    Builder b;
    b.m_createMapping = true;
    Cms* mesh = b.createMeshShape(0.01f, Cms::MATERIAL_NONE);
    zvGeometry g;
    addTriangle(g, {0, 0, 0}, {1, 0, 0}, {0, 0, 1});
    addTriangle(g, {0, 5, 0}, {1000, 5, 0}, {0, 5, 1000}); // over 655.34: a big triangle
    // Three equal corners have no area. The triangle still takes a slot in the key list, so the
    // indices of its neighbours don't shift.
    addTriangle(g, {2, 0, 0}, {2, 0, 0}, {2, 0, 0});       // dropped
    const int s = b.beginSubpart(mesh);
    ASSERT_TRUE(b.addGeometry(g, identity(), mesh));
    b.endSubpart(mesh);
    ASSERT_EQ(1, mesh->m_chunks.getSize());
    ASSERT_EQ(1, mesh->m_bigTriangles.getSize());
    EXPECT_EQ(0xFFFFFFFFu, b.m_shapeKeys[2]) << "a dropped triangle keeps no key";
    EXPECT_EQ(1, b.m_statistics.m_numDegenerate);

    zvArray<zvUint32> first, second;
    b.addInstance(s, identity(), mesh, &first);
    // The second placement needs a transform of its own, while the first uses the identity already
    // there.
    const Builder::Subpart& sp = b.addInstance(s, translation(0, 10, 0), mesh, &second);
    EXPECT_EQ(2, sp.m_numInstances);
    EXPECT_EQ(2, mesh->m_transforms.getSize());
    ASSERT_EQ(2, mesh->m_chunks.getSize());
    // The placed chunk names chunk 0 as the source of its data and holds no vertices itself, so
    // the two differ in their transform alone.
    EXPECT_EQ(0, mesh->m_chunks[1].m_reference);
    EXPECT_EQ(1, mesh->m_chunks[1].m_transformIndex);
    EXPECT_TRUE(mesh->m_chunks[1].m_vertices.isEmpty());
    // A big triangle is entered again for the new placement, with its own transform index, instead
    // of being referenced like a chunk.
    ASSERT_EQ(2, mesh->m_bigTriangles.getSize());
    EXPECT_EQ(1, mesh->m_bigTriangles[1].m_transformIndex);
    // The first placement uses the original chunk, so only the second counts as an instance.
    EXPECT_EQ(1, b.m_statistics.m_numChunkInstances);

    ASSERT_EQ(3, first.getSize());
    ASSERT_EQ(3, second.getSize());
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(b.m_shapeKeys[i], first[i]) << "the first placement's keys are the recorded ones";
    // The new chunk has index 1 and so section 2. A big triangle's key is its plain index, which
    // makes the second one 1, and the dropped triangle keeps its marker.
    EXPECT_EQ(2u << 18, second[0]);
    EXPECT_EQ(1u, second[1]);
    EXPECT_EQ(0xFFFFFFFFu, second[2]);
    // Stops before the third triangle, whose key names no child.
    for (int i = 0; i < 2; ++i)
    {
        zvVector4f a[3], c[3];
        ASSERT_TRUE(childCorners(mesh, first[i], a));
        ASSERT_TRUE(childCorners(mesh, second[i], c));
        for (int k = 0; k < 3; ++k)
            EXPECT_NEAR(a[k].getComponent<1>() + 10.0f, c[k].getComponent<1>(), 1e-4f);
    }
    EXPECT_NEAR(15.0f, mesh->m_bounds.m_max.getComponent<1>(), 0.1f) << "the big triangle at y = 5, placed 10 up";
    EXPECT_TRUE(mesh->validateLoadedData());
    mesh->removeReference();
}

TEST(zvpCompressedMeshShapeBuilder, SeededSoupsRoundTrip)
{
    std::mt19937 rng(141);
    // Centres spread over 60 units while the corners stay within one unit of them, so many chunks
    // fill up with small triangles. Heights are squeezed to a fifth.
    std::uniform_real_distribution<float> pos(-30.0f, 30.0f), off(-1.0f, 1.0f);
    for (int round = 0; round < 4; ++round)
    {
        SCOPED_TRACE(round);
        // Together with m_fixTjunctions, which is on for the first two rounds, the four rounds
        // cover both errors with and without the repair.
        const float error = round % 2 ? 0.001f : 0.01f;
        zvGeometry g;
        // A soup of small triangles sharing vertices in fans, plus a few long ones.
        for (int i = 0; i < 300; ++i)
        {
            const zvVector4f c(pos(rng), pos(rng) * 0.2f, pos(rng));
            addTriangle(
                g, c, {c.getComponent<0>() + off(rng), c.getComponent<1>() + off(rng), c.getComponent<2>() + off(rng)},
                {c.getComponent<0>() + off(rng), c.getComponent<1>() + off(rng), c.getComponent<2>() + off(rng)},
                i % 3);
        }
        // A chunk spans 65534 steps: 65.534 units at an error of 0.001, which the side of 500
        // exceeds in any case, and 655.34 at 0.01, where the random x and z decide.
        for (int i = 0; i < 3; ++i)
            addTriangle(g, {pos(rng) * 40, 0, 0}, {pos(rng) * 40, 1, 500}, {0, 2, pos(rng) * 40});

        Builder b;
        b.m_createMapping = true;
        b.m_fixTjunctions = round < 2;
        Cms* mesh = b.createMeshShape(error, Cms::MATERIAL_TWO_BYTES_PER_TRIANGLE);
        const int s = b.beginSubpart(mesh);
        ASSERT_TRUE(b.addGeometry(g, identity(), mesh));
        b.endSubpart(mesh);
        zvArray<zvUint32> keys;
        b.addInstance(s, identity(), mesh, &keys);
        // One key for each input triangle, dropped ones included, so keys[t] can be paired with
        // triangle t.
        ASSERT_EQ(g.m_triangles.getSize(), keys.getSize());
        EXPECT_TRUE(mesh->validateLoadedData());

        zvGeometry back;
        // Each call appends to the same geometry, and the big triangles follow, so the result is
        // the whole mesh in the builder's order and not in the input's.
        for (int c = 0; c < mesh->m_chunks.getSize(); ++c)
            Builder::getChunkGeometry(mesh, c, back);
        Builder::getBigTrianglesGeometry(mesh, back);
        // T-junction repair moves vertices onto other triangles' edges and faces on purpose.
        std::set<int> moved;
        for (const zvTjunctionDetector::ProximityInfo& r : b.m_Tjunctions)
            moved.insert(r.m_vertexIndex);
        int mapped = 0;
        for (int t = 0; t < g.m_triangles.getSize(); ++t)
        {
            const zvGeometry::Triangle& gt = g.m_triangles[t];
            const zvVector4f in[3] = {g.m_vertices[gt.m_a], g.m_vertices[gt.m_b], g.m_vertices[gt.m_c]};
            // Snapping adds half a step and truncates toward zero: a negative coordinate moves by up to
            // one and a half steps, a positive one by half a step.
            const float tol = error * 1.51f;
            // Leaves out dropped triangles and those with a moved corner, for which the input
            // position is no longer the right answer.
            if (keys[t] == 0xFFFFFFFFu || moved.count(gt.m_a) || moved.count(gt.m_b) || moved.count(gt.m_c))
                continue;
            ++mapped;
            zvVector4f out[3];
            ASSERT_TRUE(childCorners(mesh, keys[t], out)) << t;
            EXPECT_TRUE(sameTriangle(in, out, tol)) << "key " << keys[t] << " names triangle " << t;
            bool found = false;
            // The extracted triangles carry no link back to the input, so each one is looked for
            // by position.
            for (int k = 0; k < back.m_triangles.getSize() && !found; ++k)
            {
                const zvGeometry::Triangle& bt = back.m_triangles[k];
                const zvVector4f o[3] = {back.m_vertices[bt.m_a], back.m_vertices[bt.m_b], back.m_vertices[bt.m_c]};
                found = sameTriangle(in, o, tol);
            }
            EXPECT_TRUE(found) << "triangle " << t << " is in the extracted geometry";
        }
        // The soup has 303 triangles, so at most 12 may have been skipped above.
        EXPECT_GT(mapped, 290);
        mesh->removeReference();
    }
}

namespace
{
    /// The sizes of the heap requests fn makes.
    template <typename F> std::vector<int> requestSizes(F&& fn)
    {
        // Records what goes through the heap while fn runs; frees are filtered out, so an entry's
        // index is the number of the request.
        zvTest::ScopedRecordingHeap recording;
        fn();
        std::vector<int> sizes;
        for (const zvTest::RecordingAllocator::Event& e : recording.m_events)
            if (e.m_isAlloc)
                sizes.push_back(e.m_size);
        return sizes;
    }
} // namespace

// A grid of one chunk, whose strips come from an indexed mesh of its triangles, built with each heap
// request of that mesh's append refused in turn: the triangles the mesh could not take are written
// plain, so every key still names its own triangle.
TEST(zvpCompressedMeshShapeBuilder, ARefusedStripMeshAppendLeavesNoTriangleOut)
{
    zvGeometry g;
    // 50 triangles: too few for the indexed mesh's one-pass append (whose refused scratch only sends it
    // the triangle-by-triangle way), so its append goes triangle by triangle and a refusal stops it.
    const int n = 5;
    for (int j = 0; j <= n; ++j)
        for (int i = 0; i <= n; ++i)
            g.m_vertices.pushBack(zvVector4f(zvReal(i), 0.1f * zvReal((i * j) % 3), zvReal(j)));
    for (int j = 0; j < n; ++j)
        for (int i = 0; i < n; ++i)
        {
            // The corners of one grid cell. Its two triangles share b and c by index, which is
            // what lets them join into strips.
            const int a = j * (n + 1) + i, b = a + 1, c = a + n + 1, d = c + 1;
            g.m_triangles.expandBy(1)->set(a, c, b, 0);
            g.m_triangles.expandBy(1)->set(b, c, d, 0);
        }
    // Makes the same requests each time it runs, which the numbering of refusals below depends on.
    // The caller receives a reference to release.
    auto build = [&g](zvArray<zvUint32>& keys)
    {
        Builder b;
        b.m_createMapping = true;
        Cms* mesh = b.createMeshShape(0.001f, Cms::MATERIAL_NONE);
        const int s = b.beginSubpart(mesh);
        EXPECT_TRUE(b.addGeometry(g, identity(), mesh));
        b.endSubpart(mesh);
        b.addInstance(s, identity(), mesh, &keys);
        return mesh;
    };
    // The append's requests, found among the build's; a first build makes what the kit makes once.
    zvArray<zvUint32> reference;
    // This first run also lets one-time allocations happen, so they don't shift the request
    // numbers recorded afterwards.
    Cms* whole = build(reference);
    ASSERT_EQ(g.m_triangles.getSize(), reference.getSize());
    ASSERT_GT(whole->m_chunks[0].m_stripLengths.getSize(), 0) << "the grid is not stripped";
    // The index count of the fully stripped chunk, the yardstick for the runs with a refusal.
    const int stripped = whole->m_chunks[0].m_indices.getSize();
    whole->removeReference();
    const std::vector<int> all = requestSizes(
        [&]()
        {
            zvArray<zvUint32> keys;
            build(keys)->removeReference();
        });
    const std::vector<int> append = requestSizes(
        [&]()
        {
            zvgpIndexedMesh indexed;
            indexed.appendFromGeometry(g);
        });
    ASSERT_FALSE(append.empty());
    // The append's requests are found by their sizes: the first place where the build's list holds
    // the same run of sizes.
    const auto at = std::search(all.begin(), all.end(), append.begin(), append.end());
    ASSERT_NE(all.end(), at) << "the append's requests are not among the build's";
    const int first = int(at - all.begin());
    int lessStripped = 0;
    for (int k = 0; k < int(append.size()); ++k)
    {
        SCOPED_TRACE(k);
        zvTest::MessageCapture capture;
        zvTest::RefuseOneAllocator refusing(zvMemoryRouter::getInstance().heap());
        // Request numbers count from the start of the build, so the k-th request of the append is
        // number first + k.
        refusing.m_refuse = first + k;
        zvArray<zvUint32> keys;
        Cms* mesh;
        {
            // The refusing heap is in place for the build alone, so the checks afterwards allocate
            // normally.
            zvTest::ScopedHeap scope(refusing);
            mesh = build(keys);
        }
        ASSERT_EQ(g.m_triangles.getSize(), keys.getSize());
        ASSERT_EQ(1, mesh->m_chunks.getSize());
        EXPECT_TRUE(mesh->validateLoadedData());
        for (int t = 0; t < g.m_triangles.getSize(); ++t)
        {
            const zvGeometry::Triangle& gt = g.m_triangles[t];
            const zvVector4f in[3] = {g.m_vertices[gt.m_a], g.m_vertices[gt.m_b], g.m_vertices[gt.m_c]};
            zvVector4f out[3];
            ASSERT_TRUE(childCorners(mesh, keys[t], out)) << "triangle " << t;
            // The coordinates are not negative, so snapping to steps of 0.001 moves them by about
            // half a step, within this tolerance.
            EXPECT_TRUE(sameTriangle(in, out, 0.0011f)) << "key " << keys[t] << " names triangle " << t;
        }
        // Plain triangles cost more indices than strips: ten triangles take 30 plain but 12 as one
        // strip. A higher count shows that some were written plain.
        lessStripped += mesh->m_chunks[0].m_indices.getSize() > stripped ? 1 : 0;
        mesh->removeReference();
    }
    // At least one refusal must have cost some stripping, or the loop never reached the fallback
    // it is meant to exercise.
    EXPECT_GT(lessStripped, 0);
}

// A grid wide enough for several chunks, with a long triangle across them kept whole, added with each heap
// request of the add refused in turn, its junction repair (and the tree it builds for it) included: the add
// gives a shape whose every key names its own triangle, or fails, reported, with the shape as it was.
TEST(zvpCompressedMeshShapeBuilder, AnAddRefusedTheHeapIsWholeOrLeavesTheShapeAsItWas)
{
    zvGeometry g;
    const int n = 6;
    for (int j = 0; j <= n; ++j)
        for (int i = 0; i <= n; ++i)
            g.m_vertices.pushBack(zvVector4f(20.0f * zvReal(i), 0.1f * zvReal((i * j) % 3), 20.0f * zvReal(j)));
    for (int j = 0; j < n; ++j)
        for (int i = 0; i < n; ++i)
        {
            const int a = j * (n + 1) + i, b = a + 1, c = a + n + 1, d = c + 1;
            g.m_triangles.expandBy(1)->set(a, c, b, i);
            g.m_triangles.expandBy(1)->set(b, c, d, j);
        }
    const int v = g.m_vertices.getSize();
    // The triangle is 120 long, too long for a chunk, and lies at y = -5, well clear of the grid
    // at 0 to 0.2, so it makes no junction with it.
    g.m_vertices.pushBack(zvVector4f(0.0f, -5.0f, 0.0f));
    g.m_vertices.pushBack(zvVector4f(120.0f, -5.0f, 10.0f));
    g.m_vertices.pushBack(zvVector4f(0.0f, -5.0f, 20.0f));
    g.m_triangles.expandBy(1)->set(v, v + 2, v + 1, 7);
    // A builder and a shape of their own each run, made with room.
    std::optional<Builder> b;
    Cms* mesh = ZV_NULL;
    int s = 0;
    bool added = false;
    // The first callback prepares a run with room, the second runs with one heap request refused,
    // and the third checks the outcome. The call returns how many runs met a refusal.
    const int numRefused = zvTest::underEachRefusal(
        [&]
        {
            // Releases the mesh of the run before; it is null on the first run alone.
            if (mesh)
                mesh->removeReference();
            // Replaces the previous builder, so no statistics, mapping or junctions carry over
            // between runs.
            b.emplace();
            b->m_createMapping = true;
            b->m_fixTjunctions = true;
            mesh = b->createMeshShape(0.001f, Cms::MATERIAL_FOUR_BYTES_PER_TRIANGLE);
            s = b->beginSubpart(mesh);
        },
        [&] { added = b->addGeometry(g, identity(), mesh); },
        [&](bool refused, const zvTest::MessageCapture& capture)
        {
            // An add may fail only because of a refusal. It must report that and leave chunks, big
            // triangles, materials and the triangle count at zero, as the fresh shape had them.
            if (!added)
            {
                EXPECT_TRUE(refused);
                EXPECT_TRUE(capture.hasId(0x5A17E1C1)) << capture.text();
                EXPECT_EQ(0, mesh->m_chunks.getSize());
                EXPECT_EQ(0, mesh->m_bigTriangles.getSize());
                EXPECT_EQ(0, mesh->m_materials.getSize());
                EXPECT_EQ(0, b->m_statistics.m_numTriangles);
                return;
            }
            // A run can reach this point with a request refused, so the shape is checked in full
            // whether or not refused is set.
            b->endSubpart(mesh);
            zvArray<zvUint32> keys;
            b->addInstance(s, identity(), mesh, &keys);
            EXPECT_GT(mesh->m_chunks.getSize(), 1);
            EXPECT_EQ(1, mesh->m_bigTriangles.getSize());
            EXPECT_TRUE(mesh->validateLoadedData());
            EXPECT_EQ(g.m_triangles.getSize(), keys.getSize());
            // Bounded by both sizes, since the EXPECT above does not stop the run when they
            // differ.
            for (int t = 0; t < keys.getSize() && t < g.m_triangles.getSize(); ++t)
            {
                const zvGeometry::Triangle& gt = g.m_triangles[t];
                const zvVector4f in[3] = {g.m_vertices[gt.m_a], g.m_vertices[gt.m_b], g.m_vertices[gt.m_c]};
                zvVector4f out[3];
                ASSERT_TRUE(childCorners(mesh, keys[t], out)) << "triangle " << t;
                EXPECT_TRUE(sameTriangle(in, out, 0.0011f)) << "key " << keys[t] << " names triangle " << t;
            }
        });
    // The setup callback frees the mesh of the run before, so the last one is left for here.
    mesh->removeReference();
    b.reset();
    // Guards against a pass with hardly any request refused.
    EXPECT_GT(numRefused, 10);
}

TEST(zvpCompressedMeshShapeBuilder, LimitsAreReportedAndLeaveTheShapeAsItWas)
{
    {
        // Two bits per index: a chunk holds index positions 0..3 only.
        Builder b;
        Cms* mesh = b.createMeshShape(0.01f, Cms::MATERIAL_FOUR_BYTES_PER_TRIANGLE, 2);
        const int s = b.beginSubpart(mesh);
        zvTest::MessageCapture capture;
        // Three separate triangles need nine index positions where two bits offer four, so the add
        // is refused and nothing of it may remain.
        EXPECT_FALSE(b.addGeometry(separateTriangles(3), identity(), mesh));
        EXPECT_TRUE(capture.hasId(0x735E3138));
        EXPECT_EQ(0, mesh->m_chunks.getSize());
        EXPECT_EQ(0, mesh->m_materials.getSize());
        EXPECT_EQ(0, b.m_statistics.m_numTriangles);
        zvGeometry broken = separateTriangles(1);
        // A single triangle has vertices 0 to 2, so 3 is the first index out of range.
        broken.m_triangles[0].m_c = 3;
        EXPECT_FALSE(b.addGeometry(broken, identity(), mesh));
        EXPECT_TRUE(capture.hasId(0x4D2A7C10)) << "an index past the vertices";
        // After two refusals the same open subpart must still accept a triangle, whose three
        // positions fit in two bits.
        ASSERT_TRUE(b.addGeometry(separateTriangles(1), identity(), mesh)) << "a fitting geometry still goes in";
        b.endSubpart(mesh);
        b.addInstance(s, identity(), mesh, ZV_NULL);
        EXPECT_TRUE(mesh->validateLoadedData());
        mesh->removeReference();
    }
    {
        // 29 bits per index leave two chunk sections below the convex pieces' section.
        Builder b;
        Cms* mesh = b.createMeshShape(0.001f, Cms::MATERIAL_NONE, 29);
        b.beginSubpart(mesh);
        zvGeometry g;
        // The triangles lie 100 units apart, more than the 65.534 a chunk spans at this error, so
        // they need three chunks where two sections are free.
        for (int i = 0; i < 3; ++i)
            addTriangle(g, {i * 100.0f, 0, 0}, {i * 100.0f + 1, 0, 0}, {i * 100.0f, 0, 1});
        zvTest::MessageCapture capture;
        EXPECT_FALSE(b.addGeometry(g, identity(), mesh));
        EXPECT_TRUE(capture.hasId(0x5FD1AB23));
        EXPECT_EQ(0, mesh->m_chunks.getSize());
        mesh->removeReference();
    }
    {
        Builder b;
        Cms* mesh = b.createMeshShape(0.01f, Cms::MATERIAL_NONE);
        const int s = b.beginSubpart(mesh);
        ASSERT_TRUE(b.addGeometry(separateTriangles(1), identity(), mesh));
        b.endSubpart(mesh);
        b.addInstance(s, identity(), mesh, ZV_NULL);
        // Fills the transform list directly to reach the limit without placing the part tens of
        // thousands of times.
        mesh->m_transforms.setSize(0xFFFF);
        zvTest::MessageCapture capture;
        const Builder::Subpart& sp = b.addInstance(s, identity(), mesh, ZV_NULL);
        EXPECT_TRUE(capture.hasId(0x3DAC21C0));
        EXPECT_TRUE(capture.contains("Exceeded the number of supported transforms in the Compressed Mesh Shape"));
        // The refused placement leaves the subpart with the one instance it had, and adds neither
        // a transform nor a chunk.
        EXPECT_EQ(1, sp.m_numInstances);
        EXPECT_EQ(0xFFFF, mesh->m_transforms.getSize());
        EXPECT_EQ(1, mesh->m_chunks.getSize());
        mesh->removeReference();
    }
}

TEST(zvpCompressedMeshShapeBuilder, StatisticsOfAnEmptyShape)
{
    Builder b;
    Cms* mesh = b.createMeshShape(0.01f, Cms::MATERIAL_NONE);
    // With nothing added, the sizes reported come down to the shape object itself, and the ratio
    // must still be a finite number.
    b.gatherStatistics(mesh);
    EXPECT_EQ(int(sizeof(Cms)), b.m_statistics.m_chunkSize);
    EXPECT_EQ(int(sizeof(Cms)), b.m_statistics.m_totalSize);
    EXPECT_FLOAT_EQ(sizeof(Cms) / 32.0f, b.m_statistics.m_compressionRatio);
    mesh->removeReference();
}

TEST(zvTjunctionDetector, EdgeFaceCornerAndExtensionCases)
{
    // tol is how near a vertex must be to an edge or face to be a junction; weld, ten times
    // larger, is the distance at which two vertices count as close to each other.
    const float tol = 0.0001f, weld = 0.001f;
    // A large triangle in y = 0 and a probe triangle whose first vertex is the tested point.
    auto probe =
        [&](const zvVector4f& v, zvArray<zvTjunctionDetector::ProximityInfo>& records, zvArray<zvVector4f>& close)
    {
        // The probe's point becomes vertex 3 and its triangle number 1. The other two corners sit
        // at y = 3, away from the large triangle, so v is the only one that can touch it.
        zvGeometry g;
        addTriangle(g, {0, 0, 0}, {10, 0, 0}, {0, 0, 10});
        addTriangle(g, v, {v.getComponent<0>() + 1, 3, v.getComponent<2>()}, {v.getComponent<0>(), 3, 1});
        zvTjunctionDetector::detect(g, records, close, tol, weld);
    };
    {
        zvArray<zvTjunctionDetector::ProximityInfo> r;
        zvArray<zvVector4f> close;
        // The middle of the side from (0, 0, 0) to (10, 0, 0), which is edge 0.
        probe({5, 0, 0}, r, close);
        ASSERT_EQ(1, r.getSize());
        EXPECT_EQ(zvTjunctionDetector::ON_EDGE_0, r[0].m_proximityType);
        EXPECT_EQ(3, r[0].m_vertexIndex);
        EXPECT_EQ(0, r[0].m_triangleIndex);
    }
    {
        zvArray<zvTjunctionDetector::ProximityInfo> r;
        zvArray<zvVector4f> close;
        // Above the interior by half of tol, and far from each edge.
        probe({2, 0.00005f, 2}, r, close);
        ASSERT_EQ(1, r.getSize());
        EXPECT_EQ(zvTjunctionDetector::ON_FACE, r[0].m_proximityType);
    }
    {
        zvArray<zvTjunctionDetector::ProximityInfo> r;
        zvArray<zvVector4f> close;
        // 0.0005 is more than tol but less than weld, so it makes close vertices and no junction.
        probe({10.0005f, 0, 0}, r, close);
        EXPECT_EQ(0, r.getSize());
        EXPECT_EQ(2, close.getSize()) << "0.0005 from a corner: the probe and the corner are close to each other";
    }
    {
        zvArray<zvTjunctionDetector::ProximityInfo> r;
        zvArray<zvVector4f> close;
        // Within tol of the corner, where the point could pass for lying on an edge as well; a
        // corner must not give a junction record.
        probe({10.00009f, 0, 0}, r, close);
        EXPECT_EQ(0, r.getSize());
        // The point is on the line of edge 0 but one unit past its end, so distance to the line is
        // not enough for a match.
        EXPECT_EQ(zvTjunctionDetector::NONE,
                  zvTjunctionDetector::classifyVertex({11, 0, 0}, {0, 0, 0}, {10, 0, 0}, {0, 0, 10}, tol))
            << "on the extension of an edge";
        // Edge 1 runs from the second corner to the third, and edge 2 from the third back to the
        // first.
        EXPECT_EQ(zvTjunctionDetector::ON_EDGE_1,
                  zvTjunctionDetector::classifyVertex({5, 0, 5}, {0, 0, 0}, {10, 0, 0}, {0, 0, 10}, tol));
        EXPECT_EQ(zvTjunctionDetector::ON_EDGE_2,
                  zvTjunctionDetector::classifyVertex({0, 0, 5}, {0, 0, 0}, {10, 0, 0}, {0, 0, 10}, tol));
    }
    {
        // A vertex on the edge with a triangle of its own on that edge is a proper split.
        zvGeometry g;
        addTriangle(g, {0, 0, 0}, {10, 0, 0}, {0, 0, 10});
        g.m_vertices.pushBack(zvVector4f(5, 0, 0));
        g.m_triangles.expandBy(1)->set(0, 3, 1, 0);
        g.m_vertices.pushBack(zvVector4f(5, 0, -5));
        // back() overwrites the (0, 3, 1) triangle just added, so the soup ends as (0, 1, 2), (0,
        // 4, 3) and (3, 4, 1), and vertex 3 is recorded once.
        g.m_triangles.back().set(0, 4, 3, 0);
        g.m_triangles.expandBy(1)->set(3, 4, 1, 0);
        zvArray<zvTjunctionDetector::ProximityInfo> r;
        zvArray<zvVector4f> close;
        zvTjunctionDetector::detect(g, r, close, tol, weld);
        EXPECT_EQ(1, r.getSize()) << "(0, 4, 3) and (3, 4, 1) sit below, none of them on (0, 1) with 3";
    }
    {
        zvGeometry g;
        // The three corners are in line, so the triangle has no area, and its middle vertex must
        // not be recorded as a junction on its own long side.
        addTriangle(g, {0, 0, 0}, {1, 0, 0}, {2, 0, 0});
        zvArray<zvTjunctionDetector::ProximityInfo> r;
        zvArray<zvVector4f> close;
        zvTjunctionDetector::detect(g, r, close, tol, weld);
        EXPECT_EQ(0, r.getSize());
    }
    {
        // Repair: the face junction is moved onto the plane and its triangles become big triangles.
        zvGeometry g;
        addTriangle(g, {0, 0, 0}, {0, 0, 10}, {10, 0, 0});
        addTriangle(g, {2, 0.00005f, 2}, {2, 3, 3}, {3, 3, 2});
        Builder b;
        Cms* mesh = b.createMeshShape(0.001f, Cms::MATERIAL_NONE);
        // The repair is not switched on here, so this block depends on the builder doing it by
        // default.
        b.beginSubpart(mesh);
        ASSERT_TRUE(b.addGeometry(g, identity(), mesh));
        ASSERT_EQ(1, b.m_Tjunctions.getSize());
        EXPECT_EQ(zvTjunctionDetector::ON_FACE, b.m_Tjunctions[0].m_proximityType);
        // The recorded position is the repaired one, moved from y = 0.00005 down to the plane.
        EXPECT_NEAR(0.0f, b.m_Tjunctions[0].m_vertexPosition.getComponent<1>(), 1e-6f);
        // Both triangles are small enough for a chunk (10 units against 65.534), so the big
        // triangle here is due to the repair.
        EXPECT_EQ(1, mesh->m_bigTriangles.getSize());
        EXPECT_EQ(1, mesh->m_chunks.getSize());
        mesh->removeReference();
    }
}

// The search's own blocks refused in turn: its mesh is whole or null, and the search over a tree of it fails
// or finds what it finds unrefused (hits past the 128 kept in place included); refused its mesh, the detection
// fails with both lists as they were.
namespace
{
    /// An edge and a face junction, a close corner and a fan of 200 triangles, each with its own copy of the
    /// hub: a copy's query hits all of them (more than the 128 hits kept in place) and the other copies make it
    /// a close vertex.
    zvGeometry junctionSoup()
    {
        zvGeometry g;
        addTriangle(g, {0, 0, 0}, {0, 0, 10}, {10, 0, 0});
        // The first corner hovers 0.00005 over the triangle above and gives the face junction. The
        // next triangle touches that triangle's side at (5, 0, 0), and the one after starts 0.0005
        // from its corner (0, 0, 10).
        addTriangle(g, {2, 0.00005f, 2}, {2, 3, 3}, {3, 3, 2});
        addTriangle(g, {5, 0, 0}, {6, 3, 0}, {5, 3, 1});
        addTriangle(g, {0.0005f, 0, 10}, {1, 2, 10}, {0, 2, 11});
        for (int k = 0; k < 200; ++k)
        {
            // 200 steps of 0.0314 come to 6.28, almost a full turn, so neighbouring triangles meet
            // at the rim.
            const float a = 0.0314f * float(k), b = a + 0.0314f;
            const int v = g.m_vertices.getSize();
            g.m_vertices.pushBack(zvVector4f(30, 0, 30));
            g.m_vertices.pushBack(zvVector4f(30 + 4 * std::cos(a), 1, 30 + 4 * std::sin(a)));
            g.m_vertices.pushBack(zvVector4f(30 + 4 * std::cos(b), 1, 30 + 4 * std::sin(b)));
            g.m_triangles.expandBy(1)->set(v, v + 1, v + 2, 0);
        }
        return g;
    }

    /// The soup, the tolerances it is searched with and what the search finds unrefused.
    struct JunctionSoupFinds
    {
        // The search runs in the constructor body, after the lists and tolerances declared below
        // have been initialised. It needs an undisturbed heap, so the object is made before any
        // refusal is set up.
        JunctionSoupFinds() : g(junctionSoup())
        {
            found = zvTjunctionDetector::detect(g, expected, expectedClose, tol, weld);
        }
        const zvGeometry g;
        const float tol = 0.0001f, weld = 0.001f;
        zvArray<zvTjunctionDetector::ProximityInfo> expected;
        zvArray<zvVector4f> expectedClose;
        // Kept rather than checked here, so each test can assert it before it relies on the two
        // lists.
        zvResult found;

        /// The records and close vertices from first on are those found unrefused.
        void expectFound(const zvArray<zvTjunctionDetector::ProximityInfo>& records, const zvArray<zvVector4f>& close,
                         int first) const
        {
            // first is the number of entries the lists held beforehand; the new ones follow them
            // in the same order as in the undisturbed search.
            ASSERT_EQ(expected.getSize() + first, records.getSize());
            ASSERT_EQ(expectedClose.getSize() + first, close.getSize());
            for (int r = 0; r < expected.getSize(); ++r)
            {
                EXPECT_EQ(expected[r].m_vertexIndex, records[r + first].m_vertexIndex);
                EXPECT_EQ(expected[r].m_triangleIndex, records[r + first].m_triangleIndex);
                EXPECT_EQ(expected[r].m_proximityType, records[r + first].m_proximityType);
            }
            for (int c = 0; c < expectedClose.getSize(); ++c)
                EXPECT_TRUE(expectedClose[c].allExactlyEqual<4>(close[c + first]));
        }
    };
} // namespace

TEST(zvTjunctionDetector, ARefusedSearchFailsOrFindsEveryJunction)
{
    const JunctionSoupFinds soup;
    const zvGeometry& g = soup.g;
    const float tol = soup.tol, weld = soup.weld;
    const zvArray<zvTjunctionDetector::ProximityInfo>& expected = soup.expected;
    const zvArray<zvVector4f>& expectedClose = soup.expectedClose;
    ASSERT_EQ(ZV_SUCCESS, soup.found);
    ASSERT_EQ(2, expected.getSize());
    // The 200 copies of the hub, 398 rim points shared by neighbouring triangles and the pair at
    // the corner (0, 0, 10). The first and last rim points lie about 0.013 apart, beyond weld, and
    // don't count.
    ASSERT_EQ(600, expectedClose.getSize()); // the rims meet too

    zvpSimpleMeshShape* mesh = zvTjunctionDetector::createSimpleMeshFromGeometry(g);
    zvpTazuCompilerInput input;
    zvpTazuCode* code = zvpTazuUtility::buildTazuCode(mesh->getContainer(), input);
    ASSERT_NE(code, nullptr);
    zvpTazuBvTreeShape* tree = new zvpTazuBvTreeShape(mesh, code);
    // The tree goes on being used after this, so it must hold a reference of its own to the code.
    code->removeReference();
    // Lists of their own each run, so that every run asks the heap for the same blocks.
    struct Run
    {
        zvArray<zvTjunctionDetector::ProximityInfo> records;
        zvArray<zvVector4f> close;
        zvpSimpleMeshShape* copy = ZV_NULL;
        zvResult found;
    };
    std::optional<Run> run;
    const int numRefused = zvTest::underEachRefusal(
        [&] { run.emplace(); },
        [&]
        {
            // One run covers two steps. The search uses the mesh and tree made earlier with room,
            // so it can go ahead even when this copy could not be made.
            run->copy = zvTjunctionDetector::createSimpleMeshFromGeometry(g);
            run->found = zvTjunctionDetector::findProximities(mesh, tree, run->records, run->close, tol, weld);
        },
        [&](bool refused, const zvTest::MessageCapture&)
        {
            // A refused copy must come back as null; one that does come back must have all its
            // vertices and triangles. It is released here, since each run makes a new one.
            if (run->copy != ZV_NULL)
            {
                EXPECT_EQ(g.m_vertices.getSize(), run->copy->m_vertices.getSize());
                EXPECT_EQ(g.m_triangles.getSize(), run->copy->m_triangles.getSize());
                run->copy->removeReference();
            }
            else
                EXPECT_TRUE(refused);
            // Failure needs a refusal as its cause, but a refusal need not lead to failure: a
            // search that reports success must have found everything.
            if (run->found != ZV_SUCCESS)
                EXPECT_TRUE(refused);
            else
                soup.expectFound(run->records, run->close, 0);
        });
    // Frees the last run's lists before the tree and mesh are released.
    run.reset();
    EXPECT_GT(numRefused, 4);
    tree->removeReference();
    mesh->removeReference();

    zvArray<zvTjunctionDetector::ProximityInfo> records;
    zvArray<zvVector4f> close;
    // Recognisable entries from before the call, used to show that a failed detection neither
    // clears nor extends the lists.
    records.expandBy(1)->m_vertexIndex = -7;
    close.pushBack(zvVector4f(-7, -7, -7));
    zvTest::RefuseOneAllocator refusing(zvMemoryRouter::getInstance().heap());
    // Refuses the very first request made inside the scope, which falls in the making of the
    // detection's mesh.
    refusing.m_refuse = 0;
    zvResult found;
    {
        zvTest::MessageCapture capture;
        zvTest::ScopedHeap scope(refusing);
        found = zvTjunctionDetector::detect(g, records, close, tol, weld);
    }
    EXPECT_EQ(ZV_FAILURE, found);
    ASSERT_EQ(1, records.getSize());
    EXPECT_EQ(-7, records[0].m_vertexIndex);
    EXPECT_EQ(1, close.getSize());
}

// The whole detection under each heap request refused in turn, its mesh's and tree's blocks among them: it
// finds every record and close vertex found with room, or fails with both lists as they were.
TEST(zvTjunctionDetector, ARefusedDetectionFailsWithItsListsAsTheyWereOrFindsEveryJunction)
{
    const JunctionSoupFinds soup;
    ASSERT_EQ(ZV_SUCCESS, soup.found);
    // A record and a close vertex from before, which a failed detection keeps, in lists of their own each run.
    struct Run
    {
        zvArray<zvTjunctionDetector::ProximityInfo> records;
        zvArray<zvVector4f> close;
        zvResult found;
    };
    std::optional<Run> run;
    int numFailed = 0;
    zvTest::underEachRefusal(
        [&]
        {
            run.emplace();
            // The index -7 can't come from a search, so this entry stays recognisable in front of
            // whatever is found.
            run->records.expandBy(1)->m_vertexIndex = -7;
            run->close.pushBack(zvVector4f(-7, -7, -7));
        },
        [&] { run->found = zvTjunctionDetector::detect(soup.g, run->records, run->close, soup.tol, soup.weld); },
        [&](bool refused, const zvTest::MessageCapture&)
        {
            const zvArray<zvTjunctionDetector::ProximityInfo>& records = run->records;
            const zvArray<zvVector4f>& close = run->close;
            // These stop the callback before the first elements are read below, should a run have
            // emptied the lists.
            ASSERT_GE(records.getSize(), 1);
            ASSERT_GE(close.getSize(), 1);
            EXPECT_EQ(-7, records[0].m_vertexIndex);
            EXPECT_TRUE(close[0].allExactlyEqual<3>(zvVector4f(-7, -7, -7)));
            // A failed run must hold just the two seeded entries. A successful one has the full
            // result after them, which is why the other branch compares from index 1.
            if (run->found != ZV_SUCCESS)
            {
                ++numFailed;
                EXPECT_TRUE(refused);
                EXPECT_EQ(1, records.getSize());
                EXPECT_EQ(1, close.getSize());
            }
            else
                soup.expectFound(records, close, 1);
        });
    run.reset();
    // Requires several runs that really failed, so the check on the kept lists has been exercised.
    EXPECT_GT(numFailed, 4);
}

TEST(zvTjunctionDetector, ProjectOnEdgeReportsARatioOffTheEdge)
{
    zvVector4f v(1, 1, 0);
    Builder::projectOnEdge(v, zvVector4f(0, 0, 0), zvVector4f(2, 0, 0));
    // The point keeps its distance from the edge's start and is swung onto the edge: the length of
    // (1, 1, 0) is the root of 2, where a perpendicular projection would give x = 1.
    EXPECT_NEAR(std::sqrt(2.0f), v.getComponent<0>(), 1e-5f);
    EXPECT_EQ(0.0f, v.getComponent<1>());

    zvTest::MessageCapture capture;
    // On the edge's line but 5 units out on an edge of length 2, so the ratio is 2.5. That is
    // reported, and the point is not pulled back to the end.
    zvVector4f far(5, 0, 0);
    Builder::projectOnEdge(far, zvVector4f(0, 0, 0), zvVector4f(2, 0, 0));
    EXPECT_TRUE(capture.contains("ratio: 2.500000, -0.500000")) << capture.text();
    EXPECT_EQ(5.0f, far.getComponent<0>());
}
