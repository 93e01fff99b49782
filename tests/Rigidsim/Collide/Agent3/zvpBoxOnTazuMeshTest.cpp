// A box dropped on a welded triangle mesh under a Tazu tree, from the
// 32-bit tree broadphase's pair to the contact points its manager receives.

#include <Rigidsim/Collide/Agent3/BvTreeAgent3/zvpBvTreeAgent3.h>
#include <Rigidsim/Collide/Agent3/BvTreeAgent3/zvpMidphaseAgent3.h>
#include <Rigidsim/Collide/Agent3/Machine/Nn/zvpAgentNnMachine.h>
#include <Rigidsim/Collide/Agent3/Machine/Nn/zvpLinkedCollidable.h>
#include <Rigidsim/Collide/Agent3/PredGskAgent3/zvpPredGskAgent3.h>
#include <Rigidsim/Collide/Shape/Compound/Collection/SimpleMesh/zvpSimpleMeshShape.h>
#include <Rigidsim/Collide/Shape/Compound/Tree/Tazu/zvpTazuBvTreeShape.h>
#include <Rigidsim/Collide/Shape/Compound/Tree/Tazu/zvpTazuUtility.h>
#include <Rigidsim/Collide/Shape/Convex/Box/zvpBoxShape.h>
#include <Rigidsim/Collide/Util/Welding/zvpWeldingUtility.h>
#include <Rigidsim/Internal/BroadPhase/TreeBroadPhase/zvpTreeBroadPhase32.h>
#include <Rigidsim/Internal/Collide/Tazu/zvpTazuCode.h>
#include <Support/zvTestSupport.h>

#include "../Agent/zvpAgentTestUtil.h"
#include "../BroadPhase/zvp3AxisSweepTestUtil.h"

#include <gtest/gtest.h>

#include <map>

namespace
{
    // Gives 9 x 9 = 81 vertices and 2 x 8 x 8 = 128 triangles, which is also the bound the child
    // keys are checked against at the end of the test.
    constexpr int SIDE = 8;

    /// A flat SIDE x SIDE grid of unit quads at y = 0, every inner edge welded as flat, the border unwelded.
    zvpSimpleMeshShape* makeWeldedGrid()
    {
        zvpSimpleMeshShape* mesh = new zvpSimpleMeshShape(0.0f);
        for (int z = 0; z <= SIDE; ++z)
            for (int x = 0; x <= SIDE; ++x)
                mesh->m_vertices.pushBack(zvVector4f(zvReal(x), 0.0f, zvReal(z)));
        const zvUint16 flat = zvpWeldingUtility::calcWeldingInfo(0.0f), open = zvpWeldingUtility::UNWELDED_EDGE_CODE;
        // Packs three edge codes of five bits each into one word: e0 in bits 0 to 4, e1 in bits 5
        // to 9, e2 in bits 10 to 14. Codes 1, 2 and 3 give 1 + 64 + 3072 = 3137. A code above 31
        // would spill into its neighbour.
        auto info = [](zvUint16 e0, zvUint16 e1, zvUint16 e2) { return zvUint16(e0 | (e1 << 5) | (e2 << 10)); };
        for (int z = 0; z < SIDE; ++z)
            for (int x = 0; x < SIDE; ++x)
            {
                // Vertices run along x first, nine to a row. For x = 1, z = 2 this gives a = 19, b
                // = 20, c = 28 and d = 29, so c and d lie one row further in z.
                const int a = z * (SIDE + 1) + x, b = a + 1, c = a + SIDE + 1, d = c + 1;
                // Edges in vertex order: (a, c) the quad's left side, (c, b) its diagonal, (b, a) its bottom.
                mesh->m_triangles.pushBack({a, c, b, info(x ? flat : open, flat, z ? flat : open)});
                // (b, c) the diagonal, (c, d) the top, (d, b) the right side.
                mesh->m_triangles.pushBack(
                    {b, c, d, info(flat, z + 1 < SIDE ? flat : open, x + 1 < SIDE ? flat : open)});
            }
        mesh->m_weldingType = zvpWeldingUtility::WELDING_TYPE_TWO_SIDED;
        return mesh;
    }

