/*
 * Runs the island solver's setup on small chains of bodies and inspects what it leaves behind:
 * region sizes, accumulator numbering, the order of schemas in the stream, and the handling of
 * short or refused buffers. SetupScene supplies bodies, step and solver settings, and its solve
 * hands them to solveIsland. Because solver memory is gone after a solve, KeepingAllocator copies
 * blocks as they are freed, and the tests read the schema stream from those copies. MonitorValues
 * reads the counts that the solver publishes.
 */
#include <Rigidsim/Dynamics/Constraint/Setup/zvpConstraintSolverSetup.h>

#include <Common/Base/Monitor/zvMonitorStreamEntrySizes.h>
#include <Physics/Constraint/Data/BallAndSocket/zvpBallAndSocketConstraintData.h>
#include <Physics/ConstraintSolver/Accumulator/zvpVelocityAccumulator.h>
#include <Physics/ConstraintSolver/Jacobian/zvpJacobianSchemas.h>
#include <Physics/ConstraintSolver/Solve/zvpSolverInfoSetup.h>
#include <Rigidsim/Collide/Agent/zvpCollisionInput.h>
#include <Support/zvTestSupport.h>

#include "zvpConstraintTestSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <vector>

namespace
{
    using zvTest::ConstraintScene;

    /// Blocks of both test allocators from one arena, so that they lie close together as heap blocks do.
    alignas(16) char s_arena[1 << 20];
    // Shared by both allocators and only advanced by them, so freed space is not handed out again
    // until a new ScopedAllocators resets it.
    int s_arenaUsed = 0;

    /// Grants at most m_limit bytes of a buffer and keeps a copy of every block when it comes back.
    class KeepingAllocator : public zvMemoryAllocator
    {
    public:
        void* allocateBlock(int size) override
        {
            if (m_refuse || s_arenaUsed + size > int(sizeof(s_arena)))
                return ZV_NULL;
            // Records the size asked for; the arena itself advances by the size rounded up to 16,
            // for example 32 for a request of 20, which keeps the next block aligned.
            m_taken.push_back(size);
            void* p = s_arena + s_arenaUsed;
            s_arenaUsed += (size + 15) & ~15;
            return p;
        }
        void freeBlock(void* p, int size) override
        {
            // The contents are copied at the moment of the free, which is what lets a test examine
            // the buffer after the solve has returned it.
            m_freed.emplace_back(static_cast<char*>(p), static_cast<char*>(p) + size);
            m_freedSizes.push_back(size);
        }
        void* allocateBuffer(int& size) override
        {
            // The size is passed by reference, so the caller learns that it got less than it asked
            // for and must work with, and later free, the reduced size.
            size = std::min(size, m_limit);
            return allocateBlock(size);
        }
        void freeBuffer(void* p, int size) override { freeBlock(p, size); }
        void getStatistics(MemoryStatistics&) const override {}
        int getAllocatedSize(const void*, int size) const override { return size; }

        int m_limit = 0x7FFFFFFF;
        bool m_refuse = false;
        std::vector<int> m_taken;
        std::vector<int> m_freedSizes;
        std::vector<std::vector<char>> m_freed;
    };

    /// The main thread's solver and temporary allocators replaced while it lives.
    struct ScopedAllocators
    {
        // Construct this after the scene, as the tests do: the scene's own blocks then come from
        // and go back to the previous allocators, which are restored before the scene is torn
        // down.
        ScopedAllocators()
        {
            s_arenaUsed = 0;
            zvMemoryRouter& r = zvMemoryRouter::getInstance();
            m_oldSolver = &r.solver();
            m_oldTemp = &r.temp();
            r.setSolver(&m_solver);
            r.setTemp(&m_temp);
        }
        ~ScopedAllocators()
        {
            zvMemoryRouter::getInstance().setSolver(m_oldSolver);
            zvMemoryRouter::getInstance().setTemp(m_oldTemp);
        }
        KeepingAllocator m_solver, m_temp;
        zvMemoryAllocator* m_oldSolver;
        zvMemoryAllocator* m_oldTemp;
    };

