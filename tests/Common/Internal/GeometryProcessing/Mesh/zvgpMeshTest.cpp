/*
 * Exercises the triangle mesh from a new, empty one through appending, tree building, location,
 * part and plane grouping, and overlap queries. A typical test fills a Soup with vertices,
 * triangles or boxes, appends it to a MeshRef, and reads back the linked vertex and triangle
 * lists, which run newest first. Location tests rebuild the triangle tree and assign the vertex
 * normals before they ask for a distance and a sign. Expected values come from hand-worked small
 * cases, from bit comparisons where rounding matters, or from slower independent computations such
 * as a plain search or a winding number. Tests of refused memory put a substitute allocator in the
 * shared memory router and must set the former one back before the substitute goes out of scope.
 */
#include "zvgpMeshTestUtil.h"

#include <Common/Base/Memory/Router/zvMemoryRouter.h>
#include <Common/Base/Types/Geometry/zvGeometry.h>
#include <Common/Internal/GeometryProcessing/ConvexHull/zvgpConvexHull.h>
#include <Common/Internal/GeometryProcessing/Mesh/zvgpMesh.h>
#include <Common/Internal/GeometryProcessing/zvGeometryProcessing.h>
#include <Geometry/Internal/Algorithms/Gsk/zvcdIntersectAabbTriangle.h>
#include <Support/zvTestAllocators.h>
#include <Support/zvTestSupport.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <map>
#include <random>
#include <vector>

using namespace zvgpMeshTest;

// A mesh without triangles counts as closed, because no side of it is naked, and its vertex box is
// the empty box. The two tolerances are compared by their bits, so that a change of even one
// rounding step shows up here; the degeneracy results further down depend on them.
TEST(zvgpMesh, NewMeshIsEmptyWithDefaultTolerances)
{
    MeshRef mesh;
    EXPECT_EQ(mesh->m_vertices.getSize(), 0);
    EXPECT_EQ(mesh->m_triangles.getSize(), 0);
    EXPECT_TRUE(mesh->isClosed());
    EXPECT_EQ(mesh->getNumParts(), 0);
    EXPECT_EQ(mesh->m_hasErrors, 0);
    EXPECT_EQ(mesh->m_normalsAssigned, 0);
    EXPECT_EQ(std::bit_cast<zvUint32>(mesh->m_minEdgeLengthSquared), 0x2EDBE6FFu);
    EXPECT_EQ(std::bit_cast<zvUint32>(mesh->m_minCrossLength), 0x2EBE70E5u);
    EXPECT_EQ(mesh->getConvexHull(), nullptr);
    EXPECT_EQ(mesh->getConvexHullVolume().getReal(), 0.0f);
    const zvAabb box = mesh->getVerticesAabb();
    EXPECT_TRUE(box.isEmpty());
}

// The last argument of computePlane switches the degeneracy check on. A failed check returns false
// and sets m_hasErrors, yet the plane is still written, so a caller has to look at the result and
// not at the plane.
TEST(zvgpMesh, ComputePlaneReportsDegenerateEdgeAndStillWritesThePlane)
{
    MeshRef mesh;
    // Near 1 a float moves in steps of about 1.19e-7, so 1.000001f is stored as 1 plus eight steps
    // and the edge a-b is about 9.5e-7 long. Its cross product with a-c points along +z, which
    // normalises to (0, 0, 1) with offset -3 for corners at z = 3.
    const zvVector4f a(1, 2, 3), b(1.000001f, 2, 3), c(1, 3, 3);
    zvVector4f plane;
    EXPECT_FALSE(mesh->computePlane(a, b, c, plane, true));
    EXPECT_EQ(mesh->m_hasErrors, 1);
    EXPECT_NEAR(plane.getComponent<0>(), 0.0f, 1e-3f);
    EXPECT_NEAR(plane.getComponent<1>(), 0.0f, 1e-3f);
    EXPECT_NEAR(plane.getComponent<2>(), 1.0f, 1e-3f);
    EXPECT_NEAR(plane.getComponent<3>(), -3.0f, 1e-3f);

    // The same corners without the check succeed and leave the error flag clear. A second mesh is
    // needed because the flag on the first is already set.
    MeshRef unchecked;
    EXPECT_TRUE(unchecked->computePlane(a, b, c, plane, false));
    EXPECT_EQ(unchecked->m_hasErrors, 0);
}

TEST(zvgpMesh, CollinearTriangleKeepsOldPlaneOnUpdateAndZeroAfterUpdateAll)
{
    MeshRef mesh;
    zvVector4f plane;
    // Three corners on a line have a zero cross product, so there is no direction to normalise and
    // the written plane does not pass isOk, unlike the short but proper edge in the test before.
    EXPECT_FALSE(mesh->computePlane(zvVector4f(0, 0, 0), zvVector4f(1, 0, 0), zvVector4f(2, 0, 0), plane, true));
    EXPECT_FALSE(plane.isOk<3>());

    Vertex* a = mesh->newVertex(zvVector4f(0, 0, 0));
    Vertex* b = mesh->newVertex(zvVector4f(1, 0, 0));
    Vertex* c = mesh->newVertex(zvVector4f(0, 1, 0));
    Triangle* t = mesh->newTriangle(a, b, c);
    EXPECT_EQ(t->m_planeIndex, -1);
    EXPECT_EQ(t->m_material, -1);
    EXPECT_EQ(t->m_userData, 0);
    EXPECT_EQ(t->m_leaf, 0u);
    EXPECT_EQ(t->m_partId, -1);
    EXPECT_EQ(t->m_plane.getComponent<2>(), 1.0f);

    // Moving a corner does not touch the stored plane. With c at (2, 0, 0) the triangle is
    // collinear: updateTrianglePlane fails and leaves the old normal in place, whereas
    // updateAllPlanes overwrites all four components with zero. A zero plane is the mark by which
    // later steps recognise a triangle without a direction.
    c->m_position.set(2, 0, 0);
    EXPECT_FALSE(mesh->updateTrianglePlane(t));
    EXPECT_EQ(t->m_plane.getComponent<2>(), 1.0f);
    mesh->updateAllPlanes();
    for (int i = 0; i < 4; i++)
    {
        EXPECT_EQ(t->m_plane.getComponent(i), 0.0f);
    }
}

// Side i of a triangle runs from corner i to corner i + 1, and findEdge looks for that direction.
// The shared side is therefore found as side 1 of the first triangle when asked from b to c, and
// as side 0 of the second when asked from c to b. Corners a and d share no side, which gives an
// invalid edge.
TEST(zvgpMesh, FindEdgeRemoveTriangleAndOrphans)
{
    Soup soup;
    const int a = soup.vertex(0, 0, 0), b = soup.vertex(1, 0, 0), c = soup.vertex(0, 1, 0), d = soup.vertex(1, 1, 0);
    soup.triangle(a, b, c);
    soup.triangle(c, b, d);
    MeshRef mesh;
    append(*mesh, soup);
    ASSERT_EQ(mesh->m_triangles.getSize(), 2);
    // The list runs newest first.
    Triangle* second = mesh->m_triangles.getFirst();
    Triangle* first = second->next;
    Vertex* va = first->vertices[0];
    Vertex* vb = first->vertices[1];
    Vertex* vc = first->vertices[2];
    Vertex* vd = second->vertices[2];
    EXPECT_TRUE(mesh->findEdge(vb, vc) == Edge(first, 1));
    EXPECT_TRUE(mesh->findEdge(vc, vb) == Edge(second, 0));
    EXPECT_FALSE(mesh->findEdge(va, vd).isValid());
    EXPECT_FALSE(Edge(first, 1).isNaked());
    EXPECT_TRUE(mesh->triangleHasVertexAt(zvVector4f(1, 1, 0), second));
    EXPECT_FALSE(mesh->triangleHasVertexAt(zvVector4f(1, 1, 0), first));

    // Removing a triangle has to unbind its neighbours, or their links would lead to a released
    // record. Its vertices stay behind: d is then used by nothing and goes as one orphan, while b
    // and c are still held by the first triangle. After that triangle goes too, a, b and c are the
    // three orphans.
    mesh->removeTriangle(second);
    EXPECT_TRUE(Edge(first, 1).isNaked());
    EXPECT_FALSE(mesh->isClosed());
    EXPECT_EQ(mesh->removeOrphanVertices(), 1);
    mesh->removeTriangle(first);
    EXPECT_EQ(mesh->removeOrphanVertices(), 3);
    EXPECT_EQ(mesh->m_vertices.getSize(), 0);
}

// The number of parts is the highest part id plus one, not a count of distinct ids. Fresh
// triangles carry -1 and give 0, and giving part 4 to the whole box gives 5 although just one id
// is in use.
TEST(zvgpMesh, AttributeOperations)
{
    Soup soup;
    soup.box(0, 0, 0, 1, 1, 1);
    MeshRef mesh;
    append(*mesh, soup);
    EXPECT_EQ(mesh->getNumParts(), 0);
    mesh->setPartIds(4);
    EXPECT_EQ(mesh->getNumParts(), 5);
    mesh->storePartIdsInVertices();
    for (const Vertex* v : vertexList(*mesh))
    {
        // The part id sits in the low 24 bits of the vertex's w beneath the fixed upper byte 0x3F,
        // so part 4 reads 0x3F000004. Comparing bits is needed because w is an integer in disguise
        // here and its float value says nothing useful.
        EXPECT_EQ(std::bit_cast<zvUint32>(v->m_position.getComponent<3>()), 0x3F000004u);
    }
    {
        // A negative part cannot be stored as a 24-bit integer: reported, stored all the same.
        zvTest::MessageCapture capture;
        mesh->m_triangles.getFirst()->m_partId = -1;
        mesh->storePartIdsInVertices();
        EXPECT_TRUE(capture.hasId(0xF0781100));
        mesh->setPartIds(4);
        mesh->storePartIdsInVertices();
    }
    mesh->setVerticesTag(7);
    mesh->setVerticesDataComponent(2, 0.5f);
    {
        zvTest::MessageCapture capture;
        // Components run from 0 to 3. An index of 4 is reported, and the loop below shows that
        // component 2 still holds the 0.5 set before.
        mesh->setVerticesDataComponent(4, 9.0f);
        EXPECT_TRUE(capture.hasId(0x6D0C31D7));
    }
    for (const Vertex* v : vertexList(*mesh))
    {
        EXPECT_EQ(v->m_tag, 7);
        EXPECT_EQ(v->m_data.getComponent<2>(), 0.5f);
    }
    // Without planes the plane indices are not copied.
    mesh->copyPlaneIndicesToPartIds();
    EXPECT_EQ(mesh->getNumParts(), 5);
    // One stored plane is enough to let the copy run. The triangles still have plane index -1,
    // which the remap turns into 2; the copy takes that over without asking whether a plane 2
    // exists, so the highest part is 2 and there are 3 parts.
    mesh->m_planes.pushBack(zvVector4f(0, 0, 1, 0));
    mesh->remapPlaneIndex(-1, 2);
    mesh->copyPlaneIndicesToPartIds();
    EXPECT_EQ(mesh->getNumParts(), 3);
    mesh->reset();
    // reset drops the triangles but leaves the list of planes as it is, so a caller who wants the
    // planes gone has to clear them separately.
    EXPECT_EQ(mesh->m_planes.getSize(), 1);
    EXPECT_EQ(mesh->m_triangles.getSize(), 0);
}

// Positions weld on exact equality of x, y and z. The first three inputs are one vertex, since -0
// equals 0 and w is not looked at; 1e-7 away is already another vertex, and the unreferenced one
// makes the third. A second append does not weld to what the mesh already holds, hence 6 and not
// 3.
TEST(zvgpMesh, AppendWeldsEqualPositionsOnlyAmongTheAppended)
{
    Soup soup;
    soup.vertex(0, 0, 0, 1.0f);
    soup.vertex(0, 0, 0, 2.0f);
    soup.vertex(-0.0f, 0, 0, 3.0f);
    soup.vertex(0, 0, 1e-7f);
    soup.vertex(5, 5, 5); // unreferenced, still made
    MeshRef mesh;
    append(*mesh, soup);
    EXPECT_EQ(mesh->m_vertices.getSize(), 3);
    append(*mesh, soup);
    EXPECT_EQ(mesh->m_vertices.getSize(), 6);
    for (const Vertex* v : vertexList(*mesh))
    {
        EXPECT_EQ(v->m_counter, -1);
        EXPECT_EQ(v->m_tag, -1);
        // Whatever w an input carried, 1, 2 or 3 here, the position's w is set to 1.
        EXPECT_EQ(v->m_position.getComponent<3>(), 1.0f);
    }
}

