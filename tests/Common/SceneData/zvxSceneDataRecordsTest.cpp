/*
 * Compares the reflection records of the scene data classes with tables written out by hand. The
 * first test walks s_rows and checks each record's parent, version and member names; the second
 * turns the enum attached to a member into text and compares that. Members and enum items are
 * joined with spaces in record order, so a single string comparison covers names, number and
 * order. A deliberate change to a record has to be repeated in the matching row here.
 */
#include <Common/SceneData/Reflection/zvxSceneDataClassRecords.h>

#include <Common/Base/Reflection/zvClassEnum.h>
#include <Common/Base/Reflection/zvClassMember.h>

#include <gtest/gtest.h>

#include <string>

namespace
{
    // The expected description of one class, kept as plain text so that a failure prints both
    // versions in readable form.
    struct Row
    {
        const zvClass* record;
        // Name of the direct parent only, or an empty string for a record that has none.
        const char* parent;
        // Compared with the record's described version, so raising a version in the record means
        // raising it here too.
        int version;
        /// Declared members in order, space-separated.
        const char* members;
    };

    // Members inherited from a parent are not repeated. zvxSparselyAnimatedEnum, for instance,
    // lists only "enum", while "ints times" stands in the row of its parent
    // zvxSparselyAnimatedInt. The order of the rows has no effect, but the order of names inside a
    // row does. A class that is not listed here is not checked by the first test, so a new record
    // needs a row of its own.
    const Row s_rows[] = {
        {&zvxVertexDescriptionElementDeclClass, "", 4, "byteOffset type usage byteStride numElements channelID"},
        {&zvxVertexDescriptionClass, "", 1, "decls"},
        {&zvxVertexBufferVertexDataClass, "", 2,
         "vectorData floatData uint32Data uint16Data uint8Data numVerts vectorStride floatStride uint32Stride "
         "uint16Stride uint8Stride"},
        {&zvxVertexBufferClass, "zvReferencedObject", 1, "data desc"},
        {&zvxVertexAnimationUsageMapClass, "", 0, "use useIndexOrig useIndexLocal"},
        {&zvxVertexAnimationClass, "zvReferencedObject", 0, "time vertData vertexIndexMap componentMap"},
        {&zvxSplineControlPointClass, "", 0, "position tangentIn tangentOut inType outType"},
        {&zvxSplineClass, "zvReferencedObject", 0, "controlPoints isClosed"},
        {&zvxNodeAnnotationDataClass, "", 0, "time description"},
        {&zvxNodeClass, "zvxAttributeHolder", 4,
         "name object keyFrames children annotations linearKeyFrameHints userProperties selected bone"},
        {&zvxMaterialTextureStageClass, "", 1, "texture usageHint tcoordChannel"},
        {&zvxMaterialPropertyClass, "", 0, "key value"},
        {&zvxMaterialClass, "zvxAttributeHolder", 5,
         "name stages diffuseColor ambientColor specularColor emissiveColor subMaterials extraData uvMapScale "
         "uvMapOffset uvMapRotation uvMapAlgorithm specularMultiplier specularExponent transparency userData "
         "properties"},
        {&zvxEnumItemClass, "", 0, "value name"},
        {&zvxEnumClass, "zvReferencedObject", 0, "items"},
        {&zvxSparselyAnimatedEnumClass, "zvxSparselyAnimatedInt", 1, "enum"},
        {&zvxAttributeGroupClass, "", 0, "name attributes"},
        {&zvxAttributeClass, "", 1, "name value"},
        {&zvxVertexVectorDataChannelClass, "zvReferencedObject", 2, "perVertexVectors"},
        {&zvxVertexSelectionChannelClass, "zvReferencedObject", 1, "selectedVertices"},
        {&zvxVertexIntDataChannelClass, "zvReferencedObject", 1, "perVertexInts"},
        {&zvxVertexFloatDataChannelClass, "zvReferencedObject", 1, "perVertexFloats dimensions"},
        {&zvxTriangleSelectionChannelClass, "zvReferencedObject", 1, "selectedTriangles"},
        {&zvxTextureInplaceClass, "zvReferencedObject", 1, "fileType data name originalFilename"},
        {&zvxTextureFileClass, "zvReferencedObject", 1, "filename name originalFilename"},
        {&zvxSparselyAnimatedStringClass, "zvReferencedObject", 2, "strings times"},
        {&zvxSparselyAnimatedIntClass, "zvReferencedObject", 1, "ints times"},
        {&zvxSparselyAnimatedBoolClass, "zvReferencedObject", 1, "bools times"},
        {&zvxSkinBindingClass, "zvReferencedObject", 2, "mesh nodeNames bindPose initSkinTransform"},
        {&zvxSceneClass, "zvReferencedObject", 2,
         "modeller asset sceneLength numFrames rootNode selectionSets cameras lights meshes materials "
         "inplaceTextures externalTextures skinBindings splines appliedTransform"},
        {&zvxNodeSelectionSetClass, "zvxAttributeHolder", 0, "selectedNodes name"},
        {&zvxMeshUserChannelInfoClass, "zvxAttributeHolder", 0, "name className"},
        {&zvxMeshClass, "zvReferencedObject", 1, "sections userChannelInfos"},
        {&zvxMeshSectionClass, "zvReferencedObject", 5,
         "vertexBuffer indexBuffers material userChannels vertexAnimations linearKeyFrameHints boneMatrixMap"},
        {&zvxMaterialShaderSetClass, "zvReferencedObject", 1, "shaders"},
        {&zvxMaterialShaderClass, "zvReferencedObject", 1,
         "name type vertexEntryName geomEntryName pixelEntryName data"},
        {&zvxMaterialEffectClass, "zvReferencedObject", 1, "name type data"},
        {&zvxLightClass, "zvReferencedObject", 3,
         "type position direction color angle range fadeStart fadeEnd decayRate intensity shadowCaster"},
        {&zvxIndexBufferClass, "zvReferencedObject", 1, "indexType indices16 indices32 vertexBaseOffset length"},
        {&zvxEdgeSelectionChannelClass, "zvReferencedObject", 1, "selectedEdges"},
        {&zvxCameraClass, "zvReferencedObject", 1, "from focus up fov far near leftHanded"},
        {&zvxBlobMeshShapeClass, "zvMeshShape", 0, "blob name"},
        {&zvxBlobClass, "zvReferencedObject", 1, "data"},
        {&zvxAttributeHolderClass, "zvReferencedObject", 2, "attributeGroups"},
        {&zvxAnimatedVectorClass, "zvReferencedObject", 2, "vectors hint"},
        {&zvxAnimatedQuaternionClass, "zvReferencedObject", 2, "quaternions"},
        {&zvxAnimatedMatrixClass, "zvReferencedObject", 2, "matrices hint"},
        {&zvxAnimatedFloatClass, "zvReferencedObject", 1, "floats hint"},
        {&zvxEnvironmentVariableClass, "", 0, "name value"},
        {&zvxEnvironmentClass, "zvReferencedObject", 1, "variables"},
        {&zvAlignSceneToNodeOptionsClass, "zvReferencedObject", 2,
         "invert transformPositionX transformPositionY transformPositionZ transformRotation transformScale "
         "transformSkew keyframe nodeName"},
    };

