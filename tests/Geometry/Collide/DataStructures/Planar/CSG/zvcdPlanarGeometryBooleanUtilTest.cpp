/*
 * Checks planar solid booleans by measuring volumes: operands are built from integer boxes, the
 * utility combines them, and the result's volume is compared with plain box arithmetic. Coplanar
 * unions are measured the same way by area on one plane, and built geometries also by polygon
 * count. Several tests repeat one operation while a single heap request fails, moving that failure
 * on by one request per run; the result must then be whole, or the failure reported with the
 * earlier state intact. Operands, solids and geometries are reference counted by hand, so the
 * order of adding, handing over and dropping references matters throughout.
 */
#include <Geometry/Collide/DataStructures/Planar/CSG/zvcdPlanarGeometryBooleanUtil.h>
#include <Geometry/Collide/DataStructures/Planar/zvcdPlanarTestBodies.h>
#include <Geometry/Collide/DataStructures/Planar/zvcdPlanarTestRefusals.h>

#include <Common/Base/Algorithm/PseudoRandom/zvPseudoRandomGenerator.h>

#include <Common/Base/Memory/Router/zvMemoryRouter.h>
#include <Support/zvTestAllocators.h>
#include <Support/zvTestSupport.h>
#include <Support/zvTimerCapture.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <vector>

namespace
{
    typedef zvcdPlanarCsgOperand Operand;
    typedef zvcdPlanarSolid Solid;
    typedef zvcdPlanarGeometryBooleanUtil Util;
    typedef zvUint32 PolygonId;

    // Corners are in grid units with lo at most hi on an axis. volume() does not clamp, so one
    // reversed axis would turn the volume negative.
    struct Box
    {
        int lo[3];
        int hi[3];
        // A side of 4 * U is 400000, whose square already exceeds a 32-bit int, so the differences
        // become double before they are multiplied.
        double volume() const { return double(hi[0] - lo[0]) * double(hi[1] - lo[1]) * double(hi[2] - lo[2]); }
    };

    double overlapVolume(const Box& a, const Box& b)
    {
        double v = 1.0;
        for (int k = 0; k < 3; k++)
        {
            // The clamp to 0 keeps separated boxes at zero overlap. For 1..2 against 5..6 the
            // difference is 2 - 5 = -3, and on three axes that would multiply to -27 instead of 0.
            v *= std::max(0, std::min(a.hi[k], b.hi[k]) - std::max(a.lo[k], b.lo[k]));
        }
        return v;
    }

    /// Boxes on a planes collection of their own as an operand: boundary
    /// geometry, the solid of it and the geometry as its one source.
    struct BodyOperand
    {
        explicit BodyOperand(const std::vector<Box>& boxes) : op(new Operand())
        {
            for (const Box& b : boxes)
            {
                body.addBox(b.lo, b.hi);
            }
            build();
        }
        // Leaves the operand empty so that the caller can change the planes collection or add
        // boxes first; build() has to follow before the operand is used in a boolean.
        BodyOperand() : op(new Operand()) {}
        // Drops the one reference this struct owns on op. The destructor body runs before the
        // members are destroyed, so op is let go while body still exists.
        ~BodyOperand() { op->removeReference(); }

        /// The solid from a copy of the boundary: its builder leaves cut pieces behind.
        void build()
        {
            Solid* solid = zvTest::planarSolidOfBoundary(*body.m_geometry);
            // A solid counts as valid once it has a root node. With no boxes there is no face to
            // split by, and a boolean would treat a rootless solid as an invalid operand instead
            // of as an empty body.
            if (!solid->isValid())
            {
                // No boundary: the empty body, one OUT leaf.
                solid->setRootNodeId(solid->getNodes()->createNode(Solid::NODE_TYPE_OUT, Solid::INVALID_NODE_ID));
            }
            op->setGeometry(body.m_geometry);
            op->setSolid(solid);
            // The source is made from the operand itself, so it comes after the operand has been
            // given its geometry and solid.
            op->addGeomSource(Operand::GeomSource(*op, 1));
            // The operand keeps its own reference to the solid, so the one from the builder is
            // given up here.
            solid->removeReference();
        }

        zvTest::PlanarBody body;
        Operand* op;
    };

    // A missing operand measures 0, so a null result fails a volume comparison instead of being
    // dereferenced.
    double volumeOf(Operand* o)
    {
        return o ? zvTest::planarSolidVolume(o->getSolid()) : 0.0;
    }

    // The volume of everything the planes collection can represent: a solid whose root is a single
    // IN leaf has no splitting plane and so fills the whole domain. Results that contain a
    // complement are expected relative to this number.
    double domainVolume(zvcdPlanarGeometryPlanesCollection* planes)
    {
        Solid* all = new Solid(planes);
        all->setRootNodeId(all->getNodes()->createNode(Solid::NODE_TYPE_IN, Solid::INVALID_NODE_ID));
        const double v = zvTest::planarSolidVolume(all);
        all->removeReference();
        return v;
    }

    // Takes the pointer by reference and nulls it, so a second release() does nothing and the
    // variable can go straight back into a call as an empty output.
    void release(Operand*& o)
    {
        if (o)
        {
            o->removeReference();
        }
        o = ZV_NULL;
    }

    // Size of one box unit on the integer grid. One cubic unit is 1e15, so box(1, 1, 1, 5, 5, 5)
    // has the volume 4 * 4 * 4 = 64 units, or 6.4e16.
    const int U = 100000;
    Box box(int x0, int y0, int z0, int x1, int y1, int z1)
    {
        return Box{{x0 * U, y0 * U, z0 * U}, {x1 * U, y1 * U, z1 * U}};
    }
} // namespace

// Pins the label arithmetic of a cell. Label 1 decides a union and label 2 an intersection
// whatever the other side is, while 0 stays open until the other label settles it: 0 with 2 in a
// union is still 0, and 0 with 1 becomes 1. Misuse is expected to raise a message and not to pass
// in silence.
TEST(PlanarGeometryBooleanUtil, LabelTable)
{
    // Rows labelA, labelB, union, intersection; 3 is undetermined.
    const zvUint32 rows[9][4] = {{0, 0, 3, 3}, {0, 1, 1, 0}, {0, 2, 0, 2}, {1, 0, 1, 0}, {1, 1, 1, 1},
                                 {1, 2, 1, 2}, {2, 0, 0, 2}, {2, 1, 1, 2}, {2, 2, 2, 2}};
    for (const auto& r : rows)
    {
        EXPECT_EQ(Util::computeLabel(r[0], Util::OP_UNION, r[1]), r[2]) << r[0] << " " << r[1];
        EXPECT_EQ(Util::computeLabel(r[0], Util::OP_INTERSECTION, r[1]), r[3]) << r[0] << " " << r[1];
    }
    zvTest::MessageCapture capture;
    EXPECT_EQ(Util::computeLabel(1, Util::OP_UNION, 1), 1u);
    EXPECT_EQ(Util::computeLabel(2, Util::OP_INTERSECTION, 0), 2u);
    // Checked before the two bad calls, so it proves that valid labels raise no message.
    EXPECT_TRUE(capture.lines().empty());
    Util::computeLabel(1, Util::OP_DIFFERENCE, 1);
    EXPECT_TRUE(capture.contains("op != zvcdPlanarGeometryBooleanUtil::OP_DIFFERENCE"));
    // Without clearing, the text of the previous message would still be in the capture when the
    // next one is looked for.
    capture.clear();
    Util::computeLabel(3, Util::OP_UNION, 1);
    EXPECT_TRUE(capture.contains("(labelA < 3)"));
}

namespace
{
    struct PairCase
    {
        const char* name;
        std::vector<Box> a;
        std::vector<Box> b;
    };

