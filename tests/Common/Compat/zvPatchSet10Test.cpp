/*
 * Builds tiny class worlds at old versions, runs the set 10 patch tables over them and checks that
 * stored values arrive in the new layout. A test declares classes, creates and fills objects,
 * calls w.patch with one or more registration functions, then reads the results through the object
 * handles it already held. Setup therefore comes before the patch call, and members that the patch
 * adds can be read only after it. The report string gathers messages from the run, and an empty
 * one is part of the expected result. The stiff spring test brings its own small table in place of
 * a set 10 one.
 */
#include "zvPatchTestWorld.h"

#include <Common/Base/Math/zvMath.h>
#include <Common/Compat/Patches/zvPatchFunctions.h>
#include <Common/Compat/Patches/zvPatchSets.h>

#include <gtest/gtest.h>

#include <cstring>

using zvTest::PatchTestWorld;

TEST(zvPatchSet10Test, NavMeshFaceAndEdgeDataMoveIntoStridedArrays)
{
    struct Row
    {
        std::vector<int> faceData;
        std::vector<int> edgeData;
    };
    // The second row has no faces and no edges, so the move is also checked on empty arrays.
    const Row rows[] = {{{7, 8, 9}, {1, 2}}, {{}, {}}};
    for (const Row& r : rows)
    {
        // A fresh world is needed for each row because patching changes the classes themselves; a
        // reused world would already hold zvaiNavMesh at version 14.
        PatchTestWorld w;
        w.addClass("zvaiNavMeshFace", 5, ZV_NULL, {{"startEdgeIndex", "int"}, {"data", "int"}});
        w.addClass("zvaiNavMeshEdge", 7, ZV_NULL, {{"a", "int"}, {"data", "int"}, {"padding", "int"}});
        w.addClass("zvaiNavMesh", 13, ZV_NULL,
                   {{"faces", "array:struct:zvaiNavMeshFace"}, {"edges", "array:struct:zvaiNavMeshEdge"}});
        zvDataObject mesh = w.newObject("zvaiNavMesh");
        // Each array name is paired with a pointer to its expected values, so one loop fills both.
        // For the first row, faces gets three elements whose data members are 7, 8 and 9.
        for (auto [member, values] : {std::make_pair("faces", &r.faceData), std::make_pair("edges", &r.edgeData)})
        {
            // The array is a handle onto the mesh's storage: it is const here, yet resizing it and
            // writing through it changes the mesh.
            const zvDataArray a = mesh[member].asArray();
            a.setSize(int(values->size()));
            for (int i = 0; i < int(values->size()); i++)
            {
                a[i].asObject()["data"].setInt((*values)[i]);
            }
        }

        std::string reports;
        // This is an assertion, not an expectation, because the reads below name members that
        // exist only once the patch has succeeded. Streaming the reports shows the reason for a
        // failure.
        ASSERT_EQ(ZV_SUCCESS, w.patch({registerAiPatchesSet10}, reports)) << reports;
        EXPECT_EQ("", reports);
        EXPECT_EQ(14, mesh.getClass().getVersion());
        // Builds the same comma-separated text that zvTest::ints returns, so {7, 8, 9} becomes
        // "7,8,9" and an empty vector matches an empty array.
        auto joined = [](const std::vector<int>& v)
        {
            std::string s;
            for (int x : v)
            {
                s += (s.empty() ? "" : ",") + std::to_string(x);
            }
            return s;
        };
        EXPECT_EQ(joined(r.faceData), zvTest::ints(mesh["faceData"].asArray()));
        EXPECT_EQ(joined(r.edgeData), zvTest::ints(mesh["edgeData"].asArray()));
        // A striding of 1 means one int per face or edge. It is expected for the empty row too, so
        // it can't be derived from the number of elements.
        EXPECT_EQ(1, mesh["faceDataStriding"].asInt());
        EXPECT_EQ(1, mesh["edgeDataStriding"].asInt());
        // An index of -1 means the class has no such member: the per-face data has to be gone once
        // its values live in the mesh.
        EXPECT_EQ(-1, zvDataClass(w.m_world->findClass("zvaiNavMeshFace")).getMemberIndexByName("data"));
        EXPECT_EQ(6, w.m_world->findClass("zvaiNavMeshFace")->getVersion());
        // The handle in this test should be the sole outside reference left. A higher count would
        // mean the patch kept a reference to the object it converted.
        EXPECT_EQ(1, mesh.getImplementation()->getExternalReferenceCount());
    }
}

