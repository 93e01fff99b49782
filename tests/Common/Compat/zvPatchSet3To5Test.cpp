/*
 * Builds small in-memory worlds holding classes at old versions, runs patch sets 3 to 5 over them
 * and checks what becomes of the stored values. A test declares the old classes, creates objects
 * and fills them in, then hands the set's register function to w.patch, which returns a result
 * code and collects messages in reports. The object handles taken before the run are read again
 * after it and show the new layout. An ASSERT on the result comes before the reads, since the new
 * members exist after a successful run. Three tests call patch functions directly, with a
 * MessageCapture standing in for reports.
 */
#include "zvPatchTestWorld.h"

#include <Common/Compat/Patches/zvPatchSets.h>

#include <Support/zvTestSupport.h>

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

using zvTest::PatchTestWorld;

// Reached through their records in the running program; called directly
// where a test looks at a world the tables cannot produce.
void zvpCompressedMeshShape_8_to_9(zvDataObject& obj);
// These signatures are repeated by hand and must match the definitions: a changed parameter list
// shows up as a link error, not as a compile error here.
void zvaiNavMeshFace_1_to_2(zvDataObject& obj);
void zvaiNavMeshCostModifier_0_to_1(zvDataObject& obj);
void zvaiCharacter_12_to_13(zvDataObject& obj);
void zvaiWorld_13_to_14(zvDataObject& obj);
void zvaiWorld_14_to_15(zvDataObject& obj);
void zvaiNavMeshGenerationSettings_5_to_6(zvDataObject& obj);
void zvaiNavMeshGenerationSettings_6_to_7(zvDataObject& obj);
void zvaiNavMeshGenerationSettings_9_to_10(zvDataObject& obj);

// The node pointers in mapping turn into the strings in nodeNames, slot for slot. With three slots
// and the middle one unset, the names come out as hip, null, knee: the gap keeps its place, so
// later indices do not shift. The empty run shows that the member is replaced even when there is
// nothing to convert.
TEST(zvPatchSet3To5Test, SkinBindingsKeepTheNamesOfTheirNodesAndTheGapsBetween)
{
    for (int n : {3, 0})
    {
        SCOPED_TRACE(n);
        PatchTestWorld w;
        w.addBaseClasses();
        w.addClass("zvxNode", 0, ZV_NULL, {{"name", "string"}});
        w.addClass("zvxSkinBinding", 1, "zvReferencedObject", {{"mapping", "array:pointer:zvxNode"}});
        zvDataObject first = w.newObject("zvxNode");
        zvDataObject second = w.newObject("zvxNode");
        first["name"].setString("hip");
        second["name"].setString("knee");
        zvDataObject binding = w.newObject("zvxSkinBinding");
        const zvDataArray mapping = binding["mapping"].asArray();
        mapping.setSize(n);
        if (n)
        {
            mapping[0].setObject(first);
            mapping[2].setObject(second);
        }
        std::string reports;
        ASSERT_EQ(ZV_SUCCESS, w.patch({registerCommonPatchesSet03}, reports)) << reports;
        EXPECT_EQ("", reports);
        EXPECT_EQ(2, binding.getClass().getVersion());
        EXPECT_FALSE(binding.hasMember("mapping"));
        const zvDataArray names = binding["nodeNames"].asArray();
        ASSERT_EQ(n, names.getSize());
        if (n)
        {
            EXPECT_STREQ("hip", names[0].asString());
            EXPECT_EQ(ZV_NULL, names[1].asString());
            EXPECT_STREQ("knee", names[2].asString());
        }
        // The local handle accounts for the one reference expected here. A patch step that held on
        // to the node after reading its name would show up as a higher count.
        EXPECT_EQ(1, first.getImplementation()->getExternalReferenceCount());
    }
}

