/*
 * Checks patch set 6 on small worlds: members that change type while keeping their contents,
 * switches folded into one value, and records whose data is reset with a message. The usual path
 * is to declare classes at their old version, fill objects, run the register functions through
 * w.patch and read the same handles again. Two functions that set 6 supplies are run by records of
 * set 5, so the file keeps a little table of such records and its own register function for them.
 * Those records add no members, so their tests must declare source and target members themselves.
 */
#include "zvPatchTestWorld.h"

#include <Common/Compat/Patches/zvPatchFunctions.h>
#include <Common/Compat/Patches/zvPatchSets.h>

#include <Support/zvTestSupport.h>

#include <gtest/gtest.h>

#include <cstring>

using zvTest::PatchTestWorld;

namespace
{
    // Copies the bytes because reading a float through an integer pointer breaks the aliasing
    // rules. The bits allow an exact comparison with a hexadecimal constant.
    zvUint32 bitsOf(zvReal r)
    {
        zvUint32 b;
        std::memcpy(&b, &r, sizeof(b));
        return b;
    }

    // The set 5 records that run the two functions set 6 supplies, as the
    // catalogue will hold them.
    const zvVersionPatchManager::FunctionPatch s_stability = {"zvpHingeConstraintDataAtoms_0_to_1",
                                                              commonConstraintDataAtomsStabilityUpgrade};
    // Shares its function with the hinge record above. The function goes by the members it finds
    // in the atoms, so one body can serve both classes.
    const zvVersionPatchManager::FunctionPatch s_ragdollStability = {"zvpRagdollConstraintDataAtoms_0_to_1",
                                                                     commonConstraintDataAtomsStabilityUpgrade};
    const zvVersionPatchManager::FunctionPatch s_displayBinding = {"zvpDisplayBindingDataRigidBody_1_to_2",
                                                                   zvpDisplayBindingDataRigidBody_1_to_2};
    // Every level of these tables refers to the next by address. They are constants at namespace
    // scope, so the pointers stay valid for the whole test run.
    const zvVersionPatchManager::PatchInfo::Component s_stabilityComponents[] = {
        {zvVersionPatchManager::PATCH_FUNCTION, &s_stability}};
    const zvVersionPatchManager::PatchInfo::Component s_ragdollComponents[] = {
        {zvVersionPatchManager::PATCH_FUNCTION, &s_ragdollStability}};
    const zvVersionPatchManager::PatchInfo::Component s_displayComponents[] = {
        {zvVersionPatchManager::PATCH_FUNCTION, &s_displayBinding}};
    // A record gives the old and new class name, the old and new version, the component array and
    // its length. The names are equal here since nothing is renamed, and the closing 1 has to
    // follow the length of the array before it.
    const zvVersionPatchManager::PatchInfo s_set5Records[] = {
        {"zvpHingeConstraintDataAtoms", "zvpHingeConstraintDataAtoms", 0, 1, s_stabilityComponents, 1},
        {"zvpRagdollConstraintDataAtoms", "zvpRagdollConstraintDataAtoms", 0, 1, s_ragdollComponents, 1},
        {"zvpDisplayBindingDataRigidBody", "zvpDisplayBindingDataRigidBody", 1, 2, s_displayComponents, 1},
    };

    // Has the same shape as the register functions of the real sets, so w.patch takes it in their
    // place.
    void registerSet5Users(zvVersionPatchManager& man)
    {
        // The loop variable must stay a reference: addPatch gets its address, which has to be that
        // of the table entry. With a copy it would point at a local that ends with each pass.
        for (const zvVersionPatchManager::PatchInfo& p : s_set5Records)
        {
            man.addPatch(&p);
        }
    }
} // namespace

