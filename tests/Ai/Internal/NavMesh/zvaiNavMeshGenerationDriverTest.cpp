#include <Ai/Internal/Boolean/EdgeGeometryRaycaster/zvaiEdgeGeometryRaycaster.h>
#include <Ai/Internal/NavMesh/zvaiNavMeshGenerationProgressCallback.h>
#include <Ai/Pathfinding/Common/zvaiPlaneVolume.h>
#include <Ai/Internal/NavMesh/zvaiNavMeshGenerationUtils.h>
#include <Ai/Pathfinding/NavMesh/zvaiNavMesh.h>
#include <Ai/Pathfinding/Utilities/OverlappingTriangles/zvaiOverlappingTriangles.h>
#include <Common/Base/Types/Geometry/zvGeometry.h>
#include <Support/zvTestSupport.h>

#include "zvaiNavMeshGenerationScenes.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace
{
    typedef zvaiNavMeshGenerationUtils Utils;
    typedef zvaiNavMeshGenerationSettings Settings;

    using namespace zvaiGenerationScenes;

    void plainSettings(Settings& s)
    {
        s.m_enableSimplification = false;
        s.m_characterWidthUsage = Settings::NONE;
    }

    /// Records every call as text; answers false at the call named stopAt.
    class Recorder : public zvaiNavMeshGenerationProgressCallback
    {
    public:
        bool stepStarted(int step, zvaiNavMeshGenerationProgressCallbackContext*) override
        {
            return note("S" + std::to_string(step));
        }
        bool stepProgress(int step, int, int, zvaiNavMeshGenerationProgressCallbackContext*) override
        {
            if (step == 3)
                ++m_progress3;
            return true;
        }
        bool stepFinished(int step, zvaiNavMeshGenerationProgressCallbackContext*) override
        {
            return note("F" + std::to_string(step));
        }
        bool note(const std::string& call)
        {
            m_calls += call + " ";
            return call != m_stopAt;
        }

        std::string m_calls;
        std::string m_stopAt;
        int m_progress3 = 0;
    };

    zvGeometry* planeWithBox()
    {
        zvGeometry* g = new zvGeometry;
        addFloor(*g, 0, 0, 10, 10, 0);
        addBox(*g, 4, 4, 0, 6, 6, 2);
        return g;
    }
} // namespace

TEST(zvaiNavMeshGenerationDriverTest, EarlyExits)
{
    struct Case
    {
        const char* name;
        int scene; // 0 empty, 1 plane outside the bounds, 2 a wall only, 3 plane
        const char* stopAt;
        int result;
        zvUint32 message;
        const char* calls;
    };
    const Case cases[] = {
        {"empty", 0, "", 1, 0x3F2F0B48, ""},
        {"outside bounds", 1, "", 1, 0x5BE343E3, "S0 F0 S1 "},
        {"unwalkable", 2, "", 1, 0x5BE343E2, "S0 F0 S1 F1 S2 F2 S3 F3 S4 F4 S5 F5 S6 F6 "},
        {"stop at 0", 3, "S0", 0, 0, "S0 "},
        {"stop at 21", 3, "F21", 0, 0, "S0 F0 S1 F1 S2 F2 S3 F3 S4 F4 S5 F5 S6 F6 S7 F7 S8 F8 S9 F9 S10 F10 S21 F21 "},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        Settings settings;
        plainSettings(settings);
        zvGeometry* g = new zvGeometry;
        if (c.scene == 1)
        {
            addFloor(*g, 0, 0, 10, 10, 0);
            settings.m_boundsAabb = zvAabb(v(20, 20, -1), v(30, 30, 1));
        }
        else if (c.scene == 2)
            addQuad(*g, v(0, 0, 0), v(10, 0, 0), v(10, 0, 5), v(0, 0, 5));
        else if (c.scene == 3)
            addFloor(*g, 0, 0, 10, 10, 0);
        zvaiNavMesh* mesh = new zvaiNavMesh;
        mesh->m_aabb = zvAabb(v(1, 2, 3), v(4, 5, 6));
        zvaiNavMeshGenerationOutputs outputs;
        outputs.m_navMesh = mesh;
        Recorder recorder;
        recorder.m_stopAt = c.stopAt;
        zvTest::MessageCapture messages;
        EXPECT_EQ(c.result, Utils::generateNavMeshOutputs(settings, *g, outputs, &recorder));
        EXPECT_EQ(c.calls, recorder.m_calls);
        if (c.message != 0)
        {
            EXPECT_TRUE(messages.hasId(c.message)) << messages.text();
        }
        if (c.result == 1)
        {
            EXPECT_EQ(0, mesh->getNumFaces());
            EXPECT_TRUE(mesh->m_aabb.m_min.allEqualZero<4>(zvSimdReal(0.0f)));
            EXPECT_TRUE(mesh->m_aabb.m_max.allEqualZero<4>(zvSimdReal(0.0f)));
        }
        if (std::string(c.stopAt) == "F21")
        {
            EXPECT_GT(mesh->getNumFaces(), 0);
        }
        mesh->removeReference();
        g->removeReference();
    }
}