TEST(zvgpMesh, AppendSkipsTrianglesNamingNoInputAndSaysSoPerCorner)
{
    // A closed box with extra triangles naming an index before or past the inputs, at each
    // corner: each is asserted from its first bad corner on and left out, the box welded and
    // bound as without them.
    Soup soup;
    soup.box(0, 0, 0, 1, 2, 3);
    MeshRef plain;
    append(*plain, soup);
    // Both boxes' inputs.
    const int past = 2 * soup.m_geometry->m_vertices.getSize();
    const struct
    {
        // The expected number of reports counts the corners from the first bad one to the end.
        // With {0, past, 2} corner 0 is good, corner 1 is bad and corner 2 is counted after it,
        // which makes 2; a bad first corner gives 3 and a bad last corner 1.
        int a, b, c, asserts;
    } bad[] = {{-1, 1, 2, 3}, {0, past, 2, 2}, {0, 1, past + 7, 1}, {0x7FFFFFFF, -5, 1, 3}};
    for (const auto& t : bad)
    {
        Soup withBad;
        withBad.box(0, 0, 0, 1, 2, 3);
        withBad.box(0, 0, 0, 1, 2, 3); // the same box again: its vertices weld, its sides non-manifold
        withBad.triangle(t.a, t.b, t.c);
        MeshRef mesh;
        zvTest::MessageCapture capture;
        append(*mesh, withBad);
        EXPECT_EQ(capture.countId(0x2F7A1C3B), t.asserts) << t.a << " " << t.b << " " << t.c;
        EXPECT_EQ(mesh->m_vertices.getSize(), plain->m_vertices.getSize());
        // The second copy of the box welds completely to the first, so the vertex count stays that
        // of one box, but its triangles are kept. Their sides find each vertex pair already bound
        // by the first copy and stay naked, which validateTopology and the link check accept.
        EXPECT_EQ(mesh->m_triangles.getSize(), 2 * plain->m_triangles.getSize());
        EXPECT_EQ(mesh->validateTopology(false), 0);
        expectConsistentLinks(*mesh);
    }
}

TEST(zvgpMesh, AppendedPlanesAreThoseOfTheWeldedVertices)
{
    // A corner at the origin first met with one sign of zero and again with the other: moved
    // by -0, the zeros keep their signs and weld, and the plane offset of a triangle starting
    // there is -0 or +0 by the sign its vertex keeps.
    for (const float first : {0.0f, -0.0f})
    {
        // A translation of +0 turns -0 into +0, while -0 leaves both signs as they were, so the
        // first two translations lead to different bits at the origin. The third moves the corner
        // away from zero altogether.
        for (const zvVector4f& translation :
             {zvVector4f(0, 0, 0, 0), zvVector4f(-0.0f, -0.0f, -0.0f, 0), zvVector4f(0.5f, -2.0f, 3.0f, 0)})
        {
            zvTransformf transform;
            transform.setIdentity();
            transform.setTranslation(translation);
            Soup soup;
            const float second = -first;
            // The four triangles close a tetrahedron out of twelve inputs. The origin is given
            // three times, the last time with mixed signs, and has to weld to one vertex for the
            // counts of 4 and the closed surface to come out.
            soup.triangle(soup.vertex(first, first, first), soup.vertex(1, 0, 0), soup.vertex(0, 1, 0));
            soup.triangle(soup.vertex(second, second, second), soup.vertex(0, 0, 1), soup.vertex(1, 0, 0));
            soup.triangle(soup.vertex(0, 1, 0), soup.vertex(0, 0, 1), soup.vertex(second, first, second));
            soup.triangle(soup.vertex(1, 0, 0), soup.vertex(0, 0, 1), soup.vertex(0, 1, 0));
            MeshRef mesh;
            mesh->appendGeometry(*soup.m_geometry, transform, -1, false, false);
            ASSERT_EQ(mesh->m_vertices.getSize(), 4);
            ASSERT_EQ(mesh->m_triangles.getSize(), 4);
            EXPECT_TRUE(mesh->isClosed());
            for (Triangle* t = mesh->m_triangles.getFirst(); t; t = t->next)
            {
                zvVector4f plane;
                mesh->computeTrianglePlane(t, plane, false);
                for (int i = 0; i < 4; i++)
                {
                    // The bits are compared because == takes -0 and +0 as equal and would let a
                    // plane computed from the unwelded corner pass.
                    EXPECT_EQ(std::bit_cast<zvUint32>(t->m_plane.getComponent(i)),
                              std::bit_cast<zvUint32>(plane.getComponent(i)))
                        << std::signbit(first) << i;
                }
            }
        }
    }
}

TEST(zvgpMesh, AppendedPlanesAreTheCheckedPlanesBitForBit)
{
    // Separate triangles of every size from unit to well below the degeneracy tolerances,
    // turned and moved: each plane is the checked plane of its corners, or zero where the
    // check fails, and only such a triangle reports. The count leaves a last group of three
    // where the planes go four at a time.
    std::mt19937 random(20270104);
    // The seed is fixed, so a failure can be repeated. The engine's output is laid down by the
    // standard, but the mapping done by the distributions may differ between standard libraries,
    // and the checks below hold for a spread of values rather than for particular ones.
    std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
    zvTransformf transform;
    transform.setIdentity();
    zvQuaternionf rotation;
    rotation.setAxisAngle(zvVector4f(0.48f, 0.6f, 0.64f, 0.0f), 0.7f);
    transform.setRotation(rotation);
    transform.setTranslation(zvVector4f(0.3f, -1.7f, 2.9f, 0.0f));
    for (const float scale : {1.0f, 1e-4f, 1e-5f, 6e-6f, 1e-6f})
    {
        Soup soup;
        for (int i = 0; i < 203; i++)
        {
            const zvVector4f origin(unit(random), unit(random), unit(random), 0.0f);
            int corners[3];
            for (int& corner : corners)
            {
                corner = soup.vertex(origin.getComponent<0>() + scale * unit(random),
                                     origin.getComponent<1>() + scale * unit(random),
                                     origin.getComponent<2>() + scale * unit(random));
            }
            soup.triangle(corners[0], corners[1], corners[2]);
        }
        MeshRef mesh;
        mesh->appendGeometry(*soup.m_geometry, transform, -1, false, false);
        // The smallest may lose a triangle whose corners weld after the move.
        ASSERT_GT(mesh->m_triangles.getSize(), 190) << scale;
        // The planes are recomputed on a mesh of their own, because a failing check sets
        // m_hasErrors on the mesh that computes it. The flag of the mesh under test then still
        // tells what the append itself reported.
        MeshRef checker;
        int degenerate = 0;
        for (Triangle* t = mesh->m_triangles.getFirst(); t; t = t->next)
        {
            zvVector4f plane;
            if (!checker->computeTrianglePlane(t, plane, true))
            {
                // The append stores zero for a failing triangle, while computeTrianglePlane leaves
                // its own result in the output, so the expected plane is zeroed before the
                // comparison.
                plane.setZero();
                degenerate++;
            }
            for (int i = 0; i < 4; i++)
            {
                ASSERT_EQ(std::bit_cast<zvUint32>(t->m_plane.getComponent(i)),
                          std::bit_cast<zvUint32>(plane.getComponent(i)))
                    << scale << " " << i;
            }
        }
        EXPECT_EQ(mesh->m_hasErrors, degenerate > 0 ? 1 : 0) << scale;
        // At 1e-5 the triangles have to fall on both sides of the tolerances, otherwise neither
        // the mixed groups nor the flag would be tested. At 1 none may fail, and at 1e-6 all must.
        if (scale == 1e-5f)
        {
            EXPECT_GT(degenerate, 0);
            EXPECT_LT(degenerate, mesh->m_triangles.getSize());
        }
        if (scale == 1.0f || scale == 1e-6f)
        {
            EXPECT_EQ(degenerate, scale == 1.0f ? 0 : mesh->m_triangles.getSize());
        }
    }
}

TEST(zvgpMesh, AppendOfClosedSoupBindsEveryEdgeAndFlipReverses)
{
    Soup soup;
    soup.box(0, 0, 0, 1, 2, 3);
    MeshRef mesh;
    append(*mesh, soup);
    EXPECT_EQ(mesh->m_vertices.getSize(), 8);
    EXPECT_EQ(mesh->m_triangles.getSize(), 12);
    EXPECT_TRUE(mesh->isClosed());
    EXPECT_EQ(mesh->m_hasErrors, 0);
    expectConsistentLinks(*mesh);

    MeshRef flipped;
    append(*flipped, soup, true);
    EXPECT_TRUE(flipped->isClosed());
    EXPECT_EQ(flipped->m_hasErrors, 0);
    expectConsistentLinks(*flipped);
    // Both meshes hold their triangles in the same order, so they can be walked side by side.
    // Flipping keeps corner 0 and swaps corners 1 and 2, which negates the normal and leaves the
    // material alone.
    for (Triangle *t = mesh->m_triangles.getFirst(), *f = flipped->m_triangles.getFirst(); t && f;
         t = t->next, f = f->next)
    {
        EXPECT_EQ(t->m_material, f->m_material);
        for (int i = 0; i < 3; i++)
        {
            EXPECT_FLOAT_EQ(t->m_plane.getComponent(i), -f->m_plane.getComponent(i));
        }
        EXPECT_FLOAT_EQ(t->vertices[1]->m_position.getComponent<0>(), f->vertices[2]->m_position.getComponent<0>());
    }
}

// Only two sides can be bound to each other, and only when they run in opposite directions. Both
// ways of breaking this are reported through m_hasErrors, and the triangles are kept.
TEST(zvgpMesh, AppendReportsNonManifoldAndInconsistentEdges)
{
    {
        Soup soup;
        const int a = soup.vertex(0, 0, 0), b = soup.vertex(1, 0, 0);
        soup.triangle(a, b, soup.vertex(0, 1, 0));
        soup.triangle(b, a, soup.vertex(0, -1, 0));
        soup.triangle(b, a, soup.vertex(0, 0, 1));
        MeshRef mesh;
        append(*mesh, soup);
        EXPECT_EQ(mesh->m_hasErrors, 1);
        // Three triangles have 9 sides. The first side a-b binds with the first b-a, and the
        // second b-a finds the pair taken and stays naked, so 2 sides are bound and 7 are not.
        EXPECT_EQ(countNakedEdges(*mesh), 9 - 2);
        expectConsistentLinks(*mesh);
    }
    {
        Soup soup;
        const int a = soup.vertex(0, 0, 0), b = soup.vertex(1, 0, 0);
        soup.triangle(a, b, soup.vertex(0, 1, 0));
        soup.triangle(a, b, soup.vertex(0, -1, 0));
        MeshRef mesh;
        append(*mesh, soup);
        EXPECT_EQ(mesh->m_hasErrors, 1);
        // Both triangles run from a to b, so binding them would join faces of opposite
        // orientation. Nothing is bound, and all 6 sides stay naked.
        EXPECT_EQ(countNakedEdges(*mesh), 6);
    }
}

TEST(zvgpMesh, AppendRefusedItsScratchLeavesTheMeshAsItWas)
{
    Soup soup;
    soup.box(0, 0, 0, 1, 2, 3);
    zvVector4f columns[4] = {zvVector4f(1, 0, 0, 0), zvVector4f(0, 1, 0, 0), zvVector4f(0, 0, 1, 0),
                             zvVector4f(0, 0, 0, 1)};
    zvMemoryRouter& router = zvMemoryRouter::getInstance();
    // The router's own scratch allocator is remembered here and set back right after each append,
    // so that neither the checks nor later tests run on the failing one.
    zvMemoryAllocator& temp = router.temp();
    // The welded append takes six scratch blocks and the unwelded one two, all before the
    // mesh changes; each refusal in turn appends nothing and returns what was taken.
    for (const bool welded : {true, false})
    {
        for (int granted = 0; granted < (welded ? 6 : 2); granted++)
        {
            // The argument is how many requests are granted before the refusals begin. Stepping
            // from 0 up to one less than the number of blocks makes each request the first refused
            // one once, so each cleanup path is taken.
            zvTest::FailingAllocator failing(granted);
            zvTest::MessageCapture capture;
            MeshRef mesh;
            router.setTemp(&failing);
            if (welded)
            {
                append(*mesh, soup);
            }
            else
            {
                mesh->appendGeometryUnwelded(*soup.m_geometry, columns, false);
            }
            router.setTemp(&temp);
            EXPECT_EQ(mesh->m_vertices.getSize(), 0) << welded << granted;
            EXPECT_EQ(mesh->m_triangles.getSize(), 0) << welded << granted;
            EXPECT_TRUE(capture.contains("nothing appended")) << welded << granted;
            // Blocks granted before the refusal have to be given back on the way out; a count
            // above 0 means that an early return leaked.
            EXPECT_EQ(failing.getNumBlocksInUse(), 0) << welded << granted;
        }
    }
}

