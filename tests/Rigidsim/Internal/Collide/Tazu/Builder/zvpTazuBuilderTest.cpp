/*
 * Runs the TAZU builder stage by stage and then whole: byte emission, split costs, node free
 * lists, child projection, assembly, chunk merging, scratch planning, sorting and the
 * buildTazuCode entry point. The stage tests wire generator, assembler, mediator and compiler by
 * hand and read their members; the entry tests start from a Scene and look at the finished code,
 * the reported message ids and the keys that queries find. Tests that refuse memory swap
 * allocators in the one shared zvMemoryRouter, so they put the old allocator back before they go
 * on. Hash pins at several scene sizes hold the output byte for byte.
 */
#include <Rigidsim/Internal/Collide/Tazu/Builder/Assembler/zvpTazuCodeGenerator.h>
#include <Rigidsim/Internal/Collide/Tazu/Builder/Assembler/zvpTazuDefaultAssembler.h>
#include <Rigidsim/Internal/Collide/Tazu/Builder/Compiler/zvpTazuCompiler.h>
#include <Rigidsim/Internal/Collide/Tazu/Builder/Mediator/Shape/zvpTazuShapeMediator.h>
#include <Rigidsim/Internal/Collide/Tazu/Builder/Mediator/CachedShape/zvpTazuCachedShapeMediator.h>
#include <Rigidsim/Internal/Collide/Tazu/Builder/Splitter/zvpTazuCostFunction.h>
#include <Rigidsim/Internal/Collide/Tazu/Builder/Splitter/zvpTazuDefaultSplitter.h>
#include <Rigidsim/Internal/Collide/Tazu/Builder/Splitter/zvpTazuKeySort.h>
#include <Rigidsim/Internal/Collide/Tazu/Machine/zvpTazuCommands.h>
#include <Rigidsim/Internal/Collide/Tazu/Machine/zvpTazuFindAllVirtualMachine.h>
#include <Rigidsim/Internal/Collide/Tazu/Machine/zvpTazuIntAabbVirtualMachine.h>
#include <Common/Base/Math/Aabb/zvAabb.h>
#include <Rigidsim/Internal/Collide/Tazu/zvpTazuCode.h>
#include <Rigidsim/Collide/Shape/Compound/Tree/Tazu/zvpTazuUtility.h>

#include "zvpTazuBuildScenes.h"
#include <Support/zvTestAllocators.h>
#include <Support/zvTestSupport.h>
#include <Common/Base/Memory/Router/zvMemoryRouter.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

using namespace zvTazuBuildTest;

namespace
{
    // The generator fills its block from the back, so the range from getCodeStart() reads in
    // execution order, last push first. Widening to int lets the bytes compare with plain integer
    // lists and print as numbers when a check fails.
    std::vector<int> codeBytes(zvpTazuCodeGenerator& g)
    {
        return std::vector<int>(g.getCodeStart(), g.getCodeStart() + g.getSize());
    }

    std::vector<int> dataBytes(const zvpTazuCode* c)
    {
        return std::vector<int>(c->m_data.begin(), c->m_data.begin() + c->m_data.getSize());
    }

    /// A code's bytes without the three padding bytes.
    std::vector<int> instructions(const zvpTazuCode* c)
    {
        std::vector<int> b = dataBytes(c);
        // Needs a code of at least three bytes, since the unsigned size would wrap below that. A
        // code taken from getCode() meets this, because the padding is appended even to a single
        // instruction.
        b.resize(b.size() - 3);
        return b;
    }

    // Takes over the one reference that a build or getCode() hands back and drops it on scope
    // exit, which also covers the early return of a failed ASSERT. Null is accepted, so a refused
    // build can be wrapped before it is checked. A copy would drop the same reference twice, so
    // keep one holder for a code.
    struct Built
    {
        explicit Built(zvpTazuCode* c) : code(c) {}
        ~Built()
        {
            if (code)
                code->removeReference();
        }
        zvpTazuCode* code;
    };

    zvpTazuCompilerInput buildInput(bool cached, bool chunked)
    {
        zvpTazuCompilerInput in;
        in.m_cachePrimitiveExtents = cached;
        in.m_enableChunkSubdivision = chunked;
        return in;
    }

    /// FNV-1a over a code's bytes, domain and build type.
    zvUint64 pinHash(const zvpTazuCode* code)
    {
        // The order of the three mixes is part of the pinned values. The last two hash raw memory,
        // so a change in the size or layout of m_info or m_buildType moves the pins even when the
        // code bytes stay as they were.
        zvUint64 h = 0xcbf29ce484222325ull;
        const auto mix = [&h](const void* p, std::size_t n)
        {
            for (std::size_t i = 0; i < n; ++i)
                h = (h ^ static_cast<const zvUint8*>(p)[i]) * 0x100000001b3ull;
        };
        mix(code->m_data.begin(), std::size_t(code->m_data.getSize()));
        mix(&code->m_info, sizeof(code->m_info));
        mix(&code->m_buildType, sizeof(code->m_buildType));
        return h;
    }
} // namespace

TEST(TazuCodeGenerator, WritesInFrontBigEndianAndGrows)
{
    {
        // The opcode comes first and its parameter follows high byte first: 0x0123 is stored as 01
        // 23.
        zvpTazuCodeGenerator g(64);
        g.pushOpcodeParam16(0x06, 0x0123);
        EXPECT_EQ(codeBytes(g), (std::vector<int>{0x06, 0x01, 0x23}));
    }
    {
        zvpTazuCodeGenerator g(64);
        // A later push lands in front of an earlier one, so the 0x35 pushed first ends up last.
        // This is why code is emitted from the leaves towards the root: a parent is written once
        // the positions of its children are known.
        g.pushByte(0x35);
        g.pushOpcodeParam8(0x05, 1);
        EXPECT_EQ(codeBytes(g), (std::vector<int>{0x05, 0x01, 0x35}));
        g.pushOpcodeParam24(0x29, 0x010203);
        g.pushOpcodeParam32(0x0B, 0xA1B2C3D4u);
        EXPECT_EQ(codeBytes(g), (std::vector<int>{0x0B, 0xA1, 0xB2, 0xC3, 0xD4, 0x29, 1, 2, 3, 0x05, 0x01, 0x35}));
    }
    {
        // The block doubles as soon as it is full, not at the next push: four bytes in a block of
        // four already leave a capacity of 8. The old bytes move to the back half and the free
        // front half reads 0xCD, which keeps room for further writes in front.
        zvpTazuCodeGenerator g(4);
        for (int i = 1; i <= 4; ++i)
            g.pushByte(i);
        ASSERT_EQ(g.getCapacity(), 8);
        const std::vector<int> all(g.m_code, g.m_code + 8);
        EXPECT_EQ(all, (std::vector<int>{0xCD, 0xCD, 0xCD, 0xCD, 4, 3, 2, 1}));
    }
    {
        // Ten bytes plus three of padding make 13. The last byte pushed, 9, is at index 0 and the
        // first, 0, at index 9. getCode() also empties the generator, so a second call would not
        // return the same bytes.
        zvpTazuCodeGenerator g(4);
        for (int i = 0; i < 10; ++i)
            g.pushByte(i);
        Built c(g.getCode());
        ASSERT_EQ(c.code->m_data.getSize(), 13);
        EXPECT_EQ(c.code->m_data[0], 9);
        EXPECT_EQ(c.code->m_data[9], 0);
        const std::vector<int> b = dataBytes(c.code);
        EXPECT_EQ(std::vector<int>(b.end() - 3, b.end()), (std::vector<int>{0xCD, 0xCD, 0xCD}));
        EXPECT_EQ(c.code->m_buildType, zvpTazuCode::BUILD_NOT_SET);
        EXPECT_EQ(g.getSize(), 0);
    }
}

TEST(TazuCodeGenerator, JumpCommandNotAtAChunkJumpIsReported)
{
    zvTest::MessageCapture cap;
    zvpTazuCodeGenerator g(16);
    g.pushByte(0x35);
    // The first number of a jump command is the generator's size just after the jump was pushed,
    // that is, a position counted from the end of the code. Position 1 holds the 0x35 here, which
    // is no chunk jump, so the entry is reported; the code is still delivered, one byte plus three
    // of padding.
    g.m_jumpCommands.pushBack({1, 1});
    Built c(g.getCode());
    EXPECT_TRUE(cap.hasId(0x7584CD60));
    EXPECT_EQ(c.code->m_data.getSize(), 4);
}

