/*
 * Checks patch sets 7 and 8 on small worlds, where many steps move data between objects or pack
 * several members into one. A test declares the classes at the version that the step starts from,
 * stores chosen values, runs the register functions through w.patch and compares the values read
 * back through the same handles. Tables of rows hold stored and expected numbers, including ones
 * outside the normal range, so that masks and fall-backs are fixed as well as the plain cases.
 * Messages land in reports, which has to stay empty except where a conversion is known to
 * complain.
 */
#include "zvPatchTestWorld.h"

#include <Common/Compat/Patches/zvPatchSets.h>

#include <gtest/gtest.h>

#include <cstring>
#include <limits>

using zvTest::PatchTestWorld;

// None of the members checked below exists at version 22, so their values come from the record
// itself: two null references and an up vector along z.
TEST(zvPatchSet7To8Test, CostModifiersOfOlderCharactersStartNull)
{
    PatchTestWorld w;
    w.addClass("zvaiCharacter", 22, ZV_NULL, {{"radius", "real"}});
    zvDataObject c = w.newObject("zvaiCharacter");
    std::string reports;
    ASSERT_EQ(ZV_SUCCESS, w.patch({registerAiPatchesSet08}, reports)) << reports;
    EXPECT_EQ("", reports);
    EXPECT_EQ(23, c.getClass().getVersion());
    EXPECT_TRUE(c["costModifier"].asObject().isNull());
    EXPECT_TRUE(c["volumeCostModifier"].asObject().isNull());
    EXPECT_EQ("0,0,1,0", zvTest::reals(c["up"].asVec4(), 4));
}

TEST(zvPatchSet7To8Test, AvoidanceSwitchBecomesAMask)
{
    PatchTestWorld w;
    w.addClass("zvaiCharacter", 20, ZV_NULL, {{"avoidanceEnabled", "byte"}});
    // A switch becomes a set of bits: 0 stays 0, and 1 turns on the lowest three, which is 7. The
    // stored 5 gives 7 as well, so the old value is tested for being nonzero and not copied or
    // shifted.
    const int stored[] = {0, 1, 5};
    const int mask[] = {0, 7, 7};
    std::vector<zvDataObject> characters;
    for (int s : stored)
    {
        characters.push_back(w.newObject("zvaiCharacter"));
        characters.back()["avoidanceEnabled"].setInt(s);
    }
    std::string reports;
    ASSERT_EQ(ZV_SUCCESS, w.patch({registerAiPatchesSet07}, reports)) << reports;
    EXPECT_EQ("", reports);
    for (int i = 0; i < 3; i++)
    {
        EXPECT_EQ(mask[i], characters[i]["avoidanceEnabledMask"].asInt()) << stored[i];
        EXPECT_FALSE(characters[i].hasMember("avoidanceEnabled"));
    }
}

// The transform leaves the instance for a new reference frame object, and the cut information
// leaves the edges for an array on the instance. Instance a has data for both moves; b has no
// edges and an unset transform, yet must still get a frame and an empty cuttingInfo.
TEST(zvPatchSet7To8Test, EachInstanceGetsItsOwnReferenceFrameAndCuttingInfo)
{
    PatchTestWorld w;
    w.addClass("zvaiNavMeshEdge", 5, ZV_NULL, {{"a", "int"}, {"cutInfo", "byte"}});
    w.addClass("zvaiNavMeshInstance", 0, ZV_NULL,
               {{"transform", "vec16"}, {"ownedEdges", "array:struct:zvaiNavMeshEdge"}});
    zvDataObject a = w.newObject("zvaiNavMeshInstance");
    zvDataObject b = w.newObject("zvaiNavMeshInstance");
    zvReal t[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 4, 5, 6, 1};
    a["transform"].setVec(t, 16);
    const zvDataArray edges = a["ownedEdges"].asArray();
    edges.setSize(3);
    // 255 is the largest value of the old byte and becomes 65535, the largest of 16 bits, so it
    // stays the top value after widening. The ordinary numbers 0 and 7 keep their value.
    const int cuts[] = {255, 0, 7};
    for (int i = 0; i < 3; i++)
    {
        edges[i].asObject()["cutInfo"].setInt(cuts[i]);
    }

    std::string reports;
    ASSERT_EQ(ZV_SUCCESS, w.patch({registerAiPatchesSet07}, reports)) << reports;
    EXPECT_EQ("", reports);
    EXPECT_EQ(2, a.getClass().getVersion());
    const zvDataObject fa = a["referenceFrame"].asObject();
    const zvDataObject fb = b["referenceFrame"].asObject();
    ASSERT_FALSE(fa.isNull());
    ASSERT_FALSE(fb.isNull());
    // The frames must be two objects. If the instances shared one, moving the first would move the
    // second too.
    EXPECT_NE(fa.getImplementation(), fb.getImplementation());
    EXPECT_STREQ("zvaiReferenceFrame", fa.getClass().getName());
    EXPECT_EQ(zvTest::reals(t, 16), zvTest::reals(fa["transform"].asVec16(), 16));
    EXPECT_EQ("0,0,0,0", zvTest::reals(fa["linearVelocity"].asVec4(), 4));
    EXPECT_FALSE(a.hasMember("transform"));
    EXPECT_EQ("65535,0,7", zvTest::ints(a["cuttingInfo"].asArray()));
    EXPECT_EQ("", zvTest::ints(b["cuttingInfo"].asArray()));
    // The member is gone from the edge class too. So its values must be collected for the
    // instances before the edges lose it, an order that the patches have to keep across two
    // classes.
    EXPECT_EQ(-1, zvDataClass(w.m_world->findClass("zvaiNavMeshEdge")).getMemberIndexByName("cutInfo"));
}

