#pragma once

// The geometry utilities' registration table: class records in link order
// with parents, versions, list membership, scoped names, the full rows of the
// vertex format, the mesh section and the mass properties, the member
// fix-ups, and the tracker layouts (the form of Support/zvRecordsGolden.h).
// Rows of classes the kit does not have yet are listed too.

inline const char zvGeometryUtilitiesRecordsGolden[] = R"golden(
zvSkinnedMeshShapeBoneSet scoped !zvSkinnedMeshShape::BoneSet
zvSkinnedMeshShapeBoneSection version 1 scoped !zvSkinnedMeshShape::BoneSection
zvSkinnedMeshShapePart version 1 scoped !zvSkinnedMeshShape::Part
zvSkinnedMeshShape : zvReferencedObject no type info
zvStorageSkinnedMeshShape : zvSkinnedMeshShape version 1
zvMeshVertexBuffer : zvReferencedObject no type info
  enum Flags: ACCESS_READ=1, ACCESS_WRITE=2, ACCESS_READ_WRITE=3, ACCESS_WRITE_DISCARD=4, ACCESS_ELEMENT_ARRAY=8
  enum LockResult: RESULT_FAILURE=0, RESULT_SUCCESS=1, RESULT_IN_USE=2
zvVertexFormatElement scoped !zvVertexFormat::Element
  dataType TYPE_ENUM TYPE_UINT8 enum:ComponentType 0 0
  numValues TYPE_UINT8 TYPE_VOID - 0 0
  usage TYPE_ENUM TYPE_UINT8 enum:ComponentUsage 0 0
  subUsage TYPE_UINT8 TYPE_VOID - 0 0
  flags TYPE_FLAGS TYPE_UINT8 enum:HintFlags 0 0
  pad TYPE_UINT8 TYPE_VOID - 3 0
  fix-up dataType from zvVertexFormat::ComponentType
  fix-up usage from zvVertexFormat::ComponentUsage
  fix-up flags from zvVertexFormat::HintFlags
zvVertexFormat
  enum ComponentType: TYPE_NONE=0, TYPE_INT8=1, TYPE_UINT8=2, TYPE_INT16=3, TYPE_UINT16=4, TYPE_INT32=5, TYPE_UINT32=6, TYPE_UINT8_DWORD=7, TYPE_ARGB32=8, TYPE_FLOAT16=9, TYPE_FLOAT32=10, TYPE_VECTOR4=11, TYPE_LAST=12
  enum ComponentUsage: USAGE_NONE=0, USAGE_POSITION=1, USAGE_NORMAL=2, USAGE_COLOR=3, USAGE_TANGENT=4, USAGE_BINORMAL=5, USAGE_BLEND_MATRIX_INDEX=6, USAGE_BLEND_WEIGHTS=7, USAGE_BLEND_WEIGHTS_LAST_IMPLIED=8, USAGE_TEX_COORD=9, USAGE_POINT_SIZE=10, USAGE_USER=11, USAGE_LAST=12
  enum HintFlags: FLAG_READ=1, FLAG_WRITE=2, FLAG_DYNAMIC=4, FLAG_NOT_SHARED=8
  enum SharingType: SHARING_ALL_SHARED=0, SHARING_ALL_NOT_SHARED=1, SHARING_MIXTURE=2
  elements TYPE_STRUCT TYPE_VOID zvVertexFormatElement 32 0
  numElements TYPE_INT32 TYPE_VOID - 0 0
zvMeshTextureRawBufferDescriptor scoped !zvMeshTexture::RawBufferDescriptor
zvMeshTexture : zvReferencedObject no type info
  enum Format: Unknown=0, PNG=1, TGA=2, BMP=3, DDS=4, RAW=5
  enum FilterMode: POINT=0, LINEAR=1, ANISOTROPIC=2
  enum TextureUsageType: UNKNOWN=0, DIFFUSE=1, REFLECTION=2, BUMP=3, NORMAL=4, DISPLACEMENT=5, SPECULAR=6, SPECULARANDGLOSS=7, OPACITY=8, EMISSIVE=9, REFRACTION=10, GLOSS=11, DOMINANTS=12, NOTEXPORTED=13