    // Other tests pick cases by position, [0] for the overlapping pair and [6] for the two boxes,
    // so a new case belongs at the end.
    std::vector<PairCase> pairCases()
    {
        return {
            {"overlap", {box(1, 1, 1, 5, 5, 5)}, {box(3, 2, 1, 7, 6, 4)}},
            {"touching", {box(1, 1, 1, 3, 3, 3)}, {box(3, 1, 1, 5, 3, 3)}},
            {"coplanar faces", {box(1, 1, 1, 4, 4, 4)}, {box(2, 2, 1, 6, 3, 4)}},
            {"same", {box(2, 2, 2, 5, 6, 7)}, {box(2, 2, 2, 5, 6, 7)}},
            {"disjoint", {box(1, 1, 1, 2, 2, 2)}, {box(5, 5, 5, 6, 6, 6)}},
            {"nested", {box(1, 1, 1, 7, 7, 7)}, {box(2, 3, 4, 3, 4, 5)}},
            {"two boxes", {box(1, 1, 1, 3, 3, 3), box(4, 1, 1, 6, 3, 3)}, {box(2, 2, 0, 5, 4, 2)}},
            {"empty", {}, {box(1, 2, 3, 4, 5, 6)}},
        };
    }

    double unionVolume(const std::vector<Box>& boxes)
    {
        // The cases' boxes of one operand are disjoint.
        double v = 0.0;
        for (const Box& b : boxes)
            v += b.volume();
        return v;
    }

    // Adding up pairwise overlaps is right only while the boxes within each operand are disjoint.
    // For "two boxes" each box of the first operand shares 1 * 1 * 1 with the second, giving 2
    // units.
    double intersectionVolume(const std::vector<Box>& a, const std::vector<Box>& b)
    {
        double v = 0.0;
        for (const Box& x : a)
            for (const Box& y : b)
                v += overlapVolume(x, y);
        return v;
    }
} // namespace

// Runs each pair in both orders, so that either operand can end up as the one the implementation
// works from, and compares volumes for three operations and three ways of storing the result.
TEST(PlanarGeometryBooleanUtil, ComputeGivesBothResultsWhicheverOperandIsTheBase)
{
    for (const PairCase& c : pairCases())
    {
        for (int variant = 0; variant < 3; variant++)
        {
            // Unpooled (solids rebuilt from their boundary), pooled, pooled with connectivity.
            const bool pooled = variant > 0, connectivity = variant == 2;
            for (bool swap : {false, true})
            {
                SCOPED_TRACE(testing::Message() << c.name << " variant " << variant << " swap " << swap);
                // Both operands have a planes collection of their own here, so compute also has to
                // bring them onto common planes.
                BodyOperand first(swap ? c.b : c.a), second(swap ? c.a : c.b);
                const std::vector<Box>& a = swap ? c.b : c.a;
                const std::vector<Box>& b = swap ? c.a : c.b;
                const double va = unionVolume(a), vb = unionVolume(b), vab = intersectionVolume(a, b);
                const double domain = domainVolume(first.body.m_planes);
                // The pools are declared outside the operation loop, so they are reused by the
                // three operations and outlive the results, which are released inside it.
                Operand::PolygonsManager polys(4);
                Operand::CellsManager cells(4);
                zvTest::MessageCapture capture;
                // out1 is the same operation with the second operand complemented. For "overlap"
                // the volumes are 64 and 48 with 18 shared: union gives 94 and domain - 30,
                // intersection 18 and 46, difference 46 and 18.
                struct Expect
                {
                    Util::Operation op;
                    double out0, out1;
                } expects[3] = {{Util::OP_UNION, va + vb - vab, domain - vb + vab},
                                {Util::OP_INTERSECTION, vab, va - vab},
                                {Util::OP_DIFFERENCE, va - vab, vab}};
                for (const Expect& e : expects)
                {
                    SCOPED_TRACE(testing::Message() << "op " << e.op);
                    Operand* out0 = ZV_NULL;
                    Operand* out1 = ZV_NULL;
                    Util::compute(first.op, e.op, second.op, &out0, &out1, connectivity, pooled, &polys, &cells);
                    ASSERT_NE(out0, nullptr);
                    ASSERT_NE(out1, nullptr);
                    // The tolerance is relative to the domain because a result such as the union's
                    // second output is nearly as large as the domain, and its rounding error
                    // scales with that.
                    EXPECT_NEAR(volumeOf(out0), e.out0, 1e-9 * domain);
                    EXPECT_NEAR(volumeOf(out1), e.out1, 1e-9 * domain);
                    // The result must own a solid of its own; sharing the first operand's would
                    // let later changes to the result reach the operand.
                    EXPECT_NE(out0->getSolid(), first.op->getSolid());
                    // Operands are left alone.
                    EXPECT_NEAR(volumeOf(first.op), va, 1e-9 * domain);
                    release(out0);
                    release(out1);
                    // Asking for one output alone gives the same result.
                    Util::compute(first.op, e.op, second.op, ZV_NULL, &out1, connectivity, pooled, &polys, &cells);
                    EXPECT_NEAR(volumeOf(out1), e.out1, 1e-9 * domain);
                    Util::compute(first.op, e.op, second.op, &out0, ZV_NULL, connectivity, pooled, &polys, &cells);
                    EXPECT_NEAR(volumeOf(out0), e.out0, 1e-9 * domain);
                    release(out0);
                    release(out1);
                }
                EXPECT_TRUE(capture.lines().empty()) << capture.text();
            }
        }
    }
}

// Fails one heap request per run of a union with both outputs. A run must end either with both
// volumes right or with a failure that leaves both output pointers as they were. The volumes are
// 16 and 12 units with 2 shared, so out0 is 26 units and out1 is the domain less 10.
TEST(PlanarGeometryBooleanUtil, APairwiseUnionUnderRefusalsIsWholeOrSaysSo)
{
    const PairCase c = pairCases()[6];
    BodyOperand first(c.a), second(c.b);
    const double domain = domainVolume(first.body.m_planes);
    const double vab = intersectionVolume(c.a, c.b);
    const double unite = unionVolume(c.a) + unionVolume(c.b) - vab;
    for (int variant = 0; variant < 3; variant++)
    {
        // Unpooled (each solid rebuilt from its boundary), pooled, pooled with connectivity; both outputs asked
        // for, so the second shares the cells.
        SCOPED_TRACE(testing::Message() << "variant " << variant);
        const bool pooled = variant > 0, connectivity = variant == 2;
        Operand::PolygonsManager polys(4);
        Operand::CellsManager cells(4);
        // Placeholders for the outputs. Finding these exact pointers afterwards shows that a
        // failed call did not touch its outputs.
        Operand* held0 = new Operand();
        Operand* held1 = new Operand();
        Operand* out0 = ZV_NULL;
        Operand* out1 = ZV_NULL;
        zvResult result = ZV_SUCCESS;
        const auto prepare = [&]
        {
            // After a success the outputs are the previous run's results, after a failure the
            // placeholders; release() gives up the right reference in both cases.
            release(out0);
            release(out1);
            out0 = held0;
            out1 = held1;
            // Each output pointer owns a reference when the call starts, separate from the
            // creator's. It is either still there after a failure and released by the next
            // prepare, or gives way to the result.
            held0->addReference();
            held1->addReference();
        };
        const auto make = [&] {
            result =
                Util::compute(first.op, Util::OP_UNION, second.op, &out0, &out1, connectivity, pooled, &polys, &cells);
        };
        const int numRefused =
            zvTest::underEachRefusal(prepare, make,
                                     [&](bool, const zvTest::MessageCapture& capture)
                                     {
                                         // True selects the reported failure, where the outputs
                                         // have to be unchanged. Otherwise the code goes on to
                                         // demand complete results.
                                         if (zvTest::saidRefusal(capture, 0x5A17E0EF, result.isFailure()))
                                         {
                                             EXPECT_EQ(out0, held0);
                                             EXPECT_EQ(out1, held1);
                                             return;
                                         }
                                         // ASSERT returns only from this lambda, which is enough
                                         // to keep the checks below from using a null output.
                                         ASSERT_NE(out0, nullptr);
                                         ASSERT_NE(out1, nullptr);
                                         EXPECT_NEAR(volumeOf(out0), unite, 1e-9 * domain);
                                         EXPECT_NEAR(volumeOf(out1), domain - unionVolume(c.b) + vab, 1e-9 * domain);
                                         // A node still UNKNOWN would be a cell the operation
                                         // never decided, which the volume alone might not show.
                                         EXPECT_EQ(out0->getSolid()->countNodesOfType(Solid::NODE_TYPE_UNKNOWN), 0);
                                     });
        // Guards against a sweep that hardly met any allocation and so would have tested nothing.
        EXPECT_GT(numRefused, 10);
        release(out0);
        release(out1);
        held0->removeReference();
        held1->removeReference();
        // The operands are left alone.
        EXPECT_NEAR(volumeOf(first.op), unionVolume(c.a), 1e-9 * domain);
    }
}

