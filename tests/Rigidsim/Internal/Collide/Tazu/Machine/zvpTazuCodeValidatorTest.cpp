/*
 * Checks that the validator accepts sound byte codes and refuses damaged ones with the right
 * report, then runs the walks on the same damaged codes without validating first. corruptCodes()
 * feeds three of the tests, so an entry added there is tried against the validator and the walks
 * alike. In the walk tests each block has its own MessageCapture, and hasWalkReport() searches it
 * for one of the shared ids, so a report from one block cannot satisfy another. The last test
 * gives empty data to nine walks and counts the assertions.
 */
#include <Rigidsim/Internal/Collide/Tazu/Machine/zvpTazuCodeValidator.h>
#include <Rigidsim/Internal/Collide/Tazu/Machine/zvpTazuIntAabbVirtualMachine.h>
#include <Rigidsim/Internal/Collide/Tazu/Machine/zvpTazuModifyVirtualMachine.h>
#include <Rigidsim/Internal/Collide/Tazu/Machine/zvpTazuEarlyExitObbVirtualMachine.h>
#include <Rigidsim/Internal/Collide/Tazu/Machine/zvpTazuSphereVirtualMachine.h>
#include <Rigidsim/Internal/Collide/Tazu/Machine/zvpTazuFindAllVirtualMachine.h>
#include <Rigidsim/Internal/Collide/Tazu/Machine/zvpTazuLongRayVirtualMachine.h>
#include <Rigidsim/Internal/Collide/Tazu/Machine/zvpTazuRayBundleVirtualMachine.h>
#include <Rigidsim/Internal/Collide/Tazu/Machine/zvpTazuAabbCastVirtualMachine.h>
#include <Rigidsim/Internal/Collide/Tazu/Machine/zvpTazuMachine.h>
#include <Rigidsim/Internal/Collide/Tazu/Machine/zvpTazuKDopGeometriesVirtualMachine.h>
#include <Rigidsim/Collide/Shape/Query/zvpCdPointCollector.h>
#include <Common/Base/Math/Matrix/zvTransformf.h>

#include "../zvpTazuCorruptCodes.h"
#include "../zvpTazuTestShapes.h"
#include "../zvpTazuCastHarness.h"
#include <Support/zvTestSupport.h>

#include <gtest/gtest.h>

#include <limits>

using namespace zvTazuTest;

namespace
{
    // The ids that count as a report from a walk. A walk that starts to raise another id needs it
    // added here, or its tests fail although it did report.
    const zvUint32 kWalkReports[] = {ZV_TAZU_REPORT_INVALID_OPCODE, ZV_TAZU_REPORT_PAST_END, ZV_TAZU_REPORT_NOT_A_TREE,
                                     ZV_TAZU_REPORT_TOO_DEEP, ZV_TAZU_REPORT_SHIFT};

    // One match is enough: walks can meet the same damage in different ways, so the tests do not
    // fix which id a given walk raises.
    bool hasWalkReport(const zvTest::MessageCapture& cap)
    {
        for (zvUint32 id : kWalkReports)
        {
            if (cap.hasId(id))
                return true;
        }
        return false;
    }

    // Answers true for each terminal without looking at its key and takes no note of an empty
    // subtree. The tests that use it look at the reports of the walk, not at the modifier.
    class KeepAll : public zvpTazuModifier
    {
    public:
        bool isTerminalRemoved(zvUint32, const zvUint32*) override { return true; }
        void reportEmptySubtree(int) override {}
    };
} // namespace