zvMeshMaterial : zvReferencedObject no type info
zvMeshSection version 2
  enum MeshSectionIndexType: INDEX_TYPE_NONE=0, INDEX_TYPE_UINT16=1, INDEX_TYPE_UINT32=2
  enum PrimitiveType: PRIMITIVE_TYPE_UNKNOWN=0, PRIMITIVE_TYPE_POINT_LIST=1, PRIMITIVE_TYPE_LINE_LIST=2, PRIMITIVE_TYPE_TRIANGLE_LIST=3, PRIMITIVE_TYPE_TRIANGLE_STRIP=4
  primitiveType TYPE_ENUM TYPE_UINT8 enum:PrimitiveType 0 0
  numPrimitives TYPE_INT32 TYPE_VOID - 0 0
  numIndices TYPE_INT32 TYPE_VOID - 0 0
  vertexStartIndex TYPE_INT32 TYPE_VOID - 0 0
  transformIndex TYPE_INT32 TYPE_VOID - 0 0
  indexType TYPE_ENUM TYPE_UINT8 enum:MeshSectionIndexType 0 0
  indices TYPE_POINTER TYPE_VOID - 0 SERIALIZE_IGNORED
  vertexBuffer TYPE_POINTER TYPE_STRUCT zvMeshVertexBuffer 0 0
  material TYPE_POINTER TYPE_STRUCT zvMeshMaterial 0 0
  boneMatrixMap TYPE_POINTER TYPE_STRUCT zvMeshBoneIndexMapping 0 0
  sectionIndex TYPE_INT32 TYPE_VOID - 0 0
  fix-up primitiveType from zvMeshSection::PrimitiveType
  fix-up indexType from zvMeshSection::MeshSectionIndexType
zvMeshSectionCinfo version 2
  fix-up primitiveType from zvMeshSection::PrimitiveType
  fix-up indexType from zvMeshSection::MeshSectionIndexType
zvMeshShape : zvReferencedObject no type info
  enum AccessFlags: ACCESS_INDICES=1, ACCESS_VERTEX_BUFFER=2
zvMeshBody : zvReferencedObject no type info
  enum PickDataIdentifier: PICK_RIGID_BODY_WITH_BREAKABLE_BODY=1, PICK_USER=4096
zvMultipleVertexBufferVertexBufferInfo scoped !zvMultipleVertexBuffer::VertexBufferInfo
zvMultipleVertexBufferElementInfo scoped !zvMultipleVertexBuffer::ElementInfo
zvMultipleVertexBufferLockedElement scoped !zvMultipleVertexBuffer::LockedElement
zvMultipleVertexBuffer : zvMeshVertexBuffer
zvIndexedTransformSet : zvReferencedObject version 2
zvMeshBoneIndexMapping
zvMemoryMeshShapeSection scoped !zvMemoryMeshShape::Section
  fix-up primitiveType from zvMeshSection::PrimitiveType
  fix-up indexType from zvMeshSection::MeshSectionIndexType
zvMemoryMeshShape : zvMeshShape version 1
zvMassProperties version 1
  volume TYPE_REAL TYPE_VOID - 0 0
  mass TYPE_REAL TYPE_VOID - 0 0
  centerOfMass TYPE_VECTOR4 TYPE_VOID - 0 0
  inertiaTensor TYPE_MATRIX3 TYPE_VOID - 0 0
zvCompressedMassProperties
zvSkinnedRefMeshShape : zvMeshShape version 1
zvSkinBinding : zvMeshShape
zvMemoryMeshVertexBuffer : zvMeshVertexBuffer version 1
zvMemoryMeshTexture : zvMeshTexture version 2
  fix-up format from zvMeshTexture::Format
  fix-up filterMode from zvMeshTexture::FilterMode
  fix-up usageHint from zvMeshTexture::TextureUsageType