TEST(zvPatchSet3To5Test, EdgeFlagsBecomeBytesUnmaskedAndWorldsGainTheirLimits)
{
    PatchTestWorld w;
    w.addBaseClasses();
    w.addClass("zvaiNavMeshEdge", 2, ZV_NULL, {{"a", "int"}, {"flags", "int"}});
    w.addClass("zvpWorldCinfo", 6, ZV_NULL, {{"gravity", "vec4"}});
    zvDataObject edge = w.newObject("zvaiNavMeshEdge");
    // 0x1FF is 511, one bit more than a byte can hold. After the patch the member has a byte type
    // but still reads 511, so the value is moved over as it is; a mask to 0xFF would have given
    // 255.
    edge["flags"].setInt(0x1FF);
    zvDataObject info = w.newObject("zvpWorldCinfo");

    std::string reports;
    ASSERT_EQ(ZV_SUCCESS, w.patch({registerAiPatchesSet03, registerPhysicsPatchesSet03}, reports)) << reports;
    EXPECT_EQ("", reports);
    EXPECT_EQ(0x1FF, edge["flags"].asInt());
    EXPECT_TRUE(edge["flags"].getType()->isByte());
    EXPECT_EQ(0, edge["cutInfo"].asInt());
    // The old value is held under this name while the member changes type, so it has to be gone
    // once the step is complete.
    EXPECT_FALSE(edge.hasMember("old_flags"));
    EXPECT_EQ(8, info.getClass().getVersion());
    // Given as bits so that the expected float is exact without a long decimal literal. It lies 17
    // representable steps below the largest finite float, 0x7F7FFFFF, which a rounded decimal
    // could easily miss.
    EXPECT_EQ(0x7F7FFFEEu, zvTest::bitsOf(info["maxConstraintViolation"].asReal()));
    EXPECT_EQ(0, info["allowIntegrationOfIslandsWithoutConstraintsInASeparateJob"].asInt());
}

TEST(zvPatchSet3To5Test, AiMembersAddedWithFixedValues)
{
    // Each function on the object as its record leaves it: the members the
    // record added hold their defaults.
    typedef void (*Function)(zvDataObject&);
    // One function with the values it must write. The expected list serves twice: its names decide
    // which members the test class gets, and its values are compared after the call.
    struct Row
    {
        const char* name;
        Function function;
        std::vector<std::pair<const char*, zvInt64>> expected;
    };
    // The two carved materials are negative because the members are read as signed ints:
    // -1879048193 is the bit pattern 0x8FFFFFFF and -1879048194 is 0x8FFFFFFE.
    const Row rows[] = {
        {"zvaiNavMeshFace_1_to_2", zvaiNavMeshFace_1_to_2, {{"padding", 52685}}},
        {"zvaiNavMeshCostModifier_0_to_1", zvaiNavMeshCostModifier_0_to_1, {{"type", 1}}},
        {"zvaiCharacter_12_to_13", zvaiCharacter_12_to_13, {{"currentNavMeshFace", -1}}},
        {"zvaiWorld_13_to_14",
         zvaiWorld_13_to_14,
         {{"numPathRequestsPerJob", 16}, {"numBehaviorUpdatesPerJob", 16}, {"numCharactersPerAvoidanceJob", 16}}},
        {"zvaiWorld_14_to_15", zvaiWorld_14_to_15, {{"maxPathSearchEdgesOut", 64}, {"maxPathSearchSegmentsOut", 32}}},
        {"zvaiNavMeshGenerationSettings_5_to_6",
         zvaiNavMeshGenerationSettings_5_to_6,
         {{"edgeMatchingMetric", 2}, {"edgeConnectionIterations", 2}}},
        {"zvaiNavMeshGenerationSettings_6_to_7",
         zvaiNavMeshGenerationSettings_6_to_7,
         {{"carvedMaterial", -1879048193}, {"carvedCuttingMaterial", -1879048194}}},
    };
    for (const Row& r : rows)
    {
        SCOPED_TRACE(r.name);
        PatchTestWorld w;
        // The class name matches no real one, so the functions have to find their members by name
        // alone. The members are added before newObject, so that the object is created with the
        // complete layout.
        zvDataClass cls = w.addClass("zvTestPatched", 0, ZV_NULL, {});
        for (const auto& [member, value] : r.expected)
        {
            w.m_world->addClassMember(cls, member, w.type("int"), ZV_NULL);
        }
        zvDataObject obj = w.newObject("zvTestPatched");
        // A direct call bypasses w.patch and its reports string, so the capture has to be in place
        // before the function runs for its messages to be seen.
        zvTest::MessageCapture cap;
        r.function(obj);
        EXPECT_TRUE(cap.lines().empty()) << cap.text();
        for (const auto& [member, value] : r.expected)
        {
            EXPECT_EQ(value, obj[member].asInt()) << member;
        }
    }
}

// Expects the same 52685 as the direct call above, but here the stored class has no padding
// member. The record has to add it before the function can fill it, which ties the function to its
// place in the table.
TEST(zvPatchSet3To5Test, FixedValuesReachStoredObjectsThroughTheTable)
{
    PatchTestWorld w;
    w.addClass("zvaiNavMeshFace", 1, ZV_NULL, {{"numEdges", "int"}});
    zvDataObject face = w.newObject("zvaiNavMeshFace");
    std::string reports;
    ASSERT_EQ(ZV_SUCCESS, w.patch({registerAiPatchesSet04}, reports)) << reports;
    EXPECT_EQ("", reports);
    EXPECT_EQ(52685, face["padding"].asInt());
}

