/*
 * Runs single patch functions on objects they cannot convert and checks that they report it and
 * leave the object as it was. PatchTestWorld builds classes and objects from short type strings,
 * MessageCapture counts messages by id, and dump or StreamingGraph::state turns an object into
 * text that can be compared before and after a call. The first test feeds members of the wrong
 * type, size or content, the second passes a null object to the shared helpers, and the third uses
 * well-typed objects whose stored indices lie outside their arrays. Captures start after the
 * object is built, so that messages from building it do not count.
 */
#include "zvPatchTestWorld.h"

#include <Common/Compat/Patches/zvPatchFunctions.h>

#include <Support/zvTestSupport.h>

#include <gtest/gtest.h>

#include <functional>

using zvTest::PatchTestWorld;

// Patch functions reached through their records in the running program.
void zvContactPointMaterial_0_to_1(zvDataObject& obj);
// These declarations are repeated by hand at global scope, so names and parameter types must match
// the definitions exactly or the test program does not link.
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
void zvHalf8_1_to_2(zvDataObject& obj);
void zvClass_0_1(zvDataObject& obj);
void zvxNode_1_to_2(zvDataObject& obj);
void zvpWorldCinfo_13_to_14(zvDataObject& obj);
void zvpConvexVerticesShape_3_to_4(zvDataObject& obj);
void zvxMeshSection_1_to_2(zvDataObject& obj);
void zvaiNavMeshInstance_0_to_1(zvDataObject& obj);
void zvaiNavMeshInstance_1_to_2(zvDataObject& obj);
void zvaiNavMeshGenerationSettings_18_to_19(zvDataObject& obj);
void zvpConvexTransformShape_0_to_1(zvDataObject& obj);
void zvaiNavMeshPathSearchParameters_6_to_7(zvDataObject& obj);
void zvaiDirectedGraphExplicitCost_5_to_6(zvDataObject& obj);
void zvaiNavVolume_9_to_10(zvDataObject& obj);
void zvaiNavMesh_12_to_13(zvDataObject& obj);
void zvaiPlaneVolume_1_to_2(zvDataObject& obj);
void zvpConstraintInstance_0_to_1(zvDataObject& obj);
void zvpVehicleInstanceWheelInfo_0_to_1(zvDataObject& obj);
void zvpMassChangerModifierConstraintAtom_0_to_1(zvDataObject& obj);
void zvpStorageExtendedMeshShapeMeshSubpartStorage_0_to_1(zvDataObject& obj);
void zvpStorageExtendedMeshShapeMaterial_0_to_1(zvDataObject& obj);
void zvpMotion_2_to_3(zvDataObject& obj);
void zvxVertexBuffer_0_to_1(zvDataObject& obj);
void zvxSparselyAnimatedString_0_to_1(zvDataObject& obj);
void zvaiCharacter_4_to_5(zvDataObject& obj);
void zvaiNavMesh_1_to_2(zvDataObject& obj);
void zvxSkinBinding_1_to_2(zvDataObject& obj);
void zvaiNavMeshEdge_2_to_3(zvDataObject& obj);
void zvpCompressedMeshShape_8_to_9(zvDataObject& obj);
void zvpExtendedMeshShape_2_to_3(zvDataObject& obj);
void zvxVertexDescriptionElementDecl_1_to_2(zvDataObject& obj);
void zvMotionState_0_to_1(zvDataObject& obj);
void zvaiNavMeshFace_1_to_2(zvDataObject& obj);
void zvaiNavMeshGenerationSettings_9_to_10(zvDataObject& obj);
void zvaiCharacter_10_to_11(zvDataObject& obj);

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
            // Written before the type is looked at, so a member that no branch handles still has
            // its place in the text.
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
                // Elements are not visited. That also keeps the walk finite for the row below
                // whose array holds the object itself.
                s += "[" + std::to_string(v.asArray().getSize()) + "]";
            }
            else if (info.m_type->isPointer() || info.m_type->isClass())
            {
                // Says whether there is an object, without going into it, so references in a
                // circle cannot make this run forever.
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
    // One case: a label for failure output, the patch function, the members that make up the class
    // Hostile, and a step that gives the new object its content. Member types are strings read
    // from left to right: "array:pointer:Empty" is an array of pointers to the class Empty, and
    // "int[2]" is a tuple of two ints.
    struct Row
    {
        const char* name;
        void (*function)(zvDataObject&);
        std::vector<PatchTestWorld::Member> members;
        Fill fill;
    };
    // For rows where the declared types, or the state of a newly created object, are already
    // enough to cause the report.
    const Fill none = [](zvDataObject&) {};
    // The rows go wrong in a few ways: a member has another type than the function needs ("type a
    // real"), a tuple is too short ("up of two" has int[2]), members are absent ("no members"), or
    // a struct or pointer leads to the class Empty, which has nothing to read. Where the trouble
    // lies in the elements, the fill step usually gives the array a length, because an empty array
    // may hold nothing to reject: "transforms null" makes two pointer entries and sets neither.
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
        {"quad of two", zvHalf8_1_to_2, {{"quad", "real[2]"}, {"halfs", "int[8]"}}, none},
        {"enums of another class",
         zvClass_0_1,
         {{"old_declaredEnums", "array:pointer:Hostile"}, {"declaredEnums", "array:struct:Empty"}},
         [](zvDataObject& o)
         {
             // The handle is const, but it refers to the array inside the object, so resizing and
             // writing through it change the object.
             const zvDataArray a = o["old_declaredEnums"].asArray();
             // The entry has to exist before it can be set, as the array starts out empty.
             a.setSize(1);
             // The object becomes an entry of its own array. The entry is thus not null but of the
             // class Hostile, so a null check alone does not catch it. The reference count
             // expected at the end of the round is still 1.
             a[0].setObject(o);
         }},
        {"object an int", zvxNode_1_to_2, {{"old_object", "int"}, {"object", "pointer:Empty"}}, none},
        {"switches of reals",
         zvpWorldCinfo_13_to_14,
         {{"useKdTree", "real"},
          {"useMultipleTree", "byte"},
          {"useHybridBroadphase", "byte"},
          {"standaloneBroadphase", "byte"},
          {"broadPhaseType", "int"}},
         none},
        {"channels of structs where objects are needed",
         zvxMeshSection_1_to_2,
         {{"old_userChannels", "array:struct:Empty"}, {"userChannels", "array:pointer:Empty"}},
         [](zvDataObject& o) { o["old_userChannels"].asArray().setSize(2); }},
        {"blocks without rows",
         zvpConvexVerticesShape_3_to_4,
         {{"rotatedVertices", "array:struct:Empty"}, {"rotatedVerticesNew", "array:struct:Empty"}},
         [](zvDataObject& o) { o["rotatedVertices"].asArray().setSize(1); }},
        {"no reference frame class",
         zvaiNavMeshInstance_0_to_1,
         {{"transform", "vec16"}, {"referenceFrame", "struct:Empty"}},
         none},
        {"edges without cut info",
         zvaiNavMeshInstance_1_to_2,
         {{"ownedEdges", "array:struct:Empty"}, {"cuttingInfo", "array:int"}},
         [](zvDataObject& o) { o["ownedEdges"].asArray().setSize(2); }},
        {"map entries without material",
         zvaiNavMeshGenerationSettings_18_to_19,
         {{"materialSettingsMap", "array:struct:Empty"},
          {"localSettings", "array:struct:Empty"},
          {"maxWalkableSlope", "real"},
          {"edgeMatchingParams", "struct:Empty"}},
         [](zvDataObject& o) { o["materialSettingsMap"].asArray().setSize(2); }},
        {"matrix of twelve", zvpConvexTransformShape_0_to_1, {{"transform", "vec12"}, {"newTransform", "vec12"}}, none},
        {"up of ints", zvaiNavMeshPathSearchParameters_6_to_7, {{"up", "int[4]"}, {"new_up", "int[3]"}}, none},
        {"graph edges an int",
         zvaiDirectedGraphExplicitCost_5_to_6,
         {{"sectionUid", "int"},
          {"edges", "int"},
          {"externalEdges", "array:struct:Empty"},
          {"streamingSets", "array:struct:Empty"},
          {"nodes", "array:struct:Empty"}},
         none},
        {"volume without cells",
         zvaiNavVolume_9_to_10,
         {{"sectionUid", "int"},
          {"edges", "array:struct:Empty"},
          {"externalEdges", "array:struct:Empty"},
          {"streamingSets", "array:struct:Empty"}},
         none},
        {"mesh faces without runs",
         zvaiNavMesh_12_to_13,
         {{"sectionUid", "int"},
          {"faces", "array:struct:Empty"},
          {"edges", "array:struct:Empty"},
          {"streamingSets", "array:struct:Empty"}},
         [](zvDataObject& o) { o["faces"].asArray().setSize(1); }},
        {"box a pointer", zvaiPlaneVolume_1_to_2, {{"aabb", "pointer:Empty"}}, none},
        {"priority a real", zvpConstraintInstance_0_to_1, {{"priority", "real"}}, none},
        {"contact keys of two",
         zvpVehicleInstanceWheelInfo_0_to_1,
         {{"old_contactShapeKey", "int"}, {"contactShapeKey", "int[2]"}},
         none},
        {"mass factor an int",
         zvpMassChangerModifierConstraintAtom_0_to_1,
         {{"old_factorA", "int"}, {"old_factorB", "real"}, {"factorA", "vec4"}, {"factorB", "vec4"}},
         none},
        {"filter integers of reals",
         zvpStorageExtendedMeshShapeMeshSubpartStorage_0_to_1,
         {{"int_materials", "array:real"}, {"materials", "array:struct:Empty"}},
         [](zvDataObject& o) { o["int_materials"].asArray().setSize(2); }},
        {"halves without values",
         zvpStorageExtendedMeshShapeMaterial_0_to_1,
         {{"old_restitution", "real"}, {"restitution", "real"}, {"old_friction", "struct:Empty"}, {"friction", "real"}},
         none},
        {"motion type a real", zvpMotion_2_to_3, {{"type", "real"}}, none},
        {"vertex data an int",
         zvxVertexBuffer_0_to_1,
         {{"vertexData", "int"}, {"vertexDesc", "pointer:Empty"}, {"data", "struct:Empty"}, {"desc", "struct:Empty"}},
         none},
        {"strings of ints",
         zvxSparselyAnimatedString_0_to_1,
         {{"old_strings", "array:struct:Empty"}, {"strings", "array:int"}},
         [](zvDataObject& o) { o["old_strings"].asArray().setSize(2); }},
        {"properties of reals",
         zvaiCharacter_4_to_5,
         {{"pathFollowingProperties", "real"},
          {"avoidanceProperties", "pointer:Empty"},
          {"localSteering", "pointer:Empty"}},
         none},
        {"box without corners", zvaiNavMesh_1_to_2, {{"aabb", "struct:Empty"}, {"vertices", "array:vec4"}}, none},
        {"mapping of ints",
         zvxSkinBinding_1_to_2,
         {{"mapping", "array:int"}, {"nodeNames", "array:string"}},
         [](zvDataObject& o) { o["mapping"].asArray().setSize(2); }},
        {"flags a real", zvaiNavMeshEdge_2_to_3, {{"old_flags", "real"}, {"flags", "byte"}}, none},
        {"matrices of twelve",
         zvpCompressedMeshShape_8_to_9,
         {{"transforms", "array:vec12"}, {"newtransforms", "array:vec12"}},
         [](zvDataObject& o) { o["transforms"].asArray().setSize(1); }},
        {"subparts without transforms",
         zvpExtendedMeshShape_2_to_3,
         {{"scaling", "vec4"}, {"trianglesSubparts", "array:struct:Empty"}},
         [](zvDataObject& o) { o["trianglesSubparts"].asArray().setSize(1); }},
        {"declaration type a real",
         zvxVertexDescriptionElementDecl_1_to_2,
         {{"type", "real"}, {"numElements", "byte"}},
         none},
        {"time factor an int", zvMotionState_0_to_1, {{"timeFactor", "int"}}, none},
        {"padding a real", zvaiNavMeshFace_1_to_2, {{"padding", "real"}}, none},
        {"settings without hole area",
         zvaiNavMeshGenerationSettings_9_to_10,
         {{"simplificationSettings", "struct:Empty"}, {"loopReplacementArea", "real"}},
         none},
        {"velocity an int", zvaiCharacter_10_to_11, {{"desiredVelocity", "int"}}, none},
    };
    for (const Row& r : rows)
    {
        SCOPED_TRACE(r.name);
        // A new world for each row lets the class Hostile be declared again with other members,
        // and nothing carries over from the row before.
        PatchTestWorld w;
        // Has to exist before the members are added, since types such as "struct:Empty" refer to
        // it by name.
        w.addClass("Empty", 0, ZV_NULL, {});
        // Created without members, which follow one by one, because a member may refer to the
        // class itself: "pointer:Hostile" can be resolved only once Hostile exists.
        zvDataClass cls = w.addClass("Hostile", 0, ZV_NULL, {});
        for (const PatchTestWorld::Member& m : r.members)
        {
            w.m_world->addClassMember(cls, m.first, w.type(m.second), ZV_NULL);
        }
        // Made after the last member has been added, so the object has the complete layout of the
        // row.
        zvDataObject obj = w.newObject("Hostile");
        r.fill(obj);
        // Taken after the fill step, so that a difference later on can come only from the patch
        // function.
        const std::string before = dump(obj);
        // Begins after the first dump, so messages raised while building or reading the object are
        // not counted.
        zvTest::MessageCapture cap;
        r.function(obj);
        // At least one and not exactly one, because a function may report several members or
        // elements of the same object.
        EXPECT_LE(1, cap.countId(0x6C0A1001)) << cap.text();
        // The text belongs to a check for a null implementation pointer. It must not show up: the
        // function has to notice a missing object itself before it works through an empty handle.
        EXPECT_EQ(0, cap.count("m_impl != ZV_NULL")) << cap.text();
        // The second dump is made after the message counts have been read, so nothing it raises
        // can affect them.
        EXPECT_EQ(before, dump(obj));
        // obj is the one handle left outside, so a count of 1 shows that the function gave back
        // the handles it took, also when it stopped early.
        EXPECT_EQ(1, obj.getImplementation()->getExternalReferenceCount());
    }
}