    /// Bodies in a line joined by ball-and-socket constraints, ready to be solved.
    struct SetupScene : ConstraintScene
    {
        explicit SetupScene(int numBodies)
        {
            m_world->m_collisionInput = &m_input;
            m_world->markForWrite();
            for (int i = 0; i < numBodies; i++)
            {
                zvpRigidBodyCinfo c;
                c.m_shape = m_shape;
                c.m_mass = 1.0f;
                // Bodies stand one unit apart along x, which fits the pivots that join uses.
                c.m_position.set(zvReal(i), 0, 0, 0);
                zvpRigidBody* b = new zvpRigidBody(c);
                b->m_uid = zvUint32(i + 1);
                b->m_world = m_world.m_world;
                b->m_simulationIsland = &m_island;
                m_list.push_back(b);
            }
            zvpSolverInfoSetup::init(zvpSolverConfig(), m_si);
            zvpSolverInfoSetup::setStep(zvVector4f(0, -9.8f, 0, 0), m_step.m_deltaTime, m_step.m_invDeltaTime, m_si);
            zvpSolverInfoSetup::setQueryIn(m_si, m_step.m_deltaTime, m_step.m_invDeltaTime, ZV_NULL, m_in);
        }
        ~SetupScene()
        {
            m_world->unmarkForWrite();
            // Borrowed: the world must not free it.
            m_world->m_collisionInput = ZV_NULL;
            // The constraints leave the island while the bodies still know it. The base destructor
            // then finds no owner and just drops its references, which may be the last ones on
            // these bodies.
            for (zvpConstraintInstance* c : m_constraints)
                if (c->m_owner != ZV_NULL)
                    remove(c);
            // Out of the world before they go, so that teardown does not take them out of it.
            for (zvpEntity* b : m_list)
            {
                b->m_world = ZV_NULL;
                b->m_simulationIsland = ZV_NULL;
                b->removeReference();
            }
        }

        zvpConstraintInstance*
        join(zvpEntity* a, zvpEntity* b,
             zvpConstraintInstance::ConstraintPriority priority = zvpConstraintInstance::PRIORITY_PSI)
        {
            zvpBallAndSocketConstraintData* data = new zvpBallAndSocketConstraintData;
            // For neighbours in the line the pivots meet: body 0 at x = 0 has its pivot at 0.5,
            // and so does body 1 at x = 1.
            data->setInBodySpace(zvVector4f(0.5f, 0, 0), zvVector4f(-0.5f, 0, 0));
            zvpConstraintInstance* c = constraint(a, b, data, priority);
            // Adding raises the island's cost totals, from which the solver derives its buffer
            // sizes.
            add(c);
            return c;
        }
        // Without a buffer the solver fetches its memory from the installed allocators; with one
        // it works in the caller's memory.
        int solve(void* buffer = ZV_NULL, int size = 0)
        {
            return zvpConstraintSolverSetup::solveIsland(m_step, m_si, m_in, m_island, buffer, size, entities(),
                                                         int(m_list.size()));
        }
        zvpEntity** entities() { return m_list.data(); }

        zvpProcessCollisionInput m_input{};
        std::vector<zvpEntity*> m_list;
        zvpSolverInfo m_si;
        zvStepInfo m_step{0.0f, 1.0f / 60.0f};
        zvpConstraintQueryIn m_in;
    };

    /// The header schemas of a stream in order (following gotos), and the goto positions.
    struct StreamWalk
    {
        std::vector<const zvpConstraintInstance*> m_headers;
        std::vector<const char*> m_gotos;
        const char* m_end = ZV_NULL;
    };
    // Follows a stream from its first schema to the end marker. There is no bound on the length,
    // so the stream must be terminated.
    StreamWalk walk(const char* p)
    {
        StreamWalk w;
        for (;;)
        {
            const zvpJacobianSchema* s = reinterpret_cast<const zvpJacobianSchema*>(p);
            // The first byte of a schema is its type, which decides how far to move on.
            const int type = *reinterpret_cast<const zvUint8*>(p);
            if (type == zvpJacobianSchema::SCHEMA_TYPE_END)
            {
                w.m_end = p;
                return w;
            }
            if (type == zvpJacobianSchema::SCHEMA_TYPE_GOTO)
            {
                w.m_gotos.push_back(p);
                // The offset counts from the goto schema itself and may lead into another buffer,
                // so it is valid only while the buffers are at their original addresses.
                p += reinterpret_cast<const zvpJacobianGotoSchema*>(p)->m_offset;
                continue;
            }
            if (type == zvpJacobianSchema::SCHEMA_TYPE_HEADER)
                w.m_headers.push_back(reinterpret_cast<const zvpJacobianHeaderSchema*>(p)->m_constraintInstance);
            p += zvpJacobianSchema::getSize(s);
        }
    }