TEST(zvaiNavMeshGenerationDriverTest, PlaneWithBoxHasTheBoxFootprintAsHole)
{
    Settings settings;
    plainSettings(settings);
    zvGeometry* g = planeWithBox();
    zvGeometry* welded = new zvGeometry;
    zvaiNavMesh* mesh = new zvaiNavMesh;
    zvaiNavMeshGenerationOutputs outputs;
    outputs.m_navMesh = mesh;
    outputs.m_weldedGeometry = welded;
    Recorder recorder;
    ASSERT_EQ(5, Utils::generateNavMeshOutputs(settings, *g, outputs, &recorder));
    EXPECT_EQ("S0 F0 S1 F1 S2 F2 S3 F3 S4 F4 S5 F5 S6 F6 S7 F7 S8 F8 S9 F9 S10 F10 S21 F21 ", recorder.m_calls);
    EXPECT_EQ(welded->m_triangles.getSize(), recorder.m_progress3);
    // The working geometry is the input as the overlap fixer leaves it: the box's bottom lies on the
    // floor, but it is the bottom of a closed solid, so nothing is retriangulated.
    zvGeometry fixed;
    ASSERT_TRUE(zvaiOverlappingTriangles::fixOverlap(settings, *g, fixed).isSuccess());
    EXPECT_EQ(fixed.m_triangles.getSize(), g->m_triangles.getSize());
    EXPECT_EQ(fixed.m_triangles.getSize(), welded->m_triangles.getSize());
    EXPECT_NEAR(96.0, faceArea(*mesh, -0.1f, 0.1f), 96.0 * 1e-4);
    EXPECT_NEAR(0.0, faceArea(*mesh, 0.1f, 2.1f), 1e-6);
    // A new mesh keeps its one word per edge; no carver boundary was recorded, so every word is 0.
    ASSERT_EQ(1, mesh->getEdgeDataStriding());
    for (int e = 0; e < mesh->getNumEdges(); ++e)
        EXPECT_EQ(0, mesh->getEdgeDataValue(e));
    zvAabb box;
    box.m_min = v(0, 0, 0);
    box.m_max = v(10, 10, 0);
    zvVector4f h;
    h.setAll(settings.m_characterHeight);
    box.m_min.sub(h);
    box.m_max.add(h);
    EXPECT_TRUE(mesh->m_aabb.m_min.allEqual<4>(box.m_min, zvSimdReal(1e-5f)));
    EXPECT_TRUE(mesh->m_aabb.m_max.allEqual<4>(box.m_max, zvSimdReal(1e-5f)));

    // Striding 0 on the caller's mesh leaves no edge data; a null mesh still succeeds.
    zvaiNavMesh* bare = new zvaiNavMesh;
    ASSERT_TRUE(bare->setEdgeDataStriding(0, 0).isSuccess());
    EXPECT_EQ(5, Utils::generateNavMeshOnly(settings, *g, *bare, ZV_NULL));
    EXPECT_EQ(0, bare->getEdgeDataStriding());
    EXPECT_EQ(mesh->getNumFaces(), bare->getNumFaces());
    zvaiNavMeshGenerationOutputs none;
    EXPECT_EQ(5, Utils::generateNavMeshOutputs(settings, *g, none, ZV_NULL));

    // A failing run afterwards leaves the caller's mesh empty, not as a stage left it.
    settings.m_boundsAabb = zvAabb(v(20, 20, -1), v(30, 30, 1));
    {
        zvTest::MessageCapture quiet;
        EXPECT_EQ(1, Utils::generateNavMeshOnly(settings, *g, *mesh, ZV_NULL));
    }
    EXPECT_EQ(0, mesh->getNumFaces());
    EXPECT_EQ(0, mesh->getNumVertices());
    bare->removeReference();
    mesh->removeReference();
    welded->removeReference();
    g->removeReference();
}

