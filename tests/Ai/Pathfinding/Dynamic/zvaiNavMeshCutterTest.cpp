#include <Ai/Pathfinding/Dynamic/NavMeshCutter/zvaiNavMeshCutter.h>

#include <Ai/Pathfinding/Dynamic/NavMeshCutter/zvaiCutPieceBoxes.h>

#include <Ai/Pathfinding/Dynamic/NavMeshCutter/zvaiNavMeshCutterHelper.h>
#include <Ai/Pathfinding/NavMesh/zvaiNavMeshUtils.h>
#include <Ai/Pathfinding/NavMesh/zvaiSectionAccessor.h>
#include <Support/zvTestRefusals.h>
#include <Support/zvTestSupport.h>
#include <Support/zvaiNavMeshCutterFixture.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <random>

namespace
{
    typedef zvaiNavMeshCutter Cutter;
    typedef zvaiNavMeshCutterHelper Helper;

    zvUint32 bitsOf(zvReal r)
    {
        zvUint32 bits;
        std::memcpy(&bits, &r, sizeof(bits));
        return bits;
    }

    zvVector4f at(float x, float y, float z = 0.0f)
    {
        return zvVector4f(x, y, z, 0.0f);
    }

    void expectPoint(const zvVector4f& expected, const zvVector4f& actual)
    {
        for (int i = 0; i < 3; ++i)
        {
            EXPECT_FLOAT_EQ(expected.getComponent(i), actual.getComponent(i)) << i;
        }
    }

    /// Cuts original face f of the instance into n strips along x, recorded as its pieces; piece
    /// edges on the original bottom and top edges carry their cutting info and EDGE_ORIGINAL.
    int cutIntoStrips(Cutter& cutter, zvaiNavMeshInstance& instance, int f, int n)
    {
        const float x = float(f % 2);
        const float y = float(f / 2);
        int first = -1;
        for (int i = 0; i < n; ++i)
        {
            const float x0 = x + float(i) / float(n);
            const float x1 = x + float(i + 1) / float(n);
            const int piece =
                zvaiTest::appendPiece(instance, {at(x0, y), at(x1, y), at(x1, y + 1), at(x0, y + 1)},
                                      {0, i + 1 == n ? 1 : int(zvaiNavMeshInstance::NOT_CUT_EDGE), 2,
                                       i == 0 ? 3 : int(zvaiNavMeshInstance::NOT_CUT_EDGE)},
                                      {zvaiNavMesh::EDGE_ORIGINAL, i + 1 == n ? zvaiNavMesh::EDGE_ORIGINAL : 0,
                                       zvaiNavMesh::EDGE_ORIGINAL, i == 0 ? zvaiNavMesh::EDGE_ORIGINAL : 0});
            zvaiTest::recordCutPiece(cutter, instance, f, piece);
            first = first < 0 ? piece : first;
        }
        return first;
    }

    /// Undoes cutIntoStrips-made pieces of face f as restoring does: the pieces go, the face shows.
    void restoreFace(Cutter& cutter, zvaiNavMeshInstance& instance, int f)
    {
        zvArray<zvInt32>& magic = cutter.m_meshInfos[instance.getRuntimeId()].m_magic;
        zvArray<int> pieces;
        for (int c = instance.getNumOriginalFaces(); c < magic.getSize(); ++c)
        {
            if (magic[c] == f)
            {
                pieces.pushBack(c);
            }
        }
        // Later pieces move down: renumber the bookkeeping the way removal shifts faces.
        zvArray<zvInt32> kept;
        for (int c = 0; c < magic.getSize(); ++c)
        {
            if (c < instance.getNumOriginalFaces() || magic[c] != f)
            {
                kept.pushBack(magic[c]);
            }
        }
        zvaiNavMeshUtils::removeOwnedFaces(instance, ZV_NULL, pieces, true);
        magic = kept;
        magic[f] = Cutter::FACE_NOT_CUT;
        for (int g = 0; g < instance.getNumOriginalFaces(); ++g)
        {
            for (int c = instance.getNumOriginalFaces(); c < magic.getSize(); ++c)
            {
                if (magic[c] == g)
                {
                    magic[g] = c;
                    break;
                }
            }
        }
        instance.m_faceFlags[f] &= zvUint8(~zvaiNavMesh::FACE_HIDDEN);
        pieces.clearAndDeallocate();
        kept.clearAndDeallocate();
    }
} // namespace

TEST(zvaiNavMeshCutterTest, DefaultsRelaxEdgeMatchingForCutting)
{
    Cutter* cutter = new Cutter();
    EXPECT_EQ(0.0f, cutter->m_up.getComponent<0>());
    EXPECT_EQ(1.0f, cutter->m_up.getComponent<2>());
    EXPECT_EQ(0.0f, cutter->m_up.getComponent<3>());
    EXPECT_EQ(1e-4f, cutter->m_cutEdgeTolerance);
    EXPECT_EQ(0.0f, cutter->m_minEdgeMatchingLength);
    EXPECT_EQ(0.001f, cutter->m_smallGapFixupTolerance);
    EXPECT_TRUE(cutter->m_performValidationChecks);
    EXPECT_EQ(Cutter::CLEARANCE_RESET_ALL, cutter->m_clearanceResetMethod);
    EXPECT_FALSE(cutter->m_recomputeClearanceAfterCutting);
    EXPECT_TRUE(cutter->m_useNewCutter);
    EXPECT_EQ(0.0f, cutter->m_domainQuantum);
    EXPECT_EQ(nullptr, cutter->m_streamingCollection);

    const zvaiNavMeshEdgeMatchingParameters defaults;
    const zvaiNavMeshEdgeMatchingParameters& p = cutter->m_edgeMatchParams;
    EXPECT_EQ(0x7F7FFFEEu, bitsOf(p.m_maxOverhang));
    EXPECT_EQ(0xFF7FFFEEu, bitsOf(p.m_behindFaceTolerance));
    EXPECT_EQ(0x3F7D8235u, bitsOf(p.m_cosPlanarAlignmentAngle));
    // The other eleven members keep their defaults.
    const std::vector<std::pair<zvReal, zvReal>> kept = {
        {p.m_maxStepHeight, 0.5f},
        {p.m_maxSeparation, 0.1f},
        {p.m_cosVerticalAlignmentAngle, defaults.m_cosVerticalAlignmentAngle},
        {p.m_minEdgeOverlap, 0.02f},
        {p.m_edgeTraversibilityHorizontalEpsilon, 0.01f},
        {p.m_edgeTraversibilityVerticalEpsilon, 0.01f},
        {p.m_cosClimbingFaceNormalAlignmentAngle, defaults.m_cosClimbingFaceNormalAlignmentAngle},
        {p.m_cosClimbingEdgeAlignmentAngle, defaults.m_cosClimbingEdgeAlignmentAngle},
        {p.m_minAngleBetweenFaces, 1.5184364f},
        {p.m_edgeParallelTolerance, 1e-5f}};
    for (const auto& [value, expected] : kept)
    {
        EXPECT_EQ(expected, value);
    }
    EXPECT_FALSE(p.m_useSafeEdgeTraversibilityHorizontalEpsilon);
    cutter->removeReference();
}