    // Writes the items as "NAME=value" separated by single spaces, with no space in front of the
    // first. Two items named A and B with the values 0 and 2 become "A=0 B=2". A null enum gives
    // an empty string, so a member without an enum shows up as a text mismatch and not as a crash.
    std::string enumText(const zvClassEnum* e)
    {
        std::string s;
        for (int i = 0; e != nullptr && i < e->getNumItems(); ++i)
            s += std::string(i ? " " : "") + e->getItem(i).getName() + "=" + std::to_string(e->getItem(i).getValue());
        return s;
    }
} // namespace

TEST(zvxSceneDataRecords, EveryRecordHasItsNameParentVersionAndMembersInOrder)
{
    for (const Row& row : s_rows)
    {
        // Adds the class name to each failure, as all rows run through the same checks.
        SCOPED_TRACE(row.record->getName());
        const zvClass* parent = row.record->getParent();
        // A missing parent is turned into an empty string first, because EXPECT_STREQ treats a
        // null pointer and an empty string as different.
        EXPECT_STREQ(parent != nullptr ? parent->getName() : "", row.parent);
        EXPECT_EQ(row.record->getDescribedVersion(), row.version);
        // Rebuilt for each row in the same form as the table. A record with the members data and
        // desc gives "data desc"; a missing, extra, renamed or swapped member changes the text and
        // fails the comparison.
        std::string members;
        for (int i = 0; i < row.record->getNumDeclaredMembers(); ++i)
            members += std::string(i ? " " : "") + row.record->getDeclaredMember(i).getName();
        EXPECT_EQ(members, row.members);
    }
}