// The new values are the upper 16 bits of the 32-bit floats, not IEEE half floats: 1.0f is
// 0x3F800000 and gives 0x3F80, or 16256, where an IEEE half would be 0x3C00. The lower bits are
// cut off and not rounded, as 65504.0f shows: 0x477FE000 gives 0x477F, or 18303, where rounding
// would give 18304. Negative zero keeps its sign bit and becomes 32768, so the results read as
// unsigned.
TEST(zvPatchSet6Test, Half8QuadsBecomeTheUpperHalvesOfTheirBits)
{
    PatchTestWorld w;
    w.addClass("zvHalf8", 1, ZV_NULL, {{"quad", "real[8]"}});
    zvDataObject h = w.newObject("zvHalf8");
    const zvReal quad[8] = {1.0f, -2.5f, 0.0f, 0.5f, -0.0f, 65504.0f, 1.0e-3f, 3.0f};
    h["quad"].setVec(quad, 8);

    std::string reports;
    ASSERT_EQ(ZV_SUCCESS, w.patch({registerCommonPatchesSet06}, reports)) << reports;
    EXPECT_EQ("", reports);
    EXPECT_EQ(2, h.getClass().getVersion());
    EXPECT_FALSE(h.hasMember("quad"));
    EXPECT_EQ("16256,49184,0,16128,32768,18303,14979,16448", zvTest::ints(h["halfs"].asArray()));
    EXPECT_EQ(0x3F80, h["halfs"].asArray()[0].asInt());
    EXPECT_EQ(0xC020, h["halfs"].asArray()[1].asInt());
}

TEST(zvPatchSet6Test, ReferenceMovesKeepTheObjectAndANullStaysNull)
{
    struct Row
    {
        const char* cls;
        int version;
        const char* member;
    };
    // These six classes get the same treatment: a reference member is replaced under its own name
    // and the version rises by one. Each starts at the version its record expects, and a class at
    // another version would not meet the step under test.
    const Row rows[] = {{"zvxMaterial", 1, "extraData"},
                        {"zvMemoryResourceHandle", 2, "variant"},
                        {"zvxMaterialTextureStage", 0, "texture"},
                        {"zvRootLevelContainerNamedVariant", 0, "variant"},
                        {"zvxAttribute", 0, "value"},
                        {"zvxNode", 1, "object"}};
    for (const Row& r : rows)
    {
        SCOPED_TRACE(r.cls);
        PatchTestWorld w;
        w.addClass("zvReferencedObject", 0, ZV_NULL, {{"memSizeAndFlags", "int"}});
        w.addClass(r.cls, r.version, ZV_NULL, {{r.member, "pointer:zvReferencedObject"}});
        zvDataObject target = w.newObject("zvReferencedObject");
        zvDataObject held = w.newObject(r.cls);
        zvDataObject empty = w.newObject(r.cls);
        held[r.member].setObject(target);

        std::string reports;
        ASSERT_EQ(ZV_SUCCESS, w.patch({registerCommonPatchesSet06}, reports)) << reports;
        EXPECT_EQ("", reports);
        EXPECT_EQ(r.version + 1, held.getClass().getVersion());
        // Compares the identity of the object, since a copy with equal contents would break other
        // references to the same target.
        EXPECT_EQ(target.getImplementation(), held[r.member].asObject().getImplementation());
        EXPECT_TRUE(empty[r.member].asObject().isNull());
        // While the member is replaced the old value is held under an old_ prefix. A leftover
        // would mean that the step stopped before its clean-up.
        EXPECT_FALSE(held.hasMember((std::string("old_") + r.member).c_str()));
        // The target is still stored in held at this point, yet the expected count is 1. So the
        // external count reflects the local handle and not the member, and a higher number would
        // mean that the patch kept a handle of its own.
        EXPECT_EQ(1, target.getImplementation()->getExternalReferenceCount());
    }
}

// The elements change from pointers to structs held in the array itself, so the fields of each
// pointed-to object have to be carried into the slot with the same index. The empty run shows that
// the element type changes even without elements.
TEST(zvPatchSet6Test, ArrayMovesKeepTheElementsInOrderAsStructs)
{
    for (int n : {3, 0})
    {
        SCOPED_TRACE(n);
        PatchTestWorld w;
        w.addClass("zvClassEnum", 0, ZV_NULL, {{"name", "string"}, {"flags", "int"}});
        w.addClass("zvClass", 0, ZV_NULL, {{"declaredEnums", "array:pointer:zvClassEnum"}});
        zvDataObject cls = w.newObject("zvClass");
        const char* names[3] = {"first", "second", "third"};
        const zvDataArray old = cls["declaredEnums"].asArray();
        old.setSize(n);
        for (int i = 0; i < n; i++)
        {
            zvDataObject e = w.newObject("zvClassEnum");
            e["name"].setString(names[i]);
            // The flags run from 10 to 12, so they can be mistaken neither for an index nor for a
            // zero default.
            e["flags"].setInt(i + 10);
            old[i].setObject(e);
        }

        std::string reports;
        ASSERT_EQ(ZV_SUCCESS, w.patch({registerCommonPatchesSet06}, reports)) << reports;
        EXPECT_EQ("", reports);
        const zvDataArray enums = cls["declaredEnums"].asArray();
        ASSERT_EQ(n, enums.getSize());
        EXPECT_TRUE(enums.getType()->isClass());
        for (int i = 0; i < n; i++)
        {
            EXPECT_STREQ(names[i], enums[i].asObject()["name"].asString());
            EXPECT_EQ(i + 10, enums[i].asObject()["flags"].asInt());
        }
    }
}