    /// Notes the triangle each point id belongs to, and per step the points each triangle holds.
    class TriangleRecordingMgr : public zvTest::RecordingContactMgr
    {
    public:
        zvUint16 addContactPoint(const zvpCdBody& a, const zvpCdBody& b, const zvpProcessCollisionInput& input,
                                 zvpProcessCollisionOutput& output, const zvpGskCache* cache,
                                 zvContactPoint& point) override
        {
            // By the time a point is added, body B has to be the single triangle and not the mesh,
            // otherwise its shape key would not name a triangle.
            EXPECT_EQ(zvcdShapeType::BOX, a.getShape()->getType());
            EXPECT_EQ(zvcdShapeType::TRIANGLE, b.getShape()->getType());
            const zvUint16 id = RecordingContactMgr::addContactPoint(a, b, input, output, cache, point);
            // The base class chooses the id, so the triangle can only be noted after that call.
            // Assignment lets an id that is handed out again point to its newest triangle.
            m_triangleOf[id] = b.getShapeKey();
            return id;
        }
        void processContact(const zvpCollidable&, const zvpCollidable&, const zvpProcessCollisionInput&,
                            zvpProcessCollisionData& data) override
        {
            for (int i = 0; i < data.getNumContactPoints(); ++i)
            {
                const zvpProcessCdPoint& p = data.m_contactPoints[i];
                // Checked before the lookup below, because operator[] on an unknown id would
                // insert key 0 and quietly credit the point to triangle 0.
                ASSERT_EQ(1u, m_triangleOf.count(p.m_contactPointId)) << "a point of an id never handed out";
                ++m_pointsPerTriangle[m_triangleOf[p.m_contactPointId]];
                m_normals.push_back(p.m_contact.getSeparatingNormal());
            }
        }
        std::map<zvUint16, zvpShapeKey> m_triangleOf;
        std::map<zvpShapeKey, int> m_pointsPerTriangle;
        std::vector<zvVector4f> m_normals;
    };

    struct Body
    {
        explicit Body(const zvpShape* shape) : m_collidable(BROAD_PHASE_ENTITY)
        {
            m_collidable.setShape(shape);
            m_collidable.setMotionState(&m_motion);
            m_collidable.setAllowedPenetrationDepth(0.05f);
            m_collidable.getBroadPhaseHandle()->m_objectQualityType = 2; // a valid quality type (0..9)
            place(zvVector4f(0, 0, 0), zvVector4f(0, 0, 0), 0.0f);
        }
        /// From `from` at t0 to `to` one time unit later, turned about y.
        void place(const zvVector4f& from, const zvVector4f& to, zvReal t0, zvReal yaw = 0.0f)
        {
            zvQuaternionf q;
            q.setAxisAngle(zvVector4f(0, 1, 0), yaw);
            // The pose is set from the end of the move, then the two swept centres are written
            // over it, with the start time in the w of the first. aabb() reads the pose set here,
            // so it bounds the body at the end of the step and not along its path.
            m_motion.initMotionState(to, q);
            m_motion.m_sweptTransform.m_centerOfMass0.setXYZ_W(from, zvSimdReal(t0));
            m_motion.m_sweptTransform.m_centerOfMass1.setXYZ_W(to, zvSimdReal(1.0f));
        }
        zvAabb aabb(zvReal tolerance) const
        {
            zvAabb box;
            m_collidable.getShape()->getAabb(m_motion.getTransform(), tolerance, box);
            return box;
        }
        zvMotionState m_motion;
        zvpLinkedCollidable m_collidable;
    };
} // namespace