TEST(zvaiNavMeshGenerationDriverTest, InvalidTrianglesAreDroppedBeforeAnyStage)
{
    Settings settings;
    plainSettings(settings);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    zvGeometry* g = new zvGeometry;
    addFloor(*g, 0, 0, 10, 10, 0);
    g->m_vertices.pushBack(v(nan, 0, 0));
    zvGeometry::Triangle t;
    t.set(0, 1, g->m_vertices.getSize() - 1, 0);
    g->m_triangles.pushBack(t);
    t.set(0, 1, 1000, 0);
    g->m_triangles.pushBack(t);
    zvaiNavMesh* mesh = new zvaiNavMesh;
    {
        zvTest::MessageCapture messages;
        EXPECT_EQ(5, Utils::generateNavMeshOnly(settings, *g, *mesh, ZV_NULL));
        EXPECT_TRUE(messages.hasId(0x3B5E7A21));
        EXPECT_TRUE(messages.contains("2 of 4 input triangles"));
    }
    EXPECT_NEAR(100.0, faceArea(*mesh, -0.1f, 0.1f), 1e-2);

    // Nothing valid left: the no-triangles exit.
    g->m_triangles.clear();
    t.set(0, 1, 1000, 0);
    g->m_triangles.pushBack(t);
    {
        zvTest::MessageCapture messages;
        EXPECT_EQ(1, Utils::generateNavMeshOnly(settings, *g, *mesh, ZV_NULL));
        EXPECT_TRUE(messages.hasId(0x5BE343E3));
    }
    mesh->removeReference();
    g->removeReference();
}

TEST(zvaiNavMeshGenerationDriverTest, OutputsThatAliasAreAsserted)
{
    Settings settings;
    plainSettings(settings);
    zvGeometry* g = new zvGeometry;
    addFloor(*g, 0, 0, 10, 10, 0);
    zvaiNavMesh* meshA = new zvaiNavMesh;
    zvaiNavMesh* meshB = new zvaiNavMesh;
    zvBitField bits;
    struct Case
    {
        int which;
        zvUint32 id;
        bool simplify;
    };
    const Case cases[] = {
        {0, 0x62082110, false}, {1, 0x62082111, false}, {2, 0x62082113, true}, {3, 0x62082114, false}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.which);
        settings.m_enableSimplification = c.simplify;
        zvaiNavMeshGenerationOutputs outputs;
        outputs.m_navMesh = meshA;
        if (c.which == 0)
            outputs.m_weldedGeometry = g;
        else if (c.which == 1)
            outputs.m_walkableTriangles = outputs.m_cuttingTriangles = &bits;
        else if (c.which == 2)
            outputs.m_unsimplifiedNavMesh = meshA;
        else
            outputs.m_unsimplifiedNavMesh = meshB;
        zvTest::MessageCapture messages;
        EXPECT_EQ(5, Utils::generateNavMesh(settings, *g, outputs, ZV_NULL, ZV_NULL));
        EXPECT_EQ(2, g->m_triangles.getSize());
        EXPECT_TRUE(messages.hasId(c.id)) << messages.text();
    }
    // Without simplification the unsimplified output is never written.
    EXPECT_EQ(0, meshB->getNumFaces());
    meshB->removeReference();
    meshA->removeReference();
    g->removeReference();
}