TEST(zvPatchSet6Test, BroadphaseSwitchesFoldIntoOneType)
{
    // Three switches and the single type they fold into. With hybrid set the type is 1 if
    // standalone is set too and 2 if not, whatever the kd-tree switch says. Without hybrid the
    // kd-tree gives 3 and everything else 0. So the row 1,1,0 gives 2, and standalone alone,
    // 0,0,1, gives 0.
    struct Row
    {
        int kdTree, hybrid, standalone, type;
    };
    // Hybrid wins over the kd-tree.
    const Row rows[] = {{0, 1, 1, 1}, {0, 1, 0, 2}, {1, 0, 0, 3}, {0, 0, 0, 0},
                        {1, 1, 0, 2}, {1, 1, 1, 1}, {0, 0, 1, 0}};
    PatchTestWorld w;
    w.addClass("zvpWorldCinfo", 13, ZV_NULL,
               {{"useKdTree", "byte"},
                {"useMultipleTree", "byte"},
                {"treeUpdateType", "int"},
                {"useHybridBroadphase", "byte"},
                {"standaloneBroadphase", "byte"},
                {"BETA_useSplitCollisionPipelineOnCpu", "byte"},
                {"BETA_useSplitCollisionPipelineOnSpu", "byte"},
                {"BETA_useSplitCollisionPipelineForTois", "byte"}});
    std::vector<zvDataObject> infos;
    for (const Row& r : rows)
    {
        infos.push_back(w.newObject("zvpWorldCinfo"));
        infos.back()["useKdTree"].setInt(r.kdTree);
        infos.back()["useHybridBroadphase"].setInt(r.hybrid);
        infos.back()["standaloneBroadphase"].setInt(r.standalone);
    }
    std::string reports;
    ASSERT_EQ(ZV_SUCCESS, w.patch({registerPhysicsPatchesSet06}, reports)) << reports;
    EXPECT_EQ("", reports);
    for (size_t i = 0; i < infos.size(); i++)
    {
        EXPECT_EQ(rows[i].type, infos[i]["broadPhaseType"].asInt()) << i;
        EXPECT_EQ(15, infos[i].getClass().getVersion());
        EXPECT_FALSE(infos[i].hasMember("useHybridBroadphase"));
    }
}