// Feeds hand-made plane parameters to single cost terms, so that each can be checked against a
// number worked out on paper, apart from the tree search that adds them up.
TEST(TazuCostFunction, ImbalanceKeyRangeAndCentredPlanes)
{
    zvpTazuCostFunction::zvpTazuSplitCostParams w;
    w.m_weightImbalance = 2.0f;
    zvpTazuCostFunction f(w);
    zvpTazuCostFunction::zvpPlanesParams p = {};
    p.m_balanceDepthLimit = 4;
    p.m_lo = 0.0f;
    p.m_hi = 10.0f;
    p.m_invExt = 0.1f;
    // Five primitives left and three right of eight differ by a quarter, (5 - 3) / 8 = 0.25, whose
    // square is the 0.0625 expected below. The factor 2 there is the imbalance weight set above.
    p.m_invN = 1.0f / 8.0f;
    p.m_numLeft = 5;
    p.m_numRight = 3;
    // The imbalance term grows with depth: it is nothing at the root, reaches its full value at
    // the depth limit of 4 and stays there, so depth 7 costs the same as depth 4.
    p.m_depth = 0;
    EXPECT_EQ(f.calcImbalanceCost(p), 0.0f);
    p.m_depth = 4;
    EXPECT_FLOAT_EQ(f.calcImbalanceCost(p), std::pow(0.0625f, 4.0f) * 2.0f);
    p.m_depth = 7;
    EXPECT_FLOAT_EQ(f.calcImbalanceCost(p), std::pow(0.0625f, 4.0f) * 2.0f);

    // With the node spanning 0 to 10, planes at 5 are centred and cost nothing. Moving m_G to 8
    // makes the right plane cost something.
    p.m_G = p.m_L = 5.0f;
    EXPECT_EQ(f.calcRightPlaneCost(p), 0.0f);
    EXPECT_EQ(f.calcLeftPlaneCost(p), 0.0f);
    p.m_G = 8.0f;
    EXPECT_GT(f.calcRightPlaneCost(p), 0.0f);

    // This term is negative, so it rewards a split instead of charging for it. Ids 0 to 15 earn
    // the reward and one id more, 16, loses it altogether.
    p.m_minId = 0;
    p.m_maxId = 15;
    EXPECT_FLOAT_EQ(f.calcKeyRangeCost(p), -0.03f);
    p.m_maxId = 16;
    EXPECT_EQ(f.calcKeyRangeCost(p), 0.0f);
}

// The node store hands out its lowest free record first, never one beyond
// the store (130 records end inside a bit word), and refuses a record it
// does not hold free.
TEST(TazuSplitter, FreeListGivesTheLowestFreeRecordAndRefusesStrangers)
{
    std::vector<zvpTazuTreeTerminal> records(130);
    using List = zvpTazuDefaultSplitter::zvpFreeList<zvpTazuTreeTerminal>;
    // One bit stands for one record, so 130 records need two full 64-bit words and two bits of a
    // third. The list borrows both the records and the words, so the two vectors must outlive it.
    std::vector<zvUint64> bits(size_t(List::numWords(130)));
    List list;
    list.init(records.data(), 130, bits.data());
    zvTest::MessageCapture cap;
    for (int i = 0; i < 130; ++i)
        ASSERT_EQ(list.pop(), &records[size_t(i)]) << i;
    EXPECT_TRUE(list.isEmpty());
    EXPECT_EQ(list.pop(), nullptr);
    EXPECT_TRUE(cap.hasId(0x7A5C7D70));

    // The returned indexes lie in three different words and come back out of order, so the list
    // has to search by position and cannot rely on the order of the pushes.
    for (int i : {129, 64, 3, 70})
        list.push(&records[size_t(i)]);
    zvpTazuTreeTerminal outside;
    // Three refusals follow, one for each way to be a stranger: record 64 is already free, the
    // next is outside the store, and the last points into record 5 but not at its start. Accepting
    // one of them would hand out a record twice or hand out memory that is no record, so the count
    // has to stay at 4.
    list.push(&records[64]);
    list.push(&outside);
    list.push(reinterpret_cast<zvpTazuTreeTerminal*>(reinterpret_cast<char*>(&records[5]) + 8));
    EXPECT_EQ(cap.countId(0x7A5C7D73), 3);
    EXPECT_EQ(list.m_count, 4u);
    for (int i : {3, 64})
        EXPECT_EQ(list.pop(), &records[size_t(i)]);
    // Record 10 lies in an earlier word than 64, the record popped last. A list that only moved
    // its search position forward would give 70 here, so a push has to be able to bring the search
    // back.
    list.push(&records[10]);
    for (int i : {10, 70, 129})
        EXPECT_EQ(list.pop(), &records[size_t(i)]);
    EXPECT_EQ(list.pop(), nullptr);
}

// A unit sphere at the origin has the same extent on the axes and on the diagonals, which makes
// one expected pair enough for all 13 directions. The plain and the cached mediator go through the
// same steps and must agree with it.
TEST(TazuMediators, UnitSphereProjectsToPlusMinusOneOnEveryDirection)
{
    Scene s;
    s.m_children.push_back(sphereAt(0, 0, 0, 1));
    zvpTazuCodeGenerator g(16);
    zvpTazuDefaultAssembler a(zvpTazuAssembler::zvpTazuAssemblerParams(), &g, ZV_NULL);
    const zvpTazuSplittingPlaneDirection* dirs = a.getSplittingPlaneDirections();
    zvpTazuShapeMediator shape(&s);
    zvpTazuCachedShapeMediator cached(&s);
    zvpTazuMediator* mediators[2] = {&shape, &cached};
    for (zvpTazuMediator* m : mediators)
    {
        // The directions have to be set before anything is projected: the cached mediator prepares
        // its extents from them, and later calls name a direction by its index d as well as by its
        // vector.
        m->setSplittingPlaneDirections(dirs, 13);
        ASSERT_EQ(m->getNumPrimitives(), 1);
        zvpTazuCompilerPrimitive p;
        m->getPrimitives(&p);
        for (int d = 0; d < 13; ++d)
        {
            zvReal lo, hi;
            m->projectAndStorePrimitives(dirs[d].m_direction, d, &p, 1, lo, hi);
            EXPECT_NEAR(lo, -1.0f, 1e-5f) << d;
            EXPECT_NEAR(hi, 1.0f, 1e-5f) << d;
            // The storing variant also writes the extent into the primitive's record, which is
            // where the key sort reads its minimum from.
            EXPECT_EQ(p.m_extent.m_min, lo);
        }
    }
}

TEST(TazuMediators, CachedMediatorProjectsNonConvexChildLive)
{
    Scene s;
    s.m_children.push_back(sphereAt(0, 0, 0, 1));
    Child lump = sphereAt(10, 0, 0, 2);
    // The non-convex child stands between two convex ones on purpose. It gets no cached data, so
    // only two entries exist and child 2 uses the second of them: an entry can't be found by using
    // the child number as its index.
    lump.convex = false;
    s.m_children.push_back(lump);
    s.m_children.push_back(sphereAt(20, 0, 0, 1));
    zvpTazuCodeGenerator g(16);
    zvpTazuDefaultAssembler a(zvpTazuAssembler::zvpTazuAssemblerParams(), &g, ZV_NULL);
    zvTest::MessageCapture cap;
    zvpTazuCachedShapeMediator m(&s);
    m.setSplittingPlaneDirections(a.getSplittingPlaneDirections(), 13);
    EXPECT_TRUE(cap.hasId(0xAF2132EF));
    EXPECT_EQ(m.m_arrayConvexShapeData.getSize(), 2);
    zvpTazuCompilerPrimitive p[3];
    m.getPrimitives(p);
    // Extents along the first direction are centre minus and plus radius: 0 and 1 give -1 to 1, 10
    // and 2 give 8 to 12, 20 and 1 give 19 to 21. Mixing up child and entry numbers would show as
    // a shifted pair.
    const zvReal expect[3][2] = {{-1, 1}, {8, 12}, {19, 21}};
    for (int i = 0; i < 3; ++i)
    {
        zvReal lo, hi;
        m.projectPrimitives(a.getSplittingPlaneDirections()[0].m_direction, 0, &p[i], 1, lo, hi);
        EXPECT_FLOAT_EQ(lo, expect[i][0]) << i;
        EXPECT_FLOAT_EQ(hi, expect[i][1]) << i;
    }
}