TEST(zvaiNavMeshCutterSectionsTest, SeamFacesOfBothSidesAreMarkedAndQueuedOnce)
{
    zvaiTest::TwoSectionWorld world;
    zvTest::MessageCapture capture;
    zvaiNavMeshInstance* a = world.load(0);
    Cutter& cutter = *world.m_cutter;
    ASSERT_GT(cutter.m_meshInfos.getSize(), a->getRuntimeId());
    const Cutter::MeshInfo& info = cutter.m_meshInfos[a->getRuntimeId()];
    EXPECT_EQ(4, info.m_originalNumFaces);
    EXPECT_EQ(16, info.m_originalNumEdges);
    EXPECT_EQ(9, info.m_originalNumVertices);
    ASSERT_EQ(4, info.m_magic.getSize());
    for (int f = 0; f < 4; ++f)
    {
        EXPECT_EQ(Cutter::FACE_NOT_CUT, info.m_magic[f]);
    }
    EXPECT_TRUE(cutter.isValid());
    EXPECT_EQ(zvaiNavMesh::FACE_STREAMING, a->getFaceFlags(1));
    EXPECT_EQ(0, a->getFaceFlags(0));
    // A's seam faces already carry the mark when B arrives: they are not queued again.
    zvaiNavMeshInstance* b = world.load(1);
    EXPECT_EQ(
        std::vector<zvUint32>({world.faceKey(0, 1), world.faceKey(0, 3), world.faceKey(1, 0), world.faceKey(1, 2)}),
        std::vector<zvUint32>(cutter.m_forceRecutFaceKeys.begin(), cutter.m_forceRecutFaceKeys.end()));
    EXPECT_EQ(zvaiNavMesh::FACE_STREAMING, b->getFaceFlags(2));
    EXPECT_TRUE(cutter.isValid());
    EXPECT_FALSE(capture.hasId(0x3C15222A)) << capture.text();
}

TEST(zvaiNavMeshCutterSectionsTest, UnmarkedNeighbourFacesAreQueuedUnlessHidden)
{
    zvaiTest::TwoSectionWorld world;
    zvaiNavMeshInstance* a = world.load(0);
    Cutter& cutter = *world.m_cutter;
    // A's face 1 lost its mark; face 3 is cut away and unmarked.
    a->m_faceFlags[1] = 0;
    zvaiTest::cutAway(cutter, *a, 3);
    a->m_faceFlags[3] = zvaiNavMesh::FACE_HIDDEN;
    cutter.m_forceRecutFaceKeys.clear();
    // Not validated: the face is hidden but its neighbours were never relinked as a cut would.
    world.load(1, false);
    EXPECT_EQ(std::vector<zvUint32>({world.faceKey(1, 0), world.faceKey(1, 2), world.faceKey(0, 1)}),
              std::vector<zvUint32>(cutter.m_forceRecutFaceKeys.begin(), cutter.m_forceRecutFaceKeys.end()));
    EXPECT_EQ(zvaiNavMesh::FACE_STREAMING, a->getFaceFlags(1));
    EXPECT_EQ(zvaiNavMesh::FACE_STREAMING | zvaiNavMesh::FACE_HIDDEN, a->getFaceFlags(3));
    EXPECT_TRUE(cutter.isValid());
}

TEST(zvaiNavMeshCutterSectionsTest, FailedValidationOnAddIsReported)
{
    zvaiTest::TwoSectionWorld world;
    zvaiNavMeshInstance* a = world.load(0);
    world.m_cutter->m_meshInfos[a->getRuntimeId()].m_magic[0] = Cutter::FACE_COMPLETELY_CUT; // not hidden
    zvTest::MessageCapture capture;
    world.load(1);
    EXPECT_TRUE(capture.hasId(0x3C15222A));
    EXPECT_TRUE(capture.hasId(0x21772818));
}

// B told to the cutter beside A, validated, under each heap request refused in turn, with B's face marks made or to
// be made: the section is added whole, or, said, the cutter holds nothing of it (no table, no queued face) and is
// valid once the collection lets it go (a refused table was validated and asserted, refused marks asserted).
TEST(zvaiNavMeshCutterSectionsTest, ASectionRefusedItsBookkeepingIsSaidAndHeldNowhere)
{
    zvaiTest::TwoSectionWorld world;
    world.load(0);
    Cutter& cutter = *world.m_cutter;
    zvaiNavMeshInstance* b = ZV_NULL;
    zvResult added = ZV_SUCCESS;
    const auto queuedFor = [&](int slot)
    {
        int n = 0;
        for (const zvArray<zvUint32>* keys : {&cutter.m_forceRecutFaceKeys, &cutter.m_forceClearanceCalcFaceKeys})
            for (int i = 0; i < keys->getSize(); ++i)
                n += int(zvaiGetRuntimeIdFromPacked((*keys)[i])) == slot ? 1 : 0;
        return n;
    };
    for (const bool marksMade : {true, false})
    {
        SCOPED_TRACE(marksMade ? "marks made" : "marks to be made");
        int numSaid = 0;
        zvTest::underEachRefusal(
            [&]
            {
                b = new zvaiNavMeshInstance();
                b->init(world.m_meshes[1], 2, true);
                b->getReferenceFrame().m_transform.setTranslation(zvVector4f(2.0f, 0.0f, 0.0f));
                if (!marksMade)
                    b->m_faceFlags.clearAndDeallocate();
                world.m_collection->addInstance(b, world.m_mediators[1]);
            },
            [&] { added = cutter.addSection(b->getRuntimeId(), b, true); },
            [&](bool refused, const zvTest::MessageCapture& capture)
            {
                const int slot = b->getRuntimeId();
                const bool said = capture.hasId(0x4E4A4AA6);
                numSaid += said ? 1 : 0;
                EXPECT_EQ(said, added.isFailure()) << capture.text();
                EXPECT_TRUE(!said || refused);
                if (added.isSuccess())
                {
                    EXPECT_EQ(2, queuedFor(slot));
                    EXPECT_TRUE(cutter.isValid());
                    cutter.removeSection(slot, true);
                }
                else
                {
                    EXPECT_EQ(0, queuedFor(slot));
                    EXPECT_TRUE(slot >= cutter.m_meshInfos.getSize() || cutter.m_meshInfos[slot].m_magic.isEmpty());
                }
                world.m_collection->removeInstance(b, ZV_NULL);
                EXPECT_TRUE(cutter.isValid());
                b->removeReference();
            });
        EXPECT_GT(numSaid, 0);
    }
}

// A section the cutter holds, with a cut face and its seam marks lost, told again under each heap request refused
// in turn: it keeps its table, and a seam face is marked exactly when it is queued (a refused queue left a face
// marked that no re-cut would reach, and marked faces are never queued again).
TEST(zvaiNavMeshCutterSectionsTest, ASectionHeldAlreadyKeepsItsCutsAndQueuesEveryFaceItMarks)
{
    zvaiTest::TwoSectionWorld world;
    zvaiNavMeshInstance* a = world.load(0);
    Cutter& cutter = *world.m_cutter;
    cutIntoStrips(cutter, *a, 0, 2);
    const std::vector<zvInt32> table(cutter.m_meshInfos[a->getRuntimeId()].m_magic.begin(),
                                     cutter.m_meshInfos[a->getRuntimeId()].m_magic.end());
    zvResult added = ZV_SUCCESS;
    zvTest::underEachRefusal(
        [&]
        {
            for (int f : {1, 3})
                a->m_faceFlags[f] = 0;
            cutter.m_forceRecutFaceKeys.clearAndDeallocate();
        },
        [&] { added = cutter.addSection(a->getRuntimeId(), a, false); },
        [&](bool refused, const zvTest::MessageCapture& capture)
        {
            EXPECT_EQ(capture.hasId(0x4E4A4AA7), added.isFailure()) << capture.text();
            EXPECT_TRUE(added.isSuccess() || refused);
            const zvArray<zvInt32>& magic = cutter.m_meshInfos[a->getRuntimeId()].m_magic;
            EXPECT_EQ(table, std::vector<zvInt32>(magic.begin(), magic.end()));
            for (int f : {1, 3})
            {
                const bool marked = (a->getFaceFlags(f) & zvaiNavMesh::FACE_STREAMING) != 0;
                EXPECT_EQ(marked, cutter.m_forceRecutFaceKeys.indexOf(world.faceKey(0, f)) >= 0) << f;
                EXPECT_TRUE(marked || added.isFailure()) << f;
            }
            EXPECT_TRUE(cutter.isValid());
        });
}