TEST(zvPatchSet10Test, EdgePathFaceKeysBecomePersistentKeys)
{
    PatchTestWorld w;
    w.addClass("zvaiEdgePathEdge", 0, ZV_NULL, {{"left", "vec4"}, {"face", "int"}, {"flags", "byte"}});
    w.addClass("zvaiPersistentFaceKey", 0, ZV_NULL, {{"key", "int"}, {"offset", "int"}});
    // The keys cover an ordinary value, zero, and the largest signed 32-bit integer, which would
    // change if it passed through a narrower type or a float.
    const zvInt64 faces[] = {5, 0, 0x7FFFFFFF};
    std::vector<zvDataObject> edges;
    for (zvInt64 f : faces)
    {
        edges.push_back(w.newObject("zvaiEdgePathEdge"));
        edges.back()["face"].setInt64(f);
        edges.back()["flags"].setInt(3);
    }
    std::string reports;
    ASSERT_EQ(ZV_SUCCESS, w.patch({registerAiPatchesSet10}, reports)) << reports;
    EXPECT_EQ("", reports);
    for (size_t i = 0; i < edges.size(); i++)
    {
        // The member keeps its name but changes its kind: face was an int before the patch and is
        // a struct afterwards, hence asObject here.
        const zvDataObject key = edges[i]["face"].asObject();
        ASSERT_FALSE(key.isNull());
        EXPECT_STREQ("zvaiPersistentFaceKey", key.getClass().getName());
        EXPECT_EQ(faces[i], key["key"].asInt());
        // The old data had no offset, so -1 comes from the patch and not from anything stored
        // above.
        EXPECT_EQ(-1, key["offset"].asInt());
        EXPECT_EQ(3, edges[i]["flags"].asInt());
    }
    // The struct is reached under the name face, so a member called facePersistent must not stay
    // behind in the class.
    EXPECT_EQ(-1, zvDataClass(w.m_world->findClass("zvaiEdgePathEdge")).getMemberIndexByName("facePersistent"));
}

TEST(zvPatchSet10Test, BytesBecomeUnsignedFloatStructsWithTheSameValue)
{
    struct Row
    {
        // The table is part of the row because the classes are spread over the common and the
        // physics registrations.
        PatchTestWorld::Registration table;
        const char* cls;
        int version;
        // A null second entry marks a class with a single byte to convert; the code below tests
        // for it before using the name.
        const char* members[2];
    };
    const Row rows[] = {
        {registerCommonPatchesSet10, "zvContactPointMaterial", 0, {"friction", "maxImpulse"}},
        {registerCommonPatchesSet10, "zvMotionState", 1, {"maxLinearVelocity", "maxAngularVelocity"}},
        {registerPhysicsPatchesSet10, "zvpBallSocketConstraintAtom", 4, {"velocityStabilizationFactor", ZV_NULL}},
    };
    for (const Row& r : rows)
    {
        SCOPED_TRACE(r.cls);
        PatchTestWorld w;
        w.addClass("zvUFloat8", 0, ZV_NULL, {{"value", "byte"}});
        zvDataClass cls = w.addClass(r.cls, r.version, ZV_NULL, {{"other", "real"}});
        for (const char* m : r.members)
        {
            if (m)
            {
                w.m_world->addClassMember(cls, m, w.type("byte"), ZV_NULL);
            }
        }
        zvDataObject obj = w.newObject(r.cls);
        obj["other"].setReal(0.5f);
        // 200 lies above 127, so reading the byte as signed would give -56 and fail the check
        // after the patch.
        obj[r.members[0]].setInt(200);
        if (r.members[1])
        {
            obj[r.members[1]].setInt(7);
        }
        std::string reports;
        ASSERT_EQ(ZV_SUCCESS, w.patch({r.table}, reports)) << reports;
        EXPECT_EQ("", reports);
        EXPECT_EQ(r.version + 1, obj.getClass().getVersion());
        EXPECT_EQ(200, obj[r.members[0]].asObject()["value"].asInt());
        if (r.members[1])
        {
            EXPECT_EQ(7, obj[r.members[1]].asObject()["value"].asInt());
        }
        EXPECT_EQ(0.5f, obj["other"].asReal());
        EXPECT_EQ(1, obj.getImplementation()->getExternalReferenceCount());
    }
}