// Without room for the direction table the cached extents are looked up by
// entry instead; every projection must come out the same bits.
namespace
{
    /// Builds the table of s's n children and compares its projections on all 13 directions with those of a
    /// mediator refused the table, which keeps extents by entry.
    void expectTableAnswersAsEntries(const zvpShapeContainer& s, int n)
    {
        zvpTazuCodeGenerator g(16);
        zvpTazuDefaultAssembler a(zvpTazuAssembler::zvpTazuAssemblerParams(), &g, ZV_NULL);
        const zvpTazuSplittingPlaneDirection* dirs = a.getSplittingPlaneDirections();
        zvTest::MessageCapture cap;
        // This mediator is built while the normal heap is still in place, so it gets its table and
        // serves as the reference.
        zvpTazuCachedShapeMediator withTable(&s);
        withTable.setSplittingPlaneDirections(dirs, 13);
        std::vector<zvpTazuCompilerPrimitive> expect(static_cast<size_t>(n)), got(static_cast<size_t>(n));
        withTable.getPrimitives(expect.data());

        zvMemoryRouter& router = zvMemoryRouter::getInstance();
        zvMemoryAllocator& heap = router.heap();
        // The records, the entries of the children and the extents by entry are granted; the table is refused.
        zvTest::FailingAllocator failing(3);
        router.setHeap(&failing);
        {
            // The mediator lives in a block of its own so that it is destroyed while the failing
            // allocator is still the heap. Its three blocks then go back where they came from,
            // which the count of zero after the block confirms.
            zvpTazuCachedShapeMediator m(&s);
            m.setSplittingPlaneDirections(dirs, 13);
            EXPECT_EQ(failing.getNumAllocations(), 3);
            EXPECT_EQ(failing.getNumBlocksInUse(), 3);
            m.getPrimitives(got.data());
            for (int d = 0; d < 13; ++d)
            {
                // Index 0 holds the answers of the mediator with its table, index 1 those of the
                // one without. They are compared for equality, not nearness, because a difference
                // in the last bit could change the order of records and with it the code.
                zvReal lo[2], hi[2];
                withTable.projectAndStorePrimitives(dirs[d].m_direction, d, expect.data(), n, lo[0], hi[0]);
                m.projectAndStorePrimitives(dirs[d].m_direction, d, got.data(), n, lo[1], hi[1]);
                EXPECT_EQ(lo[0], lo[1]) << d;
                EXPECT_EQ(hi[0], hi[1]) << d;
                // Mismatches are counted per direction, which gives one failure line instead of up
                // to n of them.
                int wrong = 0;
                for (int i = 0; i < n; ++i)
                    wrong += got[size_t(i)].m_extent.m_min != expect[size_t(i)].m_extent.m_min ||
                             got[size_t(i)].m_extent.m_max != expect[size_t(i)].m_extent.m_max;
                EXPECT_EQ(wrong, 0) << "direction " << d;
            }
        }
        router.setHeap(&heap);
        EXPECT_EQ(failing.getNumBlocksInUse(), 0);
    }

    /// A ball made of 12 collision spheres, more than fit the mediator's own buffer.
    class Cluster : public Ball
    {
    public:
        using Ball::Ball;
        // The caller's buffer has to hold as many spheres as this count says, because
        // getCollisionSpheres() fills all 12 into it and returns that same buffer.
        int getNumCollisionSpheres() const override { return 12; }
        const zvSphere* getCollisionSpheres(zvSphere* buffer) const override
        {
            for (int i = 0; i < 12; ++i)
            {
                // The spheres follow an arc that sinks in z, with t running from 0 to 5.5, so
                // different spheres bound the cluster on different directions. Sphere 0 sits at
                // the centre plus (m_r, 0, 0), and the radius of each is a quarter of m_r.
                const zvReal t = zvReal(i) * 0.5f;
                buffer[i].m_pos.set(m_c.getComponent<0>() + std::cos(t) * m_r, m_c.getComponent<1>() + std::sin(t),
                                    m_c.getComponent<2>() - t * 0.1f, m_r * 0.25f);
            }
            return buffer;
        }
    };

    /// Every third child a cluster.
    class ClusterScene : public Scene
    {
    public:
        const zvpShape* getChildShape(zvpShapeKey key, zvpShapeBufferStorage& buffer) const override
        {
            // The key is tested against the base and the child count before the difference is used
            // as an index. Keys out of range, and children whose number is not a multiple of
            // three, get the base class's answer.
            if (key < m_keyBase || key - m_keyBase >= m_children.size() || (key - m_keyBase) % 3 != 0)
                return Scene::getChildShape(key, buffer);
            const Child& c = m_children[key - m_keyBase];
            // The shape is built in the caller's storage and lives only as long as that does;
            // nothing is allocated. Cluster adds no fields to Ball, so it needs no more room than
            // a Ball.
            return ::new (static_cast<void*>(&buffer)) Cluster(zvVector4f(c.p[0][0], c.p[0][1], c.p[0][2]), c.r);
        }
    };
} // namespace

TEST(TazuMediators, CachedMediatorWithoutItsTableAnswersTheSame)
{
    Scene s;
    fill(s, 300, 9, 0.5);
    // One non-convex child among the 300 makes both mediators mix cached extents with live
    // projection, so entry numbers and child numbers differ from child 18 onwards.
    s.m_children[17].convex = false;
    expectTableAnswersAsEntries(s, 300);
}

// The table projects the costly diagonals only when first asked for, from
// the spheres again, except for children too large for the local buffer.
TEST(TazuMediators, CachedMediatorWithManySphereChildrenAnswersTheSame)
{
    ClusterScene s;
    fill(s, 90, 10, 0.3);
    expectTableAnswersAsEntries(s, 90);
}

TEST(TazuAssembler, JumpAndSplitForms)
{
    zvpTazuCodeGenerator g(1024);
    zvpTazuDefaultAssembler a(zvpTazuAssembler::zvpTazuAssemblerParams(), &g, ZV_NULL);
    // Jump distances are the current size minus the target position, both counted from the end of
    // the code. From 255 to 0 is 255 and takes the 16-bit form; one byte less, 254, is the longest
    // distance shown to fit the 8-bit form.
    g.pushPadding(255);
    a.writeJump(0);
    EXPECT_EQ(std::vector<int>(g.getCodeStart(), g.getCodeStart() + 3), (std::vector<int>{0x06, 0x00, 0xFF}));
    g.popBytes(3);
    g.popBytes(1);
    a.writeJump(0);
    EXPECT_EQ(std::vector<int>(g.getCodeStart(), g.getCodeStart() + 2), (std::vector<int>{0x05, 0xFE}));
    g.popBytes(2);

    // Right child 249 bytes away, left child adjacent.
    const int S = g.getSize();
    // On direction 0 a distance of 249 already takes the form with two 16-bit offsets, 0 for the
    // adjacent left child and 249 for the right one. The diagonal direction 9 below still uses its
    // 8-bit form at the same distance.
    a.writeSplit(0, 10, 5, S, S - 249);
    EXPECT_EQ(std::vector<int>(g.getCodeStart(), g.getCodeStart() + 7),
              (std::vector<int>{0x23, 10, 5, 0x00, 0x00, 0x00, 249}));
    g.popBytes(7);
    a.writeSplit(9, 10, 5, S, S - 249);
    EXPECT_EQ(std::vector<int>(g.getCodeStart(), g.getCodeStart() + 4), (std::vector<int>{0x19, 10, 5, 249}));
    g.popBytes(4);
    // The two planes are one apart, 6 and 5, so a shorter form holds them as the single value 5
    // followed by the right child's distance of 20.
    a.writeSplit(1, 6, 5, S, S - 20);
    EXPECT_EQ(std::vector<int>(g.getCodeStart(), g.getCodeStart() + 3), (std::vector<int>{0x21, 5, 20}));
    g.popBytes(3);
    // A diagonal split too far for 8 bits jumps to both children.
    a.writeSplit(9, 10, 5, S, S - 253);
    EXPECT_EQ(std::vector<int>(g.getCodeStart(), g.getCodeStart() + 8),
              (std::vector<int>{0x19, 10, 5, 2, 0x05, 0x02, 0x05, 0xFD}));
    EXPECT_FALSE(a.hasFailed());
}

TEST(TazuAssembler, ReoffsetWritesAbsoluteOffsetBeyondSixteenBits)
{
    zvpTazuCodeGenerator g(64);
    zvpTazuDefaultAssembler a(zvpTazuAssembler::zvpTazuAssemblerParams(), &g, ZV_NULL);
    // The long form stores the new offset itself, 0x20000, and not its difference from the
    // parent's, which would be 0x1FF00. The shorter forms store differences: 0x1FF - 0x100 is FF
    // in one byte, and 0x1234 - 0 takes two.
    a.writeReoffset(0x100, 0x20000);
    EXPECT_EQ(codeBytes(g), (std::vector<int>{0x0B, 0x00, 0x02, 0x00, 0x00}));
    g.popBytes(5);
    a.writeReoffset(0x100, 0x1FF);
    EXPECT_EQ(codeBytes(g), (std::vector<int>{0x09, 0xFF}));
    g.popBytes(2);
    a.writeReoffset(0, 0x1234);
    EXPECT_EQ(codeBytes(g), (std::vector<int>{0x0A, 0x12, 0x34}));
}