TEST(TazuCodeValidator, AcceptsWellFormedCodes)
{
    zvTest::MessageCapture cap;
    // The smallest accepted code, a single terminal. Code adds the padding by default; the same
    // byte without padding is refused in a later test.
    EXPECT_TRUE(zvpTazuCodeValidator::validate(*Code({0x35}).get()).isSuccess());
    EXPECT_TRUE(zvpTazuCodeValidator::validate(*Code({0x01, 0,    0,    0, 0x26, 0, 9, 0x10, 0x80, 0x80, 0x03, 0x09,
                                                      0x10, 0x31, 0x23, 0, 0,    0, 1, 0,    0,    0x00, 0x32})
                                                    .get())
                    .isSuccess());
    std::vector<zvUint8> chunked = {0x0D, 0,    0,    0,    0,    0x10, 0xFF, 0x00, 0x03,
                                    0x0C, 0x00, 0x02, 0x70, 0x00, 0x00, 0x02, 0x00};
    // The further chunks begin at bytes 512 and 1024 and hold one terminal each. The padding has
    // to end exactly there, or the chunk jumps would not land on an opcode.
    padTo(chunked, 512);
    append(chunked, {0x31});
    padTo(chunked, 1024);
    append(chunked, {0x32});
    EXPECT_TRUE(zvpTazuCodeValidator::validate(*Code(chunked).get()).isSuccess());
    // Chunks are refused for readers that take none.
    EXPECT_TRUE(zvpTazuCodeValidator::validate(*Code(chunked).get(), ZV_TAZU_READ_WIDE).isFailure());
    // The same bytes were accepted just before with the default flags. With chunks not allowed, a
    // chunk opcode is reported as an invalid opcode and has no id of its own.
    EXPECT_TRUE(cap.hasId(zvpTazuCodeValidator::REPORT_INVALID_OPCODE));
}

TEST(TazuCodeValidator, RefusesCorruptCodesWithAReport)
{
    // Rows pair with corruptCodes() by position, and the name is there to catch a shift between
    // the two lists. A new corrupt code needs its row at the same place.
    struct Expected
    {
        const char* name;
        zvUint32 id;
    };
    // Different kinds of damage share an id. An overflowing 32-bit jump counts as beyond the data,
    // and both jumps to absent chunks as a missing chunk. A chunk that jumps to itself falls under
    // the same rule as shared children: no part of a code may be reached twice.
    const Expected expected[] = {
        {"padding byte as opcode", zvpTazuCodeValidator::REPORT_INVALID_OPCODE},
        {"invalid opcode 0x0E", zvpTazuCodeValidator::REPORT_INVALID_OPCODE},
        {"invalid opcode 0x2C", zvpTazuCodeValidator::REPORT_INVALID_OPCODE},
        {"terminal operand beyond the data", zvpTazuCodeValidator::REPORT_BEYOND_DATA},
        {"split operands beyond the data", zvpTazuCodeValidator::REPORT_BEYOND_DATA},
        {"jump beyond the data", zvpTazuCodeValidator::REPORT_BEYOND_DATA},
        {"32-bit jump overflowing", zvpTazuCodeValidator::REPORT_BEYOND_DATA},
        {"high child beyond the data", zvpTazuCodeValidator::REPORT_BEYOND_DATA},
        {"cumulative shift 20", zvpTazuCodeValidator::REPORT_SHIFT},
        {"chunk jump to a missing chunk", zvpTazuCodeValidator::REPORT_MISSING_CHUNK},
        {"32-bit chunk jump beyond the data", zvpTazuCodeValidator::REPORT_MISSING_CHUNK},
        {"chunk jump to itself", zvpTazuCodeValidator::REPORT_NOT_A_TREE},
        {"shared children", zvpTazuCodeValidator::REPORT_NOT_A_TREE},
        {"nesting beyond the depth limit", zvpTazuCodeValidator::REPORT_TOO_DEEP},
    };
    const std::vector<CorruptCode> codes = corruptCodes();
    // Has to be an ASSERT, which leaves the test: with more codes than rows the loop would read
    // past the end of the table.
    ASSERT_EQ(codes.size(), ZV_COUNT_OF(expected));
    for (size_t i = 0; i < codes.size(); ++i)
    {
        ASSERT_EQ(codes[i].m_name, expected[i].name);
        zvTest::MessageCapture cap;
        Code code(codes[i].m_bytes, 65536.0f, codes[i].m_pad);
        EXPECT_TRUE(zvpTazuCodeValidator::validate(*code.get()).isFailure()) << codes[i].m_name;
        EXPECT_TRUE(cap.hasId(expected[i].id)) << codes[i].m_name << ": " << cap.text();
        // Read flags with bits beyond the readers' (-1 for "all") refuse the same code the same way.
        zvTest::MessageCapture allBits;
        // Checked against the second capture, so that the report of the first call cannot stand in
        // for this one.
        EXPECT_TRUE(zvpTazuCodeValidator::validate(*code.get(), -1).isFailure()) << codes[i].m_name;
        EXPECT_TRUE(allBits.hasId(expected[i].id)) << codes[i].m_name << ": " << allBits.text();
    }
}