TEST(zvPatchSet10Test, WallFollowingFactorsBecomeAnglesThroughTheKitArcCosine)
{
    const zvUint32 halfPi = 0x3FC90FDBu; // 1.5707964
    struct Row
    {
        zvReal factor;
        zvReal angle;
    };
    // The expected angle is acos(1 - factor / 2), kept between 0 and half pi. A factor of 0.5
    // gives acos(0.75) and 2 gives acos(0); 7.5 and -3 lie outside the range and land on its two
    // ends. 1.9999 sits just inside the upper end and still has to go through the arc cosine.
    const Row rows[] = {{0.0f, 0.0f},
                        {2.0f, std::bit_cast<zvReal>(halfPi)},
                        {7.5f, std::bit_cast<zvReal>(halfPi)},
                        {-3.0f, 0.0f},
                        {0.5f, zvMath::acos(zvSimdReal(0.75f)).getReal()},
                        {1.9999f, zvMath::acos(zvSimdReal(1.0f - 1.9999f * 0.5f)).getReal()}};
    for (const Row& r : rows)
    {
        SCOPED_TRACE(r.factor);
        // The function is checked directly before the patch uses it, so a failure shows which of
        // the two is wrong. Comparing bits asks for the exact result and also tells 0 from -0,
        // which a float comparison would not.
        EXPECT_EQ(std::bit_cast<zvUint32>(r.angle), std::bit_cast<zvUint32>(wallFollowingAngleFromFactor(r.factor)));

        PatchTestWorld w;
        w.addClass("zvaiLocalSteeringInput", 4, ZV_NULL,
                   {{"wallFollowingFactor", "real"}, {"nextCorner", "vec4"}, {"radius", "real"}});
        zvDataObject in = w.newObject("zvaiLocalSteeringInput");
        in["wallFollowingFactor"].setReal(r.factor);
        in["radius"].setReal(0.25f);
        std::string reports;
        ASSERT_EQ(ZV_SUCCESS, w.patch({registerAiPatchesSet10}, reports)) << reports;
        EXPECT_EQ("", reports);
        EXPECT_EQ(std::bit_cast<zvUint32>(r.angle), std::bit_cast<zvUint32>(in["wallFollowingAngle"].asReal()));
        EXPECT_EQ(0.25f, in["radius"].asReal());
        EXPECT_FALSE(in.hasMember("wallFollowingFactor"));
    }
}