// Two lists merge into one. The two local settings come first and in order, with a material of 0,
// and the three map entries follow with their own material and simplification settings. What a map
// entry lacks, the slope and the edge matching, is filled in from the enclosing settings.
TEST(zvPatchSet7To8Test, MaterialMapEntriesFollowTheLocalSettingsAsOverrides)
{
    PatchTestWorld w;
    w.addClass("zvAabb", 0, ZV_NULL, {{"min", "vec4"}, {"max", "vec4"}});
    w.addClass("zvaiNavMeshSimplificationUtilsSettings", 10, ZV_NULL, {{"maxArea", "real"}});
    w.addClass("zvaiNavMeshGenerationSettingsEdgeMatchingParameters", 3, ZV_NULL, {{"maxStepHeight", "real"}});
    w.addClass("zvaiNavMeshGenerationSettingsLocalSettings", 1, ZV_NULL,
               {{"simplificationSettings", "struct:zvaiNavMeshSimplificationUtilsSettings"},
                {"maxWalkableSlope", "real"},
                {"edgeMatchingParams", "struct:zvaiNavMeshGenerationSettingsEdgeMatchingParameters"}});
    w.addClass("zvaiNavMeshGenerationSettingsMaterialSimplificationSettingsPair", 0, ZV_NULL,
               {{"materialIndex", "int"}, {"simplificationSettings", "struct:zvaiNavMeshSimplificationUtilsSettings"}});
    w.addClass(
        "zvaiNavMeshGenerationSettings", 18, ZV_NULL,
        {{"maxWalkableSlope", "real"},
         {"edgeMatchingParams", "struct:zvaiNavMeshGenerationSettingsEdgeMatchingParameters"},
         {"localSettings", "array:struct:zvaiNavMeshGenerationSettingsLocalSettings"},
         {"materialSettingsMap", "array:struct:zvaiNavMeshGenerationSettingsMaterialSimplificationSettingsPair"}});
    zvDataObject s = w.newObject("zvaiNavMeshGenerationSettings");
    s["maxWalkableSlope"].setReal(0.75f);
    s["edgeMatchingParams"].asObject()["maxStepHeight"].setReal(0.25f);
    const zvDataArray local = s["localSettings"].asArray();
    local.setSize(2);
    for (int i = 0; i < 2; i++)
    {
        // Slopes of 1 and 2 differ from the 0.75 of the enclosing settings, so an entry that took
        // its slope from the wrong place stands out.
        local[i].asObject()["maxWalkableSlope"].setReal(zvReal(i + 1));
    }
    const zvDataArray map = s["materialSettingsMap"].asArray();
    map.setSize(3);
    for (int i = 0; i < 3; i++)
    {
        // Materials 20 to 22 go with areas 100 to 102, so a mix-up between entries shows in both
        // numbers.
        map[i].asObject()["materialIndex"].setInt(20 + i);
        map[i].asObject()["simplificationSettings"].asObject()["maxArea"].setReal(zvReal(100 + i));
    }

    std::string reports;
    ASSERT_EQ(ZV_SUCCESS, w.patch({registerAiPatchesSet07}, reports)) << reports;
    EXPECT_EQ("", reports);
    EXPECT_EQ(20, s.getClass().getVersion());
    EXPECT_FALSE(s.hasMember("materialSettingsMap"));
    // The element class was renamed and given its material before the entries were added.
    const zvDataArray overrides = s["overrideSettings"].asArray();
    ASSERT_EQ(5, overrides.getSize());
    EXPECT_STREQ("zvaiNavMeshGenerationSettingsOverrideSettings", overrides.getClass().getName());
    for (int i = 0; i < 5; i++)
    {
        const zvDataObject o = overrides[i].asObject();
        if (i < 2)
        {
            EXPECT_EQ(zvReal(i + 1), o["maxWalkableSlope"].asReal());
            EXPECT_EQ(0, o["material"].asInt());
            continue;
        }
        // Undoes the offset of the two local settings: override 2 is map entry 0 and holds
        // material 20, override 4 is map entry 2 and holds 22.
        EXPECT_EQ(20 + i - 2, o["material"].asInt());
        EXPECT_EQ(0.75f, o["maxWalkableSlope"].asReal());
        EXPECT_EQ(0.25f, o["edgeMatchingParams"].asObject()["maxStepHeight"].asReal());
        EXPECT_EQ(zvReal(100 + i - 2), o["simplificationSettings"].asObject()["maxArea"].asReal());
    }
}

