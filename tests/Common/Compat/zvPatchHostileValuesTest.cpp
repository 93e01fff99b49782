#include "zvPatchTestWorld.h"

#include <Common/Compat/Patches/zvPatchFunctions.h>

#include <Support/zvTestSupport.h>

#include <gtest/gtest.h>

#include <functional>

using zvTest::PatchTestWorld;

// Patch functions reached through their records in the running program.
void zvContactPointMaterial_0_to_1(zvDataObject& obj);
void zvaiEdgePathEdge_0_to_1(zvDataObject& obj);
void zvaiNavMesh_13_to_14(zvDataObject& obj);
void zvaiLocalSteeringInput_4_to_5(zvDataObject& obj);
void zvaiAvoidanceSolverAvoidanceProperties_9_to_10(zvDataObject& obj);
void zvxAnimatedVector_1_to_2(zvDataObject& obj);
void zvMotionState_2_to_3(zvDataObject& obj);
void zvSkinnedRefMeshShape_0_to_1(zvDataObject& obj);
void zvStorageSkinnedMeshShape_0_to_1(zvDataObject& obj);
void zvSkinnedMeshShapeBoneSection_0_to_1(zvDataObject& obj);
void zvpDeformableLinConstraintAtom_0_to_1(zvDataObject& obj);
void zvpConvexVerticesShape_4_to_5(zvDataObject& obj);
void zvpConvexVerticesShape_5_to_6(zvDataObject& obj);
void zvBitField_0_zvBitField_new_1(zvDataObject& obj);
void zvaiNavMeshPathSearchParameters_9_to_10(zvDataObject& obj);
void zvaiStreamingSetGraphConnection_2_to_3(zvDataObject& obj);
void zvAabbHalf_0_to_1(zvDataObject& obj);
void zvpBreakableConstraintData_0_to_1(zvDataObject& obj);
void zvxVertexBufferVertexData_1_to_2(zvDataObject& obj);
void zvaiSilhouetteGenerator_2_to_3(zvDataObject& obj);
void zvaiSilhouetteGenerator_3_to_4(zvDataObject& obj);
void zvaiNavMeshPathSearchParameters_10_to_11(zvDataObject& obj);
void zvaiNavMeshGenerationSettings_26_to_27(zvDataObject& obj);

namespace
{
    /// Every member's value in a comparable form.
    std::string dump(const zvDataObject& obj)
    {
        std::string s;
        const zvDataClass cls = obj.getClass();
        for (int i = 0; i < cls.getNumMembers(); i++)
        {
            zvDataClass::MemberInfo info;
            cls.getMemberInfo(i, info);
            const zvDataObject::Value v = obj[info.m_name];
            s += std::string(info.m_name) + "=";
            if (info.m_type->isInt() || info.m_type->isByte())
            {
                s += std::to_string(v.asInt());
            }
            else if (info.m_type->isReal())
            {
                s += std::to_string(v.asReal());
            }
            else if (info.m_type->isArray() || info.m_type->isTuple())
            {
                s += "[" + std::to_string(v.asArray().getSize()) + "]";
            }
            else if (info.m_type->isPointer() || info.m_type->isClass())
            {
                s += v.asObject().isNull() ? "null" : "object";
            }
            s += " ";
        }
        return s;
    }
} // namespace