TEST(zvgpMesh, AppendRefusedItsRecordsLeavesTheMeshAsItWas)
{
    // The append's heap requests are its vertices' and triangles' reservations, both taken
    // before the mesh changes: a page each, or with the pages' size lowered a table and several
    // pages each. A mesh that already holds a box, one of whose triangles is degenerate so that
    // its triangle page keeps a fresh slot, is appended a ball, with degenerate triangles last so
    // that some reserved triangle pages are never reached, under each request refused in turn:
    // refused, it still holds the box alone and keeps no page for the ball; granted, it holds
    // both, the ball's records, their order and links as those of the ball appended alone.
    Soup box;
    box.box(5, 5, 5, 1, 1, 1);
    // A triangle with a repeated corner is dropped by the append, so the box still yields 12
    // triangles. Space is reserved by the input count, however, which leaves the 13th slot unused.
    box.triangle(0, 0, 1);
    Soup ball;
    subdividedBox(ball, 4, 1.0f, true);
    for (int i = 0; i < 40; i++)
    {
        ball.triangle(i, i, i + 1);
    }
    MeshRef alone;
    append(*alone, ball);
    // This counts the ball's input triangles, including the 40 that will be dropped, because the
    // reservation is made before it is known which survive. For vertices the welded count is the
    // right one.
    const int ballTriangles = ball.m_geometry->m_triangles.getSize();
    zvMemoryAllocator& heap = zvMemoryRouter::getInstance().heap();
    // Per pool the log2 of a full page's slots; the requests of a reservation of n.
    const int defaultShifts[2] = {zvgpMesh::VertexPool::MAX_CHUNK_SHIFT, zvgpMesh::TrianglePool::MAX_CHUNK_SHIFT};
    const int smallShifts[2] = {3, 4};
    // Pages are the count divided by the page size, rounded up, and more than one page needs a
    // table as an extra request. With a shift of 3 a page holds 8 records: 20 records take (20 +
    // 7) >> 3 = 3 pages and one table, 4 requests, while 8 records take a single page and 1
    // request.
    const auto requests = [](int n, int shift)
    {
        const int pages = (n + (1 << shift) - 1) >> shift;
        return pages + (pages > 1);
    };
    for (const int* shifts : {defaultShifts, smallShifts})
    {
        int refusals = 0;
        // The loop has no upper bound of its own. It refuses request 0, then 1, and so on, and
        // ends through the break once an append makes no more requests than the number being
        // refused, which means that it ran without a refusal.
        for (int refuse = 0;; refuse++)
        {
            MeshRef mesh;
            append(*mesh, box);
            const int boxVertices = mesh->m_vertices.getSize(), boxTriangles = mesh->m_triangles.getSize();
            ASSERT_EQ(boxTriangles, 12);
            // The page sizes are lowered after the box has been appended, so they govern the
            // ball's reservation and not the pages the box already occupies.
            mesh->m_vertices.m_chunkShift = shifts[0];
            mesh->m_triangles.m_chunkShift = shifts[1];
            const auto pages = [&]()
            { return std::make_pair(mesh->m_vertices.m_pages, mesh->m_triangles.m_pages); };
            const auto boxPages = pages();
            zvTest::RefuseOneAllocator refusing(heap);
            refusing.m_refuse = refuse;
            zvTest::MessageCapture capture;
            {
                // The substitute heap is in force for this one append. The mesh, the box and the
                // checks use the normal heap and do not disturb the count of requests.
                zvTest::ScopedHeap scoped(refusing);
                append(*mesh, ball);
            }
            EXPECT_EQ(mesh->validateTopology(false), 0) << refuse;
            expectConsistentLinks(*mesh);
            if (refusing.m_count <= refuse)
            {
                EXPECT_FALSE(capture.contains("nothing appended"));
                ASSERT_EQ(mesh->m_vertices.getSize(), boxVertices + alone->m_vertices.getSize());
                ASSERT_EQ(mesh->m_triangles.getSize(), boxTriangles + alone->m_triangles.getSize());
                // The ball's records come first in both lists, in the same order, with the same
                // positions, corners and links.
                std::map<const zvgpMesh::Vertex*, int> vertexOrder, aloneVertexOrder;
                const zvgpMesh::Vertex* v = mesh->m_vertices.getFirst();
                const zvgpMesh::Vertex* w = alone->m_vertices.getFirst();
                for (int n = 0; w; n++, v = v->next, w = w->next)
                {
                    // Records of two meshes have different addresses, so each is given its place
                    // in its list, and corners and links are compared by these numbers.
                    vertexOrder[v] = aloneVertexOrder[w] = n;
                    EXPECT_TRUE(v->m_position.allExactlyEqual<4>(w->m_position)) << n;
                    EXPECT_TRUE(v->m_source.allExactlyEqual<4>(w->m_source)) << n;
                }
                std::map<const zvgpMesh::Triangle*, int> order, aloneOrder;
                const zvgpMesh::Triangle* t = mesh->m_triangles.getFirst();
                const zvgpMesh::Triangle* u = alone->m_triangles.getFirst();
                for (int n = 0; u; n++, t = t->next, u = u->next)
                {
                    order[t] = aloneOrder[u] = n;
                }
                t = mesh->m_triangles.getFirst();
                u = alone->m_triangles.getFirst();
                for (; u; t = t->next, u = u->next)
                {
                    EXPECT_TRUE(t->m_plane.allExactlyEqual<4>(u->m_plane));
                    for (int k = 0; k < 3; k++)
                    {
                        EXPECT_EQ(vertexOrder.at(t->vertices[k]), aloneVertexOrder.at(u->vertices[k]));
                        const zvgpMesh::Edge e(const_cast<zvgpMesh::Triangle*>(t), k);
                        const zvgpMesh::Edge f(const_cast<zvgpMesh::Triangle*>(u), k);
                        ASSERT_EQ(e.isNaked(), f.isNaked());
                        if (!f.isNaked())
                        {
                            // The map holds the ball's triangles alone. A link that led into the
                            // box would not be found, and at() would throw instead of quietly
                            // returning a default number.
                            EXPECT_EQ(order.at(e.link().m_triangle), aloneOrder.at(f.link().m_triangle));
                            EXPECT_EQ(e.link().m_index, f.link().m_index);
                        }
                    }
                }
                break;
            }
            refusals++;
            EXPECT_TRUE(capture.contains("nothing appended")) << refuse;
            EXPECT_EQ(mesh->m_vertices.getSize(), boxVertices) << refuse;
            EXPECT_EQ(mesh->m_triangles.getSize(), boxTriangles) << refuse;
            EXPECT_EQ(countNakedEdges(*mesh), 0) << refuse;
            // Pages taken before the refusal must have gone back, so the page pointers and counts
            // equal those from before the append. Sizes alone would not reveal a reserved page
            // that was kept.
            EXPECT_TRUE(pages() == boxPages) << refuse;
        }
        // The number of refused runs has to equal the number of requests worked out from the page
        // sizes. That proves that each request was refused once, and that the append asks for the
        // table and pages it needs and nothing more.
        EXPECT_EQ(refusals, requests(alone->m_vertices.getSize(), shifts[0]) + requests(ballTriangles, shifts[1]))
            << shifts[0];
    }
}

TEST(zvgpMesh, AppendOfSeparateTrianglesKeepsEverySideNaked)
{
    // A soup shares no side, so its edge table holds three keys per triangle: the most any
    // append can ask of it.
    zvVector4f columns[4] = {zvVector4f(1, 0, 0, 0), zvVector4f(0, 1, 0, 0), zvVector4f(0, 0, 1, 0),
                             zvVector4f(0, 0, 0, 1)};
    std::mt19937 random(20270102);
    std::uniform_real_distribution<float> coordinate(-100.0f, 100.0f);
    for (const int numTriangles : {1, 100, 10000})
    {
        Soup soup;
        for (int i = 0; i < numTriangles; i++)
        {
            int corners[3];
            if (numTriangles < 10000)
            {
                // Spaced out along x.
                const float x = float(3 * i);
                // Triangle i occupies x from 3i to 3i + 1 and the next starts at 3i + 3, so no
                // corner position is repeated and even the welding append keeps three vertices per
                // triangle.
                corners[0] = soup.vertex(x, 0, 0);
                corners[1] = soup.vertex(x + 1.0f, 0, 0);
                corners[2] = soup.vertex(x, 1, 0);
            }
            else
            {
                for (int& c : corners)
                {
                    // Over so wide a range 30000 random points are taken to be distinct. A single
                    // repeated point would lower the vertex count and fail the check below.
                    c = soup.vertex(coordinate(random), coordinate(random), coordinate(random));
                }
            }
            soup.triangle(corners[0], corners[1], corners[2]);
        }
        for (const bool welded : {true, false})
        {
            MeshRef mesh;
            if (welded)
            {
                append(*mesh, soup);
            }
            else
            {
                mesh->appendGeometryUnwelded(*soup.m_geometry, columns, false);
            }
            EXPECT_EQ(mesh->m_triangles.getSize(), numTriangles) << numTriangles << welded;
            EXPECT_EQ(mesh->m_vertices.getSize(), 3 * numTriangles) << numTriangles << welded;
            EXPECT_EQ(countNakedEdges(*mesh), 3 * numTriangles) << numTriangles << welded;
            EXPECT_EQ(mesh->m_hasErrors, 0) << numTriangles << welded;
        }
    }
}

// A strip whose positions each have two inputs, one for the even and one for the odd
// triangles, has half as many vertices as inputs and two vertex pairs per triangle, so the
// position table outgrows its first size (at 3000 triangles, 4096 slots) and every weld and
// every bind must survive that.
TEST(zvgpMesh, AppendOfLongStripWeldsAndBindsAcrossTableGrowth)
{
    const int numTriangles = 3000;
    Soup soup;
    // Every first input before every second, so the second inputs are looked up after the growth.
    std::vector<int> copies[2];
    for (std::vector<int>& copy : copies)
    {
        for (int j = 0; j < numTriangles + 2; j++)
        {
            // Points alternate between the lower and the upper edge of the strip: j = 2 gives (1,
            // 0) and j = 3 gives (1.5, 1). Each copy has 3002 points, which makes 6004 inputs for
            // 3002 vertices.
            copy.push_back(j % 2 == 0 ? soup.vertex(float(j / 2), 0, 0) : soup.vertex(float(j / 2) + 0.5f, 1, 0));
        }
    }
    for (int k = 0; k < numTriangles; k++)
    {
        const std::vector<int>& point = copies[k % 2];
        const int a = point[k], b = point[k + 1], c = point[k + 2];
        // Three successive points turn the other way round at each step along a strip. Swapping
        // the first two corners of the odd triangles makes them all face the same side, so that
        // the shared sides run opposite ways and can be bound.
        if (k % 2 == 0)
        {
            soup.triangle(a, b, c);
        }
        else
        {
            soup.triangle(b, a, c);
        }
    }
    MeshRef mesh;
    append(*mesh, soup);
    EXPECT_EQ(mesh->m_vertices.getSize(), numTriangles + 2);
    EXPECT_EQ(mesh->m_triangles.getSize(), numTriangles);
    // The 3000 triangles have 9000 sides, and the 2999 joints between neighbours use up two each,
    // which leaves 9000 - 5998 = 3002.
    EXPECT_EQ(countNakedEdges(*mesh), numTriangles + 2);
    EXPECT_EQ(mesh->m_hasErrors, 0);
    expectConsistentLinks(*mesh);
}

namespace
{
    /// The welding append restated one rule at a time: the first of equal positions (0 and
    /// -0 equal) makes the vertex, in input order; a triangle with a repeated corner is
    /// dropped; each vertex pair's first two sides, in triangle order and sides 2, 0, 1, are
    /// bound when they run opposite ways, and every later side stays naked. Lists are newest
    /// first. Compares corners and links by list position.
    void expectAppendMatchesRules(const Soup& soup, bool flip, const char* label)
    {
        const zvGeometry& g = *soup.m_geometry;
        std::vector<int> serialOf(g.m_vertices.getSize());
        std::vector<int> firstInput;
        for (int i = 0; i < g.m_vertices.getSize(); i++)
        {
            serialOf[i] = -1;
            // Input i is compared with the first input of each vertex found so far, and the search
            // stops at the first match. This is quadratic on purpose: it needs no hash table and
            // so cannot share a mistake with the one under test.
            for (int s = 0; s < int(firstInput.size()) && serialOf[i] < 0; s++)
            {
                const zvVector4f& a = g.m_vertices[firstInput[s]];
                const zvVector4f& b = g.m_vertices[i];
                if (a.getComponent<0>() == b.getComponent<0>() && a.getComponent<1>() == b.getComponent<1>() &&
                    a.getComponent<2>() == b.getComponent<2>())
                {
                    serialOf[i] = s;
                }
            }
            if (serialOf[i] < 0)
            {
                serialOf[i] = int(firstInput.size());
                firstInput.push_back(i);
            }
        }
        std::vector<std::array<int, 3>> corners;
        for (int i = 0; i < g.m_triangles.getSize(); i++)
        {
            const zvGeometry::Triangle& t = g.m_triangles[i];
            // Flipping exchanges the second and third corners before the repeated-corner test and
            // before the sides are numbered, so it also changes which sides meet first.
            const std::array<int, 3> c = {serialOf[t.m_a], serialOf[flip ? t.m_c : t.m_b],
                                          serialOf[flip ? t.m_b : t.m_c]};
            if (c[0] != c[1] && c[1] != c[2] && c[0] != c[2])
            {
                corners.push_back(c);
            }
        }
        // Per side (triangle * 3 + index) its twin side, -1 when naked.
        std::vector<int> twin(3 * corners.size(), -1);
        std::map<std::pair<int, int>, std::vector<int>> uses;
        for (int t = 0; t < int(corners.size()); t++)
        {
            for (const int k : {2, 0, 1})
            {
                const int a = corners[t][k], b = corners[t][(k + 1) % 3];
                // A side is stored as one number, triangle times 3 plus index: side 2 of triangle
                // 4 is 14, and 14 / 3 and 14 % 3 give both back. The key is the ordered vertex
                // pair, so both directions of a side land in the same list.
                uses[{std::min(a, b), std::max(a, b)}].push_back(3 * t + k);
            }
        }
        for (const auto& [pair, sides] : uses)
        {
            // Both sides join the same two vertices, so they run opposite ways exactly when they
            // start at different ones. Only the first two uses are looked at: if these run the
            // same way, a third that would fit the first is still left naked.
            if (sides.size() >= 2 && corners[sides[0] / 3][sides[0] % 3] != corners[sides[1] / 3][sides[1] % 3])
            {
                twin[sides[0]] = sides[1];
                twin[sides[1]] = sides[0];
            }
        }

        MeshRef mesh;
        append(*mesh, soup, flip);
        const std::vector<const Vertex*> vertices = vertexList(*mesh);
        ASSERT_EQ(vertices.size(), firstInput.size()) << label;
        std::map<const Vertex*, int> serial;
        for (int s = 0; s < int(firstInput.size()); s++)
        {
            // The list starts with the newest vertex, so the vertex made from the first input is
            // the last entry and serial s is counted from the end.
            const Vertex* v = vertices[vertices.size() - 1 - s];
            serial[v] = s;
            // The source keeps the representing input exactly, w included.
            const zvVector4f& expected = g.m_vertices[firstInput[s]];
            for (int k = 0; k < 4; k++)
            {
                EXPECT_EQ(std::bit_cast<zvUint32>(v->m_source.getComponent(k)),
                          std::bit_cast<zvUint32>(expected.getComponent(k)))
                    << label << " vertex " << s;
                EXPECT_EQ(v->m_position.getComponent(k), k < 3 ? expected.getComponent(k) : 1.0f)
                    << label << " vertex " << s;
            }
        }
        std::vector<const Triangle*> triangles;
        for (const Triangle* t = mesh->m_triangles.getFirst(); t; t = t->next)
        {
            // Inserting at the front turns the newest-first list back into input order, so that
            // position t here matches corners[t].
            triangles.insert(triangles.begin(), t);
        }
        ASSERT_EQ(triangles.size(), corners.size()) << label;
        std::map<const Triangle*, int> order;
        for (int t = 0; t < int(triangles.size()); t++)
        {
            order[triangles[t]] = t;
        }
        for (int t = 0; t < int(triangles.size()); t++)
        {
            for (int k = 0; k < 3; k++)
            {
                EXPECT_EQ(serial[triangles[t]->vertices[k]], corners[t][k]) << label << " triangle " << t;
                const Edge e(const_cast<Triangle*>(triangles[t]), k);
                // The link is translated to the same side number as used in twin, with -1 for a
                // naked side, so one comparison covers whether a side is bound and to what.
                const int linked = e.isNaked() ? -1 : 3 * order[e.link().m_triangle] + e.link().m_index;
                EXPECT_EQ(linked, twin[3 * t + k]) << label << " triangle " << t << " side " << k;
            }
        }
        expectConsistentLinks(*mesh);
    }
} // namespace