TEST(zvPatchSet3To5Test, CharactersGetAZeroVelocityAndNoCurrentFace)
{
    PatchTestWorld w;
    w.addBaseClasses();
    w.addClass("zvAabb", 0, ZV_NULL, {{"min", "vec4"}, {"max", "vec4"}});
    w.addClass("zvaiPath", 6, ZV_NULL, {});
    w.addClass("zvaiCharacterRepathInformation", 1, ZV_NULL, {});
    w.addClass("zvaiAvoidanceSolverAvoidanceProperties", 5, ZV_NULL, {});
    // Neither of the two members checked below is declared at version 10, so both have to come
    // from the patches. The -1 is the value that the step from 12 to 13 writes in the direct test
    // above; a plain zero default would read as face 0.
    w.addClass("zvaiCharacter", 10, ZV_NULL,
               {{"id", "int"},
                {"path", "pointer:zvaiPath"},
                {"currentPathSegment", "int"},
                {"repathInformation", "struct:zvaiCharacterRepathInformation"}});
    zvDataObject c = w.newObject("zvaiCharacter");
    std::string reports;
    ASSERT_EQ(ZV_SUCCESS, w.patch({registerAiPatchesSet04}, reports)) << reports;
    EXPECT_EQ("0,0,0,0", zvTest::reals(c["desiredVelocity"].asVec(4), 4));
    EXPECT_EQ(-1, c["currentNavMeshFace"].asInt());
}

TEST(zvPatchSet3To5Test, LoopReplacementTakesTheHoleReplacementArea)
{
    PatchTestWorld w;
    w.addClass("zvaiNavMeshSimplificationUtilsSettings", 1, ZV_NULL, {{"holeReplacementArea", "real"}});
    // Both members are declared up front because the function is called without its record: it
    // copies a value from the nested settings to the outer object and needs the target to exist
    // already. 2.75 has an exact binary form, so the plain float comparison is reliable.
    w.addClass(
        "zvaiNavMeshGenerationSettings", 9, ZV_NULL,
        {{"simplificationSettings", "struct:zvaiNavMeshSimplificationUtilsSettings"}, {"loopReplacementArea", "real"}});
    zvDataObject s = w.newObject("zvaiNavMeshGenerationSettings");
    s["simplificationSettings"].asObject()["holeReplacementArea"].setReal(2.75f);
    zvTest::MessageCapture cap;
    zvaiNavMeshGenerationSettings_9_to_10(s);
    EXPECT_TRUE(cap.lines().empty()) << cap.text();
    EXPECT_EQ(2.75f, s["loopReplacementArea"].asReal());
}

TEST(zvPatchSet3To5Test, CompressedMeshMatricesBecomeTranslationRotationScale)
{
    struct Row
    {
        const char* name;
        std::vector<std::vector<zvReal>> matrices;
        std::vector<const char*> transforms;
    };
    // A matrix has four reals per axis followed by four for the translation; a result has four
    // each for translation, rotation quaternion and scale. In the second row the trailing 5,6,7,1
    // moves to the front, the unturned axes give the quaternion 0,0,0,1 and their length of 2
    // gives the scale 2,2,2.
    const Row rows[] = {
        {"identity", {{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}}, {"0,0,0,1,0,0,0,1,1,1,1,1"}},
        {"scaled and moved", {{2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 2, 0, 5, 6, 7, 1}}, {"5,6,7,1,0,0,0,1,2,2,2,1"}},
        {"none", {}, {}},
    };
    for (const Row& r : rows)
    {
        SCOPED_TRACE(r.name);
        PatchTestWorld w;
        w.addBaseClasses();
        w.addClass("zvpCompressedMeshShape", 8, ZV_NULL, {{"transforms", "array:vec16"}});
        zvDataObject shape = w.newObject("zvpCompressedMeshShape");
        const zvDataArray t = shape["transforms"].asArray();
        t.setSize(int(r.matrices.size()));
        for (int i = 0; i < int(r.matrices.size()); i++)
        {
            // The pointer carries no length, so a row must list all 16 reals that the vec16
            // element takes.
            t[i].setVec(r.matrices[i].data());
        }
        std::string reports;
        ASSERT_EQ(ZV_SUCCESS, w.patch({registerPhysicsPatchesSet04}, reports)) << reports;
        EXPECT_EQ("", reports);
        // Fetched anew, because the member now holds tuples of 12 reals where t was taken from an
        // array of 16. The type checks below apply to the empty row as well: its elements must
        // change type although there are none to convert.
        const zvDataArray out = shape["transforms"].asArray();
        ASSERT_EQ(int(r.transforms.size()), out.getSize());
        EXPECT_TRUE(out.getType()->isTuple());
        EXPECT_EQ(12, out.getType()->getTupleSize());
        for (int i = 0; i < out.getSize(); i++)
        {
            EXPECT_EQ(r.transforms[i], zvTest::reals(out[i].asVec(), 12));
        }
    }
}

