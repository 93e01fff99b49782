// The edge-matching record the AI internal library lists, and the nav-mesh
// cutter that embeds it, saved and loaded through the serialisation front door.

#include <Ai/Pathfinding/Dynamic/NavMeshCutter/zvaiNavMeshCutter.h>
#include <Ai/Pathfinding/NavMesh/Streaming/zvaiNavMeshEdgeMatchingParameters.h>
#include <Ai/Pathfinding/NavMesh/Streaming/zvaiStreamingCollection.h>
#include <Common/Base/Reflection/Attributes/zvAttributes.h>
#include <Common/Base/Reflection/TypeInfo/zvBaseValueClassRecords.h>
#include <Common/Base/Reflection/zvClass.h>
#include <Common/Base/Reflection/zvCustomAttributes.h>

#include <Ai/Pathfinding/NavMesh/zvaiNavMeshFileSupport.h>
#include <Support/zvTestSupport.h>

#include <gtest/gtest.h>

#include <bit>
#include <cstddef>
#include <cstring>
#include <string>

namespace
{
    using namespace zvaiTest;
    // The alias gives TEST_F a suite name of its own while each test still runs on the
    // FrontDoorTest fixture.
    typedef FrontDoorTest zvAiInternalRecordsTest;

    // Expected reflection data for one member of the edge-matching record. The row's position in
    // s_rows is the member's index, so the type, offset and default entry are all looked up from
    // that position rather than stored here.
    struct MemberRow
    {
        const char* name;
        // Compared bit for bit with the default block, so a default that is off by one float step
        // fails. For instance 0x3F000000 is 0.5 and 0xBF000000 is -0.5.
        zvUint32 defaultBits;
        // Three means range, description and semantics; two means there is no semantics attribute;
        // zero means the member has no attributes, and then the remaining columns are not read.
        int numAttributes;
        float absMin, absMax, softMin, softMax;
        const char* description;
        int semantics;
    };
    // Not the largest finite float: that is 0x7F7FFFFF, 17 steps higher. The ranges are compared
    // with exact equality, so numeric_limits<float>::max() would not match here.
    constexpr float MAX = std::bit_cast<float>(0x7F7FFFEEu);
    // The smallest positive normal float, so a range that starts here excludes zero and negative
    // values, whereas rows that start at 0 include zero.
    constexpr float MIN = std::bit_cast<float>(0x00800000u);
    // Marks a row whose member must have no semantics attribute; the test then expects the lookup
    // to return null.
    constexpr int NONE = -1;
    // Rows must stay in the record's member order: row i is checked against member i at byte
    // offset 4 * i. The bool has to remain last, because the test recognises it by index 13.
    const MemberRow s_rows[] = {
        {"maxStepHeight", 0x3F000000u, 3, MIN, MAX, MIN, 10, "The maximum vertical distance allowed between edges.",
         zvSemanticsAttribute::DISTANCE},
        {"maxSeparation", std::bit_cast<zvUint32>(0.1f), 3, MIN, MAX, MIN, 10,
         "The maximum horizontal distance allowed between edges.", zvSemanticsAttribute::DISTANCE},
        {"maxOverhang", std::bit_cast<zvUint32>(0.01f), 3, 0, MAX, 0, 10, "The maximum overhang allowed between edges.",
         zvSemanticsAttribute::DISTANCE},
        {"behindFaceTolerance", std::bit_cast<zvUint32>(0.0001f), 3, 0, MAX, 0, 1,
         "The maximum amount that a face can be behind the opposite edge.", zvSemanticsAttribute::DISTANCE},
        {"cosPlanarAlignmentAngle", std::bit_cast<zvUint32>(0.99619472f), 3, -1, 1, -1, 1,
         "The minimum planar alignment required when considering connecting a pair of edges.",
         zvSemanticsAttribute::COSINE_ANGLE},
        {"cosVerticalAlignmentAngle", 0x3F000000u, 3, -1, 1, -1, 1,
         "The minimum vertical alignment required when considering connecting a pair of edges.",
         zvSemanticsAttribute::COSINE_ANGLE},
        {"minEdgeOverlap", std::bit_cast<zvUint32>(0.02f), 2, 0, MAX, 0, 1,
         "The minimum overlap required when considering connecting a pair of edges.", NONE},
        {"edgeTraversibilityHorizontalEpsilon", std::bit_cast<zvUint32>(0.01f), 2, 0, MAX, 0, 1,
         "Internal Use. Horizontal traversabilty-test epsilon", NONE},
        {"edgeTraversibilityVerticalEpsilon", std::bit_cast<zvUint32>(0.01f), 2, 0, MAX, 0, 1,
         "Internal Use. Vertical traversabilty-test epsilon", NONE},
        {"cosClimbingFaceNormalAlignmentAngle", 0xBF000000u, 3, -1, 1, -1, 1,
         "The minimum face normal alignment required when considering connecting a pair of edges.",
         zvSemanticsAttribute::COSINE_ANGLE},
        {"cosClimbingEdgeAlignmentAngle", std::bit_cast<zvUint32>(0.99619472f), 3, -1, 1, -1, 1,
         "The minimum edge alignment required when considering connecting a pair of edges.",
         zvSemanticsAttribute::COSINE_ANGLE},
        {"minAngleBetweenFaces", std::bit_cast<zvUint32>(1.51843643f), 3, 0, 1.57f, 0, 1.57f,
         "The minimum allowed angle (in radians) between faces when considering connecting a pair of edges.",
         zvSemanticsAttribute::ANGLE},
        {"edgeParallelTolerance", std::bit_cast<zvUint32>(0.00001f), 0, 0, 0, 0, 0, nullptr, NONE},
        {"useSafeEdgeTraversibilityHorizontalEpsilon", 0, 0, 0, 0, 0, 0, nullptr, NONE},
    };