// The word takes one bit of the type, two bits of the striding type above it and the number of
// materials from bit 3 up. For 1, 2 and 5 that is 1 + 4 + 40 = 45. Excess bits are dropped: 3, 7
// and 1 give 1 + 6 + 8 = 15. The word has 16 bits, so 13 remain for the materials, and 0x2000 is
// shifted out entirely and leaves 0.
TEST(zvPatchSet7To8Test, SubpartFieldsPackIntoOneWord)
{
    struct Row
    {
        int type, striding, materials, packed;
    };
    const Row rows[] = {{1, 2, 5, 45}, {0, 0, 0, 0}, {3, 7, 1, 15}, {0, 0, 0x2000, 0}, {-1, -1, -1, 0xFFFF}};
    PatchTestWorld w;
    w.addClass("zvpExtendedMeshShapeSubpart", 2, ZV_NULL,
               {{"type", "int"}, {"materialIndexStridingType", "int"}, {"numMaterials", "int"}});
    std::vector<zvDataObject> parts;
    for (const Row& r : rows)
    {
        parts.push_back(w.newObject("zvpExtendedMeshShapeSubpart"));
        parts.back()["type"].setInt(r.type);
        parts.back()["materialIndexStridingType"].setInt(r.striding);
        parts.back()["numMaterials"].setInt(r.materials);
    }
    std::string reports;
    ASSERT_EQ(ZV_SUCCESS, w.patch({registerPhysicsPatchesSet07}, reports)) << reports;
    EXPECT_EQ("", reports);
    for (size_t i = 0; i < parts.size(); i++)
    {
        EXPECT_EQ(rows[i].packed, parts[i]["typeAndFlags"].asInt()) << i;
        EXPECT_EQ(0, parts[i]["shapeInfo"].asInt());
        EXPECT_FALSE(parts[i].hasMember("numMaterials"));
    }
}