TEST(TazuCodeValidator, RefusesEmptyUnpaddedShallowLimitAndBadFrames)
{
    zvTest::MessageCapture cap;
    // The empty code and the unpadded one raise different ids, so both checks can share one
    // capture without a clear in between.
    EXPECT_TRUE(zvpTazuCodeValidator::validate(*Code(std::vector<zvUint8>{}, 65536.0f, false).get()).isFailure());
    EXPECT_TRUE(cap.hasId(zvpTazuCodeValidator::REPORT_EMPTY));
    // A reader may fetch three bytes past any opcode: a code without its padding is refused.
    EXPECT_TRUE(zvpTazuCodeValidator::validate(*Code(std::vector<zvUint8>{0x35}, 65536.0f, false).get()).isFailure());
    EXPECT_TRUE(cap.hasId(zvpTazuCodeValidator::REPORT_BEYOND_DATA));
    // The stated depth is the caller's.
    Code two({0x10, 0xFF, 0x00, 0x06, 0x10, 0xFF, 0x00, 0x01, 0x31, 0x32, 0x33});
    // The outer split's jump of 0x06 skips its low child, which is an inner split of four bytes
    // and two terminals, and lands on 0x33. That makes two nested splits: a limit of 2 is just
    // enough and 1 is too small.
    EXPECT_TRUE(zvpTazuCodeValidator::validate(*two.get(), ZV_TAZU_READ_ALL, 2).isSuccess());
    EXPECT_TRUE(zvpTazuCodeValidator::validate(*two.get(), ZV_TAZU_READ_ALL, 1).isFailure());
    // NaN compares false with everything, so a check for s <= 0 alone would let it through, and
    // infinity as well. That is why both have a case beside zero and the negative scale.
    const zvReal badScales[] = {0.0f, -1.0f, std::numeric_limits<zvReal>::quiet_NaN(),
                                std::numeric_limits<zvReal>::infinity()};
    for (zvReal s : badScales)
    {
        // Each round looks for the same id, so a message left from the scale before would hide a
        // scale that is refused silently.
        cap.clear();
        EXPECT_TRUE(zvpTazuCodeValidator::validate(*Code({0x35}, s).get()).isFailure());
        EXPECT_TRUE(cap.hasId(zvpTazuCodeValidator::REPORT_BAD_INFO));
    }
}

// Unvalidated damaged codes: every integer walk returns with a report, and
// ASan proves that no byte outside m_data is read.
TEST(TazuCodeValidator, IntegerWalksEndDamagedCodesWithAReport)
{
    // Centre 128 and half extent 127 give a box from 1 to 255 on each axis. The queries are this
    // large so that they do not cull a subtree before the walk gets to the damage.
    zvTransformf t;
    t.setIdentity();
    t.setTranslation(zvVector4f(128, 128, 128));
    const zvVector4f half(127, 127, 127);
    for (const CorruptCode& c : corruptCodes())
    {
        Code code(c.m_bytes, 65536.0f, c.m_pad);
        // Filled by several walks in turn and never read: the test cares only that each walk
        // returns and reports.
        zvArray<zvpTazuPrimitiveInfo> out;
        {
            zvTest::MessageCapture cap;
            zvpTazuIntAabbVirtualMachine_queryAabb(code, everything(), out);
            EXPECT_TRUE(hasWalkReport(cap)) << "box: " << c.m_name;
        }
        {
            zvTest::MessageCapture cap;
            zvpTazuObbVirtualMachine_queryObb(code, t, half, 0.0f, out);
            EXPECT_TRUE(hasWalkReport(cap)) << "obb: " << c.m_name;
        }
        {
            zvTest::MessageCapture cap;
            KeepAll m;
            zvpTazuModifyVirtualMachine_queryAabb(code, everything(), &m);
            EXPECT_TRUE(hasWalkReport(cap)) << "modify: " << c.m_name;
        }
        {
            zvTest::MessageCapture cap;
            zvpTazuSphereVirtualMachine_querySphere(code, zvVector4f(128, 128, 128, 200), out);
            EXPECT_TRUE(hasWalkReport(cap)) << "sphere: " << c.m_name;
        }
        {
            zvTest::MessageCapture cap;
            zvpTazuFindAllVirtualMachine_getAllKeys(code, out);
            // A code flagged m_frameOnly may pass through this walk without a report. The walk
            // still runs on it and has to come to an end.
            EXPECT_TRUE(hasWalkReport(cap) || c.m_frameOnly) << "find-all: " << c.m_name;
        }
        {
            // The early exit may stop at a terminal before the damage: it must
            // then answer true, and otherwise report.
            zvTest::MessageCapture cap;
            const bool hit = zvpTazuEarlyExitObbVirtualMachine_queryObb(code, t, half, 0.0f);
            EXPECT_TRUE(hit || hasWalkReport(cap)) << "early exit: " << c.m_name;
        }
    }
}