// Uses two operands on the same planes collection and expects the result to keep that very
// collection. It also checks that the timer stages are present and in order.
TEST(PlanarGeometryBooleanUtil, ComputeOnOnePlanesCollectionAndTheTimers)
{
    // Two solids on one planes collection are merged without a new collection.
    BodyOperand a({box(1, 1, 1, 5, 5, 5)});
    Operand* b = new Operand();
    zvTest::PlanarBody& body = a.body;
    zvcdPlanarGeometry* g = new zvcdPlanarGeometry(body.m_planes);
    // addBox writes into whichever geometry the body currently holds. Swapping g in, adding the
    // box and swapping back puts the second box into g on the same planes and leaves the body with
    // its own geometry.
    std::swap(g, body.m_geometry);
    const Box bb = box(2, 2, 2, 7, 3, 3);
    body.addBox(bb.lo, bb.hi);
    std::swap(g, body.m_geometry);
    Solid* solid = zvTest::planarSolidOfBoundary(*g);
    b->setSolid(solid);
    solid->removeReference();
    g->removeReference();

    Operand* out0 = ZV_NULL;
    std::vector<std::string> labels;
    {
        zvTest::TimerCapture capture;
        // No pooling is asked for, so both managers may be null.
        Util::compute(a.op, Util::OP_UNION, b, &out0, ZV_NULL, false, false, ZV_NULL, ZV_NULL);
        labels = capture.labels();
    }
    ASSERT_NE(out0, nullptr);
    EXPECT_EQ(out0->getPlanesCollection(), body.m_planes);
    // The second box measures 5 * 1 * 1 and shares x 2..5 with the first, 3 units, so the union is
    // 64 + 5 - 3 = 66 units.
    EXPECT_NEAR(volumeOf(out0), 64.0 * U * U * U + bb.volume() - 3.0 * U * U * U, 1e-12 * bb.volume());
    const std::vector<std::string> stages = {"TtSetOperands", "TtMerge", "TtSimplifyOperands"};
    for (const std::string& s : stages)
        EXPECT_NE(std::find(labels.begin(), labels.end(), s), labels.end()) << s;
    // Compares first occurrences. A missing stage would compare as the end iterator, which the
    // loop above reports separately.
    EXPECT_LT(std::find(labels.begin(), labels.end(), stages[0]), std::find(labels.begin(), labels.end(), stages[1]));
    EXPECT_LT(std::find(labels.begin(), labels.end(), stages[1]), std::find(labels.begin(), labels.end(), stages[2]));
    release(out0);
    b->removeReference();
}

// In a union the OUT leaves are the ones that can still change, so the operand with fewer of them
// should become the base, and isSwapped() tells when that is the second one. Two single boxes, or
// an operand with itself, keep the given order.
TEST(PlanarGeometryBooleanUtil, BaseIsTheOperandWithFewerChangeableLeaves)
{
    // A: three disjoint boxes (many OUT leaves); B: one box.
    BodyOperand a({box(1, 1, 1, 2, 2, 2), box(3, 1, 1, 4, 2, 2), box(5, 1, 1, 6, 2, 2)});
    BodyOperand b({box(1, 1, 1, 6, 2, 2)});
    BodyOperand a2({box(1, 1, 1, 2, 2, 2)});
    struct Row
    {
        Operand* x;
        Operand* y;
        Util::Operation op;
        // Bit 0 of the mask asks for the first result and bit 1 for the second; the checks below
        // expect a result object exactly for the bits that are set.
        int mask;
        bool swapped;
    } rows[] = {
        {a.op, b.op, Util::OP_UNION, 1, true},         {b.op, a.op, Util::OP_UNION, 1, false},
        {a.op, a.op, Util::OP_INTERSECTION, 1, false}, {a.op, b.op, Util::OP_UNION, 2, true},
        {a2.op, b.op, Util::OP_UNION, 1, false},
    };
    for (const Row& r : rows)
    {
        zvcdBspBooleanImpl impl;
        impl.setOperands(r.x, r.y, r.mask, r.op, false, ZV_NULL, ZV_NULL);
        const int nx = r.x->getSolid()->countNodesOfType(Solid::NODE_TYPE_OUT);
        EXPECT_EQ(impl.isSwapped(), r.swapped) << nx;
        EXPECT_EQ(impl.getResult(0) != ZV_NULL, (r.mask & 1) != 0);
        EXPECT_EQ(impl.getResult(1) != ZV_NULL, (r.mask & 2) != 0);
    }
}

// An operand that is null, has no solid or has a solid without a root counts as an empty body. The
// other operand is then handed on as the same object, not as a copy, or the output is null.
TEST(PlanarGeometryBooleanUtil, InvalidOperandsAndForeignGrids)
{
    BodyOperand a({box(1, 1, 1, 3, 3, 3)});
    BodyOperand b({box(2, 2, 2, 4, 4, 4)});
    Operand* noSolid = new Operand();
    Operand* rootless = new Operand();
    Solid* empty = new Solid(a.body.m_planes);
    rootless->setSolid(empty);
    empty->removeReference();
    Operand* stale = b.op;

    // Expected outputs are compared by pointer. For example a minus nothing is a itself, and a
    // intersected with nothing is null while its second output, a without nothing, is a. The
    // second output of a union is null in these cases.
    struct Row
    {
        Operand* x;
        Util::Operation op;
        Operand* y;
        Operand* out0;
        Operand* out1;
    } rows[] = {
        {a.op, Util::OP_UNION, noSolid, a.op, ZV_NULL},
        {noSolid, Util::OP_UNION, b.op, b.op, ZV_NULL},
        {rootless, Util::OP_UNION, b.op, b.op, ZV_NULL},
        {ZV_NULL, Util::OP_UNION, ZV_NULL, ZV_NULL, ZV_NULL},
        {noSolid, Util::OP_UNION, ZV_NULL, noSolid, ZV_NULL},
        {a.op, Util::OP_INTERSECTION, rootless, ZV_NULL, a.op},
        {rootless, Util::OP_INTERSECTION, b.op, ZV_NULL, ZV_NULL},
        {a.op, Util::OP_DIFFERENCE, noSolid, a.op, ZV_NULL},
        {ZV_NULL, Util::OP_DIFFERENCE, b.op, ZV_NULL, ZV_NULL},
    };
    zvTest::MessageCapture capture;
    for (const Row& r : rows)
    {
        // Both outputs start as a live operand, so a call that skipped an output would leave stale
        // behind and fail the comparison, even where null is expected.
        Operand* out0 = stale;
        Operand* out1 = stale;
        // One reference for each output pointer, since both hold the same operand when the call
        // starts.
        stale->addReference();
        stale->addReference();
        Util::compute(r.x, r.op, r.y, &out0, &out1, false, false, ZV_NULL, ZV_NULL);
        EXPECT_EQ(out0, r.out0);
        EXPECT_EQ(out1, r.out1);
        // Where the output is one of the inputs, this drops a reference compute must have added.
        // Otherwise it would take away the one that the input's owner still needs.
        release(out0);
        release(out1);
    }
    EXPECT_TRUE(capture.lines().empty()) << capture.text();

    // Operands on grids of another scale are refused: nothing would line up.
    BodyOperand far;
    // The scale is set before any box is added, so the planes of this body belong to the other
    // grid from the start.
    far.body.m_planes->setPositionScale(2.0f);
    const Box fb = box(1, 1, 1, 2, 2, 2);
    far.body.addBox(fb.lo, fb.hi);
    far.build();
    Operand* out0 = stale;
    stale->addReference();
    Util::compute(a.op, Util::OP_UNION, far.op, &out0, ZV_NULL, false, false, ZV_NULL, ZV_NULL);
    // Here the previous output is replaced by null, unlike a union that runs out of memory, which
    // leaves its outputs as they were.
    EXPECT_EQ(out0, nullptr);
    EXPECT_EQ(capture.countId(0x1B7A5E02), 1) << capture.text();
    noSolid->removeReference();
    rootless->removeReference();
}