TEST(zvPatchSet7To8Test, ConvexTransformMatricesBecomeQuaternionTransformsThenLoseTheirPadding)
{
    // A null set7 means that the rotation has no result worth comparing, and asserts says whether
    // messages are expected. The flag is checked both ways, so an unexpected message fails a row
    // just as a missing one does.
    struct Row
    {
        zvReal matrix[16];
        const char* set7;
        bool asserts;
    };
    const Row rows[] = {
        {{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 1, 2, 3, 1}, "1,2,3,1,0,0,0,1,1,1,1,1", false},
        // Half a turn about z: the trace is not positive.
        {{-1, 0, 0, 0, 0, -1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}, "0,0,0,1,0,0,1,0,1,1,1,1", false},
        // A quarter turn about x.
        {{1, 0, 0, 0, 0, 0, 1, 0, 0, -1, 0, 0, 0, 0, 0, 0}, "0,0,0,0,0.707107,0,0,0.707107,1,1,1,1", false},
        // No rotation to be had: reported and used anyway.
        {{std::numeric_limits<zvReal>::quiet_NaN(), 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 7, 8, 9, 1}, ZV_NULL, true},
    };
    for (const Row& r : rows)
    {
        // Each row gets a world of its own, so that reports holds the messages of that one matrix.
        PatchTestWorld w;
        w.addClass("zvpConvexShape", 0, ZV_NULL, {{"radius", "real"}});
        w.addClass("zvpConvexTransformShape", 0, "zvpConvexShape", {{"transform", "vec16"}});
        zvDataObject shape = w.newObject("zvpConvexTransformShape");
        shape["transform"].setVec(r.matrix, 16);
        std::string reports;
        ASSERT_EQ(ZV_SUCCESS, w.patch({registerPhysicsPatchesSet07}, reports)) << reports;
        EXPECT_EQ(r.asserts, reports.find("0x70DC41CC") != std::string::npos) << reports;
        EXPECT_EQ(r.asserts,
                  reports.find("zvRotationf used for zvQuaternionf construction is invalid.") != std::string::npos);
        if (r.set7)
        {
            // The result lists translation, quaternion and scale, four reals each. The fourth real
            // of the translation is taken from the end of the matrix: the first row stores a 1
            // there and the quarter turn a 0, and both come through. Half a turn about z gives the
            // quaternion 0,0,1,0, whose last part is zero, so it cannot be found by dividing by
            // that part.
            EXPECT_EQ(r.set7, zvTest::reals(shape["transform"].asVec12(), 12));
        }
        else
        {
            // A matrix with NaN gives no usable quaternion, so just the first four reals are
            // compared. The translation must survive a failed rotation.
            EXPECT_EQ("7,8,9,1", zvTest::reals(shape["transform"].asVec12(), 4));
        }
        EXPECT_EQ(1, shape.getClass().getVersion());
    }

    PatchTestWorld w;
    w.addClass("zvpConvexShape", 0, ZV_NULL, {{"radius", "real"}});
    w.addClass("zvpConvexTransformShape", 1, "zvpConvexShape", {{"transform", "vec12"}});
    zvDataObject shape = w.newObject("zvpConvexTransformShape");
    // Starts at version 1, the layout that set 7 leaves behind. The 9 and the 7 sit in the fourth
    // places of translation and scale, where they are padding, and both must be 0 afterwards. The
    // 1 that ends the quaternion is real data and stays.
    const zvReal stored[12] = {1, 2, 3, 9, 0, 0, 0, 1, 1, 1, 1, 7};
    shape["transform"].setVec(stored, 12);
    std::string reports;
    ASSERT_EQ(ZV_SUCCESS, w.patch({registerPhysicsPatchesSet08}, reports)) << reports;
    EXPECT_EQ("", reports);
    EXPECT_EQ("1,2,3,0,0,0,0,1,1,1,1,0", zvTest::reals(shape["transform"].asVec12(), 12));
    EXPECT_EQ("0,0,0,0", zvTest::reals(shape["extraScale"].asVec4(), 4));
}

// The path type carries over as it is except for 2, which becomes 3; even the unusual 5 passes
// unchanged. The line-of-sight flag is 1 for a stored 1 and 0 for anything else, so 2 and -1 both
// give 0 and the test is for equality, not for being nonzero.
TEST(zvPatchSet7To8Test, PathSearchParametersMapTheirFlags)
{
    struct Row
    {
        int outputPathType, checkForLineOfSight, outputPathFlags, lineOfSightFlags;
    };
    // The default 1 of the line-of-sight flags is always overwritten.
    const Row rows[] = {{2, 1, 3, 1}, {0, 0, 0, 0}, {1, 2, 1, 0}, {5, -1, 5, 0}};
    PatchTestWorld w;
    w.addClass("zvaiNavMeshPathSearchParameters", 3, ZV_NULL,
               {{"outputPathType", "byte"}, {"checkForLineOfSight", "byte"}});
    std::vector<zvDataObject> params;
    for (const Row& r : rows)
    {
        params.push_back(w.newObject("zvaiNavMeshPathSearchParameters"));
        params.back()["outputPathType"].setInt(r.outputPathType);
        params.back()["checkForLineOfSight"].setInt(r.checkForLineOfSight);
    }
    std::string reports;
    ASSERT_EQ(ZV_SUCCESS, w.patch({registerAiPatchesSet08}, reports)) << reports;
    EXPECT_EQ("", reports);
    for (size_t i = 0; i < params.size(); i++)
    {
        EXPECT_EQ(6, params[i].getClass().getVersion());
        EXPECT_EQ(rows[i].outputPathFlags, params[i]["outputPathFlags"].asInt()) << i;
        EXPECT_EQ(rows[i].lineOfSightFlags, params[i]["lineOfSightFlags"].asInt()) << i;
        EXPECT_FALSE(params[i].hasMember("outputPathType"));
    }
}

