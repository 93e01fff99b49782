#pragma once

// The scene-data library's registration table: its class records in link order
// with parents, versions, list membership, scoped names, the full rows of the
// material, the vertex description and the light, the member fix-ups, and its
// tracker layouts (the form of Support/zvRecordsGolden.h). Rows of types the
// kit does not have yet are listed too.

inline const char zvSceneDataRecordsGolden[] = R"golden(
zvxVertexDescriptionElementDecl version 4 scoped !zvxVertexDescription::ElementDecl
  byteOffset TYPE_UINT32 TYPE_VOID - 0 0
  type TYPE_ENUM TYPE_UINT16 enum:DataType 0 0
  usage TYPE_ENUM TYPE_UINT16 enum:DataUsage 0 0
  byteStride TYPE_UINT32 TYPE_VOID - 0 0
  numElements TYPE_UINT8 TYPE_VOID - 0 0
  channelID TYPE_STRINGPTR TYPE_VOID - 0 0
  fix-up type from zvxVertexDescription::DataType
  fix-up usage from zvxVertexDescription::DataUsage
zvxVertexDescription version 1
  enum DataType: ZVX_DT_NONE=0, ZVX_DT_UINT8=1, ZVX_DT_INT16=2, ZVX_DT_UINT32=3, ZVX_DT_FLOAT=4
  enum DataUsage: ZVX_DU_NONE=0, ZVX_DU_POSITION=1, ZVX_DU_COLOR=2, ZVX_DU_NORMAL=4, ZVX_DU_TANGENT=8, ZVX_DU_BINORMAL=16, ZVX_DU_TEXCOORD=32, ZVX_DU_BLENDWEIGHTS=64, ZVX_DU_BLENDINDICES=128, ZVX_DU_USERDATA=256
  decls TYPE_ARRAY TYPE_STRUCT zvxVertexDescriptionElementDecl 0 0
zvxVertexBufferVertexData version 2 scoped !zvxVertexBuffer::VertexData
zvxVertexBuffer : zvReferencedObject version 1
zvxVertexAnimationUsageMap scoped !zvxVertexAnimation::UsageMap
  fix-up use from zvxVertexDescription::DataUsage
zvxVertexAnimation : zvReferencedObject
zvxSplineControlPoint scoped !zvxSpline::ControlPoint
  fix-up inType from zvxSpline::ControlType
  fix-up outType from zvxSpline::ControlType
zvxSpline : zvReferencedObject
  enum ControlType: BEZIER_SMOOTH=0, BEZIER_CORNER=1, LINEAR=2, CUSTOM=3
zvxNodeAnnotationData scoped !zvxNode::AnnotationData
zvxNode : zvxAttributeHolder version 4
zvxMaterialTextureStage version 1 scoped !zvxMaterial::TextureStage
  fix-up usageHint from zvxMaterial::TextureType