// Builds the same body twice, by a chain of pairwise unions and by feeding operands one after
// another into a single growing solid, and compares the volumes. The incremental calls have a
// fixed order: create, apply for each operand, finish.
TEST(PlanarGeometryBooleanUtil, IncrementalBooleanMatchesPairwise)
{
    const std::vector<Box> boxes = {box(1, 1, 1, 4, 4, 4), box(2, 2, 2, 6, 5, 3), box(5, 1, 1, 7, 7, 2),
                                    box(3, 3, 0, 4, 8, 8)};
    // Held by pointer because a vector of values would copy its elements as it grows, and each
    // copy's destructor would drop op's single reference again.
    std::vector<BodyOperand*> ops;
    for (const Box& b : boxes)
        ops.push_back(new BodyOperand({b}));
    // All on the first collection for the incremental run: reuse one body.
    BodyOperand all;
    std::vector<Operand*> shared;
    for (const Box& b : boxes)
    {
        zvcdPlanarGeometry* g = new zvcdPlanarGeometry(all.body.m_planes);
        std::swap(g, all.body.m_geometry);
        const size_t first = all.body.m_polygons.size();
        all.body.addBox(b.lo, b.hi);
        std::swap(g, all.body.m_geometry);
        Solid* s = zvTest::planarSolidOfBoundary(*g);
        Operand* o = new Operand();
        o->setSolid(s);
        s->removeReference();
        g->removeReference();
        shared.push_back(o);
        // addBox also records its polygons in the body's list. Those entries belong to g, which
        // has been given up, so the list goes back to its earlier length.
        all.body.m_polygons.resize(first);
    }

    for (int variant = 0; variant < 2; variant++)
    {
        SCOPED_TRACE(variant);
        // Union of all, then (variant 1) intersected with the last.
        Operand* pairwise = ops[0]->op;
        // The loop releases pairwise after each step. The extra reference keeps the first of those
        // releases from taking the one that ops[0] owns.
        pairwise->addReference();
        for (size_t i = 1; i < ops.size(); i++)
        {
            Operand* next = ZV_NULL;
            Util::compute(pairwise, Util::OP_UNION, ops[i]->op, &next, ZV_NULL, false, false, ZV_NULL, ZV_NULL);
            release(pairwise);
            pairwise = next;
        }
        // Box 1 lies inside the union, so this variant ends at its 4 * 3 * 1 = 12 units, against
        // 83 units for the union alone.
        if (variant == 1)
        {
            Operand* next = ZV_NULL;
            Util::compute(pairwise, Util::OP_INTERSECTION, ops[1]->op, &next, ZV_NULL, false, false, ZV_NULL, ZV_NULL);
            release(pairwise);
            pairwise = next;
        }

        Operand* io = new Operand();
        // The solid is passed without a root. createIncrementalBoolean then gives it a single
        // UNKNOWN leaf, a space in which nothing has been decided yet.
        Solid* s = new Solid(all.body.m_planes);
        io->setSolid(s);
        s->removeReference();
        zvcdPlanarGeometry* cellsGeometry = new zvcdPlanarGeometry(all.body.m_planes);
        zvcdBspBooleanImpl* impl = Util::createIncrementalBoolean(io, cellsGeometry);
        ASSERT_NE(impl, nullptr);
        ASSERT_TRUE(io->getSolid()->isValid());
        EXPECT_EQ(io->getSolid()->getNode(io->getSolid()->getRootNodeId())->m_typeAndFlags,
                  zvUint32(Solid::NODE_TYPE_UNKNOWN));
        // The first operand's labels are copied whatever the operation.
        Util::applyOperand(impl, shared[0], Util::OP_INTERSECTION, true);
        EXPECT_NEAR(volumeOf(io), boxes[0].volume(), 1e-12 * boxes[0].volume());
        for (size_t i = 1; i < shared.size(); i++)
            Util::applyOperand(impl, shared[i], Util::OP_UNION, i % 2 == 0);
        if (variant == 1)
            Util::applyOperand(impl, shared[1], Util::OP_INTERSECTION, true);
        Operand* out = ZV_NULL;
        Util::finishIncrementalBoolean(impl, out, true);
        // The result is the operand passed in at the start, now with a second reference for out.
        // That is why both out and io are released below.
        EXPECT_EQ(out, io);
        EXPECT_NEAR(volumeOf(out), volumeOf(pairwise), 1e-12 * volumeOf(pairwise));
        EXPECT_EQ(out->getSolid()->countNodesOfType(Solid::NODE_TYPE_UNKNOWN), 0);
        release(out);
        release(pairwise);
        io->removeReference();
        cellsGeometry->removeReference();
    }

    // A solid that already has a root is refused and left alone.
    {
        zvTest::MessageCapture capture;
        zvcdPlanarGeometry* cellsGeometry = new zvcdPlanarGeometry(all.body.m_planes);
        const zvUint32 root = shared[0]->getSolid()->getRootNodeId();
        const int size = shared[0]->getSolid()->getNodes()->getSize();
        zvcdBspBooleanImpl* impl = Util::createIncrementalBoolean(shared[0], cellsGeometry);
        EXPECT_TRUE(capture.contains("!inputOutputOperand->getSolid()->isValid()"));
        // The refused create is followed by the usual calls with whatever it returned. They must
        // neither fail hard nor alter the shared operand, whose root and node count were noted
        // before.
        Util::applyOperand(impl, shared[1], Util::OP_UNION, true);
        Operand* out = ZV_NULL;
        Util::finishIncrementalBoolean(impl, out, true);
        EXPECT_EQ(out, nullptr);
        EXPECT_EQ(shared[0]->getSolid()->getRootNodeId(), root);
        EXPECT_EQ(shared[0]->getSolid()->getNodes()->getSize(), size);
        cellsGeometry->removeReference();
    }

    // Under each heap request refused in turn the union of all is whole, or fails, said once, with the
    // output as it was and the operand's solid without a root, as it was given.
    {
        Operand* io = ZV_NULL;
        Operand* out = ZV_NULL;
        // Marks the output before the call. Its creator's reference lasts for the whole sweep, and
        // a second one exists only from just before finish until the outcome is known.
        Operand* held = new Operand();
        zvcdPlanarGeometry* cellsGeometry = ZV_NULL;
        zvResult result = ZV_SUCCESS;
        const auto prepare = [&]
        {
            release(io);
            // A placeholder found here has already lost its extra reference in the check below, so
            // only a real result is released.
            if (out != held)
                release(out);
            out = held;
            if (cellsGeometry)
                cellsGeometry->removeReference();
            cellsGeometry = new zvcdPlanarGeometry(all.body.m_planes);
            // The operand and its rootless solid are made anew for each run, since a successful
            // run leaves a root in the solid and create would refuse it.
            io = new Operand();
            Solid* solid = new Solid(all.body.m_planes);
            io->setSolid(solid);
            solid->removeReference();
        };
        const auto make = [&]
        {
            zvcdBspBooleanImpl* impl = Util::createIncrementalBoolean(io, cellsGeometry);
            for (Operand* o : shared)
                Util::applyOperand(impl, o, Util::OP_UNION, true);
            // finish replaces what out holds, so out must own a reference to the placeholder at
            // that moment.
            held->addReference();
            result = Util::finishIncrementalBoolean(impl, out, true);
        };
        // One run without refusals comes first to supply the volume that the refused runs are
        // measured against.
        prepare();
        make();
        ASSERT_TRUE(result.isSuccess());
        const double expected = volumeOf(out);
        const int numRefused = zvTest::underEachRefusal(
            prepare, make,
            [&](bool, const zvTest::MessageCapture& capture)
            {
                const bool said = zvTest::saidRefusal(capture, 0x5A17E0EB, result.isFailure());
                if (said)
                {
                    EXPECT_EQ(out, held);
                    // A failed union must not leave a half-labelled tree behind: the solid is
                    // rootless again, as it was when passed in.
                    EXPECT_FALSE(io->getSolid()->isValid());
                    // Returns the reference that make() added for out, because the failed finish
                    // left it in place.
                    held->removeReference();
                    return;
                }
                ASSERT_EQ(out, io);
                EXPECT_NEAR(volumeOf(out), expected, 1e-12 * expected);
                EXPECT_EQ(out->getSolid()->countNodesOfType(Solid::NODE_TYPE_UNKNOWN), 0);
            });
        EXPECT_GT(numRefused, 10);
        release(io);
        if (out != held)
            release(out);
        held->removeReference();
        cellsGeometry->removeReference();
    }
    for (Operand* o : shared)
        o->removeReference();
    for (BodyOperand* o : ops)
        delete o;
}