// A block keeps the x values of four points in one vector, then their y and their z values. The
// new class has the same layout as an array of three vectors, so x, y and z become vertices 0, 1
// and 2 with their lanes in order. The new element class is not declared here and has to come from
// the two registered sets.
TEST(zvPatchSet6Test, ConvexVerticesBlocksBecomeTransposedPoints)
{
    PatchTestWorld w;
    w.addClass("zvpConvexVerticesShapeFourVectors", 0, ZV_NULL, {{"x", "vec4"}, {"y", "vec4"}, {"z", "vec4"}});
    w.addClass("zvpConvexVerticesShape", 3, ZV_NULL,
               {{"rotatedVertices", "array:struct:zvpConvexVerticesShapeFourVectors"}});
    zvDataObject shape = w.newObject("zvpConvexVerticesShape");
    const zvDataArray blocks = shape["rotatedVertices"].asArray();
    blocks.setSize(2);
    for (int b = 0; b < 2; b++)
    {
        const char* rows[3] = {"x", "y", "z"};
        for (int r = 0; r < 3; r++)
        {
            // The number encodes its position as block * 100 + row * 10 + lane. The third lane of
            // y in the second block is 112, so a swapped row, lane or block shows up in the
            // failure text.
            const zvReal v[4] = {zvReal(b * 100 + r * 10), zvReal(b * 100 + r * 10 + 1), zvReal(b * 100 + r * 10 + 2),
                                 zvReal(b * 100 + r * 10 + 3)};
            blocks[b].asObject()[rows[r]].setVec(v, 4);
        }
    }
    std::string reports;
    ASSERT_EQ(ZV_SUCCESS, w.patch({registerCommonPatchesSet06, registerPhysicsPatchesSet06}, reports)) << reports;
    EXPECT_EQ("", reports);
    const zvDataArray points = shape["rotatedVertices"].asArray();
    ASSERT_EQ(2, points.getSize());
    EXPECT_STREQ("zvFourTransposedPoints", points.getClass().getName());
    for (int b = 0; b < 2; b++)
    {
        const zvDataArray v = points[b].asObject()["vertices"].asArray();
        for (int r = 0; r < 3; r++)
        {
            const int base = b * 100 + r * 10;
            EXPECT_EQ(
                zvTest::reals(
                    std::vector<zvReal>{zvReal(base), zvReal(base + 1), zvReal(base + 2), zvReal(base + 3)}.data(), 4),
                zvTest::reals(v[r].asVec(), 4));
        }
    }
}

// The step cannot carry the contact data over, so it reports that for each object and leaves the
// new members at zero. The run still succeeds and the version still rises to 2, so a caller learns
// of the loss from the messages alone.
TEST(zvPatchSet6Test, EverySimpleContactInfoAssertsOnceAndGoesOnZeroed)
{
    PatchTestWorld w;
    w.addClass("zvpSimpleContactConstraintDataInfo", 1, ZV_NULL,
               {{"data", "int[5]"}, {"index", "int"}, {"internalData0", "real"}});
    zvDataObject a = w.newObject("zvpSimpleContactConstraintDataInfo");
    zvDataObject b = w.newObject("zvpSimpleContactConstraintDataInfo");
    // A nonzero index makes sure that there was something to lose: the 4 does not reappear in
    // biNormalAxis, which reads 0.
    a["index"].setInt(4);
    std::string reports;
    ASSERT_EQ(ZV_SUCCESS, w.patch({registerPhysicsPatchesSet06}, reports)) << reports;
    EXPECT_EQ(2, zvTest::occurrences(reports, "0x0AD83433")) << reports;
    EXPECT_EQ(2, zvTest::occurrences(reports, "Patching of zvpSimpleContactConstraintDataInfo not implemented."))
        << reports;
    EXPECT_EQ(2, a.getClass().getVersion());
    EXPECT_EQ("0,0,0,0", zvTest::reals(a["data"].asVec(4), 4));
    EXPECT_FALSE(a.hasMember("index"));
    EXPECT_EQ(0, a["biNormalAxis"].asInt());
}

// In both classes -1 marked a section without a uid, and 0 takes over that part. Other values have
// to pass unchanged, which the 5 checks.
TEST(zvPatchSet6Test, UnsetSectionUidsBecomeZero)
{
    for (const char* cls : {"zvaiDirectedGraphExplicitCost", "zvaiNavVolume"})
    {
        SCOPED_TRACE(cls);
        PatchTestWorld w;
        // Compares the text, because two equal string literals need not have the same address. The
        // result picks the version, 2 or 6, from which the class enters its step in set 6.
        const bool graph = std::strcmp(cls, "zvaiDirectedGraphExplicitCost") == 0;
        w.addClass(cls, graph ? 2 : 6, ZV_NULL, {{"sectionUid", "int"}, {"runtimeId", "int"}});
        zvDataObject unset = w.newObject(cls);
        zvDataObject five = w.newObject(cls);
        unset["sectionUid"].setInt(-1);
        five["sectionUid"].setInt(5);
        std::string reports;
        ASSERT_EQ(ZV_SUCCESS, w.patch({registerAiPatchesSet06}, reports)) << reports;
        EXPECT_EQ("", reports);
        EXPECT_EQ(0, unset["sectionUid"].asInt());
        EXPECT_EQ(5, five["sectionUid"].asInt());
        EXPECT_FALSE(five.hasMember("runtimeId"));
    }
}