    /// The values the calling thread's monitor stream gets under a label while it lives.
    class MonitorValues
    {
    public:
        // A thread without a monitor stream gets one for the life of this object, and m_created
        // remembers to shut it down again. A stream that already existed is kept.
        MonitorValues() : m_created(zvMonitorStream::getInstance() == ZV_NULL)
        {
            if (m_created)
                zvMonitorStream::init();
            zvMonitorStream::getInstance()->setStaticBuffer(m_buffer, sizeof(m_buffer), false);
        }
        ~MonitorValues()
        {
            // The stream must let go of the buffer, which is a member and disappears with this
            // object.
            zvMonitorStream::getInstance()->setStaticBuffer(ZV_NULL, 0, false);
            if (m_created)
                zvMonitorStream::quit();
        }
        std::vector<float> values(const char* label) const
        {
            std::vector<float> out;
            const zvMonitorStream* s = zvMonitorStream::getInstance();
            for (const char* p = s->m_start; p < s->m_end;)
            {
                zvMonitorStream::AddValueCommand c;
                // Copies just the common command part at first, since an entry of another kind may
                // be shorter than a value command.
                std::memcpy(&c, p, sizeof(zvMonitorStream::Command));
                p += zvMonitorStreamEntrySizes::getEntrySize(c.m_commandAndMonitor[0]);
                // The first letter of the text is also the command code, so a label passed in has
                // to include its leading M.
                if (c.m_commandAndMonitor[0] != 'M' || std::strcmp(c.m_commandAndMonitor, label) != 0)
                    continue;
                // p already stands behind the entry, so stepping back by the size of the command
                // reaches its start, and now the value is copied too.
                std::memcpy(&c, p - sizeof(c), sizeof(c));
                out.push_back(c.m_value);
            }
            return out;
        }

    private:
        bool m_created;
        alignas(16) char m_buffer[4096];
    };
} // namespace

TEST(zvpConstraintSolverSetup, RegionSizesAndNumbering)
{
    SetupScene s(3);
    int a, sc, t;
    s.m_island.m_constraintInfo.m_sizeOfSchemas = 100;
    s.m_island.m_constraintInfo.m_numSolverElemTemps = 3;
    zvpConstraintSolverSetup::getRegionSizes(s.m_island, 3, a, sc, t);
    // Three bodies and the fixed accumulator take 4 x 128 bytes, and 16 more hold the end marker:
    // 528 in total.
    EXPECT_EQ(a, 4 * 128 + 16);
    EXPECT_EQ(sc, 116);
    EXPECT_EQ(t, 32); // 3 x 4 + 8 rounded up to 16
    // These totals were written by hand with no constraint behind them, and the solve below must
    // see an island without costs.
    s.m_island.m_constraintInfo.clear();

    // No constraints: still the fixed accumulator, the bodies and a solve of an empty stream.
    MonitorValues monitor;
    std::vector<zvVector4f> buffer(256);
    zvTest::MessageCapture capture;
    const int counted = s.solve(buffer.data(), int(buffer.size() * sizeof(zvVector4f)));
    EXPECT_EQ(capture.lines().size(), 0u) << capture.text();
    EXPECT_EQ(counted, 0);
    // A body's solver data is the byte offset of its accumulator. Slot 0 belongs to the fixed
    // body, so the three bodies get 128, 256 and 384.
    for (int i = 0; i < 3; i++)
        EXPECT_EQ(s.m_list[i]->m_solverData, zvUint32((i + 1) * 128));
    const zvpVelocityAccumulator* acc = reinterpret_cast<const zvpVelocityAccumulator*>(buffer.data());
    EXPECT_EQ(acc[0].m_type, zvpVelocityAccumulator::ZV_KEYFRAMED_RIGID_BODY);
    EXPECT_EQ(acc[4].m_type, zvpVelocityAccumulator::ZV_END_OF_ACCUMULATORS);
    EXPECT_EQ(monitor.values("MiNumJacobians"), std::vector<float>{0.0f});
    EXPECT_EQ(monitor.values("MiNumEntities"), std::vector<float>{3.0f});
}