TEST(zvaiNavMeshCutterSectionsTest, StoredEntriesPastTheInstanceAreReset)
{
    zvaiTest::TwoSectionWorld world;
    zvaiNavMeshInstance* a = world.load(0);
    Cutter& cutter = *world.m_cutter;
    // As a loaded cutter could hold them: a first piece beyond the faces, a bogus negative.
    cutter.m_meshInfos[a->getRuntimeId()].m_magic[0] = 4000;
    cutter.m_meshInfos[a->getRuntimeId()].m_magic[2] = -9;
    zvTest::MessageCapture capture;
    cutter.addSection(a->getRuntimeId(), a, true);
    EXPECT_EQ(2, capture.countId(0x2D6E41A8));
    EXPECT_EQ(Cutter::FACE_NOT_CUT, cutter.m_meshInfos[a->getRuntimeId()].m_magic[0]);
    EXPECT_EQ(Cutter::FACE_NOT_CUT, cutter.m_meshInfos[a->getRuntimeId()].m_magic[2]);
    EXPECT_FALSE(capture.hasId(0x3C15222A));
}

TEST(zvaiNavMeshCutterSectionsTest, EachBookkeepingFaultIsReportedAndEverySlotExamined)
{
    struct Case
    {
        const char* name;
        zvUint32 id;
        std::function<void(Cutter&, zvaiNavMeshInstance&)> corrupt;
    };
    const std::vector<Case> cases = {
        {"piece names an uncut face", 0x48E9F6F3,
         [](Cutter& c, zvaiNavMeshInstance& i) { c.m_meshInfos[i.getRuntimeId()].m_magic[0] = Cutter::FACE_NOT_CUT; }},
        {"first piece elsewhere", 0x2BF8FE7E,
         [](Cutter& c, zvaiNavMeshInstance& i) { c.m_meshInfos[i.getRuntimeId()].m_magic[0] = 5; }},
        {"unknown flag", 0x7FBA09AC, [](Cutter&, zvaiNavMeshInstance& i) { i.m_faceFlags[1] = 3; }},
        {"uncut face hidden", 0x52B4F2F4, [](Cutter&, zvaiNavMeshInstance& i) { i.m_faceFlags[2] = 1; }},
        {"piece not cut-flagged", 0x6AA6445C, [](Cutter&, zvaiNavMeshInstance& i) { i.m_faceFlags[5] = 0; }},
        {"cutting info past the face", 0x44341E70,
         [](Cutter&, zvaiNavMeshInstance& i) { i.m_cuttingInfo[i.getNumOwnedEdges() - 1] = 4; }},
    };
    for (const Case& c : cases)
    {
        zvaiTest::TwoSectionWorld world;
        zvaiNavMeshInstance* sections[2] = {world.load(0), world.load(1)};
        for (zvaiNavMeshInstance* s : sections)
        {
            cutIntoStrips(*world.m_cutter, *s, 0, 2);
        }
        ASSERT_TRUE(world.m_cutter->isValid()) << c.name;
        for (zvaiNavMeshInstance* s : sections)
        {
            c.corrupt(*world.m_cutter, *s);
        }
        zvTest::MessageCapture capture;
        EXPECT_FALSE(world.m_cutter->isValid()) << c.name;
        EXPECT_EQ(2, capture.countId(c.id)) << c.name << "\n" << capture.text();
        EXPECT_EQ(2, capture.countId(0x21772818)) << c.name;
    }
}

TEST(zvaiNavMeshCutterQueriesTest, CutAwayFaceHasAnEmptyRange)
{
    zvaiTest::TwoSectionWorld world;
    zvaiNavMeshInstance* a = world.load(0);
    Cutter& cutter = *world.m_cutter;
    zvaiTest::cutAway(cutter, *a, 2);
    int first = 7;
    int last = 7;
    EXPECT_TRUE(cutter.getCutFaceRange(world.faceKey(0, 2), first, last));
    EXPECT_EQ(-1, first);
    EXPECT_EQ(-1, last);
    EXPECT_EQ(0, cutter.getNumCutFaces(world.faceKey(0, 2)));
    zvArray<zvUint32> keys;
    EXPECT_FALSE(cutter.getCutFaceKeys(world.faceKey(0, 2), keys));
    EXPECT_TRUE(keys.isEmpty());
    EXPECT_EQ(ZVAI_INVALID_PACKED_KEY, cutter.getFirstCutFaceKey(world.faceKey(0, 2)));

    const int piece = cutIntoStrips(cutter, *a, 1, 3);
    EXPECT_TRUE(cutter.getCutFaceKeys(world.faceKey(0, 1), keys));
    EXPECT_EQ(
        std::vector<zvUint32>({world.faceKey(0, piece), world.faceKey(0, piece + 1), world.faceKey(0, piece + 2)}),
        std::vector<zvUint32>(keys.begin(), keys.end()));
    EXPECT_EQ(world.faceKey(0, 1), cutter.getOriginalFaceKey(world.faceKey(0, piece + 2)));
    EXPECT_EQ(ZVAI_INVALID_PACKED_KEY, cutter.getOriginalFaceKey(world.faceKey(0, 1)));
    EXPECT_TRUE(cutter.isValid());
    keys.clearAndDeallocate();
}

// A cut face's keys listed after a key already there, under each heap request refused in turn: every piece and
// true, or, said, the list as it was and false (a refused push dropped pieces and still answered true).
TEST(zvaiNavMeshCutterQueriesTest, RefusedPieceKeysAreSaidAndNoneListed)
{
    zvaiTest::TwoSectionWorld world;
    zvaiNavMeshInstance* a = world.load(0);
    Cutter& cutter = *world.m_cutter;
    const int piece = cutIntoStrips(cutter, *a, 1, 3);
    const zvUint32 there = world.faceKey(0, 0);
    const std::vector<zvUint32> whole = {there, world.faceKey(0, piece), world.faceKey(0, piece + 1),
                                         world.faceKey(0, piece + 2)};
    zvArray<zvUint32> keys;
    bool listed = false;
    int numSaid = 0;
    zvTest::underEachRefusal(
        [&]
        {
            keys.clearAndDeallocate();
            keys.pushBack(there);
        },
        [&] { listed = cutter.getCutFaceKeys(world.faceKey(0, 1), keys); },
        [&](bool refused, const zvTest::MessageCapture& capture)
        {
            const std::vector<zvUint32> got(keys.begin(), keys.end());
            const bool said = capture.hasId(0x5A1D0A07);
            numSaid += said ? 1 : 0;
            EXPECT_EQ(said, !listed);
            EXPECT_TRUE(!said || refused);
            EXPECT_EQ(listed ? whole : std::vector<zvUint32>{there}, got);
        });
    EXPECT_GT(numSaid, 0);
    keys.clearAndDeallocate();
}