zvxMaterialProperty scoped !zvxMaterial::Property
zvxMaterial : zvxAttributeHolder version 5
  enum TextureType: TEX_UNKNOWN=0, TEX_DIFFUSE=1, TEX_REFLECTION=2, TEX_BUMP=3, TEX_NORMAL=4, TEX_DISPLACEMENT=5, TEX_SPECULAR=6, TEX_SPECULARANDGLOSS=7, TEX_OPACITY=8, TEX_EMISSIVE=9, TEX_REFRACTION=10, TEX_GLOSS=11, TEX_DOMINANTS=12, TEX_NOTEXPORTED=13
  enum PropertyKey: PROPERTY_MTL_TYPE_BLEND=1, PROPERTY_MTL_UV_ID_STAGE0=256, PROPERTY_MTL_UV_ID_STAGE1=257, PROPERTY_MTL_UV_ID_STAGE2=258, PROPERTY_MTL_UV_ID_STAGE3=259, PROPERTY_MTL_UV_ID_STAGE4=260, PROPERTY_MTL_UV_ID_STAGE5=261, PROPERTY_MTL_UV_ID_STAGE6=262, PROPERTY_MTL_UV_ID_STAGE7=263, PROPERTY_MTL_UV_ID_STAGE8=264, PROPERTY_MTL_UV_ID_STAGE9=265, PROPERTY_MTL_UV_ID_STAGE10=266, PROPERTY_MTL_UV_ID_STAGE11=267, PROPERTY_MTL_UV_ID_STAGE12=268, PROPERTY_MTL_UV_ID_STAGE13=269, PROPERTY_MTL_UV_ID_STAGE14=270, PROPERTY_MTL_UV_ID_STAGE15=271, PROPERTY_MTL_UV_ID_STAGE_MAX=272
  enum UVMappingAlgorithm: UVMA_SRT=0, UVMA_TRS=1, UVMA_3DSMAX_STYLE=2, UVMA_MAYA_STYLE=3
  enum Transparency: transp_none=0, transp_alpha=2, transp_additive=3, transp_colorkey=4, transp_subtractive=9
  name TYPE_STRINGPTR TYPE_VOID - 0 0
  stages TYPE_ARRAY TYPE_STRUCT zvxMaterialTextureStage 0 0
  diffuseColor TYPE_VECTOR4 TYPE_VOID - 0 0
  ambientColor TYPE_VECTOR4 TYPE_VOID - 0 0
  specularColor TYPE_VECTOR4 TYPE_VOID - 0 0
  emissiveColor TYPE_VECTOR4 TYPE_VOID - 0 0
  subMaterials TYPE_ARRAY TYPE_POINTER zvxMaterial 0 0
  extraData TYPE_POINTER TYPE_STRUCT zvReferencedObject 0 0
  uvMapScale TYPE_REAL TYPE_VOID - 2 0
  uvMapOffset TYPE_REAL TYPE_VOID - 2 0
  uvMapRotation TYPE_REAL TYPE_VOID - 0 0
  uvMapAlgorithm TYPE_ENUM TYPE_UINT32 enum:UVMappingAlgorithm 0 0
  specularMultiplier TYPE_REAL TYPE_VOID - 0 0
  specularExponent TYPE_REAL TYPE_VOID - 0 0
  transparency TYPE_ENUM TYPE_UINT8 enum:Transparency 0 0
  userData TYPE_ULONG TYPE_VOID - 0 0
  properties TYPE_ARRAY TYPE_STRUCT zvxMaterialProperty 0 0
  defaults -1 -1 -1 -1 -1 -1 -1 -1 =0x3F8000003F800000 =0x0000000000000000 =0x00000000 =0x00000002 -1 -1 -1 -2 -1
  fix-up uvMapAlgorithm from zvxMaterial::UVMappingAlgorithm
  fix-up transparency from zvxMaterial::Transparency
zvxEnvironmentVariable scoped !zvxEnvironment::Variable
zvxEnvironment : zvReferencedObject version 1
zvxEnumItem scoped !zvxEnum::Item
zvxEnum : zvReferencedObject
zvxSparselyAnimatedEnum : zvxSparselyAnimatedInt version 1
zvxAttributeGroup
zvxAttribute version 1
  enum Hint: HINT_NONE=0, HINT_IGNORE=1, HINT_TRANSFORM=2, HINT_SCALE=4, HINT_TRANSFORM_AND_SCALE=6, HINT_FLIP=8
zvxVertexVectorDataChannel : zvReferencedObject version 2
zvxVertexSelectionChannel : zvReferencedObject version 1
zvxVertexIntDataChannel : zvReferencedObject version 1
zvxVertexFloatDataChannel : zvReferencedObject version 1
  enum VertexFloatDimensions: FLOAT=0, DISTANCE=1, ANGLE=2
  fix-up dimensions from zvxVertexFloatDataChannel::VertexFloatDimensions
