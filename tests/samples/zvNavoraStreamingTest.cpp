// Navora's streaming scene driven as Navora drives it with -streaming: four
// zones, each with its own section generated on the workers and joined to its
// neighbours at the seams; the sections come and go by the zones' schedule
// while boxes cut them and walkers cross them.

#include <Orvex/App/VAppImpl.h>
#include <Orvex/Engine/Orvex.h>
#include <Orvex/Engine/VStreamingZone.h>
#include <Orvex/Run/VCatalogue.h>
#include <Orvex/vZentov/vZentovAi.h>
#include <Orvex/vZentov/vZentovPhysics.h>

#include <Ai/Pathfinding/NavMesh/Streaming/zvaiStreamingCollection.h>
#include <Ai/Pathfinding/NavMesh/zvaiNavMesh.h>
#include <Ai/Pathfinding/NavMesh/zvaiNavMeshInstance.h>
#include <Ai/Pathfinding/NavMesh/zvaiNavMeshUtils.h>
#include <Ai/Pathfinding/World/zvaiWorld.h>
#include <Common/Base/Reflection/zvClass.h>
#include <Common/Base/System/Io/Writer/Array/zvArrayStreamWriter.h>
#include <Common/Serialize/Util/zvSerializeUtil.h>

#include "zvEngineTestRun.h"
#include "zvNavoraSceneBoxes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <map>
#include <string>
#include <vector>

// Runs the scene as a complete program for a fixed number of frames and looks into it from a
// callback, the frame function that StreamingApp calls after loading and again in each frame. The
// callbacks reach the loaded sections through collection() and section(), measure them with the
// helpers below and store the results in the test's locals. Most expectations are then checked
// after run() has returned. What is read depends on the frame number, so the constants below have
// to agree with the zones' schedule. The fixture registers the scenes once for all tests and keeps
// the messages of the latest run.
void NavoraAddScene();

namespace
{
    const char* const STREAMING = "Scenes/NavoraStreaming.vscene";
    /// The streaming scene's statics and walkers without its zones, generated as one mesh.
    const char* const WHOLE = "zvNavoraStreaming/Whole.vscene";
    // Registered in SetUpTestSuite and loaded in AfterSceneLoaded under this same name, so both
    // places have to use the constant.
    const char* const WHOLE_MESH = "zvNavoraStreaming/Whole.zvt";
    const char* const AMMO_BOX = "Models/AmmoBox/ammobox3.model";
    /// Every zone's section is loaded from this frame on until zone 4 leaves.
    constexpr int ALL_LOADED = 91;
    // These restate the schedule and do not drive it: the code here compares frame numbers with
    // them and nothing more. A change to when zone 4 is present has to be repeated here.
    constexpr int ZONE4_LEAVES = 900, ZONE4_RETURNS = 1500;

    using zvNavoraTest::expectedArea;
    using zvNavoraTest::Outline;
    using zvNavoraTest::staticBoxes;
    using zvNavoraTest::uneroded;
    using zvNavoraTest::visibleFaces;
    using zvNavoraTest::WALKER_RADIUS;

    // Looked up anew on each call, so nothing is kept from one run to the next. The AI module and
    // its world must exist, which is why it is used from within a frame function.
    const zvaiStreamingCollection& collection()
    {
        return *vZentovAiModule::GetInstance()->GetAiWorld()->m_streamingCollection;
    }

    /// The loaded section of the UID, or null.
    const zvaiNavMeshInstance* section(unsigned uid)
    {
        // A negative id means that no section with this UID is loaded, and it must not reach
        // getInstanceAt as an index.
        const int id = collection().findSectionIdByUid(uid);
        return id < 0 ? nullptr : collection().getInstanceAt(id);
    }

    /// Engine units to metres.
    zvVector4f toKit(const zvvVec3& v)
    {
        // 100 engine units make one metre: the goal {1300, 1300, 0} becomes (13, 13, 0).
        return zvVector4f(v.x * 0.01f, v.y * 0.01f, v.z * 0.01f);
    }