TEST(zvgpMesh, AppendWeldsAndBindsAsItsRulesSay)
{
    // Few distinct positions and random corners: most vertex pairs are used by more than two
    // sides, some twice the same way, some triangles repeat a corner; a few sharp closed
    // boxes and their copies in between.
    std::mt19937 random(20270103);
    for (int round = 0; round < 12; round++)
    {
        Soup soup;
        // Coordinates come from 2, 3 or 4 values per axis, which allows at most 8, 27 or 64
        // positions for the 40 to 447 inputs. Repeats, and vertex pairs used more than twice, are
        // therefore frequent.
        const int grid = 2 + round % 3;
        std::uniform_int_distribution<int> cell(0, grid - 1);
        std::uniform_int_distribution<int> coin(0, 3);
        const int numVertices = 40 + 37 * round;
        for (int i = 0; i < numVertices; i++)
        {
            // -0 welds with 0; w differs between repeats.
            const float x = float(cell(random)), y = float(cell(random));
            soup.vertex(x == 0.0f && coin(random) == 0 ? -0.0f : x, y, float(cell(random)), float(i));
        }
        std::uniform_int_distribution<int> corner(0, numVertices - 1);
        for (int i = 0; i < 2 * numVertices; i++)
        {
            // Each box brings its own inputs, but the random corners are drawn from the first
            // numVertices only, so boxes meet the random triangles by position alone. Within a
            // round they all lie in the same place, and from the second on they find their sides
            // already used.
            if (i % 50 == 0)
            {
                soup.box(float(round), 0, 0, float(round) + 1.0f, 1, 1);
                continue;
            }
            soup.triangle(corner(random), corner(random), corner(random));
        }
        for (const bool flip : {false, true})
        {
            expectAppendMatchesRules(soup, flip, flip ? "flipped" : "as given");
        }
    }
    Soup closed;
    subdividedBox(closed, 7, 1.0f, true);
    expectAppendMatchesRules(closed, false, "ball");
}

TEST(zvgpMesh, ZeroAreaTriangleKeptOutOfTreeOrRemovedWithItsVertex)
{
    Soup soup;
    const int a = soup.vertex(0, 0, 0), b = soup.vertex(1, 0, 0), c = soup.vertex(0, 1, 0);
    soup.triangle(a, b, c);
    // The three corners are distinct, so the rule about repeated corners does not drop this
    // triangle; it is its lack of area that matters here.
    soup.triangle(a, b, soup.vertex(2, 0, 0)); // collinear
    {
        MeshRef mesh;
        append(*mesh, soup);
        EXPECT_EQ(mesh->m_hasErrors, 1);
        ASSERT_EQ(mesh->m_triangles.getSize(), 2);
        Triangle* degenerate = mesh->m_triangles.getFirst();
        for (int i = 0; i < 4; i++)
        {
            EXPECT_EQ(degenerate->m_plane.getComponent(i), 0.0f);
        }
        // A leaf index of 0 means that a triangle is not in the tree. The zero plane keeps the
        // collinear triangle out, so the tree has one leaf for two triangles.
        mesh->rebuildTrianglesTree(0.0f);
        EXPECT_EQ(degenerate->m_leaf, 0u);
        EXPECT_NE(degenerate->next->m_leaf, 0u);
        EXPECT_EQ(mesh->m_trianglesTree->getNumLeaves(), 1);
    }
    {
        MeshRef mesh;
        // The fourth argument asks for triangles without area to be removed. The vertex at (2, 0,
        // 0), which nothing else uses, goes along with it and leaves 3 vertices.
        append(*mesh, soup, false, true);
        EXPECT_EQ(mesh->m_triangles.getSize(), 1);
        EXPECT_EQ(mesh->m_vertices.getSize(), 3);
    }
}

TEST(zvgpMesh, TreeBoxesGrowByMarginOrHalfPercentOfDiagonal)
{
    Soup soup;
    soup.triangle(soup.vertex(0, 0, 0), soup.vertex(3, 0, 0), soup.vertex(0, 4, 0));
    MeshRef mesh;
    append(*mesh, soup);
    Triangle* t = mesh->m_triangles.getFirst();
    struct Case
    {
        float m_margin;
        float m_grow;
    };
    // The triangle's box measures 3 by 4, so its diagonal is 5 and half a percent of it is 0.025.
    // That is the growth for a margin of 0 and for a negative one, whereas 0.1 is used as it is.
    for (const Case& c : {Case{0.0f, 0.025f}, Case{0.1f, 0.1f}, Case{-1.0f, 0.025f}})
    {
        mesh->rebuildTrianglesTree(c.m_margin);
        ASSERT_NE(t->m_leaf, 0u);
        EXPECT_EQ(mesh->getTreeTriangle(mesh->m_trianglesTree->getLeafData(t->m_leaf)), t);
        const zvAabb& box = mesh->m_trianglesTree->getNode(t->m_leaf).getAabb();
        EXPECT_NEAR(box.m_min.getComponent<0>(), -c.m_grow, 1e-5f) << c.m_margin;
        EXPECT_NEAR(box.m_max.getComponent<1>(), 4.0f + c.m_grow, 1e-5f) << c.m_margin;
        // The triangle is flat in z, yet its box grows there as well. Without this thickness a
        // shape hovering just above the surface would not meet the leaf.
        EXPECT_NEAR(box.m_max.getComponent<2>(), c.m_grow, 1e-5f) << c.m_margin;
    }
}

TEST(zvgpMesh, TreeLeavesNameTheirTrianglesAfterCompaction)
{
    Soup soup;
    for (int i = 0; i < 20; i++)
    {
        soup.box(float(i) * 2.0f, 0, 0, float(i) * 2.0f + 1.0f, 1, 1);
    }
    MeshRef mesh;
    append(*mesh, soup);
    mesh->rebuildTrianglesTree(0.0f);
    EXPECT_EQ(mesh->m_trianglesTree->getNumLeaves(), 240);
    for (Triangle* t = mesh->m_triangles.getFirst(); t; t = t->next)
    {
        // Triangle and leaf name each other: the triangle keeps the leaf's index, and the leaf's
        // data leads back to the triangle. Whatever moves nodes has to update the first, or
        // removing or finding a triangle by its leaf would reach another one.
        ASSERT_NE(t->m_leaf, 0u);
        ASSERT_TRUE(mesh->m_trianglesTree->isLeaf(t->m_leaf));
        EXPECT_EQ(mesh->getTreeTriangle(mesh->m_trianglesTree->getLeafData(t->m_leaf)), t);
    }
}

TEST(zvgpMesh, UnweldedAppendGivesEachReferencedVertexItsOwn)
{
    Soup soup;
    soup.vertex(9, 9, 9); // unreferenced
    const int a = soup.vertex(0, 0, 0, 0.5f), b = soup.vertex(1, 0, 0), c = soup.vertex(0, 1, 0);
    const int d = soup.vertex(1, 1, 0);
    soup.triangle(a, b, c);
    soup.triangle(c, b, d);
    soup.triangle(a, b, soup.vertex(2, 0, 0)); // zero area: nothing made
    zvVector4f columns[4] = {zvVector4f(1, 0, 0, 0), zvVector4f(0, 1, 0, 0), zvVector4f(0, 0, 1, 0),
                             zvVector4f(0, 0, 0, 1)};
    MeshRef mesh;
    mesh->appendGeometryUnwelded(*soup.m_geometry, columns, false);
    EXPECT_EQ(mesh->m_triangles.getSize(), 2);
    // The five vertices are a, b, c, d and the third corner of the triangle without area: an input
    // gets its vertex by being referenced, even if the triangle that names it is not made. The
    // point (9, 9, 9) is referenced by nothing and is left out.
    EXPECT_EQ(mesh->m_vertices.getSize(), 5);
    // No positions are compared here, but triangles that name the same inputs still share
    // vertices, so the side b-c is bound and 4 of the 6 sides are naked.
    EXPECT_EQ(countNakedEdges(*mesh), 4);
    Triangle* second = mesh->m_triangles.getFirst();
    EXPECT_EQ(second->m_partId, 0);
    EXPECT_EQ(second->next->m_partId, 1);
    // Unlike the welding append, which sets w to 1, this one carries the input's w through to the
    // position.
    EXPECT_EQ(second->next->vertices[0]->m_position.getComponent<3>(), 0.5f);

    // The fourth column is the translation. Corner 0 of the newest triangle is c at x = 0 and
    // arrives at 10, so the flip requested along with it exchanges the other two corners and turns
    // the normal to -z.
    columns[3] = zvVector4f(10, 0, 0, 1);
    MeshRef moved;
    moved->appendGeometryUnwelded(*soup.m_geometry, columns, true);
    EXPECT_EQ(moved->m_triangles.getFirst()->vertices[0]->m_position.getComponent<0>(), 10.0f);
    EXPECT_EQ(moved->m_triangles.getFirst()->m_plane.getComponent<2>(), -1.0f);
}

TEST(zvgpMesh, CloneAndAppendMeshCopyTopologyInReverseOrder)
{
    Soup soup;
    soup.box(0, 0, 0, 1, 1, 1);
    MeshRef mesh;
    append(*mesh, soup);
    // The mark is put on the first triangle of the source. Cloning adds records in list order and
    // each goes to the front, so the copy's list is reversed and the mark turns up on its last
    // triangle.
    mesh->m_triangles.getFirst()->m_userData = 42;
    MeshRef copy(mesh->clone());
    EXPECT_TRUE(copy->isClosed());
    EXPECT_EQ(copy->m_vertices.getSize(), 8);
    EXPECT_EQ(copy->m_triangles.getSize(), 12);
    expectConsistentLinks(*copy);
    std::vector<const Vertex*> source = vertexList(*mesh), copied = vertexList(*copy);
    for (size_t i = 0; i < source.size(); i++)
    {
        const Vertex* s = source[i];
        const Vertex* c = copied[copied.size() - 1 - i];
        EXPECT_EQ(s->m_position.getComponent<0>(), c->m_position.getComponent<0>());
        EXPECT_EQ(s->m_position.getComponent<1>(), c->m_position.getComponent<1>());
        EXPECT_EQ(s->m_position.getComponent<2>(), c->m_position.getComponent<2>());
    }
    Triangle* last = copy->m_triangles.getFirst();
    while (last->next)
    {
        last = last->next;
    }
    EXPECT_EQ(last->m_userData, 42);

    MeshRef twice;
    twice->appendMesh(*mesh);
    twice->appendMesh(*mesh);
    EXPECT_EQ(twice->m_triangles.getSize(), 24);
    EXPECT_TRUE(twice->isClosed());
    expectConsistentLinks(*twice);
    // Each copy's triangles reach only their own copy.
    Triangle* t = twice->m_triangles.getFirst();
    const std::vector<const Vertex*> all = vertexList(*twice);
    // The second copy was added last, so its 8 vertices head the list. Links that start outside
    // this range would mean that the copy was joined to the earlier one or to the source.
    const std::vector<const Vertex*> newest(all.begin(), all.begin() + 8);
    for (int i = 0; i < 3; i++)
    {
        const Vertex* twinStart = Edge(t, i).link().start();
        EXPECT_NE(std::find(newest.begin(), newest.end(), twinStart), newest.end());
    }

    // Here the source list is the one that grows. The result of 48 shows that the append stops at
    // the 24 triangles present when it began, instead of chasing its own additions.
    twice->appendMesh(*twice);
    EXPECT_EQ(twice->m_triangles.getSize(), 48);
    EXPECT_TRUE(twice->isClosed());
}