TEST(zvpConstraintSolverSetup, HigherToiPrioritiesAreBuiltLast)
{
    SetupScene s(3);
    // This constraint is joined first and sits on the earlier bodies, so neither the order of
    // joining nor that of the bodies can explain its place at the end of the stream.
    zvpConstraintInstance* toi = s.join(s.m_list[0], s.m_list[1], zvpConstraintInstance::PRIORITY_TOI_HIGHER);
    zvpConstraintInstance* psi = s.join(s.m_list[2], s.m_fixed);
    std::vector<zvVector4f> buffer(512);
    zvpVelocityAccumulator* acc = reinterpret_cast<zvpVelocityAccumulator*>(buffer.data());
    // The accumulators come first because the Jacobian setup takes them as input.
    zvpConstraintSolverSetup::buildIslandAccumulators(s.m_step, s.entities(), 3, acc, 4 * 128 + 16);
    // The schema region starts directly behind the 528 bytes of accumulators.
    char* schemas = reinterpret_cast<char*>(buffer.data()) + 4 * 128 + 16;
    const int size = s.m_island.m_constraintInfo.m_sizeOfSchemas;
    zvpConstraintSolverSetup::buildJacobiansForBodies(s.m_in, s.entities(), 3, acc,
                                                      reinterpret_cast<zvpJacobianSchema*>(schemas),
                                                      schemas + size + 16, schemas + size, ZV_NULL, ZV_NULL);
    const StreamWalk w = walk(schemas);
    EXPECT_EQ(w.m_headers, (std::vector<const zvpConstraintInstance*>{psi, toi}));
}

TEST(zvpConstraintSolverSetup, ShortSolverBufferSwitchesOnceToASecondBuffer)
{
    SetupScene s(6);
    for (int i = 0; i + 1 < 6; i++)
        s.join(s.m_list[i], s.m_list[i + 1]);
    const zvpConstraintInfo& info = s.m_island.m_constraintInfo;
    // Six bodies and the fixed accumulator: 7 x 128 + 16 = 912 bytes.
    const int accBytes = 7 * 128 + 16;
    ScopedAllocators allocators;
    // The accumulators and about half of the schemas fit.
    allocators.m_solver.m_limit = accBytes + info.m_sizeOfSchemas / 2 + info.m_maxSizeOfSchema + 16;
    zvTest::MessageCapture capture;
    s.solve();
    EXPECT_EQ(capture.lines().size(), 0u) << capture.text();
    ASSERT_EQ(allocators.m_solver.m_freed.size(), 1u);
    ASSERT_EQ(allocators.m_temp.m_freed.size(), 1u);
    // The buffer has to be returned with the size that was granted, not the one first requested.
    EXPECT_EQ(allocators.m_solver.m_freedSizes[0], allocators.m_solver.m_limit);

    // The stream is read again from the copies of both buffers.
    std::vector<char> first = allocators.m_solver.m_freed[0];
    const std::vector<char>& second = allocators.m_temp.m_freed[0];
    const char* schemas = first.data() + accBytes;
    const char* end = first.data() + first.size();
    // The export wrote its breach list over the start of the first header schema, so the walk starts behind it.
    const int skip = int(sizeof(zvpJacobianHeaderSchema));
    int gotos = 0;
    const char* endMarker = ZV_NULL;
    for (const char* p = schemas + skip; p < end;)
    {
        const int type = *reinterpret_cast<const zvUint8*>(p);
        if (type == zvpJacobianSchema::SCHEMA_TYPE_GOTO)
        {
            ++gotos;
            // The switch must not come early: a goto belongs in the reserve at the end of the
            // first buffer.
            EXPECT_GE(p, end - (info.m_maxSizeOfSchema + 16));
            // The copies lie at other addresses than the original buffers, so the goto's offset
            // cannot be followed. Reading resumes at the start of the second copy, where the
            // stream continues.
            const char* q = second.data();
            while (*reinterpret_cast<const zvUint8*>(q) != zvpJacobianSchema::SCHEMA_TYPE_END)
            {
                EXPECT_NE(*reinterpret_cast<const zvUint8*>(q), zvpJacobianSchema::SCHEMA_TYPE_GOTO);
                q += zvpJacobianSchema::getSize(reinterpret_cast<const zvpJacobianSchema*>(q));
            }
            endMarker = q;
            // The inner loop has reached the end marker, so the rest of the first buffer is no
            // longer part of the stream.
            break;
        }
        ASSERT_NE(type, zvpJacobianSchema::SCHEMA_TYPE_END) << "ended in the first buffer";
        p += zvpJacobianSchema::getSize(reinterpret_cast<const zvpJacobianSchema*>(p));
    }
    EXPECT_EQ(gotos, 1);
    EXPECT_NE(endMarker, nullptr);
}