TEST(zvaiNavMeshCutterQueriesTest, FailedChecksAnswerNotCutWithoutReading)
{
    zvaiTest::TwoSectionWorld world;
    world.load(0);
    Cutter& cutter = *world.m_cutter;
    struct Case
    {
        zvaiPackedKey key;
        zvUint32 id;
    };
    const Case cases[] = {{world.faceKey(0, 4), 0x278F6449},
                          {world.faceKey(0, 90000), 0x278F6449},
                          {zvaiGetPackedKey(700, 0), 0x59640C0C},
                          {ZVAI_INVALID_PACKED_KEY, 0x583F16BC}};
    for (const Case& c : cases)
    {
        zvTest::MessageCapture capture;
        int first = 3;
        int last = 3;
        zvArray<zvUint32> keys;
        EXPECT_FALSE(cutter.getCutFaceRange(c.key, first, last));
        EXPECT_EQ(-1, first);
        EXPECT_EQ(-1, last);
        EXPECT_EQ(0, cutter.getNumCutFaces(c.key));
        EXPECT_FALSE(cutter.getCutFaceKeys(c.key, keys));
        EXPECT_TRUE(keys.isEmpty());
        EXPECT_EQ(ZVAI_INVALID_PACKED_KEY, cutter.getOriginalFaceKey(c.key));
        EXPECT_EQ(ZVAI_INVALID_PACKED_KEY, cutter.getFirstCutFaceKey(c.key));
        EXPECT_TRUE(capture.hasId(c.id)) << std::hex << c.key;
    }
}

TEST(zvaiNavMeshCutterKeysTest, PersistentKeysFollowTheFaceThroughCuts)
{
    zvaiTest::TwoSectionWorld world;
    zvaiNavMeshInstance* a = world.load(0);
    zvaiNavMeshInstance* b = world.load(1);
    Cutter& cutter = *world.m_cutter;
    const zvaiPackedKey face = world.faceKey(0, 0);

    zvaiPersistentFaceKey uncut;
    Cutter::makePersistentFaceKey(&cutter, face, uncut);
    EXPECT_EQ(face, uncut.m_key);
    EXPECT_EQ(zvaiPersistentFaceKey::OFFSET_UNCUT_FACE, uncut.m_offset);
    EXPECT_EQ(face, Cutter::resolvePersistentFaceKey(&cutter, uncut));

    int piece = cutIntoStrips(cutter, *a, 0, 3);
    EXPECT_EQ(ZVAI_INVALID_PACKED_KEY, Cutter::resolvePersistentFaceKey(&cutter, uncut));
    zvaiPersistentFaceKey third;
    Cutter::makePersistentFaceKey(&cutter, world.faceKey(0, piece + 2), third);
    EXPECT_EQ(face, third.m_key);
    EXPECT_EQ(2, third.m_offset);

    struct Step
    {
        const char* name;
        int recut; // pieces of the re-cut, 0 to restore, -1 to cut away
        zvaiPackedKey uncutResolves;
        bool thirdValid;
    };
    const Step steps[] = {{"restored", 0, face, false},
                          {"re-cut into 3", 3, ZVAI_INVALID_PACKED_KEY, true},
                          {"re-cut into 4", 4, ZVAI_INVALID_PACKED_KEY, true},
                          {"re-cut into 2", 2, ZVAI_INVALID_PACKED_KEY, false},
                          {"cut away", -1, ZVAI_INVALID_PACKED_KEY, false}};
    for (const Step& s : steps)
    {
        restoreFace(cutter, *a, 0);
        if (s.recut > 0)
        {
            piece = cutIntoStrips(cutter, *a, 0, s.recut);
        }
        else if (s.recut < 0)
        {
            zvaiTest::cutAway(cutter, *a, 0);
        }
        ASSERT_TRUE(cutter.isValid()) << s.name;
        EXPECT_EQ(s.uncutResolves, Cutter::resolvePersistentFaceKey(&cutter, uncut)) << s.name;
        EXPECT_EQ(s.thirdValid ? world.faceKey(0, piece + 2) : ZVAI_INVALID_PACKED_KEY,
                  Cutter::resolvePersistentFaceKey(&cutter, third))
            << s.name;
    }

    // Without a cutter: an uncut key is the face, any other offset is reported and ignored.
    zvTest::MessageCapture capture;
    EXPECT_EQ(face, Cutter::resolvePersistentFaceKey(ZV_NULL, uncut));
    EXPECT_FALSE(capture.hasId(0x4362BCEA));
    EXPECT_EQ(face, Cutter::resolvePersistentFaceKey(ZV_NULL, third));
    EXPECT_TRUE(capture.hasId(0x4362BCEA));
    zvaiPersistentFaceKey plain;
    Cutter::makePersistentFaceKey(ZV_NULL, world.faceKey(1, 3), plain);
    EXPECT_EQ(world.faceKey(1, 3), plain.m_key);
    EXPECT_EQ(zvaiPersistentFaceKey::OFFSET_UNCUT_FACE, plain.m_offset);

    // Edge keys on B's uncut face 1 (edges 4 .. 7).
    zvaiSectionAccessor accessor(*world.m_collection);
    zvaiPersistentEdgeKey edgeKey;
    cutter.makePersistentEdgeKey(world.edgeKey(1, 6), world.faceKey(1, 1), edgeKey);
    EXPECT_EQ(2, edgeKey.m_edgeOffset);
    zvaiPackedKey faceOut = 0;
    EXPECT_EQ(world.edgeKey(1, 6), Cutter::resolvePersistentEdgeKey(&cutter, accessor, edgeKey, &faceOut));
    EXPECT_EQ(world.faceKey(1, 1), faceOut);

    zvaiPersistentEdgeKey past = edgeKey;
    past.m_edgeOffset = 4;
    EXPECT_EQ(ZVAI_INVALID_PACKED_KEY, Cutter::resolvePersistentEdgeKey(&cutter, accessor, past, &faceOut));
    EXPECT_EQ(ZVAI_INVALID_PACKED_KEY, faceOut);
    zvaiPersistentEdgeKey none = edgeKey;
    none.m_edgeOffset = -1;
    EXPECT_EQ(ZVAI_INVALID_PACKED_KEY, Cutter::resolvePersistentEdgeKey(&cutter, accessor, none, &faceOut));
    EXPECT_EQ(world.faceKey(1, 1), faceOut);

    capture.clear();
    zvaiNavMesh::Edge* user = b->getWritableEdge(5, true);
    user->m_flags |= zvaiNavMesh::EDGE_USER;
    cutter.makePersistentEdgeKey(world.edgeKey(1, 5), world.faceKey(1, 1), edgeKey);
    EXPECT_TRUE(capture.hasId(0x7F2783CA));
    cutter.makePersistentEdgeKey(world.edgeKey(1, 6), world.faceKey(0, 1), edgeKey);
    EXPECT_TRUE(capture.hasId(0x4422DA88));
}