// The record runs just the function, so the atoms are declared with all the members it may write.
// The ball socket of the hinge has a solvingMethod and gets 1; the ragdoll's has none, and the
// function must neither add one nor touch the atom's type.
TEST(zvPatchSet6Test, StabilityUpgradeDisablesTheAtomAndSetsTheSolverWhereItExists)
{
    PatchTestWorld w;
    w.addClass("zvpSetupStabilizationAtom", 0, ZV_NULL, {{"type", "int"}, {"enabled", "byte"}, {"maxAngle", "real"}});
    w.addClass("zvpBallSocketConstraintAtom", 0, ZV_NULL, {{"type", "int"}, {"solvingMethod", "byte"}});
    w.addClass("zvpRagdollBallSocketAtom", 0, ZV_NULL, {{"type", "int"}});
    w.addClass("zvpHingeConstraintDataAtoms", 0, ZV_NULL,
               {{"setupStabilization", "struct:zvpSetupStabilizationAtom"},
                {"ballSocket", "struct:zvpBallSocketConstraintAtom"}});
    w.addClass("zvpRagdollConstraintDataAtoms", 0, ZV_NULL,
               {{"setupStabilization", "struct:zvpSetupStabilizationAtom"},
                {"ballSocket", "struct:zvpRagdollBallSocketAtom"}});
    zvDataObject hinge = w.newObject("zvpHingeConstraintDataAtoms");
    zvDataObject ragdoll = w.newObject("zvpRagdollConstraintDataAtoms");
    // Starts as enabled, so that the 0 expected below can come from nothing but the function.
    hinge["setupStabilization"].asObject()["enabled"].setInt(1);
    // Only a member the atom holds a value for counts as present.
    hinge["ballSocket"].asObject()["solvingMethod"].setInt(0);
    ragdoll["ballSocket"].asObject()["type"].setInt(9);

    std::string reports;
    ASSERT_EQ(ZV_SUCCESS, w.patch({registerSet5Users}, reports)) << reports;
    EXPECT_EQ("", reports);
    // The list copies handles, not objects, so the loop reads the patched data itself.
    for (const zvDataObject& atoms : {hinge, ragdoll})
    {
        const zvDataObject setup = atoms["setupStabilization"].asObject();
        EXPECT_EQ(23, setup["type"].asInt());
        EXPECT_EQ(0, setup["enabled"].asInt());
        // The bits and the decimal below name the same float, which lies 16 representable steps
        // under 2 to the power of 64. The bits fix it exactly and the decimal gives a readable
        // size.
        EXPECT_EQ(0x5F7FFFF0u, bitsOf(setup["maxAngle"].asReal()));
        EXPECT_EQ(1.8446726e19f, setup["maxAngle"].asReal());
    }
    EXPECT_EQ(1, hinge["ballSocket"].asObject()["solvingMethod"].asInt());
    EXPECT_FALSE(ragdoll["ballSocket"].asObject().hasMember("solvingMethod"));
    EXPECT_EQ(9, ragdoll["ballSocket"].asObject()["type"].asInt());
}

TEST(zvPatchSet6Test, DisplayBindingKeepsItsObjectUnderTheNewName)
{
    PatchTestWorld w;
    w.addClass("zvReferencedObject", 0, ZV_NULL, {});
    // The old and the new member are both declared because the record has a function as its sole
    // component: it moves the reference but adds no member and removes none.
    w.addClass("zvpDisplayBindingDataRigidBody", 1, ZV_NULL,
               {{"displayObject", "pointer:zvReferencedObject"}, {"displayObjectPtr", "pointer:zvReferencedObject"}});
    zvDataObject shown = w.newObject("zvReferencedObject");
    zvDataObject binding = w.newObject("zvpDisplayBindingDataRigidBody");
    zvDataObject unbound = w.newObject("zvpDisplayBindingDataRigidBody");
    binding["displayObject"].setObject(shown);
    std::string reports;
    ASSERT_EQ(ZV_SUCCESS, w.patch({registerSet5Users}, reports)) << reports;
    EXPECT_EQ(shown.getImplementation(), binding["displayObjectPtr"].asObject().getImplementation());
    // An unset reference must pass through the function as null, without an object being made for
    // it.
    EXPECT_TRUE(unbound["displayObjectPtr"].asObject().isNull());
}