TEST(zvPatchHostileValuesTest, ANullObjectIsReportedByEveryHelper)
{
    // A default-constructed handle refers to no object, which is what the helpers below have to
    // notice.
    zvDataObject null;
    zvTest::MessageCapture cap;
    copyStructDataToArray(null, "faces", "faceData");
    copyQTransformMember(null, "transform", "transformOld");
    copyQTransformArray(null, "transforms", "transformsOld");
    wrapVolumesInCarvers(null);
    setSearchBufferSizes(null, 1, 2);
    // Starts with values other than zero, so the last check can tell whether the read wrote to
    // them.
    zvInt32 quad[4] = {1, 2, 3, 4};
    writeDataQuad(null, quad);
    readDataQuad(null, quad);
    // One report for each of the seven calls above, five on members or arrays and two on the quad.
    EXPECT_EQ(7, cap.countId(0x6C0A1001)) << cap.text();
    // The failed read must still overwrite its output: 1, 2, 3, 4 become four zeros, so a caller
    // that goes on does not work with values left over from before.
    EXPECT_EQ(std::vector<zvInt32>(4, 0), std::vector<zvInt32>(quad, quad + 4));
}

namespace
{
    /// A graph at the state its streaming-set patch sees: 4 edges with
    /// targets 10 to 13, node 0 over edges 0 to 3, one external edge.
    struct StreamingGraph
    {
        // Declared before graph on purpose: members are destroyed in reverse order, so the handle
        // is released while the world it came from still exists.
        PatchTestWorld w;
        zvDataObject graph;