TEST(zvPatchSet7To8Test, BroadphaseTypeThreeBecomesTwo)
{
    PatchTestWorld w;
    w.addClass("zvpWorldCinfo", 16, ZV_NULL, {{"broadPhaseType", "int"}, {"autoUpdateKdTree", "byte"}});
    // Type 3 is what set 6 gives a world with just the kd-tree switch on. It now joins 2, the
    // number used for hybrid, while 0, 1 and 2 stay the same. The version moves to 17 for all
    // four, changed or not.
    const int stored[] = {3, 0, 1, 2};
    const int expected[] = {2, 0, 1, 2};
    std::vector<zvDataObject> infos;
    for (int s : stored)
    {
        infos.push_back(w.newObject("zvpWorldCinfo"));
        infos.back()["broadPhaseType"].setInt(s);
    }
    std::string reports;
    ASSERT_EQ(ZV_SUCCESS, w.patch({registerPhysicsPatchesSet08}, reports)) << reports;
    EXPECT_EQ("", reports);
    for (int i = 0; i < 4; i++)
    {
        EXPECT_EQ(expected[i], infos[i]["broadPhaseType"].asInt());
        EXPECT_EQ(17, infos[i].getClass().getVersion());
    }
}

// The single number of properties moves into the flags of a whole construction info. The material
// index was not stored before and must read -1, because 0 would name a real index.
TEST(zvPatchSet7To8Test, VolumeConstructionPropertiesMoveIntoTheDefaultInfo)
{
    PatchTestWorld w;
    w.addClass("zvaiNavVolumeGenerationSettingsMaterialConstructionInfo", 1, ZV_NULL,
               {{"materialIndex", "int"}, {"flags", "int"}, {"resolution", "int"}});
    w.addClass("zvaiNavVolumeGenerationSettings", 7, ZV_NULL, {{"defaultConstructionProperties", "int"}});
    zvDataObject s = w.newObject("zvaiNavVolumeGenerationSettings");
    s["defaultConstructionProperties"].setInt(6);
    std::string reports;
    ASSERT_EQ(ZV_SUCCESS, w.patch({registerAiPatchesSet08}, reports)) << reports;
    EXPECT_EQ("", reports);
    const zvDataObject info = s["defaultConstructionInfo"].asObject();
    EXPECT_EQ(6, info["flags"].asInt());
    EXPECT_EQ(-1, info["materialIndex"].asInt());
    EXPECT_FALSE(s.hasMember("defaultConstructionProperties"));
}

// Two shape classes are put in above zvpShape, so its chain becomes zvpShape, zvpShapeBase,
// zvcdShape. The breakable shape's reference has to survive that and still lead to the same
// object, and an unset one stays null. Neither of the two upper classes is declared here, so they
// have to come from the geometry and physics sets run together.
TEST(zvPatchSet7To8Test, BreakableShapesPointAtTheGenericShape)
{
    PatchTestWorld w;
    w.addClass("zvReferencedObject", 0, ZV_NULL, {});
    w.addClass("zvpShape", 0, "zvReferencedObject", {{"userData", "int"}});
    w.addClass("zvpBreakableShape", 0, "zvReferencedObject", {{"physicsShape", "pointer:zvpShape"}});
    zvDataObject shape = w.newObject("zvpShape");
    zvDataObject breakable = w.newObject("zvpBreakableShape");
    zvDataObject bare = w.newObject("zvpBreakableShape");
    breakable["physicsShape"].setObject(shape);
    std::string reports;
    ASSERT_EQ(ZV_SUCCESS, w.patch({registerGeometryPatchesSet08, registerPhysicsPatchesSet08}, reports)) << reports;
    EXPECT_EQ("", reports);
    EXPECT_EQ(shape.getImplementation(), breakable["physicsShape"].asObject().getImplementation());
    EXPECT_TRUE(bare["physicsShape"].asObject().isNull());
    EXPECT_STREQ("zvcdShape", w.m_world->findClass("zvpShapeBase")->getParent()->getName());
    EXPECT_STREQ("zvpShapeBase", w.m_world->findClass("zvpShape")->getParent()->getName());
}