TEST(zvxSceneDataRecords, EnumMembersNameTheirValues)
{
    // Names one member of a record and the full text expected for its enum, in the form that
    // enumText produces.
    struct EnumRow
    {
        const zvClass* record;
        const char* member;
        const char* items;
    };
    // Values are written out because they cannot be worked out from an item's position:
    // transparency goes 0, 2, 3, 4, 9, and in the animation hints 6 is the combination of 2 and 4.
    // The items must also appear in the same order as in the record.
    const EnumRow rows[] = {
        {&zvxLightClass, "type", "POINT_LIGHT=0 DIRECTIONAL_LIGHT=1 SPOT_LIGHT=2"},
        {&zvxIndexBufferClass, "indexType",
         "INDEX_TYPE_INVALID=0 INDEX_TYPE_TRI_LIST=1 INDEX_TYPE_TRI_STRIP=2 INDEX_TYPE_TRI_FAN=3 INDEX_TYPE_MAX_ID=4"},
        {&zvxMaterialShaderClass, "type",
         "EFFECT_TYPE_INVALID=0 EFFECT_TYPE_UNKNOWN=1 EFFECT_TYPE_HLSL_INLINE=2 EFFECT_TYPE_CG_INLINE=3 "
         "EFFECT_TYPE_HLSL_FILENAME=4 EFFECT_TYPE_CG_FILENAME=5 EFFECT_TYPE_MAX_ID=6"},
        {&zvxMaterialEffectClass, "type",
         "EFFECT_TYPE_INVALID=0 EFFECT_TYPE_UNKNOWN=1 EFFECT_TYPE_HLSL_FX_INLINE=2 EFFECT_TYPE_CG_FX_INLINE=3 "
         "EFFECT_TYPE_HLSL_FX_FILENAME=4 EFFECT_TYPE_CG_FX_FILENAME=5 EFFECT_TYPE_MAX_ID=6"},
        {&zvxMaterialClass, "transparency",
         "transp_none=0 transp_alpha=2 transp_additive=3 transp_colorkey=4 transp_subtractive=9"},
        {&zvxAnimatedVectorClass, "hint",
         "HINT_NONE=0 HINT_IGNORE=1 HINT_TRANSFORM=2 HINT_SCALE=4 HINT_TRANSFORM_AND_SCALE=6 HINT_FLIP=8"},
    };
    for (const EnumRow& row : rows)
    {
        // Several rows share the member name "type" or a similar one, so the items in the failure
        // text tell which class is meant.
        SCOPED_TRACE(row.member);
        // Looks the member up by name, so its position in the class does not matter here; the
        // first test already fixes the order.
        const zvClassMember* m = row.record->getDeclaredMemberByName(row.member);
        // Has to be a fatal check, since the next line goes through the pointer. It ends the whole
        // test, so the rows after a missing member are not looked at.
        ASSERT_NE(m, nullptr);
        EXPECT_EQ(enumText(m->getEnumClass()), row.items);
    }
    // One Hint record serves every animated value.
    EXPECT_EQ(zvxAnimatedFloatClass.getDeclaredMemberByName("hint")->getEnumClass(),
              zvxAnimatedMatrixClass.getDeclaredMemberByName("hint")->getEnumClass());
}