TEST(TazuCodeValidator, FloatWalksEndDamagedCodesWithAReport)
{
    TestContainer container(std::vector<Triangle>(8, wallX(300)));
    // Runs from corner to corner, so the sweep meets low and high coordinates on all three axes on
    // its way to the damage.
    const zvVector4f from(0.5f, 0.5f, 0.5f), to(255.5f, 255.5f, 255.5f);
    zvpShapeRayCastInput rayIn;
    rayIn.m_from = from;
    rayIn.m_to = to;
    zvpShapeRayBundleCastInput bundleIn;
    // Four copies of one ray, so the lanes agree and the whole bundle goes the way of the single
    // ray.
    bundleIn.m_from.set(from, from, from, from);
    bundleIn.m_to.set(to, to, to, to);
    zvTransformf identity;
    identity.setIdentity();
    TestTriangle castShape(Triangle{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}});
    zvpCdBody castBody(&castShape, &identity);
    // The shape is null because the tree is handed over in m_code, which changes with each corrupt
    // code while the two bodies stay the same.
    zvpCdBody tazuBody(static_cast<const zvpShape*>(ZV_NULL), &identity);
    zvTazuTest::CastHarness dispatch;
    for (const CorruptCode& c : corruptCodes())
    {
        Code code(c.m_bytes, 65536.0f, c.m_pad);
        {
            zvTest::MessageCapture cap;
            zvpShapeRayCastOutput out;
            zvpTazuLongRayVirtualMachine m;
            m.castRay(&container, code, rayIn, out);
            EXPECT_TRUE(hasWalkReport(cap)) << "ray: " << c.m_name;
        }
        {
            zvTest::MessageCapture cap;
            zvpShapeRayBundleCastOutput out;
            zvVector4fComparison all;
            // Sets bits 0 to 3, one for each of the four rays, so that the whole bundle takes
            // part.
            all.set(0xF);
            zvpTazuRayBundleVirtualMachine m;
            m.castRayBundle(&container, code, bundleIn, &out, all);
            EXPECT_TRUE(hasWalkReport(cap)) << "bundle: " << c.m_name;
        }
        {
            zvTest::MessageCapture cap;
            zvpTazuAabbCastVirtualMachine::zvpAabbCastInput in;
            in.m_start = from;
            in.m_end = to;
            in.m_halfExtents = zvVector4f(1, 1, 1);
            in.m_collisionInput = &dispatch.m_input;
            in.m_castBody = &castBody;
            in.m_tazuBody = &tazuBody;
            in.m_code = code;
            in.m_container = &container;
            // Made anew for each code, so that an early out distance from one walk cannot end the
            // next before it meets the damage.
            NoPoints collector;
            zvpTazuAabbCastVirtualMachine m;
            m.aabbCast(in, collector, ZV_NULL);
            EXPECT_TRUE(hasWalkReport(cap)) << "aabb cast: " << c.m_name;
        }
        {
            zvTest::MessageCapture cap;
            zvArray<zvpTazuPrimitiveInfo> partial, inside;
            // The plane count is 0, so the null pointer has nothing to be read from it. Both
            // queries below write to one capture, and a report from either is enough.
            zvpTazuPlanesQueryInput none = {0, ZV_NULL};
            zvpTazuMachine_queryPlanesRanges(code, none, partial, inside);
            zvpTazuMachine_querySphere(code, zvVector4f(128, 128, 128, 10), partial, inside);
            // Codes flagged m_frameOnly or m_lowNesting may stay silent here, but both queries are
            // still run on them.
            EXPECT_TRUE(hasWalkReport(cap) || c.m_frameOnly || c.m_lowNesting) << "planes: " << c.m_name;
        }
        {
            zvTest::MessageCapture cap;
            zvpTazuKDopQuery q;
            // A limit of 0 must not stop the walk ahead of the damage, since a report is expected
            // for each corrupt code, the deeply nested one included.
            q.m_depthLimit = 0;
            zvpTazuInfo records[64];
            // The last argument is the capacity of records and has to match the array size. The
            // returned count is not looked at here.
            zvpTazuKDopGeometriesVirtualMachine_queryKDops(code, q, records, 64);
            EXPECT_TRUE(hasWalkReport(cap)) << "k-DOP: " << c.m_name;
        }
    }
}