TEST(zvpConstraintSolverSetup, RefusedSecondBufferIntegratesNothing)
{
    SetupScene s(2);
    s.join(s.m_list[0], s.m_list[1]);
    // At this speed an integrated step of 1/60 would move the body by about 0.017 along x, so an
    // unchanged position shows that nothing was integrated.
    s.m_list[0]->getMotion()->m_linearVelocity.set(1, 0, 0, 0);
    const zvVector4f before = s.m_list[0]->getMotion()->getCenterOfMassInWorld();
    ScopedAllocators allocators;
    // Far below the 3 x 128 + 16 = 400 bytes of the accumulators, which forces the request for a
    // second buffer that the other allocator then refuses.
    allocators.m_solver.m_limit = 64;
    allocators.m_temp.m_refuse = true;
    zvTest::MessageCapture capture;
    EXPECT_EQ(s.solve(), 0);
    EXPECT_TRUE(capture.hasId(0x2bf44da9));
    EXPECT_EQ(s.m_list[0]->getMotion()->getCenterOfMassInWorld().getComponent<0>(), before.getComponent<0>());
    // The first buffer is given back even though the solve was abandoned.
    EXPECT_EQ(allocators.m_solver.m_freed.size(), 1u);
}

TEST(zvpConstraintSolverSetup, OversizedConstraintIsSkippedBeforeItWrites)
{
    SetupScene s(2);
    s.join(s.m_list[0], s.m_list[1]);
    // The island claims fewer schema bytes than its constraint writes.
    s.m_island.m_constraintInfo.m_sizeOfSchemas = 16;
    std::vector<zvVector4f> buffer(256);
    // Fills the buffer with a known value before the solve, so that a write behind the part handed
    // over shows up.
    for (zvVector4f& v : buffer)
        v.setAll(7.0f);
    // 384 + 16 + 32 + 16 = 448 bytes are passed on out of 4096. The schema part is the claimed 16
    // bytes plus the 16 that getRegionSizes adds.
    const int used = 3 * 128 + 16 + 32 + 16; // accumulators, schemas, temps
    zvTest::MessageCapture capture;
    s.solve(buffer.data(), used);
    EXPECT_TRUE(capture.hasId(0x2e11828a));
    const zvVector4f* past = reinterpret_cast<const zvVector4f*>(reinterpret_cast<char*>(buffer.data()) + used);
    EXPECT_EQ(past->getComponent<0>(), 7.0f);
}