namespace
{
    /// Axis-aligned squares on the plane z = 1000 of one geometry.
    struct Squares
    {
        Squares() { support = body.addPlane(0, 0, 1, -1000); }

        PolygonId add(int x0, int y0, int x1, int y1)
        {
            // A plane holds a point inside where normal * point + offset is at most 0. For x0 = 3
            // and x1 = 5 the point x = 4 gives -4 + 3 = -1 and 4 - 5 = -1, so it lies between
            // both.
            const zvUint32 nx = body.addPlane(-1, 0, 0, x0), px = body.addPlane(1, 0, 0, -x1);
            const zvUint32 ny = body.addPlane(0, -1, 0, y0), py = body.addPlane(0, 1, 0, -y1);
            rects.push_back({x0, y0, x1, y1});
            // The sides go round the square as bottom, right, top, left, so neighbours in the list
            // meet in a corner. area() relies on this order.
            return body.addPolygon(support, {ny, px, py, nx});
        }

        /// The area of the polygons from their double corners, each counted positive.
        double area(const zvArray<PolygonId>& ids) const
        {
            double total = 0.0;
            for (int i = 0; i < ids.getSize(); i++)
            {
                const auto polygon = body.m_geometry->getPolygons()->getPolygon(ids[i]);
                const int n = body.m_geometry->getPolygons()->getNumBoundaryPlanes(ids[i]);
                std::vector<zvVector4d> c(n);
                for (int k = 0; k < n; k++)
                {
                    zvcdPlanarGeometryPrimitives::Plane t[3];
                    body.m_planes->getPlane(polygon.getSupportPlaneId(), t[0]);
                    // Adding n before the modulo keeps the index from going negative at k = 0,
                    // where the previous side is the last one.
                    body.m_planes->getPlane(polygon.getBoundaryPlaneId((k + n - 1) % n), t[1]);
                    body.m_planes->getPlane(polygon.getBoundaryPlaneId(k), t[2]);
                    zvcdPlanarGeometry::approximateVertex(t, c[k]);
                }
                double a = 0.0;
                for (int k = 0; k < n; k++)
                {
                    const zvVector4d& p = c[k];
                    const zvVector4d& q = c[(k + 1) % n];
                    a += p.getComponent<0>() * q.getComponent<1>() - q.getComponent<0>() * p.getComponent<1>();
                }
                total += std::fabs(a) / 2.0;
            }
            return total;
        }

        /// The exact area of the union of the rectangles, on the unit grid.
        double unionArea() const
        {
            std::set<std::pair<int, int>> units;
            for (const auto& r : rects)
                for (int x = r[0]; x < r[2]; x++)
                    for (int y = r[1]; y < r[3]; y++)
                        units.insert({x, y});
            return double(units.size());
        }

        zvTest::PlanarBody body;
        zvUint32 support;
        std::vector<std::array<int, 4>> rects;
    };
} // namespace

// n squares: the first k overlap freely, the rest are disjoint tiles, as the pieces of earlier sources are.
static zvArray<PolygonId> coplanarSets(Squares& s, int n, int k)
{
    // The seed depends only on n and k, so both paths, and each run of a refusal sweep, get the
    // same squares.
    std::mt19937 rng(n * 31 + k);
    std::uniform_int_distribution<int> pos(0, 56), size(1, 12), tile(1, 4);
    zvArray<PolygonId> ids;
    for (int i = 0; i < n; i++)
    {
        const int t = i - k;
        // Tiles start 4 apart in rows of 15 and are at most 4 wide, so they can touch but not
        // overlap: t = 16 starts at (4, 4). The draws stand in separate declarations, which fixes
        // their order; as function arguments it would be unspecified.
        const int x = i < k ? pos(rng) : (t % 15) * 4, y = i < k ? pos(rng) : (t / 15) * 4;
        const int sx = i < k ? size(rng) : tile(rng), sy = i < k ? size(rng) : tile(rng);
        ids.pushBack(s.add(x, y, x + sx, y + sy));
    }
    return ids;
}

// The result must start with the k polygons of the first set unchanged, followed by disjoint
// pieces that cover what the other polygons add.
TEST(PlanarGeometryBooleanUtil, CoplanarUnionPathsAndAreas)
{
    // From 200 polygons on, the expected answers agree with the product of the two set sizes: 20 *
    // 180 = 3600 and 171 * 29 = 4959 use brute force, while 30 * 170 = 5100 does not. With 199
    // polygons even 100 * 99 = 9900 does.
    EXPECT_TRUE(Util::usesBruteForce(199, 100));
    EXPECT_TRUE(Util::usesBruteForce(200, 20));
    EXPECT_FALSE(Util::usesBruteForce(200, 30));
    EXPECT_FALSE(Util::usesBruteForce(200, 170));
    EXPECT_TRUE(Util::usesBruteForce(200, 171));
    EXPECT_FALSE(Util::usesBruteForce(10000, 20));
    EXPECT_FALSE(Util::usesBruteForce(10000, 9990));

    for (int n : {7, 200})
    {
        for (int k : {0, 3, 30, n})
        {
            if (k > n)
                continue;
            double areas[2] = {0, 0};
            for (int path = 0; path < 2; path++)
            {
                SCOPED_TRACE(testing::Message() << "n " << n << " k " << k << " path " << path);
                Squares s;
                const zvArray<PolygonId> ids = coplanarSets(s, n, k);
                zvArray<PolygonId> out;
                zvTest::MessageCapture capture;
                if (path == 0)
                    Util::computeCoplanarUnionBruteForce(s.body.m_geometry, ids, k, out);
                else if (n == 200 && k == 30)
                    Util::computeCoplanarUnion(s.body.m_geometry, ids, k, out);
                else
                    continue;
                EXPECT_TRUE(capture.lines().empty()) << capture.text();
                ASSERT_GE(out.getSize(), std::min(k, n));
                for (int i = 0; i < k && i < n; i++)
                    EXPECT_EQ(out[i], ids[i]);
                // With one of the sets empty there is nothing to cut, and the input has to come
                // back as it is, ids and order included.
                if (k == 0 || k == n)
                {
                    EXPECT_EQ(std::vector<PolygonId>(out.begin(), out.end()),
                              std::vector<PolygonId>(ids.begin(), ids.end()));
                    continue;
                }
                // The first set whole plus disjoint pieces of the second: the
                // pieces alone cover the union less the first set.
                zvArray<PolygonId> firstSet, pieces;
                firstSet.append(ids.begin(), k);
                pieces.append(out.begin() + k, out.getSize() - k);
                Squares firstOnly;
                for (int i = 0; i < k; i++)
                    firstOnly.rects.push_back(s.rects[i]);
                // Holds only if the pieces are disjoint, stay clear of the first set and leave no
                // gap. An overlap would make the left side too large, a gap too small.
                EXPECT_NEAR(s.area(pieces) + firstOnly.unionArea(), s.unionArea(), 1e-6);
                areas[path] = s.area(pieces);
                // The pieces must still be live polygons of the geometry, not ids that were freed
                // during the splitting.
                for (int i = 0; i < pieces.getSize(); i++)
                    EXPECT_TRUE(s.body.m_geometry->getPolygons()->isAllocatedBlock(pieces[i]));
            }
            // The second entry stays 0 unless both functions ran. They may cut the remainder
            // differently, so areas are compared and not the pieces.
            if (areas[1] != 0.0)
            {
                EXPECT_NEAR(areas[0], areas[1], 1e-6);
            }
        }
    }
}