        // Classes are added before the ones that name them: the connection class before
        // zvaiStreamingSet, and Graph last because its arrays hold four of the others. The values
        // that follow make a consistent graph, which the rows of the test then spoil.
        StreamingGraph()
        {
            w.addClass("zvaiStreamingSetGraphConnection", 0, ZV_NULL,
                       {{"nodeIndex", "int"}, {"oppositeNodeIndex", "int"}});
            w.addClass("zvaiStreamingSet", 0, ZV_NULL,
                       {{"thisUid", "int"},
                        {"oppositeUid", "int"},
                        {"graphConnections", "array:struct:zvaiStreamingSetGraphConnection"}});
            w.addClass("Node", 0, ZV_NULL, {{"edgeStartIndex", "int"}, {"numEdges", "int"}});
            w.addClass("Edge", 0, ZV_NULL, {{"target", "int"}, {"flags", "int"}, {"cost", "real"}});
            w.addClass("External", 0, ZV_NULL, {{"nodeIndex", "int"}, {"edgeKey", "int"}, {"targetUid", "int"}});
            w.addClass("Graph", 0, ZV_NULL,
                       {{"sectionUid", "int"},
                        {"nodes", "array:struct:Node"},
                        {"edges", "array:struct:Edge"},
                        {"externalEdges", "array:struct:External"},
                        {"streamingSets", "array:struct:zvaiStreamingSet"}});
            graph = w.newObject("Graph");
            graph["sectionUid"].setInt(3);
            graph["nodes"].asArray().setSize(1);
            // The start index is left as created, so the node's run covers edges 0 to 3, exactly
            // the four made below.
            node()["numEdges"].setInt(4);
            const zvDataArray edges = graph["edges"].asArray();
            edges.setSize(4);
            for (int i = 0; i < 4; i++)
            {
                // The targets differ from each other, so an edge that was moved, dropped or
                // overwritten shows up in state().
                edges[i].asObject()["target"].setInt(10 + i);
            }
            graph["externalEdges"].asArray().setSize(1);
            // Key 1 lies inside the four edges, and the node index is left as created, which
            // stands for the single node 0.
            external()["edgeKey"].setInt(1);
            external()["targetUid"].setInt(7);
        }
        // Looks the node up again on each call and returns a handle, so writes through the result
        // reach the graph although the method is const.
        zvDataObject node() const { return graph["nodes"].asArray()[0].asObject(); }
        zvDataObject external() const { return graph["externalEdges"].asArray()[0].asObject(); }
        // Holds what the patch could change first: the number of streaming sets, the edge targets
        // in order, and the node's run as start+count. The graph as built gives "0 sets | 10 11 12
        // 13 | 0+4". Flags, costs and the external edges are not part of it.
        std::string state() const
        {
            const zvDataArray edges = graph["edges"].asArray();
            std::string s = std::to_string(graph["streamingSets"].asArray().getSize()) + " sets |";
            for (int i = 0; i < edges.getSize(); i++)
            {
                s += " " + std::to_string(edges[i].asObject()["target"].asInt());
            }
            return s + " | " + std::to_string(node()["edgeStartIndex"].asInt()) + "+" +
                   std::to_string(node()["numEdges"].asInt());
        }
    };
} // namespace

