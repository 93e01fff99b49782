/*
 * Checks the reflection records of the nav mesh, its faces and edges, the streaming set types and
 * the mesh instance against expectations written out by hand. The first test hands a table of rows
 * to a shared checker, so a changed record needs the matching row changed too. The second looks up
 * single members by name and tests what a row does not hold: enum links, serialization flags, raw
 * type names and the record an object returns.
 */
#include <Ai/Pathfinding/NavMesh/zvaiNavMeshInstance.h>
#include <Common/Base/Reflection/zvClass.h>
#include <Common/Base/Reflection/zvClassEnum.h>
#include <Common/Base/Reflection/zvClassMember.h>
#include <Common/Base/Reflection/zvTypeInfo.h>

#include <Support/zvClassRecordChecks.h>
#include <Support/zvTestSupport.h>

#include <gtest/gtest.h>

#include <cstring>

TEST(zvaiNavMeshRecordsTest, RecordsDescribeTheStoredMembers)
{
    // Sizes given as numbers, such as 16 for a face and 20 for an edge, pin those layouts, while
    // rows with sizeof follow the current build. The third column is null except for the mesh and
    // the instance, which name zvReferencedObject.
    const zvTest::RecordRow rows[] = {
        {&zvaiStreamingSetNavMeshConnectionClass, "zvaiStreamingSetNavMeshConnection", nullptr, 0, 16,
         "faceIndex edgeIndex oppositeFaceIndex oppositeEdgeIndex"},
        {&zvaiStreamingSetGraphConnectionClass, "zvaiStreamingSetGraphConnection", nullptr, 3, 16,
         "nodeIndex oppositeNodeIndex edgeData edgeCost"},
        {&zvaiStreamingSetVolumeConnectionClass, "zvaiStreamingSetVolumeConnection", nullptr, 0, 8,
         "cellIndex oppositeCellIndex"},
        {&zvaiStreamingSetClass, "zvaiStreamingSet", nullptr, 0, int(sizeof(zvaiStreamingSet)),
         "thisUid oppositeUid meshConnections graphConnections volumeConnections"},
        {&zvaiReferenceFrameClass, "zvaiReferenceFrame", nullptr, 0, int(sizeof(zvaiReferenceFrame)),
         "transform linearVelocity angularVelocity"},
        {&zvaiNavMeshFaceClass, "zvaiNavMeshFace", nullptr, 6, 16,
         "startEdgeIndex startUserEdgeIndex numEdges numUserEdges clusterIndex padding"},
        {&zvaiNavMeshEdgeClass, "zvaiNavMeshEdge", nullptr, 8, 20,
         "a b oppositeEdge oppositeFace flags paddingByte userEdgeCost"},
        {&zvaiNavMeshClass, "zvaiNavMesh", "zvReferencedObject", 14, int(sizeof(zvaiNavMesh)),
         "faces edges vertices streamingSets faceData edgeData faceDataStriding edgeDataStriding flags aabb "
         "erosionRadius userData"},
        {&zvaiNavMeshInstanceClass, "zvaiNavMeshInstance", "zvReferencedObject", 6, int(sizeof(zvaiNavMeshInstance)),
         "originalFaces numOriginalFaces originalEdges numOriginalEdges originalVertices numOriginalVertices "
         "originalFaceData faceDataStriding originalEdgeData edgeDataStriding originalMesh referenceFrame edgeMap "
         "faceMap instancedFaces instancedEdges ownedFaces ownedEdges ownedVertices faceFlags cuttingInfo "
         "instancedFaceData instancedEdgeData ownedFaceData ownedEdgeData clearanceCache globalClearanceCache "
         "faceClearanceIndices maxGlobalClearance sectionUid runtimeId layer"},
    };
    zvTest::expectRecordRows(rows, int(sizeof(rows) / sizeof(rows[0])));
}

TEST(zvaiNavMeshRecordsTest, EdgeFlagsNameTheMeshEnumAndBorrowedMembersAreNotStored)
{
    // The two asserts below end the test early, since later lines dereference both pointers.
    const zvClassMember* flags = zvaiNavMeshEdgeClass.getDeclaredMemberByName("flags");
    ASSERT_NE(nullptr, flags);
    ASSERT_NE(nullptr, flags->getEnumClass());
    // Addresses are compared, so the edge member must point at the mesh record's own enum object.
    // Index 3 is its position there: declaring another enum ahead of it breaks this line.
    EXPECT_EQ(&zvaiNavMeshClass.getDeclaredEnum(3), flags->getEnumClass());
    EXPECT_STREQ("EdgeFlagBits", flags->getEnumClass()->getName());
    EXPECT_NE(0, zvaiNavMeshEdgeClass.getDeclaredMemberByName("paddingByte")->getFlags() &
                     zvClassMember::SERIALIZE_IGNORED);
    // These members carry the ignore bit yet stay in the record, which is why a lookup by name
    // still finds them.
    for (const char* borrowed : {"originalFaces", "numOriginalFaces", "originalVertices", "edgeDataStriding"})
    {
        EXPECT_NE(0, zvaiNavMeshInstanceClass.getDeclaredMemberByName(borrowed)->getFlags() &
                         zvClassMember::SERIALIZE_IGNORED)
            << borrowed;
    }
    // In contrast to the borrowed arrays, the reference to the mesh has the bit clear.
    EXPECT_EQ(0, zvaiNavMeshInstanceClass.getDeclaredMemberByName("originalMesh")->getFlags() &
                     zvClassMember::SERIALIZE_IGNORED);
    // The raw scoped name keeps its leading exclamation mark.
    EXPECT_STREQ("!zvaiNavMesh", zvaiNavMeshTypeInfo.getScopedNameRaw());
    EXPECT_STREQ("!zvaiNavMeshInstance", zvaiNavMeshInstanceTypeInfo.getScopedNameRaw());
    zvaiNavMesh mesh;
    EXPECT_EQ(&zvaiNavMeshClass, mesh.getReflectedClass());
}