TEST(zvaiNavMeshCutterEditingTest, InstancingCopiesExactlyTheStridingWords)
{
    for (int stride : {0, 2})
    {
        zvaiNavMesh* mesh = new zvaiNavMesh();
        zvaiTest::buildGrid(*mesh, 2, 2);
        ASSERT_TRUE(mesh->setEdgeDataStriding(stride, 7).isSuccess());
        ASSERT_TRUE(mesh->setFaceDataStriding(stride, 9).isSuccess());
        {
            zvaiNavMeshInstance temp;
            temp.tempInit(mesh);
            EXPECT_TRUE(temp.m_faceMap.isEmpty());
            EXPECT_EQ(&mesh->m_faces[3], &temp.getFace(3));
        }
        zvaiNavMeshInstance instance;
        instance.init(mesh, 0, false);
        zvTest::MessageCapture capture;
        EXPECT_EQ(nullptr, instance.getWritableEdge(5, false));
        EXPECT_TRUE(capture.hasId(0x6779775F));
        zvaiNavMesh::Edge* copy = instance.getWritableEdge(5, true);
        EXPECT_EQ(copy, instance.getWritableEdge(5, true));
        EXPECT_EQ(1, instance.m_instancedEdges.getSize());
        EXPECT_EQ(stride, instance.m_instancedEdgeData.getSize()) << stride;
        instance.getWritableFace(2, true);
        EXPECT_EQ(1, instance.m_instancedFaces.getSize());
        EXPECT_EQ(stride, instance.m_instancedFaceData.getSize()) << stride;
        mesh->removeReference();
    }
}

TEST(zvaiNavMeshCutterHelperTest, EdgePairDistanceComparesAgainstTheReversedEdge)
{
    zvaiTest::TwoSectionWorld world;
    zvaiNavMeshInstance* a = world.load(0);
    zvaiNavMeshInstance* b = world.load(1);
    const zvVector4f up = at(0, 0, 1);
    const zvVector4f none = at(0, 0, 0);
    // Face 0's right edge 1 against face 1's left edge 7 (the shared side, opposite directions).
    EXPECT_EQ(0.0f, Helper::getEdgePairDistance(*a, *a, up, 1, 7));
    // An edge against itself runs the same way: twice its length.
    EXPECT_FLOAT_EQ(2.0f, Helper::getEdgePairDistance(*a, *a, up, 1, 1));
    // A's face 1 right edge meets B's face 0 left edge across the seam.
    EXPECT_EQ(0.0f, Helper::getEdgePairDistance(*a, *b, up, 5, 3));

    // Height differences vanish along up and count with a zero up.
    zvaiNavMeshInstance* lifted = world.m_instances[1];
    lifted->getReferenceFrame().m_transform.setTranslation(at(2.0f, 0.0f, 0.5f));
    EXPECT_EQ(0.0f, Helper::getEdgePairDistance(*a, *lifted, up, 5, 3));
    EXPECT_FLOAT_EQ(1.0f, Helper::getEdgePairDistance(*a, *lifted, none, 5, 3));

    // Exactly the tolerance apart does not coincide; just under it does.
    Cutter& cutter = *world.m_cutter;
    lifted->getReferenceFrame().m_transform.setTranslation(at(2.0f, 0.0f, 0.0f));
    lifted->getReferenceFrame().m_transform.setTranslation(at(2.25f, 0.0f, 0.0f));
    cutter.m_cutEdgeTolerance = Helper::getEdgePairDistance(*a, *b, up, 5, 3);
    EXPECT_EQ(0.5f, cutter.m_cutEdgeTolerance);
    EXPECT_FALSE(cutter.edgesCoincide(world.edgeKey(0, 5), world.edgeKey(1, 3)));
    cutter.m_cutEdgeTolerance = std::nextafter(0.5f, 1.0f);
    EXPECT_TRUE(cutter.edgesCoincide(world.edgeKey(0, 5), world.edgeKey(1, 3)));
}

TEST(zvaiNavMeshCutterHelperTest, FragmentsOfOneOriginalEdgeMerge)
{
    zvaiTest::TwoSectionWorld world;
    zvaiNavMeshInstance* a = world.load(0);
    Cutter& cutter = *world.m_cutter;
    const int ne = zvaiNavMeshInstance::NOT_CUT_EDGE;
    const int o = zvaiNavMesh::EDGE_ORIGINAL;
    // Face 0 as one piece with its bottom edge (position 0) in two fragments and its right edge
    // (position 1) in one: only the bottom pair merges.
    const int piece = zvaiTest::appendPiece(*a, {at(0, 0), at(0.5f, 0), at(1, 0), at(1, 1), at(0, 1)}, {0, 0, 1, 2, 3},
                                            {o, o, o, o, o});
    zvaiTest::recordCutPiece(cutter, *a, 0, piece);
    cutter.mergeCutFaceEdgeFragments(world.faceKey(0, 0), world.edgeKey(0, 1));
    EXPECT_EQ(5, a->getFace(piece).m_numEdges) << "a run of one is never merged";
    cutter.mergeCutFaceEdgeFragments(world.faceKey(0, 0), world.edgeKey(0, 0));
    const zvaiNavMesh::Face& merged = a->getFace(piece);
    ASSERT_EQ(4, merged.m_numEdges);
    const zvaiNavMesh::Edge& bottom = a->getEdge(merged.m_startEdgeIndex);
    expectPoint(at(0, 0), a->getVertexPositionLocal(bottom.m_a));
    expectPoint(at(1, 0), a->getVertexPositionLocal(bottom.m_b));
    EXPECT_EQ(1, a->m_cuttingInfo[merged.m_startEdgeIndex + 1 - a->getNumOriginalEdges()]);
    EXPECT_TRUE(cutter.isValid());

    // A triangle whose two fragments would leave two edges stays as it is.
    restoreFace(cutter, *a, 0);
    const int tri = zvaiTest::appendPiece(*a, {at(0, 0), at(0.5f, 0), at(1, 0)}, {0, 0, ne}, {o, o, 0});
    zvaiTest::recordCutPiece(cutter, *a, 0, tri);
    cutter.mergeCutFaceEdgeFragments(world.faceKey(0, 0), world.edgeKey(0, 0));
    EXPECT_EQ(3, a->getFace(tri).m_numEdges);
}

TEST(zvaiNavMeshCutterHelperTest, SinglePieceCutHidesTheFaceAndListsItsLinkedEdges)
{
    zvaiTest::TwoSectionWorld world;
    zvaiNavMeshInstance* a = world.load(0);
    Cutter& cutter = *world.m_cutter;
    zvArray<zvInt32>& magic = cutter.m_meshInfos[a->getRuntimeId()].m_magic;
    Helper::EdgeToNewFacesMap edgeMap;
    // Face 0 is linked to face 1 (by edge 1) and face 2 (by edge 2); edge 1 is the one processed.
    Helper::cutFaceAsSinglePiece(*world.m_collection, world.faceKey(0, 0), world.edgeKey(0, 1),
                                 cutter.m_connectivityInfo, magic, edgeMap);
    const int piece = a->getNumOriginalFaces();
    ASSERT_EQ(piece + 1, a->getNumFaces());
    EXPECT_EQ(zvaiNavMesh::FACE_HIDDEN, a->getFaceFlags(0));
    EXPECT_EQ(zvaiNavMesh::FACE_CUT, a->getFaceFlags(piece));
    EXPECT_EQ(piece, magic[0]);
    EXPECT_EQ(0, magic[piece]);
    const zvaiNavMesh::Face& face = a->getFace(piece);
    ASSERT_EQ(4, face.m_numEdges);
    for (int k = 0; k < 4; ++k)
    {
        const int e = face.m_startEdgeIndex + k;
        EXPECT_FALSE(a->getEdge(e).hasOpposite()) << k;
        EXPECT_EQ(k, a->m_cuttingInfo[e - a->getNumOriginalEdges()]);
        EXPECT_EQ(a->getEdge(k).m_a, a->getEdge(e).m_a);
    }
    EXPECT_EQ(1, edgeMap.getSize());
    zvArray<zvUint32>* faces = edgeMap.getWithDefault(world.edgeKey(0, 2), ZV_NULL);
    ASSERT_NE(nullptr, faces);
    EXPECT_EQ(std::vector<zvUint32>({world.faceKey(0, piece)}), std::vector<zvUint32>(faces->begin(), faces->end()));
    EXPECT_TRUE(cutter.isValid());

    // A face that carries flags is refused after the report: no second piece.
    zvTest::MessageCapture capture;
    Helper::cutFaceAsSinglePiece(*world.m_collection, world.faceKey(0, 0), world.edgeKey(0, 1),
                                 cutter.m_connectivityInfo, magic, edgeMap);
    EXPECT_TRUE(capture.hasId(0x7536FAB8));
    EXPECT_EQ(piece + 1, a->getNumFaces());
    EXPECT_TRUE(cutter.isValid());
    Helper::clearEdgeMap(edgeMap);
}