    // Square metres of the faces in use. A face hidden because cut pieces replaced it is left out,
    // or the same floor would count twice.
    double visibleArea(const zvaiNavMeshInstance& instance)
    {
        double area = 0.0;
        for (int f = 0; f < instance.getNumFaces(); ++f)
        {
            if ((instance.getFaceFlags(f) & zvaiNavMesh::FACE_HIDDEN) == 0)
            {
                zvVector4f normal;
                // The return value is summed as the face's area; the normal is an output the call
                // requires and is not used.
                area += double(zvaiNavMeshUtils::calcFaceNormalWorld(instance, f, normal).getReal());
            }
        }
        return area;
    }

    /// Visible cut pieces of the section.
    int cutPieces(const zvaiNavMeshInstance& instance)
    {
        int n = 0;
        // Cut pieces are numbered after the original faces, so a section without cuts has nothing
        // to loop over and gives 0. Pieces can be hidden too, hence the flag test.
        for (int f = instance.getNumOriginalFaces(); f < instance.getNumFaces(); ++f)
        {
            n += (instance.getFaceFlags(f) & zvaiNavMesh::FACE_HIDDEN) == 0 ? 1 : 0;
        }
        return n;
    }

    /// A seam: the line x = 0 (alongX false) or y = 0 (alongX true) between two zones, over [from, to] metres.
    struct Seam
    {
        // Zone UIDs. The edges measured are those of a; b is looked up just to recognise its
        // section on the far side.
        unsigned a, b;
        bool alongX;
        float from, to;
    };
    // The order matters: the first test pairs its results with this array by index, and the box
    // test takes SEAMS[3] as the seam of zones 3 and 4.
    const Seam SEAMS[] = {{1, 2, false, -20, 0}, {1, 3, true, -20, 0}, {2, 4, true, 0, 20}, {3, 4, false, 0, 20}};

    /// Metres of section a's visible floor-level boundary edges on the seam: joined to section b, and all.
    std::pair<double, double> seamLengths(const Seam& seam)
    {
        // Walks the edges of all visible faces of a, keeps those lying on the seam line and sorts
        // them by what is on their other side.
        double joined = 0.0, all = 0.0;
        const zvaiNavMeshInstance* a = section(seam.a);
        const int b = collection().findSectionIdByUid(seam.b);
        if (!a || b < 0)
        {
            // Negative lengths tell a section that is not loaded from one that is loaded but has
            // no edge on the seam, which gives 0.
            return {-1.0, -1.0};
        }
        for (int f = 0; f < a->getNumFaces(); ++f)
        {
            if ((a->getFaceFlags(f) & zvaiNavMesh::FACE_HIDDEN) != 0)
            {
                continue;
            }
            const zvaiNavMesh::Face& face = a->getFace(f);
            for (int e = face.m_startEdgeIndex; e < face.m_startEdgeIndex + face.m_numEdges; ++e)
            {
                zvVector4f p, q;
                a->getEdgePointsWorld(e, p, q);
                // Index of the coordinate that is zero on the seam: 0 (x) for the seam x = 0, 1
                // (y) for y = 0. The other one, 1 - across, runs along the seam.
                const int across = seam.alongX ? 1 : 0;
                const float mid = 0.5f * float(p.getComponent(1 - across) + q.getComponent(1 - across));
                // Both ends must be within 1 cm of the line and the first end within 5 cm of floor
                // height. The midpoint decides whether the edge is in the span, so an edge counts
                // whole or not at all: on the 3-4 seam one from y = 4 to y = 6 has its midpoint at
                // 5 and adds 2 m.
                if (std::fabs(p.getComponent(across)) > 0.01f || std::fabs(q.getComponent(across)) > 0.01f ||
                    std::fabs(p.getComponent<2>()) > 0.05f || mid < seam.from || mid > seam.to)
                {
                    continue;
                }
                const zvaiNavMesh::Edge& edge = a->getEdge(e);
                const double length = double(p.distanceTo(q).getReal());
                // An opposite that is not external lies in the same section, so such an edge is no
                // part of the section's border.
                if (edge.hasOpposite() && !edge.isExternal())
                {
                    continue; // inside the section (a cut piece's edge along the seam line)
                }
                all += length;
                // The packed opposite face carries the runtime id of the section it belongs to. An
                // edge joined to some section other than b therefore adds to all but not to
                // joined.
                if (edge.hasOpposite() && int(zvaiGetRuntimeIdFromPacked(edge.m_oppositeFace)) == b)
                {
                    joined += length;
                }
            }
        }
        return {joined, all};
    }