TEST(zvPatchSet10Test, AvoidancePropertiesGetTheirSensorBoxAndTheAngleOfTheNewDefaultFactor)
{
    PatchTestWorld w;
    w.addClass("zvAabb", 0, ZV_NULL, {{"min", "vec4"}, {"max", "vec4"}});
    w.addClass("zvaiAvoidanceSolverAvoidanceProperties", 9, ZV_NULL,
               {{"limitBoundaryDistance", "real"}, {"wallFollowingFactor", "real"}});
    // One object stores a factor and the other leaves it unset. The stored 2.0 must become its own
    // angle, while the unset one must yield the angle of 0.01, which requires the new default to
    // be in place before the factor is turned into an angle.
    zvDataObject stored = w.newObject("zvaiAvoidanceSolverAvoidanceProperties");
    stored["wallFollowingFactor"].setReal(2.0f);
    zvDataObject unset = w.newObject("zvaiAvoidanceSolverAvoidanceProperties");
    std::string reports;
    ASSERT_EQ(ZV_SUCCESS, w.patch({registerAiPatchesSet10}, reports)) << reports;
    EXPECT_EQ("", reports);
    EXPECT_EQ(std::bit_cast<zvUint32>(wallFollowingAngleFromFactor(2.0f)),
              std::bit_cast<zvUint32>(stored["wallFollowingAngle"].asReal()));
    EXPECT_EQ(std::bit_cast<zvUint32>(wallFollowingAngleFromFactor(0.01f)),
              std::bit_cast<zvUint32>(unset["wallFollowingAngle"].asReal()));
    for (const zvDataObject& o : {stored, unset})
    {
        const zvDataObject box = o["localSensorAabb"].asObject();
        EXPECT_EQ("-5,-5,-5,-5", zvTest::reals(box["min"].asVec4(), 4));
        EXPECT_EQ("5,5,5,5", zvTest::reals(box["max"].asVec4(), 4));
        // limitBoundaryDistance existed in the old class but neither object sets it, so -1 is the
        // default supplied by the patch.
        EXPECT_EQ(-1.0f, o["limitBoundaryDistance"].asReal());
        EXPECT_EQ(16, o["maxNeighbors"].asInt());
        EXPECT_EQ(1, o["nearbyBoundariesSearchType"].asInt());
    }
}

TEST(zvPatchSet10Test, ARenamingPatchWithoutComponentsKeepsEveryValue)
{
    PatchTestWorld w;
    w.addClass("zvaiNavMeshCostModifier", 2, ZV_NULL, {{"type", "byte"}, {"scale", "real"}, {"name", "string"}});
    zvDataObject obj = w.newObject("zvaiNavMeshCostModifier");
    obj["type"].setInt(3);
    obj["scale"].setReal(1.5f);
    obj["name"].setString("costs");
    std::string reports;
    ASSERT_EQ(ZV_SUCCESS, w.patch({registerAiPatchesSet10}, reports)) << reports;
    EXPECT_EQ("", reports);
    // The existing handle follows the rename: the object reports the new class name, and the old
    // name no longer finds a class in the world.
    EXPECT_STREQ("zvaiAstarCostModifier", obj.getClass().getName());
    EXPECT_EQ(3, obj.getClass().getVersion());
    EXPECT_EQ(ZV_NULL, w.m_world->findClass("zvaiNavMeshCostModifier"));
    EXPECT_EQ(3, obj["type"].asInt());
    EXPECT_EQ(1.5f, obj["scale"].asReal());
    EXPECT_STREQ("costs", obj["name"].asString());
}

namespace
{
    void registerStiffSpringSteps(zvVersionPatchManager& man)
    {
        // The two steps as set 9 registers them.
        static const zvVersionPatchManager::MemberAddedPatch maxLength = {"maxLength", LEGACY_TYPE_REAL, ZV_NULL, 0,
                                                                          ZV_NULL};
        static const zvVersionPatchManager::FunctionPatch atomFn = {"zvpStiffSpringConstraintAtom_0_to_1",
                                                                    zvpStiffSpringConstraintAtom_0_to_1};
        static const zvVersionPatchManager::PatchInfo::Component atom[] = {
            {zvVersionPatchManager::PATCH_MEMBER_ADDED, &maxLength}, {zvVersionPatchManager::PATCH_FUNCTION, &atomFn}};
        // A struct member has to name its class, whereas the real above passes null in that place.
        static const zvVersionPatchManager::MemberAddedPatch setup = {"setupStabilization", LEGACY_TYPE_STRUCT,
                                                                      "zvpSetupStabilizationAtom", 0, ZV_NULL};
        static const zvVersionPatchManager::DependsPatch setupClass = {"zvpSetupStabilizationAtom", 0};
        static const zvVersionPatchManager::FunctionPatch atomsFn = {"zvpStiffSpringConstraintDataAtoms_0_to_1",
                                                                     zvpStiffSpringConstraintDataAtoms_0_to_1};
        // The order matters: the class that the new member is made of is named first, then the
        // member is added, and the function that works on it comes last.
        static const zvVersionPatchManager::PatchInfo::Component atoms[] = {
            {zvVersionPatchManager::PATCH_DEPENDS, &setupClass},
            {zvVersionPatchManager::PATCH_MEMBER_ADDED, &setup},
            {zvVersionPatchManager::PATCH_FUNCTION, &atomsFn}};
        // The last number in each entry is the length of its component array, 2 and 3 here, and
        // has to be changed together with that array.
        static const zvVersionPatchManager::PatchInfo patches[] = {
            {"zvpStiffSpringConstraintAtom", "zvpStiffSpringConstraintAtom", 0, 1, atom, 2},
            {"zvpStiffSpringConstraintDataAtoms", "zvpStiffSpringConstraintDataAtoms", 0, 1, atoms, 3}};
        man.addPatch(&patches[0]);
        man.addPatch(&patches[1]);
    }
} // namespace