TEST(zvaiNavMeshCutterEdgesTest, GatheringFollowsFlagsAndMode)
{
    zvaiTest::TwoSectionWorld world;
    zvaiNavMeshInstance* a = world.load(0);
    Cutter& cutter = *world.m_cutter;
    // Uncut: the edge itself, with a report.
    zvArray<Cutter::FaceEdgePair> pairs;
    {
        zvTest::MessageCapture capture;
        cutter.gatherCutEdges(world.edgeKey(0, 0), world.faceKey(0, 0), pairs, Cutter::GATHER_ALL_EDGES);
        EXPECT_TRUE(capture.hasId(0x5798F77E));
        ASSERT_EQ(1, pairs.getSize());
        EXPECT_EQ(world.edgeKey(0, 0), pairs[0].m_edgeKey);
        EXPECT_EQ(world.faceKey(0, 0), pairs[0].m_faceKey);
    }
    const int first = cutIntoStrips(cutter, *a, 0, 3);
    // Piece 1's bottom edge gets a neighbour; piece 2's loses EDGE_ORIGINAL (a silhouette edge).
    zvaiNavMesh::Edge& linked = a->getOwnedEdge(a->getFace(first + 1).m_startEdgeIndex);
    linked.m_oppositeEdge = world.edgeKey(0, 9);
    linked.m_oppositeFace = world.faceKey(0, 2);
    a->getOwnedEdge(a->getFace(first + 2).m_startEdgeIndex).m_flags = zvaiNavMesh::EDGE_SILHOUETTE;

    struct Case
    {
        Cutter::GatherCutEdgesMode mode;
        std::vector<int> pieces;
    };
    for (const Case& c : {Case{Cutter::GATHER_ALL_EDGES, {0, 1}}, Case{Cutter::GATHER_BOUNDARY_EDGES, {0}}})
    {
        pairs.clear();
        cutter.gatherCutEdges(world.edgeKey(0, 0), world.faceKey(0, 0), pairs, c.mode);
        ASSERT_EQ(int(c.pieces.size()), pairs.getSize());
        for (int i = 0; i < pairs.getSize(); ++i)
        {
            const int p = first + c.pieces[i];
            EXPECT_EQ(world.faceKey(0, p), pairs[i].m_faceKey);
            EXPECT_EQ(world.edgeKey(0, a->getFace(p).m_startEdgeIndex), pairs[i].m_edgeKey);
        }
    }
    zvArray<zvUint32> keys;
    keys.pushBack(world.faceKey(0, first + 2));
    keys.pushBack(world.faceKey(0, first + 1));
    pairs.clear();
    cutter.gatherCutEdgesFromFaces(world.edgeKey(0, 2), keys, pairs);
    ASSERT_EQ(2, pairs.getSize());
    EXPECT_EQ(world.faceKey(0, first + 2), pairs[0].m_faceKey);
    pairs.clearAndDeallocate();
    keys.clearAndDeallocate();
}

TEST(zvaiNavMeshCutterEdgesTest, SavedLinksRestoreOnceAndStoredKeysPastTheInstanceAreSkipped)
{
    zvaiTest::TwoSectionWorld world;
    zvaiNavMeshInstance* a = world.load(0);
    Cutter::SavedConnectivity& saved = world.m_cutter->m_connectivityInfo;
    zvaiNavMesh::Edge* edge = a->getWritableEdge(1, true);
    const zvaiNavMesh::Edge before = a->getOriginalEdge(1);
    edge->m_oppositeEdge = world.edgeKey(0, 13);
    edge->m_oppositeFace = world.faceKey(0, 3);
    edge->m_flags = zvaiNavMesh::EDGE_ORIGINAL | zvaiNavMesh::EDGE_BLOCKED;
    saved.m_storage.insert(world.edgeKey(0, 1));
    EXPECT_FALSE(saved.restoreEdge(*world.m_collection, world.edgeKey(0, 2)));
    EXPECT_FALSE(saved.restoreEdge(*world.m_collection, ZVAI_INVALID_PACKED_KEY));
    EXPECT_TRUE(saved.restoreEdge(*world.m_collection, world.edgeKey(0, 1)));
    EXPECT_EQ(before.m_oppositeEdge, a->getEdge(1).m_oppositeEdge);
    EXPECT_EQ(before.m_oppositeFace, a->getEdge(1).m_oppositeFace);
    EXPECT_EQ(before.m_flags, a->getEdge(1).m_flags);
    EXPECT_FALSE(saved.restoreEdge(*world.m_collection, world.edgeKey(0, 1)));

    // An edge without a copy and a stored key past the instance change nothing and leave the set.
    const int instancedBefore = a->m_instancedEdges.getSize();
    saved.m_storage.insert(world.edgeKey(0, 3));
    saved.m_storage.insert(world.edgeKey(0, 5000));
    EXPECT_TRUE(saved.restoreEdge(*world.m_collection, world.edgeKey(0, 3)));
    EXPECT_TRUE(saved.restoreEdge(*world.m_collection, world.edgeKey(0, 5000)));
    EXPECT_EQ(instancedBefore, a->m_instancedEdges.getSize());
    EXPECT_EQ(0, saved.m_storage.getSize());
}