zvxTriangleSelectionChannel : zvReferencedObject version 1
zvxTextureInplace : zvReferencedObject version 1
zvxTextureFile : zvReferencedObject version 1
zvxSparselyAnimatedString : zvReferencedObject version 2
zvxSparselyAnimatedInt : zvReferencedObject version 1
zvxSparselyAnimatedBool : zvReferencedObject version 1
zvxSkinBinding : zvReferencedObject version 2
zvxScene : zvReferencedObject version 2
zvxNodeSelectionSet : zvxAttributeHolder
zvxMeshUserChannelInfo : zvxAttributeHolder scoped !zvxMesh::UserChannelInfo
zvxMesh : zvReferencedObject version 1
zvxMeshSection : zvReferencedObject version 5
zvxMaterialShaderSet : zvReferencedObject version 1
zvxMaterialShader : zvReferencedObject version 1
  enum ShaderType: EFFECT_TYPE_INVALID=0, EFFECT_TYPE_UNKNOWN=1, EFFECT_TYPE_HLSL_INLINE=2, EFFECT_TYPE_CG_INLINE=3, EFFECT_TYPE_HLSL_FILENAME=4, EFFECT_TYPE_CG_FILENAME=5, EFFECT_TYPE_MAX_ID=6
  fix-up type from zvxMaterialShader::ShaderType
zvxMaterialEffect : zvReferencedObject version 1
  enum EffectType: EFFECT_TYPE_INVALID=0, EFFECT_TYPE_UNKNOWN=1, EFFECT_TYPE_HLSL_FX_INLINE=2, EFFECT_TYPE_CG_FX_INLINE=3, EFFECT_TYPE_HLSL_FX_FILENAME=4, EFFECT_TYPE_CG_FX_FILENAME=5, EFFECT_TYPE_MAX_ID=6
  fix-up type from zvxMaterialEffect::EffectType
zvxLight : zvReferencedObject version 3
  enum LightType: POINT_LIGHT=0, DIRECTIONAL_LIGHT=1, SPOT_LIGHT=2
  type TYPE_ENUM TYPE_INT8 enum:LightType 0 0
  position TYPE_VECTOR4 TYPE_VOID - 0 0
  direction TYPE_VECTOR4 TYPE_VOID - 0 0
  color TYPE_UINT32 TYPE_VOID - 0 0
  angle TYPE_REAL TYPE_VOID - 0 0
  range TYPE_REAL TYPE_VOID - 0 0
  fadeStart TYPE_REAL TYPE_VOID - 0 0
  fadeEnd TYPE_REAL TYPE_VOID - 0 0
  decayRate TYPE_INT16 TYPE_VOID - 0 0
  intensity TYPE_REAL TYPE_VOID - 0 0
  shadowCaster TYPE_BOOL TYPE_VOID - 0 0
  fix-up type from zvxLight::LightType
zvxIndexBuffer : zvReferencedObject version 1
  enum IndexType: INDEX_TYPE_INVALID=0, INDEX_TYPE_TRI_LIST=1, INDEX_TYPE_TRI_STRIP=2, INDEX_TYPE_TRI_FAN=3, INDEX_TYPE_MAX_ID=4
  fix-up indexType from zvxIndexBuffer::IndexType
zvxEdgeSelectionChannel : zvReferencedObject version 1
zvxCamera : zvReferencedObject version 1
zvxBlobMeshShape : zvMeshShape
zvxBlob : zvReferencedObject version 1
zvxAttributeHolder : zvReferencedObject version 2
zvxAnimatedVector : zvReferencedObject version 2
  fix-up hint from zvxAttribute::Hint
zvxAnimatedQuaternion : zvReferencedObject version 2
zvxAnimatedMatrix : zvReferencedObject version 2
  fix-up hint from zvxAttribute::Hint
zvxAnimatedFloat : zvReferencedObject version 1
  fix-up hint from zvxAttribute::Hint