TEST(TazuAssembler, NegativeJumpAndRescaleOutOfRangeFailTheBuild)
{
    zvTest::MessageCapture cap;
    zvpTazuCodeGenerator g(64);
    zvpTazuDefaultAssembler a(zvpTazuAssembler::zvpTazuAssemblerParams(), &g, ZV_NULL);
    g.pushPadding(4);
    // With four bytes written, a jump to position 10 would have to go backwards, 4 - 10. The
    // assembler reports it, marks the build as failed and writes nothing, so the size stays at 4.
    a.writeJump(10);
    EXPECT_TRUE(cap.hasId(0x63E65D78));
    EXPECT_TRUE(cap.contains("Negative jump calculated, should always be positive10"));
    EXPECT_TRUE(a.hasFailed());
    EXPECT_EQ(g.getSize(), 4);

    zvpTazuCodeGenerator g2(64);
    zvpTazuDefaultAssembler b(zvpTazuAssembler::zvpTazuAssemblerParams(), &g2, ZV_NULL);
    zvpTazuAssemblerNodeInfo parent = {}, info = {};
    parent.m_currentBitsResolution = 16;
    for (int i = 0; i < 3; ++i)
    {
        // The node starts 300 steps of 1 << 16 away from the zeroed parent offset and is only 1000
        // wide. That distance is out of range for a rescale command, so the build is marked as
        // failed and m_write is false, which keeps the command out of the code.
        info.m_extents[i][0] = 300 << 16;
        info.m_extents[i][1] = (300 << 16) + 1000;
    }
    info.m_bitsNeeded = zvpTazuDefaultAssembler::calcBitsNeeded(info);
    EXPECT_EQ(info.m_bitsNeeded, 11);
    zvpTazuAssemblerRescaleCommand cmd;
    b.computeRescale(parent, info, cmd);
    EXPECT_TRUE(cap.hasId(0x523D8EC0));
    EXPECT_TRUE(b.hasFailed());
    EXPECT_FALSE(cmd.m_write);
}

TEST(TazuAssembler, BitsNeededAndDirectionNumbers)
{
    // Tiny extents and one just above 254 * 65536 give the same 24, so the result does not simply
    // grow with the extent. For 1000, which has ten binary digits, the answer is 11.
    zvpTazuAssemblerNodeInfo info = {};
    EXPECT_EQ(zvpTazuDefaultAssembler::calcBitsNeeded(info), 24);
    info.m_extents[0][1] = 7;
    EXPECT_EQ(zvpTazuDefaultAssembler::calcBitsNeeded(info), 24);
    info.m_extents[0][1] = 254 * 65536 + 1;
    EXPECT_EQ(zvpTazuDefaultAssembler::calcBitsNeeded(info), 24);
    info.m_extents[0][1] = 1000;
    EXPECT_EQ(zvpTazuDefaultAssembler::calcBitsNeeded(info), 11);

    zvpTazuCodeGenerator g(16);
    zvpTazuDefaultAssembler a(zvpTazuAssembler::zvpTazuAssemblerParams(), &g, ZV_NULL);
    // Table order to byte-code direction numbers.
    const int expected[13] = {0, 1, 2, 3, 5, 7, 4, 6, 8, 9, 10, 11, 12};
    for (int i = 0; i < 13; ++i)
        EXPECT_EQ(zvpTazuDefaultAssembler::getDirectionNumber(a.getSplittingPlaneDirections()[i].m_direction),
                  expected[i])
            << i;
}

TEST(TazuCompiler, ChunksMergeAtSixteenByteMultiplesWithPatchedJumps)
{
    zvpTazuCompiler compiler(0);
    zvpTazuCompilerChunkInfo info;
    // The compiler only points at this local chunk info, so the info must stay alive until
    // mergeChunks() has returned.
    compiler.m_chunkInfo = &info;
    zvpTazuCodeGenerator* first = new zvpTazuCodeGenerator(256);
    // The padding of 95 and the five-byte jump make 100 bytes, which is also the position recorded
    // for the jump. Its parameter, 1, is a chunk number that the merge replaces with the place
    // where that chunk ends up.
    first->pushPadding(95);
    first->pushOpcodeParam32(ZV_TAZU_JUMP_CHUNK32, 1);
    first->m_jumpCommands.pushBack({100, 1});
    zvpTazuCodeGenerator* second = new zvpTazuCodeGenerator(64);
    second->pushPadding(35);
    second->pushByte(0x35);
    info.m_chunks.pushBack({first, 100});
    info.m_chunks.pushBack({second, 36});
    zvTest::MessageCapture cap;
    Built code(compiler.mergeChunks());
    ASSERT_TRUE(code.code);
    EXPECT_TRUE(cap.lines().empty());
    // Chunk starts are rounded up to multiples of 16: the first takes 100 bytes, so the second
    // starts at 112 and ends at 148, which rounds up to 160. Three bytes of padding make 163. The
    // gaps are filled with 0xCD, as byte 100 shows.
    ASSERT_EQ(code.code->m_data.getSize(), 163);
    const std::vector<int> b = dataBytes(code.code);
    EXPECT_EQ(std::vector<int>(b.begin(), b.begin() + 5), (std::vector<int>{0x70, 0, 0, 0, 112}));
    EXPECT_EQ(b[112], 0x35);
    EXPECT_EQ(b[100], 0xCD);
    EXPECT_EQ(b[162], 0xCD);
    // The merge takes over the generators made with new above and clears its pointers to them, so
    // the test must not delete them.
    EXPECT_EQ(info.m_chunks[0].m_code, nullptr);
}

TEST(TazuCompiler, ScratchPlan)
{
    Scene s;
    fill(s, 50, 1);
    zvpTazuShapeMediator m(&s);
    zvpTazuCompiler c(0);
    const int nodeBytes = int(sizeof(zvpTazuTreeInternalNode) + sizeof(zvpTazuTreeTerminal));
    // Twenty bytes a record, rounded up to a multiple of 16. For the 50 children plus the default
    // 1000 splits that is 1050 * 20 = 21000, which becomes 21008.
    const auto prim = [](int n) { return ((n * 20 + 15) / 16) * 16; };
    EXPECT_EQ(c.calcScratchSize(&m), prim(1050) + 4096 * nodeBytes);
    // Interleaved building gets by with a fixed store of 4096 nodes of each kind because emitted
    // nodes are released again. With it off the whole tree has to exist at once, so the plan needs
    // a node pair for each of the 1050 records and the release flag goes off too.
    c.setInterleavedBuilding(false);
    EXPECT_FALSE(c.m_assemblerParams.m_releaseEmittedNodes);
    EXPECT_EQ(c.calcScratchSize(&m), prim(1050) + 1050 * nodeBytes);
    EXPECT_EQ(c.m_splitParams.m_splitTolerance, 0.2f);
    zvpTazuCompiler c1(1);
    EXPECT_EQ(c1.m_splitParams.m_maxPrimitiveSplitsPerNode, 30);
}

namespace
{
    /// Answers a count of primitives it does not hold; a build that gets past its plan fails the test
    /// when it asks for their records.
    class CountOnlyMediator : public zvpTazuMediator
    {
    public:
        explicit CountOnlyMediator(int n) : m_n(n) {}
        void setSplittingPlaneDirections(const zvpTazuSplittingPlaneDirection*, int) override {}
        int getNumPrimitives() override { return m_n; }
        void getPrimitives(zvpTazuCompilerPrimitive*) override { ADD_FAILURE() << "records of " << m_n; }
        void projectAndStorePrimitives(const zvVector4f&, int, zvpTazuCompilerPrimitive*, int, zvReal&,
                                       zvReal&) override
        {
        }
        void projectPrimitives(const zvVector4f&, int, const zvpTazuCompilerPrimitive*, int, zvReal&, zvReal&) override
        {
        }
        void splitPrimitive(const zvpTazuCompilerPrimitive&, const zvVector4f&, zvReal, int,
                            zvpTazuCompilerPrimitive&) override
        {
        }
        int getPrimitiveProperties(const zvpTazuCompilerPrimitive&, zvUint32*) override { return 0; }

        const int m_n;
    };