zvMemoryMeshMaterial : zvMeshMaterial version 2
zvMemoryMeshBody : zvMeshBody
layouts zvGeometryUtilities
  zvDiagonalizedMassProperties plain
  zvCompressedMassProperties plain
  zvMassProperties plain
  zvMassElement plain
  zvInertiaTensorComputer plain
  zvGeometryMatchingUtils plain
  zvGeometryMatchingUtils::Geometry
  zvGeometryMatchingUtils::TriangleMap
  zvGeometryMatchingUtils::TriangleMap::Hit plain
  zvGeometryMatchingUtils::FullMap
  zvGeometryMatchingUtils::FullMap::VertexHit plain
  zvGeometryMatchingUtils::FullMap::VertexTriangleEntry plain
  zvMeshToSceneDataConverter plain
  zvMeshTozvGeometryConverter plain
  zvSceneDataToMeshConverter plain
  zvDefaultCompoundMeshShape
  zvDefaultCompoundMeshShape::MeshSection plain
  zvDefaultCompoundMeshBody
  zvDefaultMeshMaterialRegistry
  zvDefaultMeshMaterialRegistry::Entry
  zvSimdSkinningDeformer
  zvSimdSkinningDeformer::Binding
  zvSkinOperator plain
  zvSkinOperator::ExecutionFlags plain
  zvSkinOperator::Buffer
  zvSkinOperator::BoneInfluence plain
  zvSkinOperator::Component plain
  zvSkinOperator::SkinStream
  zvSkinOperator::Parameters
  zvMeshBoneIndexMapping
  zvIndexedTransformSetCinfo
  zvIndexedTransformSet : zvReferencedObject base
  zvMemoryMeshBody : zvMeshBody base
  zvMemoryMeshMaterial : zvMeshMaterial base
  zvMemoryMeshShape : zvMeshShape base
  zvMemoryMeshShape::Section
  zvMemoryMeshSystem
  zvMemoryMeshTexture : zvMeshTexture base
  zvMemoryMeshTexture::Sampler : zvMeshTexture::Sampler base
  zvMemoryMeshVertexBuffer : zvMeshVertexBuffer base
  zvMultipleVertexBuffer : zvMeshVertexBuffer base
  zvMultipleVertexBuffer::VertexBufferInfo
  zvMultipleVertexBuffer::ElementInfo plain
  zvMultipleVertexBuffer::LockedElement plain
  zvMeshSimplifierConverter
  zvMeshSimplifierConverter::Group
  zvQemSimplifier
  zvQemSimplifier::AttributeType plain
  zvQemSimplifier::EdgeMap
  zvQemSimplifier::ContractionController
  zvQemSimplifier::ScaleCalculator
  zvQemSimplifier::SizeScaleCalculator
  zvQemSimplifier::AngleScaleCalculator
  zvQemSimplifier::AttributeEntry plain
  zvQemSimplifier::AttributeFormat
  zvQemSimplifier::Group
  zvQemSimplifier::EdgeContraction plain
  zvQemSimplifier::Triangle plain
  zvQemSimplifier::Attribute plain
  zvQemSimplifier::BoundaryEdgeIdDiscriminant plain
  zvQemSimplifier::BoundaryEdge plain
  zvQemSimplifier::BoundaryVertex plain
  zvQemVertexContractionController
  zvQuadricMetric
  zvSkinBinding : zvMeshShape base
  zvSkinnedMeshShape : zvReferencedObject base
  zvSkinnedMeshShape::BoneSetIdDiscriminant plain
  zvSkinnedMeshShape::BoneSet plain
  zvSkinnedMeshShape::BoneSection
  zvSkinnedMeshShape::Part plain
  zvStorageSkinnedMeshShape : zvSkinnedMeshShape base
  zvSkinnedMeshBuilder
  zvSkinnedMeshBuilder::SkinningInfo plain
  zvSkinnedMeshBuilder::VertexBuffer
  zvSkinnedMeshBuilder::MeshSection
  zvSkinnedMeshBuilder::SkinDescriptor
  zvSkinnedRefMeshShape : zvMeshShape base
  zvBarycentricVertexInterpolator
  zvDisplacementMappingUtil plain
  zvDisplacementMappingUtil::DominantInfo plain
  zvDisplacementMappingUtil::DominantsBuffer
  zvFindClosestPositionUtil
  zvFindClosestPositionUtil::IntCoord plain
  zvFindClosestPositionUtil::Box
  zvFindUniqueIndicesUtil
  zvFindUniquePositionsUtil
  zvFindUniquePositionsUtil::Entry plain
  zvFindVertexWeightsUtil plain
  zvIndexSet
  zvLinearVertexCalculator
  zvMeshMaterialUtil plain
  zvMeshSectionBuilder
  zvMeshSectionLockSet
  zvMeshSectionMergeUtil plain
  zvMeshShapeUtil::Statistics plain
  zvMeshShapeUtil::SectionInfo plain
  zvNormalCalculator plain
  zvMeshPrimitiveUtil plain
  zvMeshPrimitiveUtil::PrimitiveStyle plain
  zvMeshPrimitiveUtil::PrimitiveProvider
  zvMergeMeshPrimitvesCalculator plain
  zvSkinningUtil plain
  zvSkinningUtil::Entry plain
  zvTextureAtlasUtil plain
  zvTextureAtlasUtil::Texture plain
  zvTextureAtlasUtil::Placement plain
  zvVertexBufferSharingUtil plain
  zvMeshVertexBufferUtil plain
  zvMeshVertexBufferUtil::TransformFlag plain
  zvMeshVertexBufferUtil::Thresholds plain
  zvVertexFloat32Converter
  zvVertexFloat32Converter::SrcType plain
  zvVertexFloat32Converter::DstType plain
  zvVertexFloat32Converter::Entry plain
  zvVertexSharingUtil
  zvVertexSharingUtil::Threshold plain
  zvVertexSharingUtil::Entry plain
  zvMeshBody : zvReferencedObject base
  zvMeshBody::PickDataIdentifier plain
  zvMeshMaterialRegistry
  zvMeshMaterial : zvReferencedObject base
  zvMeshSection
  zvMeshSection::MeshSectionIndexType plain
  zvMeshSection::PrimitiveType plain
  zvMeshSectionCinfo
  zvMeshShape : zvReferencedObject base
  zvMeshShape::AccessFlags plain
  zvMeshSystem : zvReferencedObject base
  zvMeshTexture : zvReferencedObject base
  zvMeshTexture::Format plain
  zvMeshTexture::FilterMode plain
  zvMeshTexture::TextureUsageType plain
  zvMeshTexture::Sampler : zvReferencedObject base
  zvMeshTexture::RawBufferDescriptor plain
  zvVertexFormat plain
  zvVertexFormat::ComponentType plain
  zvVertexFormat::ComponentUsage plain
  zvVertexFormat::HintFlags plain
  zvVertexFormat::SharingType plain
  zvVertexFormat::Element plain
  zvMeshVertexBuffer : zvReferencedObject base
  zvMeshVertexBuffer::Flags plain
  zvMeshVertexBuffer::LockResult plain
  zvMeshVertexBuffer::LockedVertices
  zvMeshVertexBuffer::LockedVertices::Buffer
  zvMeshVertexBuffer::LockInput plain
  zvMeshVertexBuffer::PartialLockInput plain
  zvGeometryUtils plain
  zvGeometryUtils::GetGeometryInsideAabbMode plain
  zvGeometryUtils::GridInput plain
  zvGeometryUtils::IVertices
  zvGeometryUtils::Node
  zvGeometryUtils::Node::Triangle plain
  zvGeometryUtils::Node::Edge
)golden";