TEST(zvPatchSet3To5Test, ASkewedMatrixIsStillWritten)
{
    PatchTestWorld w;
    // Holds the source and the target array side by side, which is the state the function meets
    // halfway through the step. Through the table the result ends up under the name transforms
    // again, as in the test above.
    w.addClass("zvpCompressedMeshShape", 8, ZV_NULL, {{"transforms", "array:vec16"}, {"newtransforms", "array:vec12"}});
    zvDataObject shape = w.newObject("zvpCompressedMeshShape");
    const zvDataArray t = shape["transforms"].asArray();
    t.setSize(1);
    // The second axis is 1,1,0 and leans towards the first, so their dot product is 1 instead of
    // 0. No rotation with a scale per axis can reproduce that, so the test asks for no exact
    // rotation or scale, just for one entry, no message and the translation's x of 3.
    const zvReal skew[16] = {1, 0, 0, 0, 1, 1, 0, 0, 0, 0, 1, 0, 3, 0, 0, 1};
    t[0].setVec(skew);
    zvTest::MessageCapture cap;
    zvpCompressedMeshShape_8_to_9(shape);
    EXPECT_TRUE(cap.lines().empty()) << cap.text();
    const zvDataArray out = shape["newtransforms"].asArray();
    ASSERT_EQ(1, out.getSize());
    EXPECT_EQ(3.0f, out[0].asVec()[0]);
}

// One scaling on the shape becomes a copy in every subpart, whose class gains the transform member
// in the same run. The four reals 2,2,2,0 land in places 8 to 11 of the transform, the last 0
// included, and the eight before them read 0. With no subparts the scaling member is still
// removed.
TEST(zvPatchSet3To5Test, ExtendedMeshScalingMovesIntoEverySubpart)
{
    for (int n : {2, 0})
    {
        SCOPED_TRACE(n);
        PatchTestWorld w;
        w.addBaseClasses();
        w.addClass("zvpExtendedMeshShapeTrianglesSubpart", 2, ZV_NULL, {{"userData", "int"}});
        w.addClass("zvpExtendedMeshShape", 2, ZV_NULL,
                   {{"scaling", "vec4"}, {"trianglesSubparts", "array:struct:zvpExtendedMeshShapeTrianglesSubpart"}});
        zvDataObject shape = w.newObject("zvpExtendedMeshShape");
        const zvReal scaling[4] = {2, 2, 2, 0};
        shape["scaling"].setVec(scaling, 4);
        shape["trianglesSubparts"].asArray().setSize(n);
        std::string reports;
        ASSERT_EQ(ZV_SUCCESS, w.patch({registerPhysicsPatchesSet04}, reports)) << reports;
        EXPECT_EQ("", reports);
        EXPECT_FALSE(shape.hasMember("scaling"));
        const zvDataArray subparts = shape["trianglesSubparts"].asArray();
        ASSERT_EQ(n, subparts.getSize());
        for (int i = 0; i < n; i++)
        {
            EXPECT_EQ("0,0,0,0,0,0,0,0,2,2,2,0", zvTest::reals(subparts[i].asObject()["transform"].asVec(12), 12));
        }
    }
}

// An old type number that implied a vector width is split in two: 5, 6 and 7 all become type 4,
// with 2, 3 and 4 elements. Type 1 keeps its number and gets a count of 4. The numbers 9 and -1
// have no mapping, so they stay as they are with a count of 0 and a message is reported.
TEST(zvPatchSet3To5Test, VertexDeclarationTypesSplitIntoTypeAndCount)
{
    struct Row
    {
        int type, newType, count;
        bool asserts;
    };
    const Row rows[] = {{6, 4, 3, false}, {1, 1, 4, false}, {0, 0, 0, false}, {5, 4, 2, false},
                        {7, 4, 4, false}, {9, 9, 0, true},  {-1, -1, 0, true}};
    PatchTestWorld w;
    w.addClass("zvxVertexDescriptionElementDecl", 1, ZV_NULL,
               {{"type", "int"}, {"usage", "int"}, {"byteOffset", "int"}, {"byteStride", "int"}});
    std::vector<zvDataObject> decls;
    for (const Row& r : rows)
    {
        decls.push_back(w.newObject("zvxVertexDescriptionElementDecl"));
        decls.back()["type"].setInt(r.type);
    }
    std::string reports;
    ASSERT_EQ(ZV_SUCCESS, w.patch({registerCommonPatchesSet05}, reports)) << reports;
    // All rows share one run, so the messages add up in one string. The 2 stands for the rows 9
    // and -1; another unmapped type in the table would raise it.
    EXPECT_EQ(2, zvTest::occurrences(reports, "[0x5BCA7459]")) << reports;
    for (size_t i = 0; i < decls.size(); i++)
    {
        SCOPED_TRACE(rows[i].type);
        EXPECT_EQ(rows[i].newType, decls[i]["type"].asInt());
        EXPECT_EQ(rows[i].count, decls[i]["numElements"].asInt());
    }
}