TEST(zvPatchHostileValuesTest, StoredIndicesOutsideTheirArraysAreReportedOnceAndTouchNothing)
{
    // One stored number to replace. external tells which element owns the member: edgeKey and
    // nodeIndex belong to the external edge, edgeStartIndex and numEdges to the node.
    struct Row
    {
        const char* name;
        const char* member;
        int value;
        bool external;
    };
    // With four edges and one node, edge keys may run from 0 to 3, the node index may only be 0,
    // and a run must end at 4 or before. So key 4 is the first one too large, node index 1 already
    // has no node, and a start of 1 with the count still at 4 ends at 1 + 4 = 5.
    const Row rows[] = {
        {"edge index at the end", "edgeKey", 4, true},
        {"negative edge index", "edgeKey", -1, true},
        {"largest edge index", "edgeKey", 0x7FFFFFFF, true},
        {"node index outside the nodes", "nodeIndex", 1, true},
        {"negative node index", "nodeIndex", -5, true},
        {"run past the end", "edgeStartIndex", 1, false},
        {"run from before the start", "edgeStartIndex", -2, false},
        {"negative count", "numEdges", -1, false},
        {"count past the end", "numEdges", 0x7FFFFFFF, false},
    };
    for (const Row& r : rows)
    {
        SCOPED_TRACE(r.name);
        // Built again for each row, so a changed index never meets one left over from an earlier
        // row.
        StreamingGraph g;
        // A bad run is only noticed when there is nothing to move before it.
        if (!r.external)
        {
            g.external()["edgeKey"].setInt(-1);
        }
        (r.external ? g.external() : g.node())[r.member].setInt(r.value);
        // Taken after the bad value is stored, because start and count are part of the text and
        // would differ otherwise.
        const std::string before = g.state();
        zvTest::MessageCapture cap;
        zvaiDirectedGraphExplicitCost_5_to_6(g.graph);
        // Exactly one here, unlike the first test: the function must stop at the bad index and not
        // report it again for further elements.
        EXPECT_EQ(1, cap.countId(0x6C0A1001)) << cap.text();
        // Counts lines of any id, so a follow-up message from the data layer, such as one about an
        // element outside its array, fails the row as well.
        EXPECT_EQ(1, int(cap.lines().size())) << cap.text();
        EXPECT_EQ(before, g.state());
        // The handles from node(), external() and state() were temporaries and are gone by now, so
        // g.graph is the one reference expected to remain.
        EXPECT_EQ(1, g.graph.getImplementation()->getExternalReferenceCount());
    }

    // The same run check guards the nav mesh edges.
    for (std::pair<int, int> run : {std::make_pair(0, 5), std::make_pair(-1, 2), std::make_pair(2, -3)})
    {
        // Against four edges, 0 + 5 ends one past the last edge; -1 starts before the first
        // although its end, -1 + 2 = 1, lies inside; and 2 with -3 has a negative count and ends
        // at -1. Comparing just the end with the number of edges would let the last two through,
        // so start and count need checks of their own.
        PatchTestWorld w;
        // Declared although no set is expected, because the streamingSets member of Mesh refers to
        // this class by name.
        w.addClass("zvaiStreamingSet", 0, ZV_NULL, {{"thisUid", "int"}, {"oppositeUid", "int"}});
        w.addClass("Face", 0, ZV_NULL, {{"startEdgeIndex", "int"}, {"numEdges", "int"}});
        w.addClass("MeshEdge", 0, ZV_NULL,
                   {{"oppositeSectionUid", "int"}, {"oppositeFace", "int"}, {"oppositeEdge", "int"}});
        w.addClass("Mesh", 0, ZV_NULL,
                   {{"sectionUid", "int"},
                    {"faces", "array:struct:Face"},
                    {"edges", "array:struct:MeshEdge"},
                    {"streamingSets", "array:struct:zvaiStreamingSet"}});
        zvDataObject mesh = w.newObject("Mesh");
        mesh["faces"].asArray().setSize(1);
        // The one face carries the bad run; the edges filled in below are well formed, so the run
        // is the only index set out of range.
        mesh["faces"].asArray()[0].asObject()["startEdgeIndex"].setInt(run.first);
        mesh["faces"].asArray()[0].asObject()["numEdges"].setInt(run.second);
        mesh["edges"].asArray().setSize(4);
        for (int i = 0; i < 4; i++)
        {
            // The edges name section 9, while the mesh's own uid is left as created. They look
            // like links to another section, so the empty streamingSets checked below is not for
            // want of candidates.
            mesh["edges"].asArray()[i].asObject()["oppositeSectionUid"].setInt(9);
            // Each edge stores its own index, which gives the last check a value it can recognise.
            mesh["edges"].asArray()[i].asObject()["oppositeFace"].setInt(i);
        }
        zvTest::MessageCapture cap;
        zvaiNavMesh_12_to_13(mesh);
        EXPECT_EQ(1, cap.countId(0x6C0A1001)) << cap.text();
        // No set may have been added, so the run has to be checked before the function starts to
        // build its result.
        EXPECT_EQ(0, mesh["streamingSets"].asArray().getSize());
        // The last edge stands as a sample for the others: it was given 3 and must still hold it.
        EXPECT_EQ(3, mesh["edges"].asArray()[3].asObject()["oppositeFace"].asInt());
    }
}