    // Finds a member's attribute by name and returns it typed, or null when the member has none.
    // Absence is not a failure here because some rows expect it; the caller decides. The variant
    // holds an untyped object pointer, so its class record is compared by address before the
    // static_cast, which checks nothing itself.
    template <typename T> const T* attributeOf(const zvClassMember& m, const char* name, const zvClass& klass)
    {
        const zvVariant* v = m.getAttribute(name);
        if (v == ZV_NULL)
        {
            return ZV_NULL;
        }
        EXPECT_EQ(&klass, v->m_class) << name;
        return static_cast<const T*>(v->m_object);
    }
} // namespace

// Reads the reflected record directly, with no saving or loading: first the class-wide figures,
// then each member's type, offset, default and attributes against its row.
TEST_F(zvAiInternalRecordsTest, EdgeMatchingRecordHasItsMembersDefaultsAndAttributes)
{
    const zvClass& k = zvaiNavMeshEdgeMatchingParametersClass;
    EXPECT_STREQ("zvaiNavMeshEdgeMatchingParameters", k.getName());
    EXPECT_EQ(nullptr, k.getParent());
    // Thirteen 4-byte reals fill bytes 0 to 51, the bool sits at byte 52, and alignment to 4
    // rounds the size up to 56.
    EXPECT_EQ(56, k.getObjectSize());
    EXPECT_EQ(9, k.m_describedVersion);
    EXPECT_EQ(0u, k.m_flags);
    EXPECT_EQ(0, k.m_numDeclaredEnums);
    // Must stop the test on a mismatch, because the loop below indexes both the members and s_rows
    // up to 13.
    ASSERT_EQ(14, k.getNumMembers());
    EXPECT_STREQ("!zvaiNavMeshEdgeMatchingParameters", zvaiNavMeshEdgeMatchingParametersTypeInfo.getScopedNameRaw());
    // The default block: one entry per member (an offset into the block, -2 for zero bytes), then the values.
    const char* block = static_cast<const char*>(k.m_defaults);
    ASSERT_NE(nullptr, block);
    for (int i = 0; i < 14; ++i)
    {
        const MemberRow& row = s_rows[i];
        SCOPED_TRACE(row.name);
        const zvClassMember& m = k.getMember(i);
        EXPECT_STREQ(row.name, m.getName());
        EXPECT_EQ(i == 13 ? zvClassMember::TYPE_BOOL : zvClassMember::TYPE_REAL, m.getType());
        EXPECT_EQ(i * 4, int(m.getOffset()));
        zvInt32 entry;
        // The block is addressed as plain bytes, so entries and values are copied out with memcpy
        // instead of being read through a cast pointer. Member 3's entry, for example, is at bytes
        // 12 to 15.
        std::memcpy(&entry, block + 4 * i, sizeof(entry));
        if (i == 13)
        {
            // A zero default has no value bytes in the block, so there is nothing to follow and
            // the row's defaultBits is not read for the bool.
            EXPECT_EQ(-2, entry);
        }
        else
        {
            // Values start after the 14 entries of 4 bytes, so a valid offset is at least 56.
            // Stopping here also keeps a negative marker from being used as an offset in the
            // memcpy below.
            ASSERT_GE(entry, 14 * 4);
            zvUint32 bits;
            std::memcpy(&bits, block + entry, sizeof(bits));
            EXPECT_EQ(row.defaultBits, bits);
        }
        // A member without attributes may have a null attribute pointer, which counts as zero.
        EXPECT_EQ(row.numAttributes, m.m_attributes ? int(m.m_attributes->m_numAttributes) : 0);
        if (row.numAttributes == 0)
        {
            continue;
        }
        // Every row that gets this far must have a range and a description; only the semantics
        // attribute is optional.
        const zvRangeRealAttribute* range =
            attributeOf<zvRangeRealAttribute>(m, "zv.RangeReal", zvRangeRealAttributeClass);
        ASSERT_NE(nullptr, range);
        EXPECT_EQ(row.absMin, range->m_absmin);
        EXPECT_EQ(row.absMax, range->m_absmax);
        EXPECT_EQ(row.softMin, range->m_softmin);
        EXPECT_EQ(row.softMax, range->m_softmax);
        const zvDescriptionAttribute* text =
            attributeOf<zvDescriptionAttribute>(m, "zv.Description", zvDescriptionAttributeClass);
        ASSERT_NE(nullptr, text);
        EXPECT_STREQ(row.description, text->m_string);
        const zvSemanticsAttribute* semantics =
            attributeOf<zvSemanticsAttribute>(m, "zv.Semantics", zvSemanticsAttributeClass);
        if (row.semantics == NONE)
        {
            EXPECT_EQ(nullptr, semantics);
        }
        else
        {
            ASSERT_NE(nullptr, semantics);
            EXPECT_EQ(row.semantics, semantics->m_type);
        }
    }
}