zvAlignSceneToNodeOptions : zvReferencedObject version 2
layouts zvSceneData
  zvAlignSceneToNodeOptions : zvReferencedObject base
  zvxAnimatedFloat : zvReferencedObject base
  zvxAnimatedMatrix : zvReferencedObject base
  zvxAnimatedQuaternion : zvReferencedObject base
  zvxAnimatedVector : zvReferencedObject base
  zvxAttribute
  zvxAttribute::Hint plain
  zvxAttributeGroup
  zvxAttributeHolder : zvReferencedObject base
  zvxSparselyAnimatedBool : zvReferencedObject base
  zvxEnum : zvReferencedObject base
  zvxEnum::Item
  zvxSparselyAnimatedEnum : zvxSparselyAnimatedInt base
  zvxSparselyAnimatedInt : zvReferencedObject base
  zvxSparselyAnimatedString : zvReferencedObject base
  zvxBlob : zvReferencedObject base
  zvxBlobMeshShape : zvMeshShape base
  zvxCamera : zvReferencedObject base
  zvxEnvironment : zvReferencedObject base
  zvxEnvironment::Variable
  zvxNode : zvxAttributeHolder base
  zvxNode::AnnotationData
  zvxLight : zvReferencedObject base
  zvxLight::LightType plain
  zvxMaterial : zvxAttributeHolder base
  zvxMaterial::TextureType plain
  zvxMaterial::PropertyKey plain
  zvxMaterial::UVMappingAlgorithm plain
  zvxMaterial::Transparency plain
  zvxMaterial::TextureStage
  zvxMaterial::Property plain
  zvxMaterialEffect : zvReferencedObject base
  zvxMaterialEffect::EffectType plain
  zvxMaterialShader : zvReferencedObject base
  zvxMaterialShader::ShaderType plain
  zvxMaterialShaderSet : zvReferencedObject base
  zvxTextureFile : zvReferencedObject base
  zvxTextureInplace : zvReferencedObject base
  zvxEdgeSelectionChannel : zvReferencedObject base
  zvxTriangleSelectionChannel : zvReferencedObject base
  zvxVertexFloatDataChannel : zvReferencedObject base
  zvxVertexFloatDataChannel::VertexFloatDimensions plain
  zvxVertexIntDataChannel : zvReferencedObject base
  zvxVertexSelectionChannel : zvReferencedObject base
  zvxVertexVectorDataChannel : zvReferencedObject base
  zvxMemoryMeshFactory
  zvxIndexBuffer : zvReferencedObject base
  zvxIndexBuffer::IndexType plain
  zvxMesh : zvReferencedObject base
  zvxMesh::UserChannelInfo : zvxAttributeHolder base
  zvxMeshFactory
  zvxMeshSection : zvReferencedObject base
  zvxBoneIndicesInt8Data
  zvxBoneIndicesInt8Data::BoneIndicesDataPtr
  zvxBoneIndicesInt16Data
  zvxBoneIndicesInt16Data::BoneIndicesDataPtr
  zvxMeshSectionUtil plain
  zvxVertexAnimation : zvReferencedObject base
  zvxVertexAnimation::UsageMap plain
  zvxVertexAnimationStateCache
  zvxVertexBuffer : zvReferencedObject base
  zvxVertexBuffer::VertexData
  zvxVertexDescription
  zvxVertexDescription::DataType plain
  zvxVertexDescription::DataUsage plain
  zvxVertexDescription::ElementDecl
  zvxVertexUtil plain
  zvxScene : zvReferencedObject base
  zvxSceneUtils plain
  zvxSceneUtils::SceneTransformOptions plain
  zvxSceneUtils::GraphicsNode
  zvxSceneUtils::TransformInfo plain
  zvxSceneDataToGeometryConverter plain
  zvxSceneDataToGeometryConverter::GeometryInstances
  zvxSceneDataToGeometryConverter::GeometryInstances::Instance plain
  zvxNodeSelectionSet : zvxAttributeHolder base
  zvxSkinBinding : zvReferencedObject base
  zvxSkinUtils plain
  zvxSpline : zvReferencedObject base
  zvxSpline::ControlType plain
  zvxSpline::ControlPoint plain
  zvxSceneViewer
  zvxSceneDataContextListener
  zvxSceneDataContext
)golden";