    /// Refuses and counts every request, so that no test here takes the gigabytes a huge count asks for.
    class RefuseAll : public zvTest::ForwardingAllocator
    {
    public:
        using ForwardingAllocator::ForwardingAllocator;
        void* allocateBlock(int) override
        {
            m_requests++;
            return ZV_NULL;
        }
        // A count of zero after a build shows that the size was turned down before memory was
        // asked for, which a null result alone could not tell.
        int m_requests = 0;
    };
} // namespace

// Primitive counts whose blocks an int cannot size fail the build before it asks for memory, with its
// usual warning and no scratch planned, where the sizes wrapped: the code block was asked for a wrapped
// size and the scratch plan came out negative or short of the records. The largest count that fits is
// planned and asks (every request is refused here).
TEST(TazuCompiler, ACountTooLargeToPlanFailsBeforeAskingForMemory)
{
    const zvInt64 nodeBytes = zvInt64(sizeof(zvpTazuTreeInternalNode) + sizeof(zvpTazuTreeTerminal));
    // The same plan as in ScratchPlan, but in 64 bits, so that the expected size can go past the
    // int range without wrapping. Here p counts the primitives and the splits together.
    const auto scratchBytes = [&](zvInt64 p, bool interleaved)
    { return (p * 20 + 15) / 16 * 16 + (interleaved ? 4096 : p) * nodeBytes; };
    // The largest record count, with the default 1000 splits, whose scratch fits an int.
    const auto largest = [&](bool interleaved)
    {
        // The division is only a first guess, as it leaves out the rounding to 16 and the fixed
        // 4096 nodes. The two loops then move it up or down one record at a time to the last count
        // that fits, and the 1000 default splits are taken off at the end.
        zvInt64 p = zvInt64(ZV_INT32_MAX) / (20 + (interleaved ? 0 : nodeBytes));
        while (scratchBytes(p + 1, interleaved) <= ZV_INT32_MAX)
            p++;
        while (scratchBytes(p, interleaved) > ZV_INT32_MAX)
            p--;
        return int(p - 1000);
    };
    struct Case
    {
        int numPrimitives, maxSplits;
        bool interleaved, fits;
    };
    // Each build kind is tried at its largest count and one above it. Of the others, 200,000,000
    // records need 4,000,000,000 bytes, which would turn negative in 32 bits, and the rows with
    // ZV_INT32_MAX beside a non-zero count already overflow when primitives and splits are added.
    const Case cases[] = {
        {largest(true), 1000, true, true},   {largest(true) + 1, 1000, true, false},
        {largest(false), 1000, false, true}, {largest(false) + 1, 1000, false, false},
        {ZV_INT32_MAX, 1000, true, false},   {200'000'000, 0, true, false},
        {10, ZV_INT32_MAX, true, false},     {ZV_INT32_MAX, ZV_INT32_MAX, false, false},
    };
    zvMemoryRouter& router = zvMemoryRouter::getInstance();
    zvMemoryAllocator& temp = router.temp();
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.numPrimitives << " primitives, " << c.maxSplits << " splits"
                                        << (c.interleaved ? ", interleaved" : ""));
        CountOnlyMediator m(c.numPrimitives);
        zvpTazuCompiler compiler(0);
        compiler.m_splitParams.m_maxTotalPrimitiveSplits = c.maxSplits;
        compiler.setInterleavedBuilding(c.interleaved);
        const int planned = compiler.calcScratchSize(&m);
        EXPECT_EQ(planned, c.fits ? int(scratchBytes(zvInt64(c.numPrimitives) + c.maxSplits, c.interleaved)) : 0);
        RefuseAll refusing(temp);
        zvTest::MessageCapture cap;
        const zvpTazuCode* code;
        {
            // Heap and temporary memory are both refused during the compile. ScopedHeap looks
            // after the heap only, so the temporary allocator is put back by hand before any check
            // runs.
            zvTest::ScopedHeap scope(refusing);
            router.setTemp(&refusing);
            code = compiler.compile(&m, ZV_NULL, 0);
            router.setTemp(&temp);
        }
        EXPECT_EQ(code, nullptr);
        EXPECT_TRUE(cap.hasId(0x7A5C7D74));
        // Both outcomes return null and report the same id. What separates them is this count: a
        // plan that fits gets as far as asking, one that doesn't must not ask at all.
        EXPECT_EQ(refusing.m_requests > 0, c.fits);
    }
}

// Split counts out of their range build as the nearest in it: a negative budget as none (it placed a
// slice's right records before its left ones' end, and sized the free lists short of the records), a
// node's limit above the whole budget as that budget (its list was sized in int and wrapped).
TEST(TazuCompiler, SplitCountsOutOfRangeBuildAsTheNearestInRange)
{
    Scene s;
    fill(s, 400, 31, 0.3);
    struct Case
    {
        int total, perNode, asTotal, asPerNode;
    };
    // The first two numbers are what the compiler is given, the last two the counts it must build
    // as. In the fourth row a limit of almost ZV_INT32_MAX splits a node comes down to the total
    // of 60.
    const Case cases[] = {
        {-5, 10, 0, 10},
        {ZV_INT32_MIN, 10, 0, 10},
        {1000, ZV_INT32_MAX, 1000, 1000},
        {60, ZV_INT32_MAX - 1, 60, 60},
        {1000, -3, 1000, 0},
    };
    const auto build = [&](int total, int perNode, bool interleaved)
    {
        // A new mediator and compiler for each build keep settings from one case out of the next,
        // so the two codes compared below differ only in the counts handed in.
        zvpTazuShapeMediator m(&s);
        zvpTazuCompiler c(0);
        c.m_splitParams.m_maxTotalPrimitiveSplits = total;
        c.m_splitParams.m_maxPrimitiveSplitsPerNode = perNode;
        c.setInterleavedBuilding(interleaved);
        return c.compile(&m, ZV_NULL, 0);
    };
    for (const bool interleaved : {false, true})
        for (const Case& c : cases)
        {
            SCOPED_TRACE(testing::Message() << c.total << " splits, " << c.perNode << " a node"
                                            << (interleaved ? ", interleaved" : ""));
            zvTest::MessageCapture cap;
            Built expected(build(c.asTotal, c.asPerNode, interleaved));
            Built code(build(c.total, c.perNode, interleaved));
            ASSERT_TRUE(expected.code);
            ASSERT_TRUE(code.code) << cap.text();
            EXPECT_EQ(dataBytes(expected.code), dataBytes(code.code));
        }
}

// The splitter, handed counts whose free lists no int can size, builds nothing and asks for nothing.
TEST(TazuSplitter, CountsNoIntCanSizeAskForNothing)
{
    CountOnlyMediator m(ZV_INT32_MAX);
    zvpTazuCompiler compiler(0);
    zvpTazuSplitter::zvpTazuSplitParams params = compiler.m_splitParams;
    // Without interleaving the node lists grow with the record count, and that count is
    // ZV_INT32_MAX primitives plus as many splits. The compiler's own check is bypassed here by
    // calling the splitter directly, so the splitter has to turn the counts down by itself.
    params.m_interleavedBuilding = false;
    params.m_maxTotalPrimitiveSplits = ZV_INT32_MAX;
    EXPECT_FALSE(zvpTazuDefaultSplitter::plan(params, m.getNumPrimitives()).fits());
    zvpTazuCodeGenerator generator(64);
    zvpTazuCostFunction cost(compiler.m_costParams);
    zvpTazuDefaultAssembler assembler(compiler.m_assemblerParams, &generator, &m);
    zvMemoryRouter& router = zvMemoryRouter::getInstance();
    zvMemoryAllocator& temp = router.temp();
    RefuseAll refusing(temp);
    zvTest::MessageCapture cap;
    zvpTazuTreeNode* root;
    {
        zvTest::ScopedHeap scope(refusing);
        router.setTemp(&refusing);
        zvpTazuDefaultSplitter splitter;
        root = splitter.buildTree(&m, &cost, &assembler, params, zvpTazuSplitter::zvpTazuScratchArea());
        router.setTemp(&temp);
    }
    EXPECT_EQ(root, nullptr);
    EXPECT_TRUE(cap.hasId(0x7A5C7D72));
    EXPECT_EQ(refusing.m_requests, 0);
}