// A coplanar union (200 squares, the first 30 overlapping freely), by splitting and through the union's solid,
// under each heap request refused in turn: the first set whole and pieces covering the union less it, as without
// refusals, or the union fails, says so and leaves the output and every polygon it was given as they were.
TEST(PlanarGeometryBooleanUtil, ACoplanarUnionUnderRefusalsCoversTheUnionOrSaysSo)
{
    const int n = 200, k = 30;
    for (int path = 0; path < 2; path++)
    {
        int numReported = 0;
        for (int refuse = 0;; ++refuse)
        {
            SCOPED_TRACE(testing::Message() << "path " << path << " request " << refuse);
            Squares s;
            const zvArray<PolygonId> ids = coplanarSets(s, n, k);
            const double givenArea = s.area(ids);
            // Placed in the output beforehand to show that results are appended and that a failure
            // restores the earlier length. The id is only compared, never looked up.
            const PolygonId before = 7;
            zvArray<PolygonId> out;
            out.pushBack(before);
            zvTest::RefuseOneAllocator refusing(zvMemoryRouter::getInstance().heap());
            refusing.m_refuse = refuse;
            zvTest::MessageCapture capture;
            zvResult result = ZV_SUCCESS;
            {
                // The refusing heap is in place for the call alone, so building the squares and
                // checking the result do not shift the request numbers.
                zvTest::ScopedHeap scope(refusing);
                result = path == 0 ? Util::computeCoplanarUnionBruteForce(s.body.m_geometry, ids, k, out)
                                   : Util::computeCoplanarUnion(s.body.m_geometry, ids, k, out);
            }
            // Requests count from 0, so number refuse was reached only if more than refuse were
            // made. With 5 requests in all, refuse = 4 still hits the last one and refuse = 5 hits
            // none, which ends the loop.
            const bool refused = refusing.m_count > refuse;
            if (result.isFailure())
            {
                EXPECT_TRUE(refused);
                EXPECT_FALSE(capture.lines().empty());
                ASSERT_EQ(out.getSize(), 1);
                EXPECT_EQ(out[0], before);
                // Equal area shows that the input polygons were not cut or freed by the attempt
                // that failed.
                EXPECT_NEAR(s.area(ids), givenArea, 1e-9);
                ++numReported;
            }
            else
            {
                // A refusal the union works around (a solid left uncompacted) may still be said.
                EXPECT_TRUE(capture.lines().empty() || refused) << capture.text();
                ASSERT_GE(out.getSize(), k + 1);
                EXPECT_EQ(out[0], before);
                for (int i = 0; i < k; i++)
                    EXPECT_EQ(out[i + 1], ids[i]);
                zvArray<PolygonId> pieces;
                pieces.append(out.begin() + k + 1, out.getSize() - k - 1);
                Squares firstOnly;
                for (int i = 0; i < k; i++)
                    firstOnly.rects.push_back(s.rects[i]);
                EXPECT_NEAR(s.area(pieces) + firstOnly.unionArea(), s.unionArea(), 1e-6) << capture.text();
            }
            if (::testing::Test::HasFailure() || !refused)
                break;
        }
        EXPECT_GT(numReported, 0);
    }
}

// Builds faces for each result with and without the solid and with and without merging, then
// checks that the merged faces enclose the same volume as the solid.
TEST(PlanarGeometryBooleanUtil, BoundaryGeometryOfTheResults)
{
    for (const PairCase& c : pairCases())
    {
        BodyOperand first(c.a), second(c.b);
        const double domain = domainVolume(first.body.m_planes);
        for (Util::Operation op : {Util::OP_UNION, Util::OP_INTERSECTION, Util::OP_DIFFERENCE})
        {
            for (int mode = 0; mode < 4; mode++)
            {
                // The two low bits of mode are the two switches, so 0 to 3 covers each combination
                // once.
                const bool useSolid = (mode & 1) != 0, merge = (mode & 2) != 0;
                SCOPED_TRACE(testing::Message() << c.name << " op " << op << " mode " << mode);
                Operand* out = ZV_NULL;
                Util::compute(first.op, op, second.op, &out, ZV_NULL, false, false, ZV_NULL, ZV_NULL);
                if (out == ZV_NULL)
                    continue;
                out->addGeomSource(Operand::GeomSource(first.op->getGeometry(), 1, false));
                // In a difference the faces kept from the second body bound the hole cut into the
                // first, so they face the other way than on their own body. The last argument
                // marks that source.
                out->addGeomSource(Operand::GeomSource(second.op->getGeometry(), 1, op == Util::OP_DIFFERENCE));
                std::vector<std::string> labels;
                zvTest::MessageCapture capture;
                {
                    zvTest::TimerCapture timers;
                    out->buildGeometry(useSolid, merge);
                    labels = timers.labels();
                }
                ASSERT_NE(out->getGeometry(), nullptr);
                EXPECT_EQ(labels.front(), "TtBuild geometry");
                // Without the merge coplanar faces of both sources are both kept.
                if (merge)
                {
                    EXPECT_NEAR(zvTest::planarGeometryVolume(out->getGeometry()), volumeOf(out), 1e-9 * domain);
                }
                zvArray<PolygonId> ids;
                out->getGeometry()->collectAllPolygons(ids);
                for (int i = 0; i < ids.getSize(); i++)
                    EXPECT_GE(out->getGeometry()->getPolygons()->getNumBoundaryPlanes(ids[i]), 3);
                EXPECT_TRUE(capture.lines().empty()) << capture.text();
                // A second build is refused and changes nothing.
                zvcdPlanarGeometry* built = out->getGeometry();
                out->buildGeometry(useSolid, merge);
                // The capture was empty just before, so this message can come only from the second
                // build.
                EXPECT_TRUE(capture.contains("!getGeometry() && getSolid()"));
                EXPECT_EQ(out->getGeometry(), built);
                release(out);
            }
        }
    }
}

// The union of two overlapping boxes built into a geometry from both boxes' faces through its solid, their coplanar
// faces merged or not, under each heap request refused in turn: the geometry has the polygons and the volume it has
// without refusals or, reported, there is none (the merge is refused with the rest).
TEST(PlanarGeometryBooleanUtil, ABoundaryGeometryUnderRefusalsIsWholeOrNone)
{
    const PairCase c = pairCases()[0];
    BodyOperand first(c.a), second(c.b);
    zvMemoryAllocator& heap = zvMemoryRouter::getInstance().heap();
    for (const bool merge : {false, true})
    {
        int expected = -1;
        double expectedVolume = 0.0;
        // Starts at -1, a number no request has, so the first pass runs without a refusal and
        // records the polygon count and volume for the later passes.
        for (int refuse = -1;; ++refuse)
        {
            SCOPED_TRACE(testing::Message() << "merge " << merge << " request " << refuse);
            Operand* out = ZV_NULL;
            // The union itself is computed on the normal heap; the refusals concern only the
            // building of its geometry.
            Util::compute(first.op, Util::OP_UNION, second.op, &out, ZV_NULL, false, false, ZV_NULL, ZV_NULL);
            ASSERT_NE(out, nullptr);
            out->addGeomSource(Operand::GeomSource(first.op->getGeometry(), 1, false));
            out->addGeomSource(Operand::GeomSource(second.op->getGeometry(), 1, false));
            zvTest::RefuseOneAllocator refusing(heap);
            refusing.m_refuse = refuse;
            bool reported;
            {
                zvTest::MessageCapture capture;
                zvTest::ScopedHeap scope(refusing);
                out->buildGeometry(true, merge);
                reported = !capture.lines().empty();
            }
            zvArray<PolygonId> ids;
            if (out->getGeometry())
                out->getGeometry()->collectAllPolygons(ids);
            const double volume = out->getGeometry() ? zvTest::planarGeometryVolume(out->getGeometry()) : 0.0;
            if (refuse < 0)
            {
                expected = ids.getSize();
                expectedVolume = volume;
            }
            if (out->getGeometry() == ZV_NULL)
                EXPECT_TRUE(reported);
            else
            {
                EXPECT_EQ(ids.getSize(), expected);
                EXPECT_NEAR(volume, expectedVolume, 1e-9 * std::fabs(expectedVolume));
            }
            release(out);
            if (::testing::Test::HasFailure() || (refuse >= 0 && refusing.m_count <= refuse))
                break;
        }
        // One box alone has 6 faces, so a union of two overlapping boxes must need more. This
        // keeps the sweep from comparing trivial results.
        EXPECT_GT(expected, 6);
    }
}

