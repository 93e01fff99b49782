// Looks the collide and internal collide records up only by name through the
// registries, so this program names no symbol of either library: the
// module's static lists must bring the records and type infos in alone.

#include <Common/Base/Reflection/Registration/zvStaticClassNameRegistry.h>
#include <Common/Base/Reflection/Registration/zvStaticRegistration.h>
#include <Common/Base/Reflection/zvClass.h>
#include <Common/Base/Reflection/zvTypeInfo.h>
#include <Support/zvClassRecordChecks.h>

#include <gtest/gtest.h>

#include <cstring>

TEST(zvRigidsimCollideRegistration, RegistriesFindTheRecords)
{
    zvTest::expectRegistriesFind(
        {"zvpBoxShape", "zvpTazuBvTreeShape", "zvpExtendedMeshShape", "zvpStorageExtendedMeshShapeMeshSubpartStorage",
         "zvpCompressedMeshShape", "zvpSampledHeightFieldShape", "zvpConvexPieceMeshShape", "zvpShapeInfo",
         "zvpTazuCode", "zvpConvexPieceStreamData"},
        {"zvpHeightFieldShape", "zvpShapeContainer", "zvpCollisionFilter", "zvpBvTreeShape", "zvTazuBvTreeShapeBase",
         "zvpCdBody", "zvpWeldingUtility", "zvpTazuCodeCodeInfo", "zvpTazuCodeReindexedTerminal"});
}

TEST(zvRigidsimCollideRegistration, NestedClassesKeepTheirScopedNames)
{
    zvTest::moduleTypeInfos();
    const struct
    {
        const char* m_name;
        const char* m_scoped;
    } nested[] = {
        {"zvpStorageExtendedMeshShapeMeshSubpartStorage", "!zvpStorageExtendedMeshShape::MeshSubpartStorage"},
        {"zvpStorageExtendedMeshShapeShapeSubpartStorage", "!zvpStorageExtendedMeshShape::ShapeSubpartStorage"},
        {"zvpStorageMeshShapeSubpartStorage", "!zvpStorageMeshShape::SubpartStorage"},
    };
    for (const auto& n : nested)
    {
        const zvTypeInfo* found = nullptr;
        for (const zvTypeInfo* const* t = zvStaticRegistration::getStaticTypeInfoList(); *t != nullptr; ++t)
            found = std::strcmp((*t)->getTypeName(), n.m_name) == 0 ? *t : found;
        ASSERT_NE(found, nullptr) << n.m_name;
        EXPECT_STREQ(found->getScopedNameRaw(), n.m_scoped);
    }
    // Records of dynamics classes the collide code refers to are in neither list.
    const zvStaticClassNameRegistry* names = zvStaticRegistration::getStaticClassNameRegistry();
    EXPECT_EQ(names->getClassByName("zvpSimulationIsland"), nullptr);
    EXPECT_EQ(names->getClassByName("zvpSimpleConstraintContactMgr"), nullptr);
}