// Fills a cutter with values that can be recognised again, sends it through the round-trip helper
// and checks each loaded copy in the lambda.
TEST_F(zvAiInternalRecordsTest, CutterRoundTripsInEveryFormatWithoutItsGenerationSettings)
{
    zvaiStreamingCollection* collection = new zvaiStreamingCollection();
    zvaiNavMeshCutter* cutter = new zvaiNavMeshCutter();
    cutter->init(zvVector4f(0.0f, 1.0f, 0.0f, 0.0f), collection);
    // Drops the reference held since creation. The cutter's own reference now keeps the collection
    // alive, so the raw pointer stays usable for the address comparison in the lambda.
    collection->removeReference();
    // Only element 0 is filled. Element 1 keeps an empty m_magic, so a zero-length inner array has
    // to survive next to one with four entries.
    cutter->m_meshInfos.setSize(2);
    cutter->m_meshInfos[0].m_originalNumFaces = 2;
    cutter->m_meshInfos[0].m_originalNumEdges = 7;
    cutter->m_meshInfos[0].m_originalNumVertices = 5;
    // The negative entry shows that the sign is kept.
    for (zvInt32 v : {3, -2, 0, 0})
    {
        cutter->m_meshInfos[0].m_magic.pushBack(v);
    }
    cutter->m_connectivityInfo.m_storage.insert(0x00400003u);
    cutter->m_connectivityInfo.m_storage.insert(17u);
    cutter->m_forceRecutFaceKeys.pushBack(0x00400001u);
    cutter->m_forceClearanceCalcFaceKeys.pushBack(2u);
    cutter->m_forceClearanceCalcFaceKeys.pushBack(9u);
    // Differs from the record's reflected default of 0.5, as the true below differs from the
    // default of zero, so a load that merely applied defaults would be caught.
    cutter->m_edgeMatchParams.m_maxStepHeight = 0.75f;
    cutter->m_edgeMatchParams.m_useSafeEdgeTraversibilityHorizontalEpsilon = true;
    cutter->m_cutEdgeTolerance = 0.002f;
    cutter->m_minEdgeMatchingLength = 0.05f;
    cutter->m_smallGapFixupTolerance = 0.003f;
    cutter->m_performValidationChecks = false;
    cutter->m_clearanceResetMethod = zvaiNavMeshCutter::CLEARANCE_RESET_FLOODFILL;
    cutter->m_recomputeClearanceAfterCutting = true;
    cutter->m_useNewCutter = false;
    cutter->m_domainQuantum = 0.125f;

    // The lambda captures by reference and reads the original cutter, so the cutter must outlive
    // this call. An ASSERT that fails inside leaves only the lambda, not the test body.
    expectRoundTrips(*cutter, zvaiNavMeshCutterClass, "zvaiNavMeshCutter",
                     [&](const zvaiNavMeshCutter& loaded)
                     {
                         ASSERT_EQ(2, loaded.m_meshInfos.getSize());
                         const zvaiNavMeshCutter::MeshInfo& info = loaded.m_meshInfos[0];
                         EXPECT_EQ(2, info.m_originalNumFaces);
                         EXPECT_EQ(7, info.m_originalNumEdges);
                         EXPECT_EQ(5, info.m_originalNumVertices);
                         ASSERT_EQ(4, info.m_magic.getSize());
                         EXPECT_EQ(3, info.m_magic[0]);
                         EXPECT_EQ(-2, info.m_magic[1]);
                         EXPECT_EQ(0, loaded.m_meshInfos[1].m_magic.getSize());
                         // The set is checked by size and membership, not by position, so the
                         // order in which its keys are stored does not matter.
                         EXPECT_EQ(2, loaded.m_connectivityInfo.m_storage.getSize());
                         EXPECT_TRUE(loaded.m_connectivityInfo.m_storage.contains(0x00400003u));
                         EXPECT_TRUE(loaded.m_connectivityInfo.m_storage.contains(17u));
                         ASSERT_NE(nullptr, loaded.getStreamingCollection());
                         // Loading must create a collection of its own rather than hand back the
                         // address of the saved one.
                         EXPECT_NE(collection, loaded.getStreamingCollection());
                         ASSERT_EQ(1, loaded.m_forceRecutFaceKeys.getSize());
                         EXPECT_EQ(0x00400001u, loaded.m_forceRecutFaceKeys[0]);
                         ASSERT_EQ(2, loaded.m_forceClearanceCalcFaceKeys.getSize());
                         EXPECT_EQ(9u, loaded.m_forceClearanceCalcFaceKeys[1]);
                         EXPECT_EQ(0, std::memcmp(&cutter->m_up, &loaded.m_up, sizeof(zvVector4f)));
                         // Every stored byte: the record's tail after the bool is padding.
                         EXPECT_EQ(0, std::memcmp(&cutter->m_edgeMatchParams, &loaded.m_edgeMatchParams,
                                                  offsetof(zvaiNavMeshEdgeMatchingParameters,
                                                           m_useSafeEdgeTraversibilityHorizontalEpsilon) +
                                                      1));
                         // The pointer has to come back as null, not as an address carried over
                         // from the saved cutter.
                         EXPECT_EQ(nullptr, loaded.m_generationSettings);
                         // Exact equality with the literals that were assigned: a format that lost
                         // float precision would fail here.
                         EXPECT_EQ(0.002f, loaded.m_cutEdgeTolerance);
                         EXPECT_EQ(0.05f, loaded.m_minEdgeMatchingLength);
                         EXPECT_EQ(0.003f, loaded.m_smallGapFixupTolerance);
                         EXPECT_FALSE(loaded.m_performValidationChecks);
                         EXPECT_EQ(zvaiNavMeshCutter::CLEARANCE_RESET_FLOODFILL, loaded.m_clearanceResetMethod);
                         EXPECT_TRUE(loaded.m_recomputeClearanceAfterCutting);
                         EXPECT_FALSE(loaded.m_useNewCutter);
                         EXPECT_EQ(0.125f, loaded.m_domainQuantum);
                     });
    // Released only now because the comparisons above still read m_up and m_edgeMatchParams from
    // it.
    cutter->removeReference();
}