    // The mesh serialized to memory, so that two meshes can be compared byte for byte.
    std::vector<char> tagfile(const zvaiNavMesh& mesh)
    {
        zvArrayStreamWriter::ByteArray bytes;
        // The writer borrows the local array and fills it; the bytes are copied out below because
        // that array ends with the function.
        zvArrayStreamWriter stream(&bytes, zvArrayStreamWriter::ARRAY_BORROW);
        EXPECT_TRUE(zvSerializeUtil::saveTagfile(&mesh, zvaiNavMeshClass, &stream).isSuccess());
        return std::vector<char>(bytes.begin(), bytes.begin() + bytes.getSize());
    }

    /// Navora's hooks on a scene: the AI plug-in and the scene (the whole scene's mesh loaded by name), the
    /// physics connection; each frame the scripted drops, DebugRender and the path between the two points,
    /// then the frame function.
    class StreamingApp : public VAppImpl
    {
    public:
        // The scene name is kept as a pointer, not copied, so it has to outlive the application;
        // the tests pass the constants above.
        StreamingApp(const char* scene, std::function<void(StreamingApp&, int)> frame)
            : m_scene(scene), m_frame(std::move(frame))
        {
        }
        void PreloadPlugins() override { ASSERT_TRUE(Orvex::Plugins.LoadEnginePlugin("vZentovAi")); }
        void Init() override { LoadScene(OrvAppLoadSettings(m_scene)); }
        void AfterSceneLoaded(bool) override
        {
            vZentovAiModule* ai = vZentovAiModule::GetInstance();
            // Compares the text, not the pointers. The streaming scene loads no mesh here because
            // its sections come from the zones.
            if (std::string(m_scene) == WHOLE)
            {
                ai->LoadNavMeshDeprecated(WHOLE_MESH, nullptr);
            }
            ai->SetConnectToPhysicsWorld(true, false);
            // Frame 0 comes before the first Run, so path ends set here are already in force when
            // frame 1 computes its path.
            m_frame(*this, 0);
        }
        bool Run() override
        {
            // Counted up first, so the first Run is frame 1. The path is computed before the frame
            // function is called: the function reads this frame's path, while ends it sets take
            // effect in the next frame.
            ++m_frameNumber;
            vZentovAiModule* ai = vZentovAiModule::GetInstance();
            ai->DebugRender(0.1f, true);
            ai->ComputeAndDrawPath(nullptr, m_start, m_end, 20.0f, 150.0f, 0.2f, 0xFFFFFF00u);
            m_frame(*this, m_frameNumber);
            // Never ends the run by itself; its length comes from the --frames option the tests
            // pass.
            return true;
        }

        /// A new ammo box at the position, at rest.
        void drop(const zvvVec3& position)
        {
            // The position is in engine units: {0, 500, 31} is 5 m along the seam x = 0 and 31 cm
            // up.
            OrvBaseEntity_cl* box = Orvex::Game.CreateEntity("OrvBaseEntity_cl", position, AMMO_BOX);
            box->SetScaling({2.0f, 2.0f, 2.0f});
            box->AddComponent(new vZentovRigidBody(0));
        }

        const char* m_scene;
        std::function<void(StreamingApp&, int)> m_frame;
        // By default the path leads from zone 1 to zone 4 across the origin; a frame function may
        // replace both ends.
        zvvVec3 m_start = {-500.0f, -500.0f, 0.0f}, m_end = {500.0f, 500.0f, 0.0f};
        int m_frameNumber = 0;
    };