TEST(zvaiNavMeshGenerationDriverTest, CarverEdgesKeepWhetherTheyErode)
{
    Settings settings;
    plainSettings(settings);
    settings.m_characterWidthUsage = Settings::SHRINK_NAV_MESH;
    for (int k = 0; k < 2; ++k)
    {
        zvaiPlaneVolume* volume = new zvaiPlaneVolume;
        volume->setFromAabb(zvAabb(v(2.0f + 4 * k, 2, -1), v(4.0f + 4 * k, 4, 1)));
        settings.addCarver(volume, k == 1);
        volume->removeReference();
    }
    zvGeometry* g = new zvGeometry;
    addFloor(*g, 0, 0, 10, 10, 0);
    zvaiNavMesh* mesh = new zvaiNavMesh;
    ASSERT_EQ(5, Utils::generateNavMeshOnly(settings, *g, *mesh, ZV_NULL));
    EXPECT_NEAR(92.0, faceArea(*mesh, -0.1f, 0.1f), 92.0 * 1e-4);
    ASSERT_EQ(1, mesh->getEdgeDataStriding());
    int counts[3] = {0, 0, 0};
    for (int e = 0; e < mesh->getNumEdges(); ++e)
    {
        const int word = int(mesh->getEdgeDataValue(e));
        ASSERT_TRUE(word >= -1 && word <= 1);
        ++counts[word + 1];
        const zvVector4f& a = mesh->getVertex(mesh->getEdge(e).m_a);
        const zvVector4f& b = mesh->getVertex(mesh->getEdge(e).m_b);
        const float mx = 0.5f * (a.getComponent<0>() + b.getComponent<0>());
        const float my = 0.5f * (a.getComponent<1>() + b.getComponent<1>());
        const bool onBox = my >= 2 - 1e-4f && my <= 4 + 1e-4f;
        if (word == 1)
        {
            EXPECT_TRUE(onBox && mx >= 2 - 1e-4f && mx <= 4 + 1e-4f) << mx << " " << my;
        }
        if (word == 0)
        {
            EXPECT_TRUE(onBox && mx >= 6 - 1e-4f && mx <= 8 + 1e-4f) << mx << " " << my;
        }
    }
    EXPECT_GE(counts[0], 1);
    EXPECT_GE(counts[2], 4);
    EXPECT_GE(counts[1], 4);
    mesh->removeReference();
    g->removeReference();
}

TEST(zvaiNavMeshGenerationDriverTest, HeadRoomIsTestedWithTheDriversRaycasterBesideACallers)
{
    // A 4 x 4 table 1 m high: no head room under it, and too large for region pruning to take.
    Settings settings;
    plainSettings(settings);
    zvGeometry* g = new zvGeometry;
    addFloor(*g, 0, 0, 10, 10, 0);
    addBox(*g, 3, 3, 1, 7, 7, 1.2f);
    zvArray<const zvaiCarver*> noCarvers;
    zvBitField all(g->m_triangles.getSize(), 1);
    zvaiEdgeGeometryRaycaster* callers = new zvaiEdgeGeometryRaycaster;
    ASSERT_TRUE(callers->buildFromGeometry(g, noCarvers, all).isSuccess());
    for (zvaiEdgeGeometryRaycaster* raycaster : {static_cast<zvaiEdgeGeometryRaycaster*>(ZV_NULL), callers})
    {
        SCOPED_TRACE(raycaster != ZV_NULL);
        zvaiNavMesh* mesh = new zvaiNavMesh;
        zvaiNavMeshGenerationOutputs outputs;
        outputs.m_navMesh = mesh;
        ASSERT_EQ(5, Utils::generateNavMesh(settings, *g, outputs, ZV_NULL, raycaster));
        EXPECT_NEAR(84.0, faceArea(*mesh, -0.1f, 0.1f), 84.0 * 1e-4);
        mesh->removeReference();
    }
    callers->removeReference();
    g->removeReference();
}