TEST(zvgpMesh, AppendToGeometry)
{
    MeshRef mesh;
    mesh->newVertex(zvVector4f(0, 0, 0));
    Soup out;
    mesh->appendToGeometry(*out.m_geometry, false);
    // A vertex alone does not reach the geometry: a mesh without triangles writes nothing.
    EXPECT_EQ(out.m_geometry->m_vertices.getSize(), 0);

    Soup soup;
    soup.triangle(soup.vertex(0, 0, 0), soup.vertex(1, 0, 0), soup.vertex(0, 1, 0), 7);
    MeshRef tri;
    append(*tri, soup);
    // A point already in the output forces the written indices to be offset by one. Without it, a
    // method that forgot to add the earlier vertex count would pass.
    out.vertex(5, 5, 5);
    tri->appendToGeometry(*out.m_geometry, true);
    ASSERT_EQ(out.m_geometry->m_vertices.getSize(), 4);
    ASSERT_EQ(out.m_geometry->m_triangles.getSize(), 1);
    const zvGeometry::Triangle& gt = out.m_geometry->m_triangles[0];
    EXPECT_EQ(gt.m_material, 7);
    const Triangle* t = tri->m_triangles.getFirst();
    const zvVector4f* v = out.m_geometry->m_vertices.begin();
    // Vertices are written in an order of the mesh's own, so corners are compared through the
    // indices. With flipping on, the mesh's corners 0, 1 and 2 become a, c and b.
    EXPECT_EQ(v[gt.m_a].getComponent<0>(), t->vertices[0]->m_position.getComponent<0>());
    EXPECT_EQ(v[gt.m_b].getComponent<1>(), t->vertices[2]->m_position.getComponent<1>());
    EXPECT_EQ(v[gt.m_c].getComponent<0>(), t->vertices[1]->m_position.getComponent<0>());

    // A triangle naming a vertex outside the list is reported and skipped.
    Vertex* stray = tri->newVertex(zvVector4f(3, 3, 3));
    Triangle* broken =
        tri->newTriangle(stray, tri->m_vertices.getFirst()->next, tri->m_vertices.getFirst()->next->next);
    // The stray vertex leaves the list while the triangle still points to it, which is the
    // inconsistency wanted here. The first list entry was the stray itself, so the triangle's
    // other two corners, taken by next, are ordinary listed vertices.
    tri->m_vertices.release(stray);
    Soup broke;
    {
        zvTest::MessageCapture capture;
        tri->appendToGeometry(*broke.m_geometry, false);
        EXPECT_TRUE(capture.hasId(0x2B587F3C));
    }
    EXPECT_EQ(broke.m_geometry->m_triangles.getSize(), 1);
    tri->removeTriangle(broken);
}

TEST(zvgpMesh, ConvexHullOfVertices)
{
    struct Case
    {
        std::vector<zvVector4f> m_points;
        bool m_result;
        bool m_hull;
        float m_volume;
    };
    // Four points in general position give a hull of volume 1/6. Three points succeed without
    // making a hull, whereas four points in one plane fail. A true result therefore does not
    // promise a hull, and the caller has to test getConvexHull as well.
    const Case cases[] = {
        {{zvVector4f(0, 0, 0), zvVector4f(1, 0, 0), zvVector4f(0, 1, 0), zvVector4f(0, 0, 1)}, true, true, 1.0f / 6},
        {{zvVector4f(0, 0, 0), zvVector4f(1, 0, 0), zvVector4f(0, 1, 0)}, true, false, 0.0f},
        {{zvVector4f(0, 0, 0), zvVector4f(1, 0, 0), zvVector4f(0, 1, 0), zvVector4f(1, 1, 0)}, false, false, 0.0f},
    };
    for (const Case& c : cases)
    {
        MeshRef mesh;
        for (const zvVector4f& p : c.m_points)
        {
            mesh->newVertex(p);
        }
        EXPECT_EQ(mesh->buildConvexHull(), c.m_result);
        EXPECT_EQ(mesh->getConvexHull() != nullptr, c.m_hull);
        EXPECT_NEAR(mesh->getConvexHullVolume().getReal(), c.m_volume, 1e-5f);
    }

    Soup soup;
    soup.box(0, 0, 0, 2, 1, 1);
    MeshRef mesh;
    append(*mesh, soup);
    ASSERT_TRUE(mesh->buildConvexHull());
    EXPECT_NEAR(mesh->getConvexHullVolume().getReal(), 2.0f, 1e-4f);
    // Nothing is orphaned in a closed box, so nothing is removed and the hull survives. The append
    // further down does add vertices, and then the stored hull is dropped because it would no
    // longer cover them.
    EXPECT_EQ(mesh->removeOrphanVertices(), 0);
    EXPECT_NE(mesh->getConvexHull(), nullptr);
    MeshRef fromHull;
    fromHull->appendConvexHull(*mesh->getConvexHull());
    EXPECT_TRUE(fromHull->isClosed());
    EXPECT_EQ(fromHull->m_vertices.getSize(), 8);
    append(*mesh, soup);
    EXPECT_EQ(mesh->getConvexHull(), nullptr);
}