TEST(zvPatchHostileValuesTest, FunctionsReportStoredValuesTheyCannotUseAndLeaveTheObject)
{
    typedef std::function<void(zvDataObject&)> Fill;
    struct Row
    {
        const char* name;
        void (*function)(zvDataObject&);
        std::vector<PatchTestWorld::Member> members;
        Fill fill;
    };
    const Fill none = [](zvDataObject&) {};
    const Row rows[] = {
        {"byte read as a real", zvContactPointMaterial_0_to_1, {{"friction", "real"}, {"friction_tmp", "int"}}, none},
        {"no persistent key", zvaiEdgePathEdge_0_to_1, {{"face", "int"}}, none},
        {"faces an int", zvaiNavMesh_13_to_14, {{"faces", "int"}, {"faceData", "array:int"}}, none},
        {"faces of ints",
         zvaiNavMesh_13_to_14,
         {{"faces", "array:int"}, {"faceData", "array:int"}},
         [](zvDataObject& o) { o["faces"].asArray().setSize(3); }},
        {"no members", zvaiLocalSteeringInput_4_to_5, {}, none},
        {"sensor box a pointer",
         zvaiAvoidanceSolverAvoidanceProperties_9_to_10,
         {{"localSensorAabb", "pointer:Hostile"}, {"wallFollowingFactor", "real"}, {"wallFollowingAngle", "real"}},
         none},
        {"vectors of reals",
         zvxAnimatedVector_1_to_2,
         {{"old_vectors", "array:real"}, {"vectors", "array:real"}},
         [](zvDataObject& o) { o["old_vectors"].asArray().setSize(2); }},
        {"swept transform without parts",
         zvMotionState_2_to_3,
         {{"sweptTransform_old", "struct:Empty"}, {"sweptTransform", "vec4[5]"}},
         none},
        {"transforms null",
         zvSkinnedRefMeshShape_0_to_1,
         {{"localFromRootTransforms_old", "array:pointer:Empty"}, {"localFromRootTransforms", "array:vec4"}},
         [](zvDataObject& o) { o["localFromRootTransforms_old"].asArray().setSize(2); }},
        {"sections without counts",
         zvStorageSkinnedMeshShape_0_to_1,
         {{"boneSections", "array:struct:Empty"}, {"bonesBuffer", "array:int"}, {"boneSets", "array:struct:Empty"}},
         [](zvDataObject& o) { o["boneSections"].asArray().setSize(2); }},
        {"bone counts of reals",
         zvSkinnedMeshShapeBoneSection_0_to_1,
         {{"startBoneIndex", "real"}, {"numBones", "int"}, {"startBoneSetId", "int"}, {"numBoneSets", "int"}},
         none},
        {"strengths of ints",
         zvpDeformableLinConstraintAtom_0_to_1,
         {{"yieldStrength", "int"},
          {"ultimateStrength", "int"},
          {"yieldStrengthDiag", "vec4"},
          {"yieldStrengthOffDiag", "vec4"},
          {"ultimateStrengthDiag", "vec4"},
          {"ultimateStrengthOffDiag", "vec4"}},
         none},
        {"vertices without rows",
         zvpConvexVerticesShape_4_to_5,
         {{"rotatedVertices_old", "array:int"}, {"rotatedVertices", "array:real"}},
         [](zvDataObject& o) { o["rotatedVertices_old"].asArray().setSize(1); }},
        {"rows of ints",
         zvpConvexVerticesShape_5_to_6,
         {{"rotatedVertices_old", "array:int"}, {"rotatedVertices", "array:vec12"}},
         none},
        {"words of reals",
         zvBitField_0_zvBitField_new_1,
         {{"words", "array:real"}, {"numBits", "int"}, {"storage", "struct:Empty"}},
         none},
        {"limits of reals",
         zvaiNavMeshPathSearchParameters_9_to_10,
         {{"maxOpenSetSizeBytes", "real"}, {"maxSearchStateSizeBytes", "int"}, {"bufferSizes", "struct:Empty"}},
         none},
        {"edge cost an int", zvaiStreamingSetGraphConnection_2_to_3, {{"edgeCost", "int"}}, none},
        {"box data too short",
         zvAabbHalf_0_to_1,
         {{"data_old", "int[2]"}, {"extras", "int[2]"}, {"data", "int[8]"}},
         none},
        {"wrapped constraint an int",
         zvpBreakableConstraintData_0_to_1,
         {{"constraintDataOld", "int"}, {"constraintData", "pointer:Hostile"}},
         none},
        {"float data of ints",
         zvxVertexBufferVertexData_1_to_2,
         {{"floatDataOld", "array:int"}, {"floatData", "array:int"}},
         none},
        {"type a real", zvaiSilhouetteGenerator_2_to_3, {{"type", "real"}}, none},
        {"transform null",
         zvaiSilhouetteGenerator_3_to_4,
         {{"transform", "struct:Empty"}, {"transformOld", "pointer:Empty"}},
         none},
        {"up of two", zvaiNavMeshPathSearchParameters_10_to_11, {{"upOld", "int[2]"}, {"up", "vec4"}}, none},
        {"no carver class",
         zvaiNavMeshGenerationSettings_26_to_27,
         {{"carversOld", "array:pointer:Hostile"}, {"carvers", "array:pointer:Hostile"}},
         [](zvDataObject& o) { o["carversOld"].asArray().setSize(2); }},
    };
    for (const Row& r : rows)
    {
        SCOPED_TRACE(r.name);
        PatchTestWorld w;
        w.addClass("Empty", 0, ZV_NULL, {});
        zvDataClass cls = w.addClass("Hostile", 0, ZV_NULL, {});
        for (const PatchTestWorld::Member& m : r.members)
        {
            w.m_world->addClassMember(cls, m.first, w.type(m.second), ZV_NULL);
        }
        zvDataObject obj = w.newObject("Hostile");
        r.fill(obj);
        const std::string before = dump(obj);
        zvTest::MessageCapture cap;
        r.function(obj);
        EXPECT_LE(1, cap.countId(0x6C0A1001)) << cap.text();
        EXPECT_EQ(0, cap.count("m_impl != ZV_NULL")) << cap.text();
        EXPECT_EQ(before, dump(obj));
        EXPECT_EQ(1, obj.getImplementation()->getExternalReferenceCount());
    }
}

TEST(zvPatchHostileValuesTest, ANullObjectIsReportedByEveryHelper)
{
    zvDataObject null;
    zvTest::MessageCapture cap;
    copyStructDataToArray(null, "faces", "faceData");
    copyQTransformMember(null, "transform", "transformOld");
    copyQTransformArray(null, "transforms", "transformsOld");
    wrapVolumesInCarvers(null);
    setSearchBufferSizes(null, 1, 2);
    zvInt32 quad[4] = {1, 2, 3, 4};
    writeDataQuad(null, quad);
    readDataQuad(null, quad);
    EXPECT_EQ(7, cap.countId(0x6C0A1001)) << cap.text();
    EXPECT_EQ(std::vector<zvInt32>(4, 0), std::vector<zvInt32>(quad, quad + 4));
}