    class NavoraStreaming : public ::testing::Test
    {
    protected:
        static void SetUpTestSuite()
        {
            NavoraAddScene();
            // A copy of the scene's build function, taken after NavoraAddScene has registered it.
            // The whole scene calls this copy and then clears the zones, which leaves the same
            // statics and walkers without streaming.
            const std::function<void()> build = *VCatalogue::FindScene(STREAMING);
            VCatalogue::AddScene(WHOLE,
                                 [build]
                                 {
                                     build();
                                     VStreamingZones::Clear();
                                 });
            VCatalogue::AddNavMesh(WHOLE_MESH);
        }
        /// Runs the application; the kit's reports and the run's messages are kept in m_stderr.
        int run(VAppImpl* app, const std::vector<std::string>& options)
        {
            ::testing::internal::CaptureStderr();
            // The capture has to be open before the program starts and is collected once it has
            // returned, whatever its exit code.
            const int code = zvEngineTest::runProgram(app, options);
            m_stderr = ::testing::internal::GetCapturedStderr();
            return code;
        }
        // Overwritten by each run, so a test with two runs must search the first one's messages
        // before it starts the second.
        std::string m_stderr;
    };

    // Zones are numbered by quadrant, x first: (-1000, -500) is 1, (500, -500) is 2, (-1000, 500)
    // is 3 and (500, 1000) is 4. A coordinate of exactly 0 counts to the lower side.
    int zoneOf(float x, float y)
    {
        return (x > 0.0f ? 2 : 1) + (y > 0.0f ? 2 : 0);
    }
} // namespace