TEST(zvaiNavMeshCutterEdgesTest, ClosestQueriesOnCutFaces)
{
    zvaiTest::TwoSectionWorld world;
    zvaiNavMeshInstance* a = world.load(0);
    Cutter& cutter = *world.m_cutter;
    zvaiNavMeshQueryMediator::GetClosestBoundaryEdgeInput params;
    const zvVector4f point = at(0.5f, 0.5f, 1.0f);
    zvVector4f closest = at(9, 9, 9);
    {
        zvTest::MessageCapture capture;
        EXPECT_EQ(ZVAI_INVALID_PACKED_KEY, cutter.getClosestPointOnCutFaces(point, world.faceKey(0, 4), closest));
        EXPECT_TRUE(capture.hasId(0x6EC92909));
    }
    EXPECT_EQ(world.faceKey(0, 0), cutter.getClosestPointOnCutFaces(point, world.faceKey(0, 0), closest));
    expectPoint(at(0.5f, 0.5f, 0.0f), closest);

    // Two strips at the same distance from a point above their shared side: the lower index.
    const int first = cutIntoStrips(cutter, *a, 0, 2);
    EXPECT_EQ(world.faceKey(0, first), cutter.getClosestPointOnCutFaces(point, world.faceKey(0, 0), closest));
    zvVector4f edgePoint;
    // The strips' shared side has no opposite, so it counts as boundary too: query away from it.
    const zvaiPackedKey edge =
        cutter.getClosestBoundaryEdgeOnCutFaces(at(0.2f, 0.1f), world.faceKey(0, 0), params, edgePoint);
    EXPECT_EQ(world.edgeKey(0, a->getFace(first).m_startEdgeIndex), edge);
    EXPECT_NEAR(0.01f, edgePoint.getComponent<3>(), 1e-6f);

    // Cut away: the invalid key, the point kept and the largest real as distance.
    restoreFace(cutter, *a, 0);
    zvaiTest::cutAway(cutter, *a, 0);
    closest = at(9, 9, 9);
    EXPECT_EQ(ZVAI_INVALID_PACKED_KEY, cutter.getClosestPointOnCutFaces(point, world.faceKey(0, 0), closest));
    expectPoint(at(9, 9, 9), closest);
    zvVector4f kept = at(7, 8, 9);
    EXPECT_EQ(ZVAI_INVALID_PACKED_KEY,
              cutter.getClosestBoundaryEdgeOnCutFaces(point, world.faceKey(0, 0), params, kept));
    EXPECT_EQ(7.0f, kept.getComponent<0>());
    EXPECT_EQ(9.0f, kept.getComponent<2>());
    EXPECT_EQ(0x7F7FFFEEu, bitsOf(kept.getComponent<3>()));
}

namespace
{
    /// The cutter's closest point on the pieces of a cut face must be the scan of every piece in turn: the first
    /// piece at the smallest distance, and its point bit for bit.
    void expectClosestIsTheFirstNearestOfAllOnce(Cutter& cutter, zvaiNavMeshInstance& a, zvaiPackedKey face,
                                                 const zvArray<zvaiPackedKey>& pieces,
                                                 const std::vector<zvVector4f>& queries)
    {
        for (const zvVector4f& q : queries)
        {
            zvaiPackedKey expectedKey = ZVAI_INVALID_PACKED_KEY;
            zvVector4f expected = at(9, 9, 9);
            zvReal best = zvaiNavMeshQueryMediator::largeValue();
            for (int i = 0; i < pieces.getSize(); ++i)
            {
                zvVector4f candidate;
                zvaiNavMeshUtils::getClosestPointOnFaceLocal(a, q, int(zvaiGetIndexFromPacked(pieces[i])), candidate);
                const zvReal d = candidate.distanceToSquared(q).getReal();
                if (d < best)
                {
                    best = d;
                    expected = candidate;
                    expectedKey = pieces[i];
                }
            }
            zvVector4f closest = at(9, 9, 9);
            const zvaiPackedKey key = cutter.getClosestPointOnCutFaces(q, face, closest);
            EXPECT_EQ(expectedKey, key) << q.getComponent(0) << ", " << q.getComponent(1) << ", " << q.getComponent(2);
            for (int c = 0; c < 3; ++c)
            {
                EXPECT_EQ(bitsOf(expected.getComponent(c)), bitsOf(closest.getComponent(c))) << c;
            }
        }
    }

    /// The same with the corners read piece by piece and with the pieces' boxes laid out.
    void expectClosestIsTheFirstNearestOfAll(Cutter& cutter, zvaiNavMeshInstance& a, zvaiPackedKey face,
                                             const zvArray<zvaiPackedKey>& pieces,
                                             const std::vector<zvVector4f>& queries)
    {
        expectClosestIsTheFirstNearestOfAllOnce(cutter, a, face, pieces, queries);
        cutter.layOutPieceBoxes();
        ASSERT_NE(nullptr, cutter.m_pieceBoxes);
        expectClosestIsTheFirstNearestOfAllOnce(cutter, a, face, pieces, queries);
    }
} // namespace

TEST(zvaiNavMeshCutterEdgesTest, ClosestPointOverManyPiecesIsTheFirstNearestOfAll)
{
    // Face 0 (the unit square) cut into a fan of triangles around an off-centre corner, and a pentagon
    // beyond it whose fourth corner is NaN (its first triangle still counts): the query passes pieces
    // over by their boxes, and must answer as trying every piece in turn does, bit for bit.
    zvaiTest::TwoSectionWorld world;
    zvaiNavMeshInstance* a = world.load(0);
    Cutter& cutter = *world.m_cutter;
    const zvVector4f centre = at(0.3f, 0.6f);
    const int n = 12;
    auto rim = [](int k)
    {
        const float t = 4.0f * float(k % n) / float(n);
        const int side = int(t);
        const float u = t - float(side);
        return side == 0 ? at(u, 0.0f) : side == 1 ? at(1.0f, u) : side == 2 ? at(1.0f - u, 1.0f) : at(0.0f, 1.0f - u);
    };
    for (int k = 0; k < n; ++k)
    {
        zvaiTest::recordCutPiece(cutter, *a, 0, zvaiTest::appendPiece(*a, {centre, rim(k), rim(k + 1)}));
    }
    const float nan = std::nanf("");
    zvaiTest::recordCutPiece(cutter, *a, 0,
                             zvaiTest::appendPiece(*a, {at(2, 0), at(2.5f, 0), at(2.5f, 1), at(nan, 1.5f), at(4, 2)}));
    zvArray<zvaiPackedKey> pieces;
    ASSERT_TRUE(cutter.getCutFaceKeys(world.faceKey(0, 0), pieces));
    ASSERT_EQ(n + 1, pieces.getSize());

    std::vector<zvVector4f> queries = {centre, at(2, 0), at(2, 0, 0.5f), at(1.9f, -0.3f), rim(5), at(nan, 0.5f)};
    for (int i = -5; i <= 25; ++i)
    {
        for (int j = -5; j <= 15; ++j)
        {
            queries.push_back(at(0.1f * float(i), 0.1f * float(j), (i + j) % 3 == 0 ? 0.25f : 0.0f));
        }
    }
    expectClosestIsTheFirstNearestOfAll(cutter, *a, world.faceKey(0, 0), pieces, queries);

    // A piece laid after the boxes, nearest to the first points, is found through the corners: boxes that no
    // longer fit the pieces are not read.
    zvaiTest::recordCutPiece(cutter, *a, 0, zvaiTest::appendPiece(*a, {at(-0.4f, -0.5f), at(0, -0.5f), at(0, -0.1f)}));
    pieces.clear();
    ASSERT_TRUE(cutter.getCutFaceKeys(world.faceKey(0, 0), pieces));
    expectClosestIsTheFirstNearestOfAllOnce(cutter, *a, world.faceKey(0, 0), pieces, queries);

    // Boxes the heap refuses leave the look-ups reading the corners, with the same answers.
    const std::vector<zvVector4f> few(queries.begin(), queries.begin() + 40);
    const int numRefused = zvTest::underEachRefusal(
        [&]
        {
            delete cutter.m_pieceBoxes;
            cutter.m_pieceBoxes = nullptr;
        },
        [&] { cutter.layOutPieceBoxes(); },
        [&](bool, const zvTest::MessageCapture&)
        { expectClosestIsTheFirstNearestOfAllOnce(cutter, *a, world.faceKey(0, 0), pieces, few); });
    EXPECT_LT(0, numRefused);
}