TEST(TazuCodeValidator, EmptyDataAssertsAndAnswersNothing)
{
    // Padding is switched off as well, so there is not a single byte for a walk to fetch.
    Code code(std::vector<zvUint8>{}, 65536.0f, false);
    zvTest::MessageCapture cap;
    zvArray<zvpTazuPrimitiveInfo> out;
    zvpTazuIntAabbVirtualMachine_queryAabb(code, everything(), out);
    zvpTazuSphereVirtualMachine_querySphere(code, zvVector4f(1, 1, 1, 1), out);
    zvpTazuFindAllVirtualMachine_getAllKeys(code, out);
    zvTransformf t;
    t.setIdentity();
    // Without a terminal there is nothing to hit, so the answer must be false. On damaged codes
    // true is allowed, because a terminal may come before the damage.
    EXPECT_FALSE(zvpTazuEarlyExitObbVirtualMachine_queryObb(code, t, zvVector4f(1, 1, 1), 0.0f));
    KeepAll m;
    zvpTazuModifyVirtualMachine_queryAabb(code, everything(), &m);
    TestContainer container(std::vector<Triangle>(2, wallX(50)));
    zvpShapeRayCastInput rayIn;
    rayIn.m_to = zvVector4f(100, 100, 100);
    zvpShapeRayCastOutput rayOut;
    zvpTazuLongRayVirtualMachine ray;
    EXPECT_FALSE(ray.castRay(&container, code, rayIn, rayOut));
    zvpShapeRayBundleCastInput bundleIn;
    zvpShapeRayBundleCastOutput bundleOut;
    zvVector4fComparison all;
    all.set(0xF);
    zvpTazuRayBundleVirtualMachine bundle;
    // No ray may report a hit, although all four were switched on.
    EXPECT_EQ(bundle.castRayBundle(&container, code, bundleIn, &bundleOut, all).getMask(), 0);
    zvArray<zvpTazuPrimitiveInfo> inside;
    zvpTazuMachine_querySphere(code, zvVector4f(1, 1, 1, 1), out, inside);
    zvpTazuKDopQuery q;
    zvpTazuInfo records[2];
    EXPECT_EQ(zvpTazuKDopGeometriesVirtualMachine_queryKDops(code, q, records, 2), 0);
    EXPECT_EQ(out.getSize(), 0);
    EXPECT_EQ(inside.getSize(), 0);
    // The ray and the bundle share this container, so the empty list shows that neither of them
    // asked for a child.
    EXPECT_EQ(container.m_built.size(), 0u);
    // One assertion for each walk above: box, sphere, find-all, early exit, modify, ray, bundle,
    // the sphere query with two lists, and k-DOP. A walk added to this test raises the count by
    // one, and a walk that asserts twice breaks it.
    EXPECT_EQ(cap.countId(0x264718F3), 9);
}