TEST_F(NavoraStreaming, EachSectionHoldsItsZonesAreaTheSeamsAreJoinedAndAPathCrossesThemAsOnOneMesh)
{
    // A path from zone 1 to zone 4 by way of zone 3: over the seams at y = 0 and x = 0.
    const zvvVec3 start = {-1000.0f, -500.0f, 0.0f}, end = {500.0f, 1000.0f, 0.0f};
    // Keyed by zone UID and filled inside the frame function, which captures them by reference.
    std::map<unsigned, double> area, expected;
    std::vector<std::pair<double, double>> seams;
    std::vector<zvvVec3> points;
    float length = -1.0f;
    ASSERT_EQ(0, run(new StreamingApp(STREAMING,
                                      [&](StreamingApp& self, int frame)
                                      {
                                          self.m_start = start;
                                          self.m_end = end;
                                          if (frame != ALL_LOADED)
                                          {
                                              return;
                                          }
                                          for (const auto& zone : VStreamingZones::GetAll())
                                          {
                                              const zvaiNavMeshInstance* s = section(zone->GetUid());
                                              // A fatal failure here leaves just the frame
                                              // function, not the test; the count of areas checked
                                              // after the run then stops the test as well.
                                              ASSERT_NE(nullptr, s) << zone->GetUid();
                                              area[zone->GetUid()] = visibleArea(*s);
                                              // Eroded by the radius along its boundary, but not along
                                              // the seams, where the floor goes on.
                                              const zvAabb box(toKit(zone->GetBoxMin()), toKit(zone->GetBoxMax()));
                                              // The outline is cut to the zone's box, and its area
                                              // is first checked against the one computed from the
                                              // static boxes, so the expected value does not rest
                                              // on a single calculation.
                                              const Outline o = uneroded(zone->GetEntities(), &box);
                                              EXPECT_NEAR(expectedArea(staticBoxes(zone->GetEntities())), o.area,
                                                          0.01 * o.area);
                                              // Takes off a strip one radius wide along the
                                              // boundary that is not on the box. With 80 m of
                                              // boundary and 40 m of it on the box, 40 m times the
                                              // radius goes. Where two strips meet at a corner
                                              // they overlap and are taken off twice, a small
                                              // error the 1 % tolerance has to absorb.
                                              expected[zone->GetUid()] =
                                                  o.area - WALKER_RADIUS * (o.boundary - o.onBox);
                                          }
                                          for (const Seam& seam : SEAMS)
                                          {
                                              seams.push_back(seamLengths(seam));
                                          }
                                          // Run has computed this path in the same frame, over the
                                          // sections measured above.
                                          points = vZentovAiModule::GetInstance()->GetLastPathPoints();
                                          length = vZentovAiModule::GetInstance()->GetLastPathLength();
                                      }),
                     {"--frames", std::to_string(ALL_LOADED)}))
        << m_stderr;
    EXPECT_EQ(std::string::npos, m_stderr.find("Assert")) << m_stderr;
    ASSERT_EQ(4u, area.size());
    double sum = 0.0;
    for (const auto& [uid, a] : area)
    {
        EXPECT_NEAR(expected[uid], a, 0.01 * expected[uid]) << "zone " << uid;
        sum += a;
    }
    // Every floor-level boundary edge on a seam is joined to the neighbour: 20 m along each, less the
    // walkers' radius eroded off at the outer wall.
    ASSERT_EQ(4u, seams.size());
    for (std::size_t i = 0; i < seams.size(); ++i)
    {
        // In each pair second is the whole length on the seam and first the joined part; the next
        // check demands that they agree.
        EXPECT_NEAR(20.0 - WALKER_RADIUS, seams[i].second, 0.01) << "seam " << SEAMS[i].a << "-" << SEAMS[i].b;
        EXPECT_NEAR(seams[i].second, seams[i].first, 0.01) << "seam " << SEAMS[i].a << "-" << SEAMS[i].b;
    }
    ASSERT_GE(points.size(), 2u);
    std::vector<int> zones = {zoneOf(points.front().x, points.front().y)};
    for (std::size_t i = 1; i < points.size(); ++i)
    {
        // A long straight leg can cross a zone without having a point in it, so each leg is
        // sampled in 100 steps and a zone is noted when it changes. Step 0 is skipped, being the
        // end of the previous leg.
        for (int k = 1; k <= 100; ++k)
        {
            const zvvVec3 p = points[i - 1] + (points[i] - points[i - 1]) * (float(k) / 100.0f);
            if (zoneOf(p.x, p.y) != zones.back())
            {
                zones.push_back(zoneOf(p.x, p.y));
            }
        }
    }
    // Going back and forth over a seam would add entries, and a way through zone 2 would give 1,
    // 2, 4; both fail.
    EXPECT_EQ((std::vector<int>{1, 3, 4}), zones);

    double wholeArea = -1.0;
    float wholeLength = -1.0f;
    ASSERT_EQ(0, run(new StreamingApp(WHOLE,
                                      [&](StreamingApp& self, int frame)
                                      {
                                          self.m_start = start;
                                          self.m_end = end;
                                          // One frame is enough here: the mesh is loaded before
                                          // frame 0 and the path ends are set in frame 0.
                                          if (frame == 1)
                                          {
                                              wholeArea = vZentovAiModule::GetInstance()->GetVisibleArea();
                                              wholeLength = vZentovAiModule::GetInstance()->GetLastPathLength();
                                          }
                                      }),
                     {"--frames", "1"}))
        << m_stderr;
    // Floor lost or counted twice at the seams would make the four sections' sum differ from the
    // single mesh.
    EXPECT_NEAR(wholeArea, sum, 0.01 * wholeArea);
    ASSERT_GT(wholeLength, 0.0f);
    EXPECT_LE(length, 1.02f * wholeLength);
    // No path is shorter than the straight line: 1500 units each way is about 2121 units or 21.21
    // m, less 1 cm for rounding.
    EXPECT_GE(length, 0.01f * std::hypot(end.x - start.x, end.y - start.y) - 0.01f);
}

TEST_F(NavoraStreaming, TheSectionsAreTheSameBytesAtOneTwoFourAndEightThreads)
{
    // Thread count, then zone UID. The single-threaded run has to come first in the list because
    // the later ones are compared with it.
    std::map<std::string, std::map<unsigned, std::vector<char>>> bytes;
    for (const char* threads : {"1", "2", "4", "8"})
    {
        ASSERT_EQ(0, run(new StreamingApp(STREAMING,
                                          [&](StreamingApp&, int frame)
                                          {
                                              if (frame != ALL_LOADED)
                                              {
                                                  return;
                                              }
                                              for (unsigned uid = 1; uid <= 4; ++uid)
                                              {
                                                  ASSERT_NE(nullptr, section(uid));
                                                  // The section's original mesh is saved, not the
                                                  // instance around it, so the comparison is about
                                                  // what the generation produced.
                                                  bytes[threads][uid] = tagfile(*section(uid)->getOriginalMesh());
                                              }
                                          }),
                         {"--frames", std::to_string(ALL_LOADED), "--threads", threads}))
            << m_stderr;
        ASSERT_EQ(4u, bytes[threads].size()) << threads;
        for (unsigned uid = 1; uid <= 4; ++uid)
        {
            // Two empty results would compare equal, so emptiness is ruled out first.
            EXPECT_FALSE(bytes[threads][uid].empty());
            EXPECT_TRUE(bytes[threads][uid] == bytes["1"][uid]) << threads << " threads, zone " << uid;
        }
    }
}