TEST(zvPatchSet10Test, StiffSpringsOfTheEarlierSetTakeTheirLengthAndStabilization)
{
    PatchTestWorld w;
    w.addClass("zvpStiffSpringConstraintAtom", 0, ZV_NULL, {{"length", "real"}});
    w.addClass("zvpSetupStabilizationAtom", 0, ZV_NULL, {{"type", "int"}, {"enabled", "byte"}});
    w.addClass("zvpStiffSpringConstraintDataAtoms", 0, ZV_NULL, {{"spring", "struct:zvpStiffSpringConstraintAtom"}});
    zvDataObject atoms = w.newObject("zvpStiffSpringConstraintDataAtoms");
    // The spring is embedded in the outer object, so its 2.5 is reached through the parent both
    // before and after the patch.
    atoms["spring"].asObject()["length"].setReal(2.5f);
    std::string reports;
    ASSERT_EQ(ZV_SUCCESS, w.patch({registerStiffSpringSteps}, reports)) << reports;
    EXPECT_EQ("", reports);
    EXPECT_EQ(2.5f, atoms["spring"].asObject()["maxLength"].asReal());
    const zvDataObject setup = atoms["setupStabilization"].asObject();
    // The test sets neither type nor enabled; both values have to be written by the patch function
    // into the struct it was just given.
    EXPECT_EQ(23, setup["type"].asInt());
    EXPECT_EQ(1, setup["enabled"].asInt());
}

TEST(zvPatchSet10Test, MembersAddedWithoutADefaultStartAtZeroOrEmpty)
{
    PatchTestWorld w;
    w.addClass("zvxVertexDescriptionElementDecl", 2, ZV_NULL, {{"byteOffset", "int"}});
    w.addClass("zvxMeshSection", 3, ZV_NULL, {{"indexBuffers", "array:int"}});
    w.addClass("zvxLight", 2, ZV_NULL, {{"range", "real"}});
    zvDataObject decl = w.newObject("zvxVertexDescriptionElementDecl");
    decl["byteOffset"].setInt(12);
    zvDataObject section = w.newObject("zvxMeshSection");
    zvDataObject light = w.newObject("zvxLight");
    std::string reports;
    ASSERT_EQ(ZV_SUCCESS, w.patch({registerCommonPatchesSet10}, reports)) << reports;
    EXPECT_EQ("", reports);
    // hint did not exist before the patch and reads 0, while byteOffset next to it keeps the
    // stored 12, so adding a member must not disturb its neighbours.
    EXPECT_EQ(0, decl["hint"].asInt());
    EXPECT_EQ(12, decl["byteOffset"].asInt());
    EXPECT_EQ(0, section["linearKeyFrameHints"].asArray().getSize());
    EXPECT_EQ(0, light["decayRate"].asInt());
    EXPECT_EQ(3, light.getClass().getVersion());
}