TEST(zvaiNavMeshCutterEdgesTest, ClosestPointTiedAtASharedCornerIsTheEarlierPiece)
{
    // Both pieces are nearest the origin at their shared corner (1, 1), at the same distance: the later one's
    // box holds the origin, the earlier one's lies away from it, and the earlier piece must still win.
    zvaiTest::TwoSectionWorld world;
    zvaiNavMeshInstance* a = world.load(0);
    Cutter& cutter = *world.m_cutter;
    zvaiTest::recordCutPiece(cutter, *a, 0, zvaiTest::appendPiece(*a, {at(1, 1), at(2, 1), at(1, 2)}));
    zvaiTest::recordCutPiece(cutter, *a, 0, zvaiTest::appendPiece(*a, {at(1, 1), at(3.5f, -1), at(-1, 3.5f)}));
    zvArray<zvaiPackedKey> pieces;
    ASSERT_TRUE(cutter.getCutFaceKeys(world.faceKey(0, 0), pieces));
    ASSERT_EQ(2, pieces.getSize());
    expectClosestIsTheFirstNearestOfAll(cutter, *a, world.faceKey(0, 0), pieces, {at(0, 0), at(0, 0, 0.5f)});
}

TEST(zvaiNavMeshCutterEdgesTest, ClosestPointOverRandomPiecesIsTheFirstNearestOfAll)
{
    // Random polygons over face 0, some sharing the section's own corners, one repeated (a tie that the
    // first must win) and one far out at large coordinates: the answer is the scan of every piece in
    // turn, the same piece and the same bits, for points on, between, above and far from the pieces.
    zvaiTest::TwoSectionWorld world;
    zvaiNavMeshInstance* a = world.load(0);
    Cutter& cutter = *world.m_cutter;
    std::mt19937 rng(0x5EC7u);
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    const int numOriginalVertices = a->getNumOriginalVertices();
    auto addPiece = [&](const std::vector<zvVector4f>& corners, bool shareCorners)
    {
        const int piece = zvaiTest::appendPiece(*a, corners);
        const zvaiNavMesh::Face face = a->getFace(piece);
        const int n = face.m_numEdges;
        for (int k = 0; shareCorners && k < n; k += 2)
        {
            // Corner k becomes one of the section's original vertices, for both edges that meet there.
            const int v = int(rng() % zvUint32(numOriginalVertices));
            a->getOwnedEdge(face.m_startEdgeIndex + k).m_a = v;
            a->getOwnedEdge(face.m_startEdgeIndex + (k + n - 1) % n).m_b = v;
        }
        zvaiTest::recordCutPiece(cutter, *a, 0, piece);
    };
    std::vector<std::vector<zvVector4f>> polygons;
    for (int p = 0; p < 40; ++p)
    {
        const int n = 3 + int(rng() % 5u);
        const float cx = 4.0f * unit(rng) - 1.0f;
        const float cy = 4.0f * unit(rng) - 1.0f;
        const float z = 0.5f * unit(rng) - 0.25f;
        std::vector<zvVector4f> corners;
        for (int k = 0; k < n; ++k)
        {
            const float angle = 6.2831853f * (float(k) + 0.8f * unit(rng)) / float(n);
            const float r = 0.05f + 0.6f * unit(rng);
            corners.push_back(at(cx + r * std::cos(angle), cy + r * std::sin(angle), z + 0.1f * unit(rng)));
        }
        polygons.push_back(corners);
        addPiece(corners, p % 3 == 0);
    }
    addPiece(polygons[7], false);
    addPiece({at(1e4f, 1e4f), at(1e4f + 3.0f, 1e4f), at(1e4f, 1e4f + 3.0f)}, false);
    zvArray<zvaiPackedKey> pieces;
    ASSERT_TRUE(cutter.getCutFaceKeys(world.faceKey(0, 0), pieces));
    ASSERT_EQ(42, pieces.getSize());

    std::vector<zvVector4f> queries = {at(1e4f + 1.0f, 1e4f + 1.0f, 2.0f), at(-3e4f, 5e3f), polygons[7][0]};
    for (int q = 0; q < 400; ++q)
    {
        queries.push_back(at(6.0f * unit(rng) - 2.0f, 6.0f * unit(rng) - 2.0f, 2.0f * unit(rng) - 1.0f));
    }
    expectClosestIsTheFirstNearestOfAll(cutter, *a, world.faceKey(0, 0), pieces, queries);
}

TEST(zvaiNavMeshCutterHelperTest, SinglePieceCutGivesAnInstanceWithoutFlagBytesOnePerFace)
{
    zvaiTest::TwoSectionWorld world;
    zvaiNavMeshInstance* a = world.load(0);
    a->m_faceFlags.clearAndDeallocate(); // every face reads 0
    Helper::EdgeToNewFacesMap edgeMap;
    Helper::cutFaceAsSinglePiece(*world.m_collection, world.faceKey(0, 2), ZVAI_INVALID_PACKED_KEY,
                                 world.m_cutter->m_connectivityInfo,
                                 world.m_cutter->m_meshInfos[a->getRuntimeId()].m_magic, edgeMap);
    ASSERT_EQ(a->getNumFaces(), a->m_faceFlags.getSize());
    EXPECT_EQ(zvaiNavMesh::FACE_HIDDEN, a->getFaceFlags(2));
    EXPECT_EQ(zvaiNavMesh::FACE_CUT, a->getFaceFlags(a->getNumFaces() - 1));
    EXPECT_EQ(0, a->getFaceFlags(0));
    EXPECT_EQ(2, edgeMap.getSize()) << "face 2 links to faces 0 and 3";
    Helper::clearEdgeMap(edgeMap);
}

TEST(zvaiNavMeshCutterEdgesTest, ClosestPointAfterAPieceIsReshapedInPlaceIsTheFirstNearestOfAll)
{
    // After the boxes are laid, the first piece's first corner is pointed at the section's far corner through the
    // instance's own accessor, which the cutter is told of: the arrays keep their places and sizes, and the
    // look-up must still answer as the scan of every piece, before and after the boxes are laid out again.
    zvaiTest::TwoSectionWorld world;
    zvaiNavMeshInstance* a = world.load(0);
    Cutter& cutter = *world.m_cutter;
    for (int k = 0; k < 20; ++k)
    {
        const float x = 0.05f * float(k);
        zvaiTest::recordCutPiece(cutter, *a, 0, zvaiTest::appendPiece(*a, {at(x, 0), at(x + 0.05f, 0), at(x, 0.05f)}));
    }
    zvArray<zvaiPackedKey> pieces;
    ASSERT_TRUE(cutter.getCutFaceKeys(world.faceKey(0, 0), pieces));
    cutter.layOutPieceBoxes();
    ASSERT_NE(nullptr, cutter.m_pieceBoxes);
    int far = 0;
    for (int v = 1; v < a->getNumOriginalVertices(); ++v)
    {
        const zvVector4f& p = a->getVertexPositionLocal(v);
        const zvVector4f& q = a->getVertexPositionLocal(far);
        if (p.getComponent(0) + p.getComponent(1) > q.getComponent(0) + q.getComponent(1))
        {
            far = v;
        }
    }
    const zvaiNavMesh::Face first = a->getFace(int(zvaiGetIndexFromPacked(pieces[0])));
    a->getOwnedEdge(first.m_startEdgeIndex).m_a = far;
    a->getOwnedEdge(first.m_startEdgeIndex + first.m_numEdges - 1).m_b = far;
    cutter.piecesEditedInPlace(int(zvaiGetRuntimeIdFromPacked(world.faceKey(0, 0))));
    zvVector4f query = a->getVertexPositionLocal(far);
    query.setComponent<2>(0.1f);
    expectClosestIsTheFirstNearestOfAll(cutter, *a, world.faceKey(0, 0), pieces, {query});
}