namespace
{
    /// The outer surface of a set of unit voxels: each face no other voxel covers, as two triangles.
    void voxelSurface(Soup& soup, const std::vector<std::array<int, 3>>& voxels)
    {
        auto filled = [&](int x, int y, int z) {
            return std::find(voxels.begin(), voxels.end(), std::array<int, 3>{x, y, z}) != voxels.end();
        };
        // Faces share a vertex at each grid point, so the sides of neighbouring faces join by
        // index. Voxels that touch along an edge alone would bring four faces to that edge, and
        // the surface could not be closed; the lists used here avoid that.
        std::map<std::array<int, 3>, int> index;
        auto vertex = [&](int x, int y, int z)
        {
            const std::array<int, 3> k{x, y, z};
            auto it = index.find(k);
            if (it != index.end())
            {
                return it->second;
            }
            const int i = soup.vertex(float(x), float(y), float(z));
            index[k] = i;
            return i;
        };
        for (const auto& v : voxels)
        {
            for (int axis = 0; axis < 3; axis++)
            {
                for (int side = 0; side < 2; side++)
                {
                    std::array<int, 3> n = v;
                    n[axis] += side ? 1 : -1;
                    if (filled(n[0], n[1], n[2]))
                    {
                        continue;
                    }
                    // Taking the other two axes in cyclic order makes u, w and axis a right-handed
                    // set. For axis 2 they are x and y, and the corners (0,0), (1,0), (1,1) turn
                    // counterclockwise seen from +z. That order faces outward on the far side, and
                    // the near side needs the reverse.
                    const int u = (axis + 1) % 3, w = (axis + 2) % 3;
                    int q[4];
                    const int corners[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
                    for (int c = 0; c < 4; c++)
                    {
                        std::array<int, 3> p = v;
                        p[axis] += side;
                        p[u] += corners[c][0];
                        p[w] += corners[c][1];
                        q[c] = vertex(p[0], p[1], p[2]);
                    }
                    if (side)
                    {
                        soup.triangle(q[0], q[1], q[2]);
                        soup.triangle(q[0], q[2], q[3]);
                    }
                    else
                    {
                        soup.triangle(q[0], q[2], q[1]);
                        soup.triangle(q[0], q[3], q[2]);
                    }
                }
            }
        }
    }

    // The sphere has two poles and rings - 1 circles between them, giving 2 * segments * (rings -
    // 1) triangles: 352 for 12 by 16, and 13632 for 72 by 96. It needs at least 2 rings, since the
    // fans at the poles read the first and last circle.
    void uvSphere(Soup& soup, int rings, int segments, float radius)
    {
        const int north = soup.vertex(0, 0, radius);
        std::vector<int> ring;
        for (int j = 1; j < rings; j++)
        {
            const float theta = 3.14159265f * float(j) / float(rings);
            for (int i = 0; i < segments; i++)
            {
                const float phi = 2.0f * 3.14159265f * float(i) / float(segments);
                ring.push_back(soup.vertex(radius * std::sin(theta) * std::cos(phi),
                                           radius * std::sin(theta) * std::sin(phi), radius * std::cos(theta)));
            }
        }
        const int south = soup.vertex(0, 0, -radius);
        // Circles are numbered from 1 and stored one after another, and i wraps around, so i + 1
        // on the last segment returns to the first vertex and the surface closes without a seam.
        auto at = [&](int j, int i) { return ring[size_t((j - 1) * segments + (i % segments))]; };
        for (int i = 0; i < segments; i++)
        {
            soup.triangle(north, at(1, i), at(1, i + 1));
            soup.triangle(south, at(rings - 1, i + 1), at(rings - 1, i));
            for (int j = 1; j + 1 < rings; j++)
            {
                soup.triangle(at(j, i), at(j + 1, i), at(j + 1, i + 1));
                soup.triangle(at(j, i), at(j + 1, i + 1), at(j, i + 1));
            }
        }
    }

    /// Inside by the generalised winding number: the solid angles of all triangles.
    bool windingInside(const zvgpMesh& mesh, const zvVector4f& p)
    {
        double total = 0.0;
        for (const Triangle* t = mesh.m_triangles.getFirst(); t; t = t->next)
        {
            double v[3][3];
            double l[3];
            for (int k = 0; k < 3; k++)
            {
                for (int c = 0; c < 3; c++)
                {
                    v[k][c] = double(t->vertices[k]->m_position.getComponent(c)) - double(p.getComponent(c));
                }
                l[k] = std::sqrt(v[k][0] * v[k][0] + v[k][1] * v[k][1] + v[k][2] * v[k][2]);
            }
            const double det = v[0][0] * (v[1][1] * v[2][2] - v[1][2] * v[2][1]) -
                               v[0][1] * (v[1][0] * v[2][2] - v[1][2] * v[2][0]) +
                               v[0][2] * (v[1][0] * v[2][1] - v[1][1] * v[2][0]);
            auto dot = [&](int a, int b) { return v[a][0] * v[b][0] + v[a][1] * v[b][1] + v[a][2] * v[b][2]; };
            const double den = l[0] * l[1] * l[2] + dot(0, 1) * l[2] + dot(1, 2) * l[0] + dot(2, 0) * l[1];
            // The determinant over den is the tangent of half the solid angle, hence the factor 2.
            // atan2 keeps the quadrant when den is negative, which happens for triangles seen from
            // close by.
            total += 2.0 * std::atan2(det, den);
        }
        return total / (4.0 * 3.14159265358979) > 0.5;
    }

    MeshRef locatedTriangle()
    {
        Soup soup;
        soup.triangle(soup.vertex(0, 0, 0), soup.vertex(1, 0, 0), soup.vertex(0, 1, 0));
        MeshRef mesh;
        append(*mesh, soup);
        mesh->rebuildTrianglesTree(0.0f);
        mesh->assignVertexNormals();
        return mesh;
    }
} // namespace

TEST(zvgpMesh, LocateAgainstOneTriangle)
{
    MeshRef mesh = locatedTriangle();
    struct Case
    {
        zvVector4f m_point;
        float m_distanceSquared;
        int m_type;
        int m_index;
        float m_sign;
    };
    // The types are 1 for the face, 2 for a side and 3 for a corner, with the index naming which
    // one. From (0.5, -1, 0.5) the nearest point is (0.5, 0, 0) on side 0, at 1 + 0.25 = 1.25
    // squared. Points exactly on the surface or in its plane get the sign -1, so the boundary
    // counts as inside.
    const Case cases[] = {
        {zvVector4f(0.2f, 0.2f, 1.0f), 1.0f, 1, 0, 1.0f},    {zvVector4f(0.2f, 0.2f, -1.0f), 1.0f, 1, 0, -1.0f},
        {zvVector4f(2.0f, -1.0f, 0.0f), 2.0f, 3, 1, -1.0f},  {zvVector4f(0.5f, -1.0f, 0.5f), 1.25f, 2, 0, 1.0f},
        {zvVector4f(0.25f, 0.25f, 0.0f), 0.0f, 1, 0, -1.0f}, {zvVector4f(1.0f, 0.0f, 0.0f), 0.0f, 3, 1, -1.0f},
    };
    for (const Case& c : cases)
    {
        // The tree is an accelerator alone: each case has to give the same region and sign when
        // the triangles are searched one after another.
        for (bool useTree : {true, false})
        {
            zvgpMesh::Location location;
            mesh->computeLocation(c.m_point, location, useTree);
            EXPECT_NEAR(location.m_distanceSquared.getReal(), c.m_distanceSquared, 1e-5f);
            EXPECT_EQ(location.m_region.m_type, c.m_type);
            EXPECT_EQ(location.m_region.m_feature.m_index, c.m_index);
            EXPECT_EQ(location.m_sign.getReal(), c.m_sign) << c.m_point.getComponent<0>();
        }
    }
    zvVector4f direction;
    zvVector4fComparison inside;
    // locate returns the plain distance, not its square, and the direction points from the surface
    // to the query point, here straight up.
    EXPECT_NEAR(mesh->locate(zvVector4f(0.2f, 0.2f, 1.0f), direction, inside).getReal(), 1.0f, 1e-6f);
    EXPECT_FALSE(inside.anyIsSet());
    EXPECT_NEAR(direction.getComponent<2>(), 1.0f, 1e-6f);
    EXPECT_NEAR(direction.getComponent<0>(), 0.0f, 1e-6f);
    mesh->locate(zvVector4f(0.2f, 0.2f, -1.0f), direction, inside);
    EXPECT_TRUE(inside.allAreSet());
}

TEST(zvgpMesh, LocateWithoutNormalsOrTriangles)
{
    Soup soup;
    soup.triangle(soup.vertex(0, 0, 0), soup.vertex(1, 0, 0), soup.vertex(0, 1, 0));
    MeshRef mesh;
    append(*mesh, soup);
    mesh->rebuildTrianglesTree(0.0f);
    zvVector4f direction;
    zvVector4fComparison inside;
    {
        zvTest::MessageCapture capture;
        mesh->locate(zvVector4f(0, 0, 1), direction, inside);
        mesh->locate(zvVector4f(0, 0, 2), direction, inside);
        // The missing normals are reported on each call, not once per mesh, so two queries give
        // two messages.
        EXPECT_EQ(capture.countId(0x672B48D7), 2);
        EXPECT_TRUE(capture.contains("assignVertexNormals not called"));
    }
    MeshRef empty;
    empty->assignVertexNormals();
    // The empty mesh has had its normals assigned, so nothing is amiss but the lack of triangles.
    // The distance is then one exact value, compared by its bits, and no point counts as inside.
    EXPECT_EQ(std::bit_cast<zvUint32>(empty->locate(zvVector4f(0, 0, 1), direction, inside).getReal()), 0x7F7FFFEEu);
    EXPECT_FALSE(inside.anyIsSet());
}

TEST(zvgpMesh, DegenerateCornersLeaveZeroNormal)
{
    MeshRef mesh;
    Vertex* a = mesh->newVertex(zvVector4f(0, 0, 0));
    Vertex* b = mesh->newVertex(zvVector4f(1, 0, 0));
    Vertex* c = mesh->newVertex(zvVector4f(2, 0, 0));
    mesh->newTriangle(a, b, c);
    mesh->assignVertexNormals();
    // Normalising a zero sum would give values that are not numbers, and the comparison with 0
    // would fail on them. The flag is set all the same, since assigning was carried out.
    EXPECT_EQ(a->m_normal.lengthSquared<4>().getReal(), 0.0f);
    EXPECT_EQ(mesh->m_normalsAssigned, 1);
}

TEST(zvgpMesh, LocationMatchesBruteForceAndWindingOnClosedMeshes)
{
    std::vector<Soup*> soups;
    soups.push_back(new Soup());
    // A convex box, a rounded body and an angular one with an inner corner. The last matters for
    // the sign: near an inner corner the nearest feature can be a side or corner where the normals
    // of the adjoining faces pull in different directions.
    voxelSurface(*soups.back(), {{0, 0, 0}});
    soups.push_back(new Soup());
    uvSphere(*soups.back(), 12, 16, 1.5f);
    soups.push_back(new Soup());
    voxelSurface(*soups.back(), {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {0, 1, 0}, {0, 2, 0}});
    std::mt19937 rng(1234);
    for (Soup* soup : soups)
    {
        MeshRef mesh;
        append(*mesh, *soup);
        ASSERT_TRUE(mesh->isClosed());
        ASSERT_EQ(mesh->m_hasErrors, 0);
        mesh->rebuildTrianglesTree(0.0f);
        mesh->assignVertexNormals();
        const zvAabb box = mesh->getVerticesAabb();
        std::uniform_real_distribution<float> unit(-0.3f, 1.3f);
        for (int n = 0; n < 300; n++)
        {
            zvVector4f p;
            for (int i = 0; i < 3; i++)
            {
                const float lo = box.m_min.getComponent(i), hi = box.m_max.getComponent(i);
                // The range from -0.3 to 1.3 stretches the box by 30 percent at each end: with
                // bounds 0 and 2, points fall between -0.6 and 2.6. So both inside and outside
                // points occur.
                p.setComponent(i, lo + (hi - lo) * unit(rng));
            }
            p.setComponent<3>(0.0f);
            float brute = ZV_REAL_MAX;
            for (const Triangle* t = mesh->m_triangles.getFirst(); t; t = t->next)
            {
                zvSimdReal d2;
                zvVector4f dir;
                zvGeometryProcessing::pointTriangleDistanceSquared(
                    d2, p, t->vertices[0]->m_position, t->vertices[1]->m_position, t->vertices[2]->m_position, dir);
                brute = std::min(brute, d2.getReal());
            }
            zvgpMesh::Location withTree, linear;
            mesh->computeLocation(p, withTree, true);
            mesh->computeLocation(p, linear, false);
            // The location reports squared distances below 1.1920929e-7 as 0, so the plain minimum
            // is cut off at the same value before it is compared exactly.
            EXPECT_EQ(withTree.m_distanceSquared.getReal(), brute < 1.1920929e-7f ? 0.0f : brute);
            EXPECT_EQ(linear.m_distanceSquared.getReal(), withTree.m_distanceSquared.getReal());
            // Within 0.01 of the surface rounding can tip the winding sum either way, so there
            // only the distance is checked and not the sign.
            if (brute > 1e-4f)
            {
                EXPECT_EQ(withTree.m_sign.getReal() < 0.0f, windingInside(*mesh, p))
                    << p.getComponent<0>() << " " << p.getComponent<1>() << " " << p.getComponent<2>();
            }
        }
    }
    for (Soup* soup : soups)
    {
        delete soup;
    }
}

// The tree's walk prunes by bounds that hug the surface; whatever it prunes, it must find
// what the plain search finds: near the surface, far from it, at the centre, and on a mesh
// far from the origin where rounding is coarse. Equally near triangles go to the first in the
// boxes' order, not the list's: the same mesh whose turned boxes were refused names the winner.
TEST(zvgpMesh, TreeLocationMatchesTheLinearSearchOnFineMeshes)
{
    struct Case
    {
        float m_x, m_y, m_z, m_radius;
    };
    const Case cases[] = {{0.0f, 0.0f, 0.0f, 1.0f}, {1000.0f, -500.0f, 250.0f, 0.5f}};
    std::mt19937 rng(77);
    for (const Case& c : cases)
    {
        Soup soup;
        // Over 8192 triangles: the size from which the tree's nodes get their turned boxes.
        uvSphere(soup, 72, 96, c.m_radius);
        for (zvVector4f& v : soup.m_geometry->m_vertices)
        {
            // The shift is applied to the finished points, so they are rounded at the new place.
            // Around x = 1000 a float steps by about 6e-5, which makes small triangles slightly
            // irregular and puts the pruning bounds under strain.
            v.add(zvVector4f(c.m_x, c.m_y, c.m_z, 0.0f));
        }
        MeshRef mesh, boxesOnly;
        append(*mesh, soup);
        append(*boxesOnly, soup);
        mesh->rebuildTrianglesTree(0.0f);
        mesh->assignVertexNormals();
        const int numNodes = mesh->m_trianglesTree->m_nodes.getSize();
        // One block of turned boxes holds a LocateFrame for each tree node. Refusing requests of
        // exactly that size denies this block and lets the tree itself be built, which is why the
        // node count is taken from the other mesh first.
        zvTest::RefuseOneSizeAllocator refusing(zvMemoryRouter::getInstance().heap(),
                                                numNodes * int(sizeof(zvgpMesh::LocateFrame)));
        {
            zvTest::ScopedHeap scope(refusing);
            boxesOnly->rebuildTrianglesTree(0.0f);
        }
        // If no request of that size had been made, both meshes would use the same walk and the
        // comparison below would prove nothing.
        ASSERT_GT(refusing.m_refused, 0);
        ASSERT_EQ(boxesOnly->m_trianglesTree->m_nodes.getSize(), numNodes);
        boxesOnly->assignVertexNormals();
        // The two meshes hold different records, but both were filled from the same soup, so the
        // position in the list identifies the same triangle in each.
        auto listIndices = [](const zvgpMesh& m)
        {
            std::map<const Triangle*, int> index;
            for (const Triangle* t = m.m_triangles.getFirst(); t; t = t->next)
            {
                index.emplace(t, int(index.size()));
            }
            return index;
        };
        const std::map<const Triangle*, int> meshIndex = listIndices(*mesh), boxesIndex = listIndices(*boxesOnly);
        std::normal_distribution<float> axis(0.0f, 1.0f);
        // Factors of the sphere's radius, taken in turn. At 0 nearly everything is equally near
        // and little can be pruned, at 0.9999 and 1.0001 the bounds are almost touching, and 50 is
        // far away where distances differ little in relation to their size.
        const float radii[] = {0.0f, 0.3f, 0.9f, 0.9999f, 1.0f, 1.0001f, 1.1f, 2.0f, 50.0f};
        for (int n = 0; n < 400; n++)
        {
            // Three normally distributed components, normalised, give directions spread evenly
            // over the sphere, which uniform ones would crowd towards the corners of a cube.
            zvVector4f p(axis(rng), axis(rng), axis(rng), 0.0f);
            p.normalize<3>();
            p.setMul(p, zvSimdReal(c.m_radius * radii[n % 9]));
            p.add(zvVector4f(c.m_x, c.m_y, c.m_z, 0.0f));
            zvgpMesh::Location withTree, linear, byBoxes;
            mesh->computeLocation(p, withTree, true);
            mesh->computeLocation(p, linear, false);
            boxesOnly->computeLocation(p, byBoxes, true);
            // The distance has to match the linear search exactly, but the triangle is compared
            // with the tree without turned boxes instead, since among equally near triangles the
            // list order may name a different one.
            ASSERT_EQ(withTree.m_distanceSquared.getReal(), linear.m_distanceSquared.getReal()) << n;
            EXPECT_EQ(withTree.m_sign.getReal(), linear.m_sign.getReal()) << n;
            EXPECT_EQ(withTree.m_region.m_type, linear.m_region.m_type) << n;
            EXPECT_EQ(meshIndex.at(withTree.m_region.m_feature.m_triangle),
                      boxesIndex.at(byBoxes.m_region.m_feature.m_triangle))
                << n;
            EXPECT_EQ(withTree.m_region.m_feature.m_index, byBoxes.m_region.m_feature.m_index) << n;
        }
    }
}

// Triangles inserted one past another make a tree deeper than the walk's fixed stack: with
// the scratch for the pending nodes beyond it refused, location still names the nearest.
TEST(zvgpMesh, LocationWithItsPendingNodesRefusedStaysRight)
{
    MeshRef mesh;
    auto add = [&mesh](float x)
    {
        return mesh->newTriangle(mesh->newVertex(zvVector4f(x, 0.0f, 0.0f)),
                                 mesh->newVertex(zvVector4f(x + 1.0f, 0.0f, 0.0f)),
                                 mesh->newVertex(zvVector4f(x, 1.0f, 0.0f)));
    };
    add(0.0f);
    // The tree is built while there is a single triangle, and the other 7999 are inserted one at a
    // time. Rebuilding at the end would balance the tree, and the walk would no longer need more
    // than its fixed stack.
    mesh->rebuildTrianglesTree(0.0f);
    for (int k = 1; k < 8000; k++)
    {
        mesh->insertTreeTriangle(add(2.0f * float(k)), 0.0f);
    }
    mesh->assignVertexNormals();
    zvMemoryRouter& router = zvMemoryRouter::getInstance();
    zvMemoryAllocator& temp = router.temp();
    int asked = 0;
    for (int q = 0; q < 160; q++)
    {
        // Triangles start at the even x, so x = 100q + 0.2 lies above the one numbered 50q, at
        // height 0.5. The nearest triangle is thus unique, and the check by pointer below cannot
        // fail on a tie.
        const float x = 100.0f * float(q) + 0.2f;
        const zvVector4f p(x, 0.2f, 0.5f);
        zvgpMesh::Location linear, withTree;
        mesh->computeLocation(p, linear, false);
        zvTest::FailingAllocator counting, refusing(0);
        router.setTemp(&counting);
        mesh->computeLocation(p, withTree, true);
        router.setTemp(&refusing);
        // The same location is filled a second time, now with the scratch refused, so the
        // comparisons below judge the refused walk. The first run serves to count the requests.
        mesh->computeLocation(p, withTree, true);
        router.setTemp(&temp);
        asked += counting.getNumAllocations();
        EXPECT_EQ(withTree.m_distanceSquared.getReal(), linear.m_distanceSquared.getReal()) << x;
        EXPECT_EQ(withTree.m_region.m_feature.m_triangle, linear.m_region.m_feature.m_triangle) << x;
    }
    // At least one query must have asked for scratch, otherwise the refusal was never met and the
    // test would pass without testing it.
    EXPECT_GT(asked, 0);
}

// A triangle added to the tree after its rebuild is found, and found nearest.
TEST(zvgpMesh, LocationFindsATriangleInsertedAfterTheRebuild)
{
    Soup soup;
    uvSphere(soup, 64, 80, 1.0f);
    MeshRef mesh;
    append(*mesh, soup);
    mesh->rebuildTrianglesTree(0.0f);
    // The new triangle lies at z = 2, one unit above the sphere's top, and the query point at z =
    // 2.25. The distance is 0.25 and its square 0.0625, while the sphere is more than 1 away.
    Triangle* t =
        mesh->newTriangle(mesh->newVertex(zvVector4f(0.0f, 0.0f, 2.0f)), mesh->newVertex(zvVector4f(1.0f, 0.0f, 2.0f)),
                          mesh->newVertex(zvVector4f(0.0f, 1.0f, 2.0f)));
    mesh->insertTreeTriangle(t, 0.0f);
    // Normals are assigned after the insertion, so the three new vertices receive theirs too; the
    // sign of a location depends on them.
    mesh->assignVertexNormals();
    zvgpMesh::Location location;
    mesh->computeLocation(zvVector4f(0.2f, 0.2f, 2.25f), location, true);
    EXPECT_EQ(location.m_region.m_feature.m_triangle, t);
    EXPECT_NEAR(location.m_distanceSquared.getReal(), 0.0625f, 1e-6f);
}

TEST(zvgpMesh, ProjectionsApproachTheTargetFromBothSides)
{
    Soup soup;
    voxelSurface(soup, {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}, {0, 0, 1}, {1, 0, 1}, {0, 1, 1}, {1, 1, 1}});
    MeshRef mesh;
    append(*mesh, soup);
    mesh->rebuildTrianglesTree(0.0f);
    mesh->assignVertexNormals();
    struct Case
    {
        zvVector4f m_start;
        float m_target;
    };
    const Case cases[] = {
        {zvVector4f(1.0f, 1.0f, 2.5f), 0.1f},
        {zvVector4f(1.0f, 1.0f, 1.2f), 0.1f},  // inside, moving out
        {zvVector4f(1.0f, 1.0f, 1.8f), -0.3f}, // inside, moving in
        {zvVector4f(1.0f, 1.0f, 2.5f), -0.1f},
    };
    for (const Case& c : cases)
    {
        // The eight voxels form a cube with its top at z = 2, and all starts lie nearest to that
        // face, so the signed distance is z - 2: 0.5 at 2.5, and -0.8 at 1.2.
        const float before = c.m_start.getComponent<2>() - 2.0f;
        zvVector4f p = c.m_start;
        zvSimdReal d;
        mesh->projectToOffset(d, c.m_target, p, 16);
        // The iterates are averaged, so the result lies between the start and the target.
        EXPECT_LT(std::fabs(d.getReal() - c.m_target), 0.5f * std::fabs(before - c.m_target))
            << c.m_start.getComponent<2>() << " " << c.m_target;
        EXPECT_EQ(d.getReal() > c.m_target, before > c.m_target);

        zvVector4f q = c.m_start;
        mesh->projectAlongDirection(d, c.m_target, zvVector4f(0, 0, 1), q, 4);
        // Along a fixed direction the move is straight, so four steps reach the target closely and
        // leave x where it was.
        EXPECT_NEAR(q.getComponent<2>(), 2.0f + c.m_target, 1e-5f) << c.m_start.getComponent<2>();
        EXPECT_NEAR(q.getComponent<0>(), 1.0f, 1e-6f);
    }
    // No iterations: located once, nothing moved.
    zvVector4f p(1.0f, 1.0f, 2.5f);
    zvSimdReal d;
    // With no iterations the point stays put, but the distance is still written, so a caller may
    // use this as a plain query.
    mesh->projectToOffset(d, 0.0f, p, 0);
    EXPECT_EQ(p.getComponent<2>(), 2.5f);
    EXPECT_NEAR(d.getReal(), 0.5f, 1e-6f);
}