TEST_F(NavoraStreaming, BoxesOnTheSeamOfZonesThreeAndFourCutBothAndZoneFourLeavesAndReturnsCleanly)
{
    // Two boxes across the 3-4 seam (x = 0), dropped at rest once zone 3 is in and before zone 4 comes.
    std::vector<std::vector<std::string>> neverFour, withoutFour;
    // The starting value -1 fails the checks below if the frame that should set it is never
    // reached.
    int cut3 = -1, cut4 = -1, cut4Again = -1;
    double joined = -1.0, rejoined = -1.0;
    bool validEveryFrame = true;
    ASSERT_EQ(0, run(new StreamingApp(STREAMING,
                                      [&](StreamingApp& self, int frame)
                                      {
                                          if (frame >= 1)
                                          {
                                              // The validation stands left of the &&, so it still
                                              // runs in each frame after an earlier one has
                                              // failed, and one failure keeps the flag false to
                                              // the end.
                                              validEveryFrame = zvaiStreamingCollection::validateCollection(
                                                                    collection(), true, true) &&
                                                                validEveryFrame;
                                          }
                                          if (frame == 62)
                                          {
                                              // Both lie on x = 0, at 5 m and 12 m along the seam,
                                              // so each box reaches into zone 3 and zone 4.
                                              self.drop({0.0f, 500.0f, 31.0f});
                                              self.drop({0.0f, 1200.0f, 31.0f});
                                          }
                                          const auto sections123 = [&]
                                          {
                                              std::vector<std::vector<std::string>> faces;
                                              for (unsigned uid = 1; uid <= 3; ++uid)
                                              {
                                                  // Dereferenced without a test for null: zones 1 to 3
                                                  // must all be loaded in the frames where this is
                                                  // called.
                                                  faces.push_back(visibleFaces(*section(uid)));
                                              }
                                              return faces;
                                          };
                                          // The boxes have been there for 23 frames and zone 4 has
                                          // not come yet, so these faces hold the cuts but nothing
                                          // from zone 4.
                                          if (frame == 85)
                                          {
                                              neverFour = sections123();
                                          }
                                          else if (frame == 120)
                                          {
                                              cut3 = cutPieces(*section(3));
                                              cut4 = cutPieces(*section(4));
                                              // Measured on zone 3's edges, as 3 is the first zone
                                              // of this seam.
                                              joined = seamLengths(SEAMS[3]).first;
                                          }
                                          else if (frame == ZONE4_LEAVES + 5)
                                          {
                                              EXPECT_EQ(nullptr, section(4));
                                              withoutFour = sections123();
                                          }
                                          else if (frame == ZONE4_RETURNS + 2)
                                          {
                                              // Zone 4 must be loaded again by this frame, and the
                                              // boxes, which stayed in the scene, must have cut it
                                              // anew.
                                              cut4Again = cutPieces(*section(4));
                                              rejoined = seamLengths(SEAMS[3]).first;
                                          }
                                      }),
                     {"--frames", std::to_string(ZONE4_RETURNS + 2)}))
        << m_stderr;
    EXPECT_GT(cut3, 0);
    EXPECT_GT(cut4, 0);
    // Without zone 4 the others have the faces they had before it came, their own cuts included: no
    // corner it left on their seams.
    ASSERT_EQ(3u, withoutFour.size());
    // The faces were collected from UID 1 upwards, so index i belongs to zone i + 1.
    for (std::size_t i = 0; i < neverFour.size(); ++i)
    {
        EXPECT_TRUE(neverFour[i] == withoutFour[i]) << "zone " << i + 1;
    }
    EXPECT_TRUE(validEveryFrame);
    EXPECT_EQ(std::string::npos, m_stderr.find("Assert")) << m_stderr;
    // Back within two frames: cut again, and joined along the seam as before it left.
    EXPECT_GT(cut4Again, 0);
    // The boxes take their share out of a seam of at most 20 m, so a lower bound is checked. It
    // also keeps the next comparison from passing with both values at -1.
    EXPECT_GT(joined, 15.0);
    EXPECT_NEAR(joined, rejoined, 0.01);
}