// buildCutoutGeometry replaces the operand's geometry and its sources together. After a reported
// failure both must be the earlier ones, and after a success there is one new source that refers
// to the new geometry.
TEST(PlanarGeometryBooleanUtil, ARefusedCutoutKeepsTheGeometryItHad)
{
    // One box clips, two boxes (more than one inside leaf) classify; a copy of the boundary as the second
    // source is kept where it lies on the solid's boundary.
    const std::vector<std::vector<Box>> bodies = {{box(1, 1, 1, 5, 5, 5)},
                                                  {box(1, 1, 1, 5, 5, 5), box(7, 1, 1, 9, 4, 6)}};
    for (const std::vector<Box>& boxes : bodies)
    {
        SCOPED_TRACE(::testing::Message() << boxes.size() << " boxes");
        BodyOperand a(boxes);
        zvcdPlanarGeometry* second = zvcdPlanarGeometry::createCopy(*a.op->getGeometry());
        zvcdPlanarGeometry* kept = new zvcdPlanarGeometry(a.body.m_planes);
        std::optional<Operand::PolygonsManager> polys;
        std::optional<Operand::ArrayMgrsManager> arrays;
        Operand* o = ZV_NULL;
        const auto prepare = [&]
        {
            // The operand goes first because its geometry may come from the pools that the next
            // lines destroy and build again. New pools also give each run the same sequence of
            // heap requests.
            release(o);
            polys.emplace(4);
            arrays.emplace(4);
            o = new Operand();
            o->setSolid(a.op->getSolid());
            o->setGeometry(kept);
            o->addGeomSource(Operand::GeomSource(a.op->getGeometry(), 2, false));
            o->addGeomSource(Operand::GeomSource(second, 3, false));
        };
        zvResult result = ZV_SUCCESS;
        const auto make = [&] { result = o->buildCutoutGeometry(*polys, *arrays, a.op->getSolid(), 5); };
        prepare();
        make();
        ASSERT_TRUE(result.isSuccess());
        zvArray<PolygonId> ids;
        o->getGeometry()->collectAllPolygons(ids);
        const int expected = ids.getSize();
        const double expectedVolume = zvTest::planarGeometryVolume(o->getGeometry());
        double boxesVolume = 0;
        for (const Box& b : boxes)
            boxesVolume += b.volume();
        // Clipped, source 0 keeps its faces; classified, they lie on the boundary and only source 1's stay.
        EXPECT_NEAR(expectedVolume, (boxes.size() == 1 ? 2 : 1) * boxesVolume, 1e-9 * boxesVolume);

        int numReported = 0;
        const int numRefused = zvTest::underEachRefusal(
            prepare, make,
            [&](bool, const zvTest::MessageCapture& capture)
            {
                const bool said = zvTest::saidRefusal(capture, 0x5A17E0E6, result.isFailure());
                // Counted apart from the refusals themselves, since a refused request that the
                // build can do without leads to a success and not to a report.
                numReported += said ? 1 : 0;
                if (said)
                {
                    // As it was: the geometry set and both sources.
                    EXPECT_EQ(o->getGeometry(), kept);
                    ASSERT_EQ(o->getGeomSources().getSize(), 2);
                    EXPECT_EQ(o->getGeomSources()[1].m_geometry, second);
                    // The offset of the second source is the material count of the first, which
                    // was given as 2.
                    EXPECT_EQ(o->getGeomSources()[1].m_materialOffset, 2);
                    return;
                }
                ASSERT_NE(o->getGeometry(), kept);
                zvArray<PolygonId> got;
                o->getGeometry()->collectAllPolygons(got);
                EXPECT_EQ(got.getSize(), expected);
                EXPECT_NEAR(zvTest::planarGeometryVolume(o->getGeometry()), expectedVolume, 1e-9 * boxesVolume);
                ASSERT_EQ(o->getGeomSources().getSize(), 1);
                EXPECT_EQ(o->getGeomSources()[0].m_geometry, o->getGeometry());
                EXPECT_EQ(o->getGeomSources()[0].m_numMaterialIds, 5);
            });
        EXPECT_GT(numRefused, 10);
        EXPECT_GT(numReported, 5);
        release(o);
        kept->removeReference();
        second->removeReference();
    }
}

// Covers cutouts of an empty body, of a body by its own solid and by a solid on other planes, and
// then the filtering of loose polygons against a solid.
TEST(PlanarGeometryBooleanUtil, CutoutAndDanglingGeometry)
{
    BodyOperand a({box(1, 1, 1, 5, 5, 5)});
    zvcdPlanarGeometryPlanesCollection* planes = a.body.m_planes;
    Operand::PolygonsManager polys(4);
    Operand::ArrayMgrsManager arrays(4);

    // Without a root, or with an OUT root: an empty geometry and one new source.
    for (int kind = 0; kind < 2; kind++)
    {
        Operand* o = new Operand();
        Solid* s = new Solid(planes);
        if (kind == 1)
            s->setRootNodeId(s->getNodes()->createNode(Solid::NODE_TYPE_OUT, Solid::INVALID_NODE_ID));
        o->setSolid(s);
        o->addGeomSource(Operand::GeomSource(a.op->getGeometry(), 2, false));
        std::vector<std::string> labels;
        {
            zvTest::TimerCapture timers;
            o->buildCutoutGeometry(polys, arrays, a.op->getSolid(), 7);
            labels = timers.labels();
        }
        // No stage label stands between the start and the end of the timed block, so the empty
        // body was settled without classifying any polygon.
        EXPECT_EQ(labels, (std::vector<std::string>{"TtBuildGeometry", "Et"}));
        ASSERT_NE(o->getGeometry(), nullptr);
        zvArray<PolygonId> ids;
        o->getGeometry()->collectAllPolygons(ids);
        EXPECT_TRUE(ids.isEmpty());
        ASSERT_EQ(o->getGeomSources().getSize(), 1);
        EXPECT_EQ(o->getGeomSources()[0].m_geometry, o->getGeometry());
        EXPECT_EQ(o->getGeomSources()[0].m_numMaterialIds, 7);
        EXPECT_EQ(o->getGeomSources()[0].m_materialOffset, 0);
        s->removeReference();
        o->removeReference();
    }

    // Source 0 inside the cutout (boundary parts included): the box's faces in its own solid.
    {
        Operand* o = new Operand();
        o->setSolid(a.op->getSolid());
        o->addGeomSource(Operand::GeomSource(a.op->getGeometry(), 1, false));
        zvTest::MessageCapture capture;
        std::vector<std::string> stages;
        {
            zvTest::TimerCapture timers;
            o->buildCutoutGeometry(polys, arrays, a.op->getSolid(), 1);
            // The end markers are left out so that the list shows only the order in which the
            // stages began.
            for (const std::string& label : timers.labels())
                if (label != "Et")
                    stages.push_back(label);
        }
        EXPECT_EQ(stages, (std::vector<std::string>{"TtBuildGeometry", "TtSelectPlanesAndPolys", "TtClassify1",
                                                    "TtAppendPolys", "TtClassify2", "TtAppendPolys"}));
        EXPECT_NEAR(zvTest::planarGeometryVolume(o->getGeometry()), 64.0 * U * U * U, 1e-12 * 64.0 * U * U * U);
        // The copied collection has equal planes but is another object, and that alone makes the
        // solid foreign. The solid holds its own reference, so the creator's is dropped in the
        // next statement.
        Solid* foreign = new Solid(new zvcdPlanarGeometryPlanesCollection(*planes));
        foreign->getPlanesCollection()->removeReference();
        zvcdPlanarGeometry* before = o->getGeometry();
        o->buildCutoutGeometry(polys, arrays, foreign, 1);
        EXPECT_TRUE(capture.contains("cutoutSolid->getPlanesCollection() == getPlanesCollection()"));
        EXPECT_EQ(o->getGeometry(), before);
        foreign->removeReference();
        o->removeReference();
    }

    // Dangling polygons: one inside, one outside, one on the boundary.
    Operand* o = new Operand();
    zvcdPlanarGeometry* dangling = new zvcdPlanarGeometry(planes);
    zvTest::PlanarBody& body = a.body;
    // The polygons added until the swap back go into the loose geometry but use planes of the
    // body's collection, which the operand's solid also uses.
    std::swap(dangling, body.m_geometry);
    // All three polygons span x and y from 2 to 4 units and differ only in height: z = 3 lies
    // inside the box, z = 7 above it, and z = 5 on its top face.
    const PolygonId in = body.addClippedPolygon(body.addPlane(0, 0, 1, -3 * U),
                                                {body.addPlane(1, 0, 0, -4 * U), body.addPlane(-1, 0, 0, 2 * U),
                                                 body.addPlane(0, 1, 0, -4 * U), body.addPlane(0, -1, 0, 2 * U)},
                                                0);
    const PolygonId out = body.addClippedPolygon(body.addPlane(0, 0, 1, -7 * U),
                                                 {body.addPlane(1, 0, 0, -4 * U), body.addPlane(-1, 0, 0, 2 * U),
                                                  body.addPlane(0, 1, 0, -4 * U), body.addPlane(0, -1, 0, 2 * U)},
                                                 0);
    body.addClippedPolygon(body.addPlane(0, 0, 1, -5 * U),
                           {body.addPlane(1, 0, 0, -4 * U), body.addPlane(-1, 0, 0, 2 * U),
                            body.addPlane(0, 1, 0, -4 * U), body.addPlane(0, -1, 0, 2 * U)},
                           0);
    std::swap(dangling, body.m_geometry);
    for (bool keepOutside : {true, false})
    {
        // Filtering removes polygons, so each pass works on a new copy. The comparison below
        // relies on the copy keeping the polygon ids of the original.
        zvcdPlanarGeometry* copy = zvcdPlanarGeometry::createCopy(*dangling);
        o->setDanglingGeometry(copy);
        copy->removeReference();
        o->filterDanglingGeometry(false, keepOutside, a.op->getSolid());
        zvArray<PolygonId> ids;
        o->getDanglingGeometry()->collectAllPolygons(ids);
        // With the first argument false nothing is removed, whatever keepOutside says.
        EXPECT_EQ(ids.getSize(), 3);
        o->filterDanglingGeometry(true, keepOutside, a.op->getSolid());
        ids.clear();
        o->getDanglingGeometry()->collectAllPolygons(ids);
        // The polygon on the top face is dropped in both passes, as it counts neither as inside
        // nor as outside.
        EXPECT_EQ(std::vector<PolygonId>(ids.begin(), ids.end()), std::vector<PolygonId>{keepOutside ? out : in});
    }
    dangling->removeReference();
    o->removeReference();
}