// A code block of 1 GiB cannot double in an int: the generator is refused without asking, where the
// doubling overflowed.
TEST(TazuCodeGenerator, ABlockPastHalfTheIntRangeIsRefusedWithoutAsking)
{
    zvpTazuCodeGenerator g(16);
    ASSERT_TRUE(g.m_code);
    // The generator's one write lands on the block's first byte, as if it held 1 GiB less one.
    zvUint8* const block = g.m_code;
    // Writes go to index capacity - size - 1, which these two values make 0, so the push stays
    // inside the real 16-byte block. The push then fills the pretended block, and doubling 1 << 30
    // would give 1 << 31, one more than an int holds.
    g.m_capacity = 1 << 30;
    g.m_size = (1 << 30) - 1;
    class Keep : public RefuseAll
    {
    public:
        using RefuseAll::RefuseAll;
        // Only records the call. The generator gives its block back with the size it believes in,
        // while the block is really 16 bytes, so passing that on would hand the real allocator a
        // wrong size. The test returns the block itself, with the right size, once the checks are
        // done.
        void freeBlock(void* p, int size) override
        {
            m_freed = p;
            m_freedSize = size;
        }
        void* m_freed = ZV_NULL;
        int m_freedSize = 0;
    };
    zvMemoryRouter& router = zvMemoryRouter::getInstance();
    zvMemoryAllocator& temp = router.temp();
    Keep refusing(temp);
    router.setTemp(&refusing);
    g.pushByte(0x35);
    router.setTemp(&temp);
    EXPECT_EQ(block[0], 0x35);
    EXPECT_EQ(refusing.m_requests, 0);
    EXPECT_TRUE(g.isRefused());
    EXPECT_EQ(refusing.m_freed, block);
    temp.freeBlock(block, 16);
    // A refused generator has given up its block and yields null, not a shortened code.
    EXPECT_EQ(g.getCode(), nullptr);
}

TEST(TazuBuildEntry, ReportsWarningAndFillsTheCode)
{
    Scene s;
    // Largest extent exactly 254: scale 65536, offset the minimum corner.
    s.m_children.push_back(sphereAt(1, 2, 3, 1));
    s.m_children.push_back(sphereAt(253, 2, 3, 1));
    s.m_children.push_back(sphereAt(100, 20, 30, 1));
    zvTest::MessageCapture cap;
    Built c(zvpTazuUtility::buildTazuCode(&s, zvpTazuCompilerInput()));
    ASSERT_TRUE(c.code);
    EXPECT_EQ(cap.count("Building TAZU code at runtime can be slow. TAZU code \nis a platform independent byte "
                        "code. It can be preprocessed \nand saved on PC and loaded on the required platform at "
                        "runtime. \n"),
              1);
    EXPECT_TRUE(cap.hasId(0x6E8D163B));
    // A build without problems reports the runtime warning and nothing else. Other tests rely on
    // this when they count lines.
    EXPECT_EQ(cap.lines().size(), 1u);
    EXPECT_EQ(c.code->m_buildType, zvpTazuCode::BUILT_WITHOUT_CHUNK_SUBDIVISION);
    const std::vector<int> b = dataBytes(c.code);
    EXPECT_EQ(std::vector<int>(b.end() - 3, b.end()), (std::vector<int>{0xCD, 0xCD, 0xCD}));
    // The corner is the smallest centre minus radius on each axis: 1 - 1 = 0, 2 - 1 = 1 and 3 - 1
    // = 2. The x axis runs from 0 to 254 and is the longest, so it sets the scale in the fourth
    // component.
    EXPECT_EQ(c.code->m_info.m_offset.getComponent<0>(), 0.0f);
    EXPECT_EQ(c.code->m_info.m_offset.getComponent<1>(), 1.0f);
    EXPECT_EQ(c.code->m_info.m_offset.getComponent<2>(), 2.0f);
    EXPECT_EQ(c.code->m_info.m_offset.getComponent<3>(), 65536.0f);

    // A second build of the same scene must repeat the bytes exactly, as the hash pins further
    // down depend on it.
    Built again(zvpTazuUtility::buildTazuCode(&s, zvpTazuCompilerInput()));
    ASSERT_TRUE(again.code);
    EXPECT_EQ(dataBytes(again.code), b);
}

TEST(TazuBuildEntry, EmptyContainerGivesNull)
{
    Scene s;
    zvTest::MessageCapture cap;
    zvpTazuCompilerInput in;
    EXPECT_EQ(zvpTazuUtility::buildTazuCode(&s, in), nullptr);
    EXPECT_TRUE(cap.hasId(0x1A2ED314));
    EXPECT_TRUE(cap.hasId(0x6E8D163B));
    // The capture goes on from the first build, so only the id that belongs to the cached path
    // says something new about this second one.
    in.m_cachePrimitiveExtents = true;
    EXPECT_EQ(zvpTazuUtility::buildTazuCode(&s, in), nullptr);
    EXPECT_TRUE(cap.hasId(0xF0345FDE));
}

TEST(TazuBuildEntry, OutOfTemporaryMemoryGivesNullAndReturnsWhatItTook)
{
    Scene s;
    s.m_children.push_back(sphereAt(1, 2, 3, 1));
    s.m_children.push_back(sphereAt(20, 2, 3, 1));
    zvMemoryRouter& router = zvMemoryRouter::getInstance();
    zvMemoryAllocator& temp = router.temp();
    // The scratch block, then the splitter's list of maxima, is refused.
    for (int granted : {0, 1})
    {
        // With 0 granted the build fails before it holds anything. With 1 it already owns the
        // scratch block when the list is refused, so the zero blocks in use at the end show that
        // the failure path gives the scratch back.
        zvTest::FailingAllocator failing(granted);
        router.setTemp(&failing);
        zvTest::MessageCapture cap;
        const zvpTazuCode* code = zvpTazuUtility::buildTazuCode(&s, zvpTazuCompilerInput());
        router.setTemp(&temp);
        EXPECT_EQ(code, nullptr) << granted;
        EXPECT_TRUE(cap.hasId(0x7A5C7D72)) << granted;
        EXPECT_EQ(failing.getNumBlocksInUse(), 0) << granted;
    }
}

TEST(TazuBuildEntry, LoneTerminalsAndZeroExtent)
{
    zvTest::MessageCapture cap;
    {
        Scene s;
        s.m_keyBase = 5;
        s.m_children.push_back(sphereAt(3, 4, 5, 2));
        Built c(zvpTazuUtility::buildTazuCode(&s, zvpTazuCompilerInput()));
        ASSERT_TRUE(c.code);
        const std::vector<int> in = instructions(c.code);
        // Three instructions of three bytes each, at 0, 3 and 6, bound the child, and a single
        // byte ends the code: 3 * 3 + 1 = 10. Key 5 needs no parameter bytes.
        ASSERT_EQ(in.size(), 10u);
        EXPECT_EQ(in[0], 0x28);
        EXPECT_EQ(in[3], 0x27);
        EXPECT_EQ(in[6], 0x26);
        EXPECT_EQ(in[9], 0x35);
    }
    {
        Scene s;
        s.m_keyBase = 300;
        s.m_children.push_back(sphereAt(3, 4, 5, 2));
        Built c(zvpTazuUtility::buildTazuCode(&s, zvpTazuCompilerInput()));
        ASSERT_TRUE(c.code);
        const std::vector<int> in = instructions(c.code);
        // Key 300 no longer goes into a single byte: the terminal takes a two-byte parameter, high
        // byte first, and 0x012C is 300.
        EXPECT_EQ(std::vector<int>(in.end() - 3, in.end()), (std::vector<int>{0x51, 0x01, 0x2C}));
    }
    {
        Scene s;
        // A sphere of radius 0 gives a domain without any size. The scale must still come out
        // finite and above zero, or the positions could not be converted, and the one key must
        // still be found.
        s.m_children.push_back(sphereAt(5, 5, 5, 0));
        Built c(zvpTazuUtility::buildTazuCode(&s, zvpTazuCompilerInput()));
        ASSERT_TRUE(c.code);
        EXPECT_TRUE(std::isfinite(c.code->m_info.m_offset.getComponent<3>()));
        EXPECT_GT(c.code->m_info.m_offset.getComponent<3>(), 0.0f);
        zvArray<zvpTazuPrimitiveInfo> keys;
        zvpTazuFindAllVirtualMachine_getAllKeys(c.code, keys);
        ASSERT_EQ(keys.getSize(), 1);
        EXPECT_EQ(keys[0], 0u);
    }
    // Three builds with one runtime warning each: neither the large key nor the empty extent adds
    // a message.
    EXPECT_EQ(cap.lines().size(), 3u);
}