TEST(zvpConstraintSolverSetup, SetupCallbacks)
{
    struct Row
    {
        int m_request;
        int m_dataCallbacks;
        int m_manifoldEvents;
    };
    const Row rows[] = {{zvpConstraintAtom::CALLBACK_REQUEST_SETUP_CALLBACK, 1, 0},
                        {zvpConstraintAtom::CALLBACK_REQUEST_NEW_CONTACT_POINT, 0, 1},
                        {0, 0, 0}};
    // Static, because the lambda below has to convert to a plain function pointer and so cannot
    // capture locals.
    static int s_events;
    static int s_type;
    struct Data : zvpBallAndSocketConstraintData
    {
        void buildJacobianCallback(const zvpConstraintQueryIn&, const zvpConstraintQueryOut&) override { ++m_calls; }
        int m_calls = 0;
    };
    for (const Row& row : rows)
    {
        SetupScene s(2);
        Data* data = new Data;
        data->setInBodySpace(zvVector4f(0.5f, 0, 0), zvVector4f(-0.5f, 0, 0));
        // The scene's constraint call drops the creator's reference, so the test takes its own for
        // reading the counter and returns it at the end of the row.
        data->addReference();
        zvpConstraintInstance* c = s.constraint(s.m_list[0], s.m_list[1], data);
        s.add(c);
        // Written directly into the master entry of the first body after the add, so that the
        // solve sees exactly this row's request.
        s.m_list[0]->m_constraintsMaster[0].m_callbackRequest = zvUint8(row.m_request);
        s_events = 0;
        const zvpConstraintSolverSetup::ManifoldEventFunc installed = zvpConstraintSolverSetup::s_fireManifoldEvent;
        zvpConstraintSolverSetup::s_fireManifoldEvent = [](zvpConstraintData*, const zvpConstraintQueryIn&, int type)
        { ++s_events, s_type = type; };
        s.solve();
        // The hook is global to the setup class; it is put back right after the solve, before a
        // later row or test can reach the replacement.
        zvpConstraintSolverSetup::s_fireManifoldEvent = installed;
        EXPECT_EQ(data->m_calls, row.m_dataCallbacks) << row.m_request;
        EXPECT_EQ(s_events, row.m_manifoldEvents) << row.m_request;
        if (row.m_manifoldEvents != 0)
        {
            // Looked at only after an event, since otherwise it holds whatever an earlier row left
            // there.
            EXPECT_EQ(s_type, 2);
        }
        data->removeReference();
    }
}

TEST(zvpConstraintSolverSetup, TaskLayout)
{
    SetupScene s(2);
    s.m_island.m_constraintInfo.m_sizeOfSchemas = 64;
    s.m_island.m_constraintInfo.m_numSolverElemTemps = 2;
    s.m_island.m_entities.pushBack(s.m_list[0]);
    s.m_island.m_entities.pushBack(s.m_list[1]);
    // Task slots: at least 8, and one per constraint, as constraints sharing one body each take a task.
    const struct
    {
        int m_numConstraints;
        int m_slots;
    } cases[] = {{3, 8}, {300, 300}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.m_numConstraints);
        s.m_island.m_numConstraints = c.m_numConstraints;
        zvpBuildJacobianTaskHeader header;
        const int size = zvpConstraintSolverSetup::checkIslandSchemaBuffer(s.m_island);
        const int acc = 3 * 128 + 16, schemas = (c.m_slots + 1) * 16 + 64;
        // Each slot adds three temps of 4 bytes to the island's two, then come 8 bytes and
        // rounding up to 16. With 8 slots that is 26 x 4 + 8 = 112.
        const int temps = ((3 * c.m_slots + 2) * 4 + 8 + 15) & ~15;
        // For 3 constraints: 400 + 208 + 112 = 720 bytes. For 300: 400 + 4880 + 3616 = 8896.
        EXPECT_EQ(size, acc + schemas + temps);
        std::vector<zvVector4f> buffer(size / 16);
        // The second call must arrive at the same size as the query, and it also fills in the
        // header and the accumulators' end marker.
        EXPECT_EQ(zvpConstraintSolverSetup::checkSchemaBuffer(s.m_island, buffer.data(), size, header), size);
        EXPECT_EQ(reinterpret_cast<char*>(header.m_schemasBase) - reinterpret_cast<char*>(buffer.data()), acc);
        EXPECT_EQ(reinterpret_cast<char*>(header.m_solverTempBase) - reinterpret_cast<char*>(buffer.data()),
                  acc + schemas);
        EXPECT_EQ(reinterpret_cast<const zvpVelocityAccumulator*>(buffer.data())[3].m_type,
                  zvpVelocityAccumulator::ZV_END_OF_ACCUMULATORS);
    }
    // The entities and counts were entered by hand, with no constraints behind them; they are
    // taken out before the scene and its island are destroyed.
    s.m_island.m_entities.clear();
    s.m_island.m_numConstraints = 0;
    s.m_island.m_constraintInfo.clear();
}