// Two boxes apart, a polygon on each plane: their plane solids built under each heap request refused in
// turn select, without refusals, what the solids built without refusals select, or the build reports its
// refusal (a refused bucket dropped a polygon from its plane unsaid, a refused list of solids or buckets
// was written through, and a solid refused a node was handed on as if whole).
TEST(PlanarGeometryBooleanUtil, PlaneSolidsBuiltUnderAnyRefusalSelectAllOrSaySo)
{
    BodyOperand a({box(1, 1, 1, 5, 5, 5), box(6, 7, 8, 9, 10, 11)});
    zvcdPlanarGeometry* boundary = a.body.m_geometry;
    zvcdPlanarGeometryPlanesCollection* planes = a.body.m_planes;
    zvArray<PolygonId> ids;
    ASSERT_EQ(boundary->collectAllPolygons(ids), ZV_SUCCESS);
    const auto selected = [&](const zvArray<zvcdPlanarSolid*>& solids)
    {
        zvArray<PolygonId> kept;
        // EXPECT is used because ASSERT returns without a value, which a lambda that returns a
        // vector cannot do.
        EXPECT_EQ(Operand::selectPolygonsInPlaneSolids(ids, kept, boundary, solids), ZV_SUCCESS);
        return std::vector<PolygonId>(kept.begin(), kept.end());
    };
    const auto releaseAll = [](zvArray<zvcdPlanarSolid*>& solids)
    {
        for (zvcdPlanarSolid* solid : solids)
            if (solid)
                solid->removeReference();
    };
    zvArray<zvcdPlanarSolid*> whole;
    ASSERT_EQ(Operand::buildPlaneSolids(boundary, ids, planes, whole), ZV_SUCCESS);
    const std::vector<PolygonId> expected = selected(whole);
    releaseAll(whole);
    // The polygons are selected against solids built from themselves, so none may be missing even
    // without refusals.
    ASSERT_EQ(int(expected.size()), ids.getSize());
    zvMemoryAllocator& heap = zvMemoryRouter::getInstance().heap();
    int numRefused = 0;
    // The loop normally ends when a run makes no more than refuse requests. The upper bound only
    // stops it should that never happen.
    for (int refuse = 0; refuse < 100000; ++refuse)
    {
        SCOPED_TRACE(testing::Message() << "request " << refuse);
        zvTest::RefuseOneAllocator refusing(heap);
        refusing.m_refuse = refuse;
        zvTest::MessageCapture capture;
        zvArray<zvcdPlanarSolid*> solids;
        zvResult built;
        {
            zvTest::ScopedHeap scope(refusing);
            built = Operand::buildPlaneSolids(boundary, ids, planes, solids);
        }
        if (built.isSuccess())
        {
            // A build that reports success under a refusal must select the same polygons in the
            // same order as the undisturbed one.
            EXPECT_EQ(selected(solids), expected);
        }
        else
        {
            EXPECT_TRUE(capture.hasId(0x5A17E0D8) || capture.hasId(0x5A17E0D2));
            numRefused++;
        }
        releaseAll(solids);
        if (::testing::Test::HasFailure() || refusing.m_count <= refuse)
            break;
    }
    EXPECT_GT(numRefused, 5);
}

TEST(PlanarGeometryBooleanUtil, APooledComputeUnderRefusalsGivesItsResultsOrNone)
{
    // The pools hand out no collection when the heap refuses one: the regions built on them are none.
    const PairCase c = pairCases()[0];
    const double va = unionVolume(c.a), vb = unionVolume(c.b), vab = intersectionVolume(c.a, c.b);
    for (bool connectivity : {false, true})
    {
        SCOPED_TRACE(testing::Message() << "connectivity " << connectivity);
        std::optional<BodyOperand> first, second;
        std::optional<Operand::PolygonsManager> polys;
        std::optional<Operand::CellsManager> cells;
        Operand* out0 = ZV_NULL;
        const auto start = [&]
        {
            // The result goes first, then the pools it was built from, then the operands. The end
            // of the block keeps this order too, because the optionals are destroyed in reverse of
            // their declaration.
            release(out0);
            cells.reset();
            polys.reset();
            second.reset();
            first.reset();
            first.emplace(c.a);
            second.emplace(c.b);
            polys.emplace(4);
            cells.emplace(4);
        };
        const int numRefused = zvTest::underEachRefusal(
            start,
            [&] {
                Util::compute(first->op, Util::OP_UNION, second->op, &out0, ZV_NULL, connectivity, true, &*polys,
                              &*cells);
            },
            [&](bool, const zvTest::MessageCapture& capture)
            {
                // A missing result, a result without a solid and a solid without a root are all
                // accepted after a refusal. A valid solid, however, must have the full union
                // volume, 64 + 48 - 18 = 94 units.
                if (out0 != ZV_NULL && out0->getSolid() != ZV_NULL && out0->getSolid()->isValid())
                {
                    EXPECT_NEAR(volumeOf(out0), va + vb - vab, 1e-9 * (va + vb)) << capture.text();
                }
            });
        EXPECT_GT(numRefused, 0);
        release(out0);
    }
}