TEST(zvPatchSet3To5Test, MotionStatesRunAtFullTime)
{
    PatchTestWorld w;
    w.addClass("zvMotionState", 0, ZV_NULL, {{"objectRadius", "real"}});
    zvDataObject state = w.newObject("zvMotionState");
    std::string reports;
    ASSERT_EQ(ZV_SUCCESS, w.patch({registerCommonPatchesSet05}, reports)) << reports;
    EXPECT_EQ("", reports);
    // 0x3F800000 is the bit pattern of 1.0f; a member left at zero would give 0.
    EXPECT_EQ(0x3F800000u, zvTest::bitsOf(state["timeFactor"].asReal()));
}

// The message is given per object, not per class, so three objects give three. It does not stop
// the run: the result is still ZV_SUCCESS, the version moves on to 1, and data shrinks from seven
// ints to five zeros. The second and third objects are there to be counted.
TEST(zvPatchSet3To5Test, SimpleContactInfosAssertOncePerObject)
{
    PatchTestWorld w;
    w.addClass("zvpSimpleContactConstraintDataInfo", 0, ZV_NULL, {{"data", "int[7]"}});
    zvDataObject a = w.newObject("zvpSimpleContactConstraintDataInfo");
    zvDataObject b = w.newObject("zvpSimpleContactConstraintDataInfo");
    zvDataObject c = w.newObject("zvpSimpleContactConstraintDataInfo");
    std::string reports;
    ASSERT_EQ(ZV_SUCCESS, w.patch({registerPhysicsPatchesSet05}, reports)) << reports;
    EXPECT_EQ(3, zvTest::occurrences(reports, "[0x0AD83433]")) << reports;
    EXPECT_EQ(1, a.getClass().getVersion());
    EXPECT_EQ("0,0,0,0,0", zvTest::ints(a["data"].asArray()));
}

TEST(zvPatchSet3To5Test, WorldConstructionRecordsPassTheSplitPipelineVersions)
{
    PatchTestWorld w;
    w.addClass("zvpWorldCinfo", 8, ZV_NULL,
               {{"maxSectorsPerCollideTask", "int"}, {"maxEntriesPerToiCollideTask", "int"}, {"gravity", "vec4"}});
    // The two task limits of version 8 are left unset, so the 2, 4, -1 and -1 expected below come
    // from the patches and not from stored data.
    zvDataObject info = w.newObject("zvpWorldCinfo");
    std::string reports;
    ASSERT_EQ(ZV_SUCCESS, w.patch({registerPhysicsPatchesSet05}, reports)) << reports;
    EXPECT_EQ("", reports);
    EXPECT_EQ(11, info.getClass().getVersion());
    EXPECT_EQ(0, info["useHybridBroadphase"].asInt());
    EXPECT_EQ(2, info["maxSectorsPerMidphaseCollideTask"].asInt());
    EXPECT_EQ(4, info["maxSectorsPerNarrowphaseCollideTask"].asInt());
    EXPECT_EQ(-1, info["maxEntriesPerToiMidphaseCollideTask"].asInt());
    EXPECT_EQ(-1, info["maxEntriesPerToiNarrowphaseCollideTask"].asInt());
    // The first two names are members of version 8. The other four are not declared there, so a
    // step that adds one of them on the way to version 11 needs a later one that takes it away.
    for (const char* gone : {"maxSectorsPerCollideTask", "maxEntriesPerToiCollideTask",
                             "BETA_useSplitCollisionPipelineOnCpu", "BETA_useSplitCollisionPipelineOnSpu",
                             "BETA_useSplitCollisionPipelineForTois", "useSplitCollisionPipelineOnCpu"})
    {
        EXPECT_FALSE(info.hasMember(gone)) << gone;
    }
}