TEST(zvpBoxOnTazuMesh, PairAgentTypeTreeAgentPredictiveChildrenAndWeldedPoints)
{
    // Done before makeWeldedGrid() asks calcWeldingInfo() for the code of a flat edge.
    zvpWeldingUtility::initWeldingTable(0.3f, 0.3f);
    zvTest::AgentDispatcher d;
    // Asks for predictive agents; the children are later expected to run zvpPredGskAgent3_process.
    d.m_input.m_createPredictiveAgents = 1;

    zvpSimpleMeshShape* grid = makeWeldedGrid();
    zvpTazuCompilerInput cin;
    zvpTazuCode* code = zvpTazuUtility::buildTazuCode(grid->getContainer(), cin);
    zvpTazuBvTreeShape* mesh = new zvpTazuBvTreeShape(grid, code);
    zvTest::MessageCapture capture; // after the code is built, which warns that building it is slow
    zvpBoxShape cube(zvVector4f(0.5f, 0.5f, 0.5f), 0.0f);
    // The cube lives on the stack, so reference counting must not try to delete it.
    cube.setNotOwned();
    Body box(&cube), ground(mesh);

    zvpTreeBroadPhase32* bp = new zvpTreeBroadPhase32(ZV_NULL);
    zvBpTest::setWorldGrid(*bp, zvVector4f(-50, -50, -50), zvVector4f(50, 50, 50));
    zvArray<zvpBroadPhaseHandlePair> added, removed;
    const zvReal tolerance = d.m_input.m_tolerance;
    // The cube's bottom starts at y = 2.5, clear of the grid, so adding both objects yields no
    // pair. Turned by 0.5 rad it reaches 0.5 * (cos 0.5 + sin 0.5), about 0.68, to each side: x
    // from 3.02 to 4.38 and z from 3.72 to 5.08, which crosses several quads.
    box.place(zvVector4f(3.7f, 3.0f, 4.4f), zvVector4f(3.7f, 3.0f, 4.4f), 0.0f, 0.5f);
    bp->addObject(ground.m_collidable.getBroadPhaseHandle(), ground.aabb(tolerance), added);
    bp->addObject(box.m_collidable.getBroadPhaseHandle(), box.aabb(tolerance), added);
    EXPECT_EQ(0, added.getSize());

    zvpAgentNnTrack track(ZV_AGENT3_NARROWPHASE_TRACK);
    TriangleRecordingMgr mgr;
    zvpAgentNnEntry* entry = ZV_NULL;
    // Falling half a unit a step until the pair appears, then resting 0.01 deep.
    zvReal y = 3.0f;
    // The height goes 2.5, 2.0, 1.5, 1.0, 0.5 over steps 0 to 4. At 0.5 the cube's bottom is level
    // with the grid, so eight steps leave room to spare.
    for (int step = 0; step < 8; ++step)
    {
        const zvReal from = y;
        y -= 0.5f;
        box.place(zvVector4f(3.7f, from, 4.4f), zvVector4f(3.7f, y, 4.4f), zvReal(step), 0.5f);
        d.m_input.m_stepInfo = zvStepInfo(zvReal(step), zvReal(step + 1));
        zvpBroadPhaseHandle* handle = box.m_collidable.getBroadPhaseHandle();
        const zvAabb aabb = box.aabb(tolerance);
        // Emptied so that the loop below sees this step's pairs alone; a pair left over from an
        // earlier step would trip the check that it is reported once.
        added.clear();
        bp->updateAabbs(&handle, &aabb, 1, added, removed);
        EXPECT_EQ(0, removed.getSize());

        for (const zvpBroadPhaseHandlePair& pair : added)
        {
            ASSERT_EQ(ZV_NULL, entry) << "one pair, reported once";
            // Each handle of the pair leads back to its collidable through getOwner(), first as a
            // zvpCollidable and then down to the linked type that Body holds.
            zvpLinkedCollidable* collA = static_cast<zvpLinkedCollidable*>(
                static_cast<zvpCollidable*>(static_cast<zvpTypedBroadPhaseHandle*>(pair.m_a)->getOwner()));
            zvpLinkedCollidable* collB = static_cast<zvpLinkedCollidable*>(
                static_cast<zvpCollidable*>(static_cast<zvpTypedBroadPhaseHandle*>(pair.m_b)->getOwner()));
            int agentType = 0, flipped = 0;
            zvAgentNnMachine_GetAgentType(collA, collB, d.m_input, agentType, flipped);
            // The broadphase may name the two bodies in either order, while the agent type fixes
            // which shape comes first. The swap has to happen before the agent is created, so that
            // the box is A and the mesh is B.
            if (flipped)
                std::swap(collA, collB);
            ASSERT_EQ(&box.m_collidable, collA) << "the box runs as body A";
            EXPECT_EQ(zvpBvTreeAgent3_process, d.m_dispatcher->getAgent3Funcs(agentType).m_processFunc);
            entry = zvAgentNnMachine_CreateAgent(track, collA, collA, collB, collB, 0, agentType, d.m_input, &mgr);
        }
        if (entry)
            break;
    }
    ASSERT_NE(ZV_NULL, entry) << "the pair appears once the boxes touch";

    // Step numbers go on from 8, past any the falling loop used, so time does not run backwards.
    // The first step moves the cube from its last height to 0.49; the next two start and end
    // there, at rest with its bottom at -0.01.
    for (int step = 8; step < 11; ++step)
    {
        box.place(zvVector4f(3.7f, y, 4.4f), zvVector4f(3.7f, 0.49f, 4.4f), zvReal(step), 0.5f);
        y = 0.49f;
        d.m_input.m_stepInfo = zvStepInfo(zvReal(step), zvReal(step + 1));
        // Cleared before each step, so that after the loop the maps describe the last step only.
        mgr.m_pointsPerTriangle.clear();
        mgr.m_normals.clear();
        zvAgentNnMachine_ProcessTrackDiscrete(ZV_NULL, track, d.m_input);
    }

    EXPECT_TRUE(capture.lines().empty()) << "nothing reported on the way: " << capture.text();

    // The tree agent's children: one predictive GSK agent per triangle under the box.
    ASSERT_EQ(zvAgent3::STREAM_CALL, entry->m_streamCommand);
    // The agent's data begins right behind the padded entry header in the track; any other offset
    // would misread the midphase data.
    zvpAgentData* data =
        reinterpret_cast<zvpAgentData*>(reinterpret_cast<char*>(entry) + sizeof(zvpAgentNnMachinePaddedEntry));
    int children = 0;
    // Walks the packed child entries of each sector, using every entry's own size as the stride.
    for (const zvpAgent1nSector* s : zvpMidphaseAgent3_getData(data)->m_agent1nTrack.m_sectors)
        for (unsigned o = 0; o < s->m_bytesAllocated;)
        {
            const zvpAgent1nMachineEntry* e = reinterpret_cast<const zvpAgent1nMachineEntry*>(s->m_data + o);
            // A size of zero would leave the offset where it is and loop forever, so the test
            // stops here instead.
            ASSERT_NE(0, e->m_size);
            // The offset moves on before the skip below, since null and end entries take up room
            // in the sector too.
            o += e->m_size;
            if (e->m_streamCommand == zvAgent3::STREAM_NULL || e->m_streamCommand == zvAgent3::STREAM_END)
                continue;
            ++children;
            EXPECT_EQ(zvpPredGskAgent3_process, d.m_dispatcher->getAgent3Funcs(e->m_agentType).m_processFunc);
            EXPECT_LT(e->m_shapeKeyPair.m_shapeKeyB, zvpShapeKey(2 * SIDE * SIDE));
        }
    EXPECT_GT(children, 1) << "the turned box spans several triangles";

    // The last step's points: at most a manifold of four per triangle, welded flat.
    ASSERT_FALSE(mgr.m_pointsPerTriangle.empty());
    for (const auto& [triangle, n] : mgr.m_pointsPerTriangle)
        EXPECT_LE(n, 4) << "triangle " << triangle;
    for (const zvVector4f& n : mgr.m_normals)
    {
        // Component 1 is the normal's y and component 3 its distance. Welding flat edges leaves
        // the normal straight up, and the cube's half height of 0.5 at a centre of 0.49 gives 0.49
        // - 0.5 = -0.01.
        EXPECT_NEAR(1.0f, n.getComponent<1>(), 1e-4f);
        EXPECT_NEAR(-0.01f, n.getComponent<3>(), 2e-3f);
    }

    // The track goes first, while the shapes and the manager still exist. Destroying its agents
    // has to give back every contact id, which the next line checks.
    zvAgentNnMachine_DestroyTrack(track, d.m_dispatcher, ZV_NULL);
    EXPECT_TRUE(mgr.m_live.empty());
    bp->removeReference();
    mesh->removeReference();
    code->removeReference();
    grid->removeReference();
}