TEST_F(NavoraStreaming, AWalkerOnItsWayToZoneFourStopsWhileItIsAwayAndArrivesOnceItReturns)
{
    // Walker1 starts in zone 1, about 28 m from the goal in zone 4; Walker4 waits there.
    const zvvVec3 goal = {1300.0f, 1300.0f, 0.0f};
    // State names by frame number, kept for the whole run so that stretches of frames can be
    // checked afterwards.
    std::map<int, std::string> states1, states4;
    zvvVec3 stoppedAt, stillAt;
    int arrived = -1;
    ASSERT_EQ(0, run(new StreamingApp(STREAMING,
                                      [&](StreamingApp& self, int frame)
                                      {
                                          self.m_start = {-700.0f, -1300.0f, 0.0f};
                                          self.m_end = goal;
                                          // Frame 0 just sets the path ends; the walkers are
                                          // looked at from the first Run on.
                                          if (frame == 0)
                                          {
                                              return;
                                          }
                                          const OrvBaseEntity_cl* w1 = Orvex::Game.SearchEntity("Walker1");
                                          const OrvBaseEntity_cl* w4 = Orvex::Game.SearchEntity("Walker4");
                                          const auto state = [](const OrvBaseEntity_cl* w) {
                                              return vZentovAiCharacter::GetStateName(
                                                  w->GetComponentOfType<vZentovAiCharacter>()->GetState());
                                          };
                                          states1[frame] = state(w1);
                                          states4[frame] = state(w4);
                                          // Thirty frames after the zone has gone, to let the
                                          // walker come to rest before its position is taken.
                                          if (frame == ZONE4_LEAVES + 30)
                                          {
                                              stoppedAt = w1->GetPosition();
                                          }
                                          else if (frame == ZONE4_RETURNS - 1)
                                          {
                                              stillAt = w1->GetPosition();
                                          }
                                          // Keeps the first arrival only, so an arrival before
                                          // zone 4 left would show up in the check against
                                          // ZONE4_RETURNS.
                                          if (arrived < 0 && states1[frame] == std::string("arrived"))
                                          {
                                              arrived = frame;
                                          }
                                      }),
                     {"--frames", "2700"}))
        << m_stderr;
    EXPECT_EQ(std::string::npos, m_stderr.find("Assert")) << m_stderr;
    EXPECT_EQ("walk", states1[ZONE4_LEAVES - 1]);
    EXPECT_EQ("arrived", states4[ZONE4_LEAVES - 1]);
    // The frames of leaving and returning themselves are left out, as the state may change within
    // them. Walker1 may report either state, depending on whether it still stands on a loaded
    // section; Walker4 stood in zone 4 and has lost its floor.
    for (int frame = ZONE4_LEAVES + 1; frame < ZONE4_RETURNS; ++frame)
    {
        EXPECT_TRUE(states1[frame] == "nopath" || states1[frame] == "offmesh") << frame << " " << states1[frame];
        EXPECT_EQ("offmesh", states4[frame]) << frame;
    }
    // In engine units: less than 5 cm of movement between frames 930 and 1499.
    EXPECT_LT(std::hypot(stillAt.x - stoppedAt.x, stillAt.y - stoppedAt.y), 5.0f);
    EXPECT_GT(arrived, ZONE4_RETURNS);
    EXPECT_EQ("arrived", states1[2700]);
}