TEST(TazuAssembler, ChunkCutTakesTheLargerChild)
{
    bool cutLeft, cutRight;
    // Both children and the split make 20 + 280 + 300 = 600, over the limit of 492. Moving the
    // larger, right child out leaves a five-byte chunk jump in its place: 20 + 280 + 5 = 305. In a
    // tie, as in the next call, the right one goes.
    EXPECT_EQ(zvpTazuDefaultAssembler::cutChildren(20, 280, 300, 492, cutLeft, cutRight), 305);
    EXPECT_TRUE(cutRight);
    EXPECT_FALSE(cutLeft);
    EXPECT_EQ(zvpTazuDefaultAssembler::cutChildren(20, 300, 300, 492, cutLeft, cutRight), 325);
    EXPECT_TRUE(cutRight);
    // Cutting the larger child alone would still leave 20 + 480 + 5 = 505, over 492, so both go
    // and 20 + 5 + 5 = 30 remains.
    EXPECT_EQ(zvpTazuDefaultAssembler::cutChildren(20, 480, 490, 492, cutLeft, cutRight), 30);
    EXPECT_TRUE(cutLeft && cutRight);
    EXPECT_EQ(zvpTazuDefaultAssembler::cutChildren(20, 200, 200, 492, cutLeft, cutRight), 420);
    EXPECT_FALSE(cutLeft || cutRight);
    zvpTazuCodeGenerator g(16);
    zvpTazuDefaultAssembler a(zvpTazuAssembler::zvpTazuAssemblerParams(), &g, ZV_NULL);
    // The same sum as in the tie above: 20 for the split, 300 for the child that stays and 5 for
    // the jump.
    EXPECT_EQ(a.estimateChunkSize(300), 325);
}

TEST(TazuCompiler, DebugRootOnlyWhileItsScratchLives)
{
    Scene s;
    fill(s, 40, 9);
    zvpTazuShapeMediator m(&s);
    zvpTazuCompiler c(0);
    // Sixteen spare bytes leave room to round the start up to a multiple of 16, which costs at
    // most 15, and still offer the full planned size behind it.
    std::vector<zvUint8> scratch(size_t(c.calcScratchSize(&m)) + 16);
    void* aligned = reinterpret_cast<void*>((reinterpret_cast<zvUlong>(scratch.data()) + 15) & ~zvUlong(15));
    Built own(c.compile(&m, aligned, c.calcScratchSize(&m)));
    ASSERT_TRUE(own.code);
    // The root lies in the caller's scratch, so it may be read as long as that buffer lives. The
    // second compile uses scratch of its own that is gone on return, which is why the pointer must
    // then be null and not left dangling.
    ASSERT_NE(c.m_debugRootNode, nullptr);
    EXPECT_EQ(c.m_debugRootNode->m_numPrimitives, 40);
    Built allocated(c.compile(&m, ZV_NULL, 0));
    ASSERT_TRUE(allocated.code);
    EXPECT_EQ(c.m_debugRootNode, nullptr);
    EXPECT_EQ(dataBytes(own.code), dataBytes(allocated.code));
}

TEST(TazuBuildEntry, CachedExtentsWithANonConvexChildStillCoverIt)
{
    Scene s;
    fill(s, 30, 11, 1.0);
    s.m_children[7].convex = false;
    zvpTazuCompilerInput in;
    in.m_cachePrimitiveExtents = true;
    zvTest::MessageCapture cap;
    Built c(zvpTazuUtility::buildTazuCode(&s, in));
    ASSERT_TRUE(c.code);
    EXPECT_TRUE(cap.hasId(0xAF2132EF));
    zvArray<zvpTazuPrimitiveInfo> keys;
    zvReal lo[3], hi[3];
    s.childBox(7, lo, hi);
    // The query may also return neighbours whose bounds overlap the child's box, so the test only
    // asks that key 7 is among the results. Leaving it out would mean that the cached build gave
    // the uncached child bounds that are too small.
    zvpTazuIntAabbVirtualMachine_queryAabb(
        c.code, zvAabb(zvVector4f(lo[0], lo[1], lo[2]), zvVector4f(hi[0], hi[1], hi[2])), keys);
    EXPECT_NE(std::find(keys.begin(), keys.begin() + keys.getSize(), 7u), keys.begin() + keys.getSize());
}

// The builder's output is stored in files: any change to it, even a valid
// code, must be deliberate. Pins the code bytes, domain and build type.
TEST(TazuBuildEntry, CodeBytesArePinnedForSeededScenes)
{
    struct Row
    {
        int count;
        unsigned seed;
        bool cached;
        bool chunked;
        zvUint64 hash;
    };
    const Row rows[] = {{4000, 21, true, false, 0xf1d372b1664e4147ull},
                        {20000, 22, false, true, 0x0ee5098b408088abull}};
    for (const Row& r : rows)
    {
        Scene s;
        fill(s, r.count, r.seed, 0.3);
        zvpTazuCompilerInput in;
        in.m_cachePrimitiveExtents = r.cached;
        in.m_enableChunkSubdivision = r.chunked;
        zvTest::MessageCapture cap;
        Built c(zvpTazuUtility::buildTazuCode(&s, in));
        ASSERT_TRUE(c.code);
        const zvUint64 h = pinHash(c.code);
        // The actual hash is printed in hex, so after a deliberate change of the output it can be
        // copied into the row.
        EXPECT_EQ(h, r.hash) << "seed " << r.seed << std::hex << " hash 0x" << h;
    }
}

// Lattice scenes tie on every key the splitter sorts and hold repeated and
// collapsed triangles: the order of equal keys is part of the pinned output.
TEST(TazuBuildEntry, CodeBytesArePinnedForLatticeScenes)
{
    struct Row
    {
        int side;
        bool cached;
        bool chunked;
        zvUint64 hash;
    };
    // The first two rows share one hash on purpose: for this lattice, cached and live extents have
    // to lead to the same code.
    const Row rows[] = {{45, true, false, 0x011a5e557af1569dull},
                        {45, false, false, 0x011a5e557af1569dull},
                        {70, true, true, 0xf9bc116e13b315c4ull}};
    for (const Row& r : rows)
    {
        Scene s;
        fillGrid(s, r.side);
        zvTest::MessageCapture cap;
        Built c(zvpTazuUtility::buildTazuCode(&s, buildInput(r.cached, r.chunked)));
        ASSERT_TRUE(c.code);
        // Covers the code bytes alone, not the domain or the build type, so these values can't be
        // compared with those of pinHash.
        zvUint64 h = 0xcbf29ce484222325ull;
        for (const zvUint8 b : dataBytes(c.code))
            h = (h ^ b) * 0x100000001b3ull;
        EXPECT_EQ(h, r.hash) << "side " << r.side << std::hex << " hash 0x" << h;
    }
}

// Pins at the benchmark's size, where the splitter's sorts and sweeps run on
// slices far longer than the small scenes reach: the rolling grid itself, and
// a random scene snapped to half units whose minima tie on every direction.
TEST(TazuBuildEntry, CodeBytesArePinnedForLargeScenes)
{
    enum Kind
    {
        ROLLING_GRID,
        SNAPPED_RANDOM,
        LATTICE
    };
    struct Row
    {
        Kind kind;
        int size;
        bool cached;
        bool chunked;
        zvUint64 hash;
    };
    const Row rows[] = {{ROLLING_GRID, 100000, true, false, 0x5a451c43c49aa707ull},
                        {ROLLING_GRID, 100000, false, false, 0xb44bfee12c16d907ull},
                        {SNAPPED_RANDOM, 100000, true, false, 0x70ea30d467792dd8ull},
                        {LATTICE, 224, true, true, 0xba127f88c6af6f78ull}};
    for (const Row& r : rows)
    {
        Scene s;
        if (r.kind == ROLLING_GRID)
            fillRollingGrid(s, r.size);
        else if (r.kind == LATTICE)
            fillGrid(s, r.size);
        else
        {
            fill(s, r.size, 24, 0.3, 400.0f);
            for (Child& c : s.m_children)
            {
                // Doubling, rounding and halving moves a coordinate to the nearest half unit: 3.3
                // becomes 6.6, then 7, then 3.5. The radius gets a floor of 0.5, since 0.2 would
                // otherwise round to 0.
                for (auto& v : c.p)
                    for (zvReal& x : v)
                        x = std::round(x * 2.0f) * 0.5f;
                c.r = std::max(0.5f, std::round(c.r * 2.0f) * 0.5f);
            }
        }
        zvTest::MessageCapture cap;
        Built c(zvpTazuUtility::buildTazuCode(&s, buildInput(r.cached, r.chunked)));
        ASSERT_TRUE(c.code);
        const zvUint64 h = pinHash(c.code);
        EXPECT_EQ(h, r.hash) << "kind " << r.kind << " size " << r.size << std::hex << " hash 0x" << h;
    }
}