TEST(zvgpMesh, RegionsAreConnected)
{
    Soup soup;
    voxelSurface(soup, {{0, 0, 0}});
    MeshRef mesh;
    append(*mesh, soup);
    mesh->rebuildTrianglesTree(0.0f);
    mesh->assignVertexNormals();
    zvgpMesh::Location a, b, corner, none;
    mesh->computeLocation(zvVector4f(0.3f, 0.5f, 1.5f), a, true);
    mesh->computeLocation(zvVector4f(0.7f, 0.5f, 1.5f), b, true);
    // The nearest point to this query is the cube's vertex at the origin, which gives a corner
    // region, type 3, on the far side from the other two.
    mesh->computeLocation(zvVector4f(-1.0f, -1.0f, -1.0f), corner, true);
    ASSERT_EQ(corner.m_region.m_type, 3);
    const zvgpMesh::Location::Region* same[] = {&a.m_region, &b.m_region};
    const zvgpMesh::Location::Region* apart[] = {&a.m_region, &corner.m_region};
    const zvgpMesh::Location::Region* withNone[] = {&a.m_region, &none.m_region};
    EXPECT_TRUE(zvgpMesh::regionsAreConnected(same, 2));
    // Each region's own triangle is among the touched ones: only an empty region fails.
    EXPECT_TRUE(zvgpMesh::regionsAreConnected(apart, 2));
    EXPECT_FALSE(zvgpMesh::regionsAreConnected(withNone, 2));
    EXPECT_TRUE(zvgpMesh::regionsAreConnected(apart, 1));
}

TEST(zvgpMesh, FloodFillNumbersPartsByConnectivityOrMaterial)
{
    MeshRef empty;
    EXPECT_EQ(empty->floodFillDetachedParts(), 0);

    Soup two;
    two.box(0, 0, 0, 1, 1, 1);
    two.box(3, 0, 0, 4, 1, 1);
    two.triangle(two.vertex(9, 9, 9), two.vertex(10, 9, 9), two.vertex(9, 10, 9));
    MeshRef mesh;
    append(*mesh, two);
    // The second pass starts from triangles that already carry part ids. It must number them
    // afresh and come to the same result, not take the old ids as visited marks.
    for (int pass = 0; pass < 2; pass++)
    {
        EXPECT_EQ(mesh->floodFillDetachedParts(), 3);
        // The list runs newest first: the lone triangle, then the second box, then the first.
        const Triangle* t = mesh->m_triangles.getFirst();
        EXPECT_EQ(t->m_partId, 0);
        for (int i = 0; i < 12; i++)
        {
            t = t->next;
            EXPECT_EQ(t->m_partId, 1);
        }
        for (t = t->next; t; t = t->next)
        {
            EXPECT_EQ(t->m_partId, 2);
        }
    }

    Soup colours;
    colours.box(0, 0, 0, 1, 1, 1, 10);
    MeshRef cube;
    append(*cube, colours);
    EXPECT_EQ(cube->floodFillDetachedParts(), 1);
    EXPECT_EQ(cube->getNumParts(), 1);
    EXPECT_EQ(cube->floodFillDetachedOrMaterialBoundariesParts(), 6);
    for (const Triangle* t = cube->m_triangles.getFirst(); t; t = t->next)
    {
        for (const Triangle* u = cube->m_triangles.getFirst(); u; u = u->next)
        {
            // Over all pairs, two triangles are in the same part exactly when their materials
            // agree. This catches both a part that spills across a material boundary and a face
            // split in two.
            EXPECT_EQ(t->m_partId == u->m_partId, t->m_material == u->m_material);
        }
    }
}

TEST(zvgpMesh, BuildPlanesGrowsFromTheLargestTriangle)
{
    {
        Soup soup;
        const int a = soup.vertex(0, 0, 0), b = soup.vertex(1, 0, 0), c = soup.vertex(1, 1, 0);
        const int d = soup.vertex(0, 2, 0);
        soup.triangle(a, b, c);
        soup.triangle(a, c, d); // larger
        MeshRef mesh;
        append(*mesh, soup);
        // The second triangle has area 1 against 0.5 for the first, so it is the root from which
        // the plane grows over the shared side. Both end up with plane index 0.
        EXPECT_EQ(mesh->buildPlanes(0.999f, 1e-3f, true), 1);
        ASSERT_EQ(mesh->m_planeRoots.getSize(), 1);
        EXPECT_EQ(mesh->m_planeRoots[0], mesh->m_triangles.getFirst());
        for (const Triangle* t = mesh->m_triangles.getFirst(); t; t = t->next)
        {
            EXPECT_EQ(t->m_planeIndex, 0);
        }
        // Removing the plane takes both of its triangles but leaves their vertices; those go with
        // removeOrphanVertices.
        mesh->removePlane(0);
        EXPECT_EQ(mesh->m_triangles.getSize(), 0);
        EXPECT_EQ(mesh->m_vertices.getSize(), 4);
    }
    Soup soup;
    soup.box(0, 0, 0, 1, 1, 1, 0);
    for (int i = 0; i < 12; i++)
    {
        // One material for the whole box leaves the normals as the only thing that separates the
        // planes, which gives one per face.
        soup.m_geometry->m_triangles[i].m_material = 0;
    }
    MeshRef mesh;
    append(*mesh, soup);
    EXPECT_EQ(mesh->buildPlanes(0.999f, 1e-3f, true), 6);
    // The last argument makes a change of material a boundary. The odd triangle then becomes a
    // plane of its own, 6 + 1 = 7, and without the argument it joins its face again.
    mesh->m_triangles.getFirst()->m_material = 5;
    EXPECT_EQ(mesh->buildPlanes(0.999f, 1e-3f, true), 7);
    EXPECT_EQ(mesh->buildPlanes(0.999f, 1e-3f, false), 6);

    // A zero plane roots nothing and keeps -1.
    Triangle* t = mesh->m_triangles.getFirst();
    // The other triangle of that face still roots the plane, so the count stays 6. The zeroed one
    // must have its index from the previous run reset to -1, or it would go on naming a plane it
    // was not assigned to.
    t->m_plane.setZero();
    EXPECT_EQ(mesh->buildPlanes(0.999f, 1e-3f, false), 6);
    EXPECT_EQ(t->m_planeIndex, -1);
}

TEST(zvgpMesh, AreaOrderings)
{
    Soup soup;
    for (float area : {1.0f, 3.0f, 2.0f})
    {
        // The x offset grows by 30 per triangle, 0, 30 and 60, and the longest base is 6, so the
        // triangles share nothing. A base of twice the area and a height of 1 give exactly the
        // area wanted.
        const float x = float(soup.m_geometry->m_vertices.getSize()) * 10.0f;
        soup.triangle(soup.vertex(x, 0, 0), soup.vertex(x + 2.0f * area, 0, 0), soup.vertex(x, 1, 0));
    }
    auto areas = [](const zvgpMesh& mesh)
    {
        std::vector<float> out;
        for (const Triangle* t = mesh.m_triangles.getFirst(); t; t = t->next)
        {
            out.push_back(std::round(
                (t->vertices[1]->m_position.getComponent<0>() - t->vertices[0]->m_position.getComponent<0>()) * 0.5f));
        }
        return out;
    };
    MeshRef mesh;
    append(*mesh, soup);
    EXPECT_EQ(areas(*mesh), (std::vector<float>{2, 3, 1}));
    // The sign of the argument picks the order: positive puts the largest first, negative the
    // smallest, and zero leaves the list as it is.
    mesh->sortTrianglesByArea(1.0f);
    EXPECT_EQ(areas(*mesh), (std::vector<float>{3, 2, 1}));
    mesh->sortTrianglesByArea(-1.0f);
    EXPECT_EQ(areas(*mesh), (std::vector<float>{1, 2, 3}));
    mesh->sortTrianglesByArea(0.0f);
    EXPECT_EQ(areas(*mesh), (std::vector<float>{1, 2, 3}));
    // Sorting relinks the records, so the new head must not keep the prev link from its former
    // place.
    EXPECT_EQ(mesh->m_triangles.getFirst()->prev, nullptr);

    zvArray<Triangle*> sorted;
    mesh->collectTrianglesByArea(sorted, false);
    ASSERT_EQ(sorted.getSize(), 3);
    // The list is ascending at this point, so its third entry is the largest; the collected array
    // starts with it and is in descending order.
    EXPECT_EQ(sorted[0], mesh->m_triangles.getFirst()->next->next);

    MeshRef empty;
    zvTest::MessageCapture capture;
    // The array still holds three triangles from before. Collecting from an empty mesh clears it
    // and reports nothing.
    empty->collectTrianglesByArea(sorted, true);
    EXPECT_EQ(sorted.getSize(), 0);
    EXPECT_TRUE(capture.lines().empty());
}