// The key sort must leave records in std::sort's own permutation, ties
// included: random keys over few or many values, runs, signed zeros, and an
// input made by an adversary that drives the partitions into the heap-sort
// fallback (its values halved, so that records tie there too).
TEST(TazuKeySort, GivesTheStdSortPermutation)
{
    const auto adversary = [](int n)
    {
        // Values stay undecided ("gas") until a comparison must fix one.
        const size_t N = static_cast<size_t>(n);
        std::vector<int> val(N, n), order(N);
        int solid = 0, candidate = 0;
        for (int i = 0; i < n; ++i)
            order[size_t(i)] = i;
        std::sort(order.begin(), order.end(),
                  [&](int x, int y)
                  {
                      // Comparing two undecided items forces one of them to a value. The one seen
                      // most recently as undecided is chosen, which tends to be the pivot, and it
                      // gets the smallest value still unused. The pivot thus ends up near the low
                      // end of its range and the partitions stay lopsided.
                      if (val[size_t(x)] == n && val[size_t(y)] == n)
                          val[size_t(x == candidate ? x : y)] = solid++;
                      if (val[size_t(x)] == n)
                          candidate = x;
                      else if (val[size_t(y)] == n)
                          candidate = y;
                      return val[size_t(x)] < val[size_t(y)];
                  });
        std::vector<zvReal> keys(N);
        for (int i = 0; i < n; ++i)
            keys[size_t(i)] = zvReal(val[size_t(i)] / 2);
        return keys;
    };
    // The seed is fixed and the numbers are taken from the engine by remainder, not through a
    // distribution. The standard defines the engine's sequence, so a failure repeats with the same
    // keys everywhere.
    std::mt19937 rng(5);
    const int sizes[] = {0, 1, 2, 3, 16, 17, 63, 64, 65, 128, 129, 200, 1000, 4099, 30000};
    for (const int n : sizes)
        for (int kind = 0; kind < 8; ++kind)
        {
            const size_t N = static_cast<size_t>(n);
            std::vector<zvReal> v(N);
            for (int i = 0; i < n; ++i)
            {
                const unsigned r = rng();
                // One column per kind: few values, many values, rising runs of three, falling
                // pairs, signed zeros and a sawtooth. The zeros matter because -0.0f and 0.0f
                // compare equal, so a sort that ordered keys by their bits would separate them
                // where std::sort sees a tie.
                const zvReal choices[] = {zvReal(r % 4),          zvReal(r % 100000) * 0.5f,
                                          zvReal(i / 3),          zvReal((n - i) / 2),
                                          (r & 1) ? -0.0f : 0.0f, zvReal(std::abs(n / 2 - i) % 7)};
                v[size_t(i)] = kind < 6 ? choices[kind] : 0.0f;
            }
            if (kind == 6)
                v = adversary(n);
            // NaN keys (a NaN vertex gives a NaN minimum): the order still follows the library's steps.
            if (kind == 7)
                for (int i = 0; i < n; ++i)
                    v[size_t(i)] = (rng() % 5 == 0) ? std::numeric_limits<zvReal>::quiet_NaN() : zvReal(rng() % 100);
            std::vector<zvpTazuCompilerPrimitive> own(N), ref;
            // The id is the record's starting position. Comparing ids after the sort therefore
            // shows how ties were ordered, which the keys themselves can't reveal.
            for (int i = 0; i < n; ++i)
                own[size_t(i)] = {zvUint32(i), 0, {v[size_t(i)], 0.0f}};
            ref = own;
            std::sort(ref.begin(), ref.end(), [](const zvpTazuCompilerPrimitive& a, const zvpTazuCompilerPrimitive& b)
                      { return a.m_extent.m_min < b.m_extent.m_min; });
            zvpTazuSortRecords(own.data(), n);
            bool same = true;
            for (int i = 0; i < n; ++i)
                same = same && own[size_t(i)].m_primitiveId == ref[size_t(i)].m_primitiveId;
            EXPECT_TRUE(same) << "size " << n << " kind " << kind;
        }
}

// The splitter sorts its records themselves with the same steps: they too
// must come out in std::sort's permutation, the other fields riding along.
TEST(TazuKeySort, RecordsGiveTheStdSortPermutation)
{
    std::mt19937 rng(11);
    const int sizes[] = {2, 17, 65, 200, 4099};
    for (const int n : sizes)
        for (int kind = 0; kind < 3; ++kind)
        {
            std::vector<zvpTazuCompilerPrimitive> own(static_cast<size_t>(n));
            for (int i = 0; i < n; ++i)
            {
                const unsigned r = rng();
                const zvReal few = zvReal(r % 5), zero = (r & 1) ? -0.0f : 0.0f;
                const zvReal nan = (r % 5 == 0) ? std::numeric_limits<zvReal>::quiet_NaN() : zvReal(r % 50);
                const zvReal min = kind == 0 ? few : kind == 1 ? zero : nan;
                own[size_t(i)] = {zvUint32(i), zvUint32(r), {min, zvReal(r % 7)}};
            }
            std::vector<zvpTazuCompilerPrimitive> ref = own;
            std::sort(ref.begin(), ref.end(), [](const zvpTazuCompilerPrimitive& a, const zvpTazuCompilerPrimitive& b)
                      { return a.m_extent.m_min < b.m_extent.m_min; });
            zvpTazuSortRecords(own.data(), n);
            // Compared as raw bytes because a NaN is not equal to itself and the two zeros are
            // equal to each other: a comparison by value would fail on the first and miss a swap
            // of the second.
            EXPECT_EQ(0, std::memcmp(own.data(), ref.data(), sizeof(zvpTazuCompilerPrimitive) * size_t(n)))
                << "size " << n << " kind " << kind;
        }
}

// Each heap request, then each temporary one, of a build refused in turn, for the four kinds of build: the
// build gives the very code it gives unrefused, or null with the refusal reported (a refused growth of the
// code, a chunk or a jump list was written through or left a jump unpatched before).
TEST(TazuBuildEntry, ARefusedBuildGivesNullOrTheCodeItGivesUnrefused)
{
    Scene s;
    fill(s, 400, 31, 0.3);
    zvMemoryRouter& router = zvMemoryRouter::getInstance();
    for (const bool chunked : {false, true})
        for (const bool cached : {false, true})
        {
            SCOPED_TRACE(testing::Message() << "chunked " << chunked << " cached " << cached);
            zvTest::MessageCapture quiet;
            Built expected(zvpTazuUtility::buildTazuCode(&s, buildInput(cached, chunked)));
            ASSERT_TRUE(expected.code);
            for (const bool temporary : {false, true})
            {
                int numRefused = 0;
                // Refuses request 0, then 1, and so on, one build for each, until a build finishes
                // without reaching the chosen request. The upper bound only keeps the loop finite.
                for (int refuse = 0; refuse < 100000; ++refuse)
                {
                    SCOPED_TRACE(testing::Message() << (temporary ? "temporary" : "heap") << " request " << refuse);
                    zvMemoryAllocator& next = temporary ? router.temp() : router.heap();
                    zvTest::RefuseOneAllocator refusing(next);
                    refusing.m_refuse = refuse;
                    zvTest::MessageCapture capture;
                    zvpTazuCode* code;
                    {
                        // When temporary memory is under test the heap is replaced by itself,
                        // which changes nothing. In the same way the setTemp() after the build
                        // restores the old allocator in one case and sets the current one again in
                        // the other.
                        zvTest::ScopedHeap scope(temporary ? router.heap() : refusing);
                        if (temporary)
                            router.setTemp(&refusing);
                        code = zvpTazuUtility::buildTazuCode(&s, buildInput(cached, chunked));
                        router.setTemp(temporary ? &next : &router.temp());
                    }
                    // Requests are numbered from 0, so number 3 was refused only if more than
                    // three were made.
                    const bool refused = refusing.m_count > refuse;
                    numRefused += refused ? 1 : 0;
                    Built built(code);
                    if (!code)
                    {
                        EXPECT_TRUE(refused);
                        EXPECT_TRUE(capture.hasId(0x7A5C7D74) || capture.hasId(0x7A5C7D72)) << capture.text();
                    }
                    else
                    {
                        // A refusal need not end the build: the cached mediator, for one, can do
                        // without its table. If a code does come back it must be the complete one,
                        // down to the same bytes.
                        EXPECT_EQ(dataBytes(expected.code), dataBytes(code));
                        EXPECT_EQ(pinHash(expected.code), pinHash(code));
                    }
                    // Stopping at the first failure keeps one fault from being repeated for all
                    // later requests.
                    if (::testing::Test::HasFailure() || !refused)
                        break;
                }
                // Guards the loop itself: if the builds did not go through the replaced allocator,
                // nothing would be refused and the checks above would pass without testing
                // anything.
                EXPECT_GT(numRefused, 2);
            }
        }
}