TEST(zvgpMesh, PairTrianglesIntoConvexQuadrilaterals)
{
    struct Case
    {
        float m_apexX;
        float m_apexY;
        int m_parts;
    };
    // (0,0) (2,0) (2,2) with a coplanar fourth corner making a square or a dart.
    for (const Case& c : {Case{0.0f, 2.0f, 1}, Case{-1.0f, -0.5f, 2}})
    {
        Soup soup;
        const int a = soup.vertex(0, 0, 0), b = soup.vertex(2, 0, 0), d = soup.vertex(2, 2, 0);
        soup.triangle(a, b, d);
        soup.triangle(a, d, soup.vertex(c.m_apexX, c.m_apexY, 0));
        MeshRef mesh;
        append(*mesh, soup);
        EXPECT_EQ(mesh->pairTriangles(0.99f), c.m_parts) << c.m_apexX;
    }
    Soup soup;
    soup.box(0, 0, 0, 1, 1, 1);
    MeshRef mesh;
    append(*mesh, soup);
    EXPECT_EQ(mesh->pairTriangles(0.99f), 6);
    for (const Triangle* t = mesh->m_triangles.getFirst(); t; t = t->next)
    {
        for (const Triangle* u = mesh->m_triangles.getFirst(); u; u = u->next)
        {
            EXPECT_EQ(t->m_partId == u->m_partId, t->m_material == u->m_material);
        }
    }
    mesh->assignVertexNormals();
    // No triangle has part 99, so nothing is removed, yet the normals are marked as unassigned.
    // They have to be assigned again after the call, whatever it removed.
    mesh->removePart(99);
    EXPECT_EQ(mesh->m_normalsAssigned, 0);
    EXPECT_EQ(mesh->m_triangles.getSize(), 12);
    mesh->removePart(0);
    EXPECT_EQ(mesh->m_triangles.getSize(), 10);
    EXPECT_FALSE(mesh->isClosed());
}

namespace
{
    std::vector<zvVector4f> boxPoints(float x0, float y0, float z0, float x1, float y1, float z1)
    {
        std::vector<zvVector4f> p;
        for (int i = 0; i < 8; i++)
        {
            // The bits of i choose the bound per axis, bit 0 for x, bit 1 for y and bit 2 for z: i
            // = 5 gives (x1, y0, z1).
            p.emplace_back(i & 1 ? x1 : x0, i & 2 ? y1 : y0, i & 4 ? z1 : z0);
        }
        return p;
    }

    /// The distance service that answers what it is told, counting its calls.
    class FixedOverlap : public zvgpMesh::IConvexOverlap
    {
    public:
        explicit FixedOverlap(float d) : m_distance(d) {}
        zvReal getDistance(const IConvexShape*, const IConvexShape*, bool) const override
        {
            m_calls++;
            return m_distance;
        }
        bool isOverlapping(const IConvexShape*, const IConvexShape*, zvReal) const override { return false; }
        float m_distance;
        mutable int m_calls = 0;
    };
} // namespace

TEST(zvgpMesh, ConvexDistancesBetweenShapes)
{
    const std::vector<zvVector4f> a = boxPoints(0, 0, 0, 1, 1, 1), apart = boxPoints(2, 0, 0, 3, 1, 1);
    const std::vector<zvVector4f> into = boxPoints(0.75f, 0, 0, 1.75f, 1, 1);
    const zvgpMesh::ExternShape sa(a.data(), 8), sApart(apart.data(), 8), sInto(into.data(), 8);
    const zvgpMesh::IConvexOverlap* overlap = zvgpMesh::s_defaultConvexOverlap;
    EXPECT_NEAR(overlap->getDistance(&sa, &sApart, true), 1.0f, 1e-4f);
    // The box from 0.75 to 1.75 reaches 0.25 into the unit cube, and with the last argument true
    // the depth comes back as a negative distance. With false the answer is one fixed value that
    // tells of an overlap without measuring it.
    EXPECT_NEAR(overlap->getDistance(&sa, &sInto, true), -0.25f, 1e-4f);
    EXPECT_EQ(std::bit_cast<zvUint32>(overlap->getDistance(&sa, &sInto, false)), 0xFF7FFFEEu);
    EXPECT_TRUE(overlap->isOverlapping(&sa, &sInto, 0.0f));
    // The third argument is the distance up to which shapes count as overlapping. The gap is 1, so
    // 0.5 says no and 1.5 says yes.
    EXPECT_FALSE(overlap->isOverlapping(&sa, &sApart, 0.5f));
    EXPECT_TRUE(overlap->isOverlapping(&sa, &sApart, 1.5f));

    MeshRef mesh;
    EXPECT_EQ(mesh->m_iconvexoverlap, overlap);
    MeshRef copy(mesh->clone());
    EXPECT_EQ(copy->m_iconvexoverlap, overlap);
}

TEST(zvgpMesh, SupportTiesAndBoxes)
{
    Soup soup;
    soup.triangle(soup.vertex(0, 0, 0), soup.vertex(1, 0, 0), soup.vertex(0, 1, 0));
    MeshRef mesh;
    append(*mesh, soup);
    const zvgpMesh::TriangleShape tri(mesh->m_triangles.getFirst());
    zvVector4f v;
    // All three corners are equally far along z, and the last one wins. The corner's index is
    // returned in the low bits of w, so 0x3F000002 stands for corner 2.
    tri.getSupportingVertex(zvVector4f(0, 0, 1), v);
    EXPECT_EQ(std::bit_cast<zvUint32>(v.getComponent<3>()), 0x3F000002u);
    tri.getSupportingVertex(zvVector4f(1, 0, 0, 99), v);
    EXPECT_EQ(v.getComponent<0>(), 1.0f);
    EXPECT_EQ(std::bit_cast<zvUint32>(v.getComponent<3>()), 0x3F000001u);

    const zvVector4f same[3] = {zvVector4f(1, 2, 3, 7), zvVector4f(1, 2, 3, 8), zvVector4f(1, 2, 3, 9)};
    const zvgpMesh::ExternShape ext(same, 3);
    // On a tie this shape takes the first point, unlike the triangle above, and overwrites the
    // points' own w of 7, 8 and 9 with the index.
    ext.getSupportingVertex(zvVector4f(0, 1, 0), v);
    EXPECT_EQ(std::bit_cast<zvUint32>(v.getComponent<3>()), 0x3F000000u);
    zvAabb box;
    EXPECT_EQ(&ext.getAabb(box), &box);
    EXPECT_EQ(box.m_max.getComponent<3>(), 0.0f);
    EXPECT_EQ(box.m_max.getComponent<2>(), 3.0f);
    tri.getAabb(box);
    EXPECT_EQ(box.m_max.getComponent<1>(), 1.0f);

    zvTest::MessageCapture capture;
    EXPECT_EQ(ext.reservedQuery(), 0);
    EXPECT_TRUE(capture.hasId(0xCFA7DFCC));
    EXPECT_TRUE(capture.contains("Not implemented"));
}

TEST(zvgpMesh, ConvexOverlapQueriesOverTheTree)
{
    // A floor of two triangles at z = 0, facing up.
    Soup soup;
    const int a = soup.vertex(0, 0, 0), b = soup.vertex(4, 0, 0), c = soup.vertex(4, 4, 0), d = soup.vertex(0, 4, 0);
    soup.triangle(a, b, c);
    soup.triangle(a, c, d);
    MeshRef mesh;
    append(*mesh, soup);
    mesh->rebuildTrianglesTree(0.0f);

    struct Case
    {
        float m_z0;
        float m_z1;
        float m_max;
        bool m_found;
    };
    // A positive limit is a gap that may remain, a negative one a depth that must be reached. The
    // second box hovers 0.001 above the floor, and the floor's tree boxes, grown by half a percent
    // of their diagonal of 5.66, reach about 0.028 up and meet it.
    const Case cases[] = {
        {-0.1f, 0.1f, 0.0f, true},      // crossing the plane
        {0.001f, 0.201f, 1.0f, true},   // just above, within the distance
        {0.5f, 0.7f, 0.1f, false},      // above, beyond the distance
        {-0.7f, -0.5f, 0.1f, false},    // below, beyond the distance
        {-0.005f, 0.2f, -0.01f, false}, // reaches through by less than the depth asked for
        {-0.02f, 0.2f, -0.01f, true},   // reaches 0.02 through
        {-0.2f, 0.005f, -0.01f, false}, // barely above the plane
    };
    for (const Case& k : cases)
    {
        // Straddling the floor's diagonal, so both triangles qualify together.
        const std::vector<zvVector4f> points = boxPoints(1.5f, 1.5f, k.m_z0, 2.5f, 2.5f, k.m_z1);
        const zvgpMesh::ExternShape shape(points.data(), 8);
        EXPECT_EQ(mesh->overlapsConvexShape(shape, k.m_max, true), k.m_found) << k.m_z0 << " " << k.m_max;
        zvArray<Triangle*> found;
        // The entry put in first must survive: this query appends to the array instead of clearing
        // it, so a find gives 1 + 2 = 3 entries.
        found.pushBack(ZV_NULL);
        EXPECT_EQ(mesh->collectConvexOverlaps(shape, found, k.m_max, true), k.m_found);
        EXPECT_EQ(found.getSize(), k.m_found ? 3 : 1);
        EXPECT_EQ(found[0], nullptr);
    }

    // The first find ends the walk; collecting visits every candidate.
    FixedOverlap fixed(0.0f);
    mesh->m_iconvexoverlap = &fixed;
    const std::vector<zvVector4f> points = boxPoints(1.5f, 1.5f, -0.1f, 2.5f, 2.5f, 0.1f);
    const zvgpMesh::ExternShape shape(points.data(), 8);
    EXPECT_TRUE(mesh->overlapsConvexShape(shape, 0.0f, true));
    // The substitute answers 0, which equals the limit and counts as a find, so the yes-or-no
    // query stops after one of the two triangles. Collecting asks about both and brings the
    // counter to 3.
    EXPECT_EQ(fixed.m_calls, 1);
    zvArray<Triangle*> found;
    EXPECT_TRUE(mesh->collectConvexOverlaps(shape, found, 0.0f, true));
    EXPECT_EQ(fixed.m_calls, 3);
    // fixed goes out of scope before mesh does, so the pointer is set back here; the query below
    // also needs real distances again.
    mesh->m_iconvexoverlap = zvgpMesh::s_defaultConvexOverlap;

    // A triangle left out of the tree is never reported.
    const std::vector<zvVector4f> far = boxPoints(10, 10, -0.1f, 11, 11, 0.1f);
    // The floor's nearest corner is about 8.5 away, well under the limit of 100, and still nothing
    // is found. The limit judges the triangles that the tree offers and does not widen the search.
    EXPECT_FALSE(mesh->overlapsConvexShape(zvgpMesh::ExternShape(far.data(), 8), 100.0f, true));
}

TEST(zvgpMesh, TriangleIntersectionQueries)
{
    Soup soup;
    soup.box(0, 0, 0, 1, 1, 1);
    soup.box(3, 0, 0, 4, 1, 1);
    MeshRef mesh;
    append(*mesh, soup);
    mesh->rebuildTrianglesTree(0.0f);
    // A large triangle cutting through the first box from below its bottom to above its top and
    // out past y = 1, and staying clear of the second box at x = 3.
    const zvVector4f a(0.5f, 0.5f, -1.0f), b(0.5f, 0.5f, 2.0f), c(0.6f, 2.0f, 0.5f);
    EXPECT_EQ(mesh->intersectsTriangle(a, b, c), 1);
    EXPECT_EQ(mesh->intersectsTriangle(zvVector4f(8, 0, 0), zvVector4f(9, 0, 0), zvVector4f(8, 1, 0)), 0);
    zvArray<Triangle*> hits;
    mesh->collectIntersectingTriangles(a, b, c, hits);
    EXPECT_GE(hits.getSize(), 2);
    for (Triangle* t : hits)
    {
        const zvVector4f p[3] = {a, b, c};
        const zvVector4f q[3] = {t->vertices[0]->m_position, t->vertices[1]->m_position, t->vertices[2]->m_position};
        // The tree may offer triangles whose boxes merely touch, so each reported one is checked
        // against the direct triangle test, and its x shows that it belongs to the first box.
        EXPECT_EQ(zvcdIntersectTriangleTriangle(p, q), 1);
        EXPECT_LT(t->vertices[0]->m_position.getComponent<0>(), 2.0f);
    }
}

TEST(zvgpMesh, RemoveContainedTriangles)
{
    Soup big;
    big.box(0, 0, 0, 4, 4, 4);
    MeshRef container;
    append(*container, big);
    // The container is asked for the location of points, so it needs its tree and its normals. The
    // mesh being thinned out needs neither.
    container->rebuildTrianglesTree(0.0f);
    container->assignVertexNormals();

    Soup two;
    two.box(1, 1, 1, 2, 2, 2);
    two.box(6, 1, 1, 7, 2, 2);
    const zvVector4f columns[4] = {zvVector4f(1, 0, 0, 0), zvVector4f(0, 1, 0, 0), zvVector4f(0, 0, 1, 0),
                                   zvVector4f(0, 0, 0, 1)};
    for (bool inside : {true, false})
    {
        MeshRef mesh;
        mesh->appendGeometry(*two.m_geometry, identity(), 3, false, false);
        mesh->assignVertexNormals();
        // The triangles were appended as part 3, so a call for part 2 removes none of the 24. The
        // normals are marked as unassigned nevertheless, as with removePart.
        mesh->removeContainedTriangles(2, columns, *container, inside);
        EXPECT_EQ(mesh->m_triangles.getSize(), 24);
        EXPECT_EQ(mesh->m_normalsAssigned, 0);
        mesh->removeContainedTriangles(3, columns, *container, inside);
        ASSERT_EQ(mesh->m_triangles.getSize(), 12);
        // One small box lies within the container and the other starts at x = 6. Removing what is
        // inside leaves the far box, and removing what is outside leaves the near one, so x > 5
        // holds exactly when inside is true.
        EXPECT_EQ(mesh->m_triangles.getFirst()->vertices[0]->m_position.getComponent<0>() > 5.0f, inside);
    }
}
