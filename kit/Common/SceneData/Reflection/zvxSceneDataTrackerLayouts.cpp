// Memory-tracker layouts of the scene-data library, all in one scope, in link
// order. Plain types are TYPE_BASIC, classes list their pointer-bearing
// members only. Sizes, alignments and offsets come from the compiler.

#include <Common/Base/Memory/Tracker/zvMemoryTracker.h>
#include <Common/Base/Reflection/Registration/zvStaticRegistration.h>
#include <Common/Base/Reflection/zvClassDeclaration.h>
#include <Common/SceneData/Attributes/zvxAttributeGroup.h>
#include <Common/SceneData/Environment/zvxEnvironment.h>
#include <Common/SceneData/Graph/zvxScene.h>
#include <Common/SceneData/Graph/zvxSceneObjects.h>
#include <Common/SceneData/Material/zvxMaterial.h>
#include <Common/SceneData/Material/zvxMaterialShader.h>
#include <Common/SceneData/Material/zvxTexture.h>
#include <Common/SceneData/Mesh/zvxBlobMeshShape.h>
#include <Common/SceneData/Mesh/zvxIndexBuffer.h>
#include <Common/SceneData/Mesh/zvxMesh.h>
#include <Common/SceneData/Mesh/zvxVertexAnimation.h>
#include <Common/SceneData/Mesh/zvxVertexBuffer.h>

#include <cstddef>

#pragma GCC diagnostic ignored "-Winvalid-offsetof"

namespace
{
    // One ClassDef is one row of the table below, and one Member is one entry in a class's member
    // list.
    typedef zvMemoryTracker::ClassDefinition ClassDef;
    typedef zvMemoryTracker::Member Member;

    // Passed to each row through the macros below. The three strings have static storage, so their
    // addresses are constant expressions, which the constinit table requires.
    const char s_scope[] = "zvSceneData";
    // Parents are given as text, not as a pointer to another row, so the compiler does not notice
    // when a class is renamed and the string is not.
    const char s_ref[] = "zvReferencedObject";
    // Must stay equal to the text that the row for zvxAttributeHolder makes from its own type
    // name. Used as parent by zvxNode, zvxMaterial, zvxMesh::UserChannelInfo and
    // zvxNodeSelectionSet.
    const char s_holder[] = "zvxAttributeHolder";

// The row's name is the argument as written: ZV_PLAIN(zvxLight::LightType) yields the name
// "zvxLight::LightType" together with that type as template argument. The qualification is
// therefore part of the name, and spelling a type differently, through an alias for instance,
// would change what is registered. The helper macros are undefined again after the table.
#define ZV_PLAIN(TYPE) zvReflect::basicLayoutRow<TYPE>(#TYPE, s_scope)
    // A class with a virtual table, derived from PARENT, tracking MEMBERS (or nothing).
#define ZV_OBJECT(TYPE, PARENT, MEMBERS) zvReflect::classLayout<TYPE>(#TYPE, s_scope, MEMBERS, PARENT, true)
// Taken by zvxCamera and zvxLight, which list no members but still get a row, since zvxScene holds
// arrays of pointers to them. If such a class gains a string, array or object pointer, give it a
// member list and move its row to ZV_OBJECT.
#define ZV_OBJECT_UNTRACKED(TYPE, PARENT) zvReflect::classLayout<TYPE>(#TYPE, s_scope, PARENT, true)
    // A structure without table or parent.
#define ZV_STRUCT(TYPE, MEMBERS) zvReflect::classLayout<TYPE>(#TYPE, s_scope, MEMBERS, ZV_NULL, false)
// The comma inside the template arguments splits the array type into two macro arguments, so
// ZV_TRACKED has to accept the type as a variable number of arguments. The same holds for the
// array types written out in full below.
#define ZV_FLOATS(CLASS, FIELD) ZV_TRACKED(CLASS, FIELD, zvArray<zvFloat32, zvContainerHeapAllocator>)
// Signed 32-bit elements only; unsigned arrays, such as m_indices32 in zvxIndexBuffer, are spelled
// out in their lists instead.
#define ZV_INTS(CLASS, FIELD) ZV_TRACKED(CLASS, FIELD, zvArray<zvInt32, zvContainerHeapAllocator>)
// Serves raw data blocks, such as shader or texture data, as well as the 8-bit vertex data.
#define ZV_BYTES(CLASS, FIELD) ZV_TRACKED(CLASS, FIELD, zvArray<zvUint8, zvContainerHeapAllocator>)

    // This list sets the pattern for the others: the tracked members first, then END_OF_MEMBERS as
    // the last entry, so a new member goes before it. The lists are constexpr because the
    // constinit table refers to them and has to be complete before any code runs.
    constexpr Member s_alignOptionsMembers[] = {ZV_TRACKED(zvAlignSceneToNodeOptions, m_nodeName, zvStringPtr),
                                                zvReflect::END_OF_MEMBERS};
    // The array is described as part of the object, while its elements live in a heap block of
    // their own; tracking the field is what ties that block to the object.
    constexpr Member s_animatedFloatMembers[] = {ZV_FLOATS(zvxAnimatedFloat, m_floats), zvReflect::END_OF_MEMBERS};
    // Recorded as a flat array of zvFloat32, not as an array of matrices, unlike m_keyFrames in
    // zvxNode, which has zvMatrix4f elements.
    constexpr Member s_animatedMatrixMembers[] = {ZV_FLOATS(zvxAnimatedMatrix, m_matrices), zvReflect::END_OF_MEMBERS};
    // Also a flat float array: the layout says nothing about how many floats make up one
    // quaternion.
    constexpr Member s_animatedQuaternionMembers[] = {ZV_FLOATS(zvxAnimatedQuaternion, m_quaternions),
                                                      zvReflect::END_OF_MEMBERS};
    // Flat floats again, so the element count in the tracker's terms is a count of floats, not of
    // vectors.
    constexpr Member s_animatedVectorMembers[] = {ZV_FLOATS(zvxAnimatedVector, m_vectors), zvReflect::END_OF_MEMBERS};
    // m_value is listed with its base class, so this layout does not tell which kind of object an
    // attribute holds; that depends on the object itself.
    constexpr Member s_attributeMembers[] = {ZV_TRACKED(zvxAttribute, m_name, zvStringPtr),
                                             ZV_TRACKED(zvxAttribute, m_value, zvReferencedObject*),
                                             zvReflect::END_OF_MEMBERS};
    // The attributes are stored by value in the array, so their own pointers are described by the
    // zvxAttribute row. Both rows are needed to follow a group down to its attribute values.
    constexpr Member s_attributeGroupMembers[] = {
        ZV_TRACKED(zvxAttributeGroup, m_name, zvStringPtr),
        ZV_TRACKED(zvxAttributeGroup, m_attributes, zvArray<zvxAttribute, zvContainerHeapAllocator>),
        zvReflect::END_OF_MEMBERS};
    // Classes whose row names s_holder as parent inherit this member, which is why zvxNode or
    // zvxMaterial do not list m_attributeGroups themselves. The path runs from holder to group to
    // attribute to value.
    constexpr Member s_attributeHolderMembers[] = {
        ZV_TRACKED(zvxAttributeHolder, m_attributeGroups, zvArray<zvxAttributeGroup, zvContainerHeapAllocator>),
        zvReflect::END_OF_MEMBERS};
    // Values and times are two separate heap arrays, so each has its own entry; dropping one would
    // leave its block without an owner in the layout.
    constexpr Member s_sparseBoolMembers[] = {
        ZV_TRACKED(zvxSparselyAnimatedBool, m_bools, zvArray<bool, zvContainerHeapAllocator>),
        ZV_FLOATS(zvxSparselyAnimatedBool, m_times), zvReflect::END_OF_MEMBERS};
    // Items are held by value, and the names inside them are covered by the zvxEnum::Item row.
    constexpr Member s_enumMembers[] = {ZV_TRACKED(zvxEnum, m_items, zvArray<zvxEnum::Item, zvContainerHeapAllocator>),
                                        zvReflect::END_OF_MEMBERS};
    // Lists just the string; by the rule for these lists, a member without a pointer gets no
    // entry.
    constexpr Member s_enumItemMembers[] = {ZV_TRACKED(zvxEnum::Item, m_name, zvStringPtr), zvReflect::END_OF_MEMBERS};
    // Only the enum pointer is listed. The row names zvxSparselyAnimatedInt as parent, and that
    // class's list already has m_ints and m_times; repeating them here would describe the same
    // arrays twice.
    constexpr Member s_sparseEnumMembers[] = {ZV_TRACKED(zvxSparselyAnimatedEnum, m_enum, zvxEnum*),
                                              zvReflect::END_OF_MEMBERS};
    // These entries also stand for zvxSparselyAnimatedEnum, which derives from this class, so a
    // change here affects both.
    constexpr Member s_sparseIntMembers[] = {ZV_INTS(zvxSparselyAnimatedInt, m_ints),
                                             ZV_FLOATS(zvxSparselyAnimatedInt, m_times), zvReflect::END_OF_MEMBERS};
    // The elements are strings that point to storage of their own, so the type must stay
    // zvStringPtr for the characters to be described as well as the array block.
    constexpr Member s_sparseStringMembers[] = {
        ZV_TRACKED(zvxSparselyAnimatedString, m_strings, zvArray<zvStringPtr, zvContainerHeapAllocator>),
        ZV_FLOATS(zvxSparselyAnimatedString, m_times), zvReflect::END_OF_MEMBERS};
    // Applies to a blob allocated by itself and to the one embedded in zvxBlobMeshShape.
    constexpr Member s_blobMembers[] = {ZV_BYTES(zvxBlob, m_data), zvReflect::END_OF_MEMBERS};
    // m_blob is listed as zvxBlob, not zvxBlob*: it lies inside the shape and its byte array is
    // found through the zvxBlob row. The parent, zvMeshShape, is named in the row as text and has
    // no row in this table.
    constexpr Member s_blobShapeMembers[] = {ZV_TRACKED(zvxBlobMeshShape, m_blob, zvxBlob),
                                             ZV_TRACKED(zvxBlobMeshShape, m_name, zvStringPtr),
                                             zvReflect::END_OF_MEMBERS};
    // Variables are stored by value, so the strings are described one level down, by the
    // zvxEnvironment::Variable row.
    constexpr Member s_environmentMembers[] = {
        ZV_TRACKED(zvxEnvironment, m_variables, zvArray<zvxEnvironment::Variable, zvContainerHeapAllocator>),
        zvReflect::END_OF_MEMBERS};
    // Both halves of a variable are strings and both need an entry, as each can refer to its own
    // storage.
    constexpr Member s_variableMembers[] = {ZV_TRACKED(zvxEnvironment::Variable, m_name, zvStringPtr),
                                            ZV_TRACKED(zvxEnvironment::Variable, m_value, zvStringPtr),
                                            zvReflect::END_OF_MEMBERS};
    // m_children holds pointers to further nodes, so this one row describes a hierarchy of any
    // depth. m_object is listed by its base class because a node can refer to different kinds of
    // objects. Annotations are held by value and have their own row, and attribute groups come
    // from the parent zvxAttributeHolder.
    constexpr Member s_nodeMembers[] = {
        ZV_TRACKED(zvxNode, m_name, zvStringPtr),
        ZV_TRACKED(zvxNode, m_object, zvReferencedObject*),
        ZV_TRACKED(zvxNode, m_keyFrames, zvArray<zvMatrix4f, zvContainerHeapAllocator>),
        ZV_TRACKED(zvxNode, m_children, zvArray<zvxNode*, zvContainerHeapAllocator>),
        ZV_TRACKED(zvxNode, m_annotations, zvArray<zvxNode::AnnotationData, zvContainerHeapAllocator>),
        ZV_FLOATS(zvxNode, m_linearKeyFrameHints),
        ZV_TRACKED(zvxNode, m_userProperties, zvStringPtr),
        zvReflect::END_OF_MEMBERS};
    // Describes the elements of zvxNode's m_annotations array; the string is the one member of an
    // annotation that needs following.
    constexpr Member s_annotationMembers[] = {ZV_TRACKED(zvxNode::AnnotationData, m_description, zvStringPtr),
                                              zvReflect::END_OF_MEMBERS};
    // Stages and properties are held by value, sub-materials by pointer, so a material can lead to
    // further materials through this same row. The zvxMaterial::TextureStage row has a member
    // list, whereas zvxMaterial::Property is a plain row: for properties the array block is
    // tracked and there is nothing to follow inside the elements.
    constexpr Member s_materialMembers[] = {
        ZV_TRACKED(zvxMaterial, m_name, zvStringPtr),
        ZV_TRACKED(zvxMaterial, m_stages, zvArray<zvxMaterial::TextureStage, zvContainerHeapAllocator>),
        ZV_TRACKED(zvxMaterial, m_subMaterials, zvArray<zvxMaterial*, zvContainerHeapAllocator>),
        ZV_TRACKED(zvxMaterial, m_extraData, zvReferencedObject*),
        ZV_TRACKED(zvxMaterial, m_properties, zvArray<zvxMaterial::Property, zvContainerHeapAllocator>),
        zvReflect::END_OF_MEMBERS};
    // Listed by base class: zvxTextureFile and zvxTextureInplace have no common parent in this
    // table other than zvReferencedObject.
    constexpr Member s_textureStageMembers[] = {ZV_TRACKED(zvxMaterial::TextureStage, m_texture, zvReferencedObject*),
                                                zvReflect::END_OF_MEMBERS};
    // The effect's name and its data bytes are separate blocks, so both are listed.
    constexpr Member s_effectMembers[] = {ZV_TRACKED(zvxMaterialEffect, m_name, zvStringPtr),
                                          ZV_BYTES(zvxMaterialEffect, m_data), zvReflect::END_OF_MEMBERS};
    // The three entry names are separate strings beside the shader's own name, and each has its
    // entry. m_data is one byte array, whatever the shader type.
    constexpr Member s_shaderMembers[] = {ZV_TRACKED(zvxMaterialShader, m_name, zvStringPtr),
                                          ZV_TRACKED(zvxMaterialShader, m_vertexEntryName, zvStringPtr),
                                          ZV_TRACKED(zvxMaterialShader, m_geomEntryName, zvStringPtr),
                                          ZV_TRACKED(zvxMaterialShader, m_pixelEntryName, zvStringPtr),
                                          ZV_BYTES(zvxMaterialShader, m_data),
                                          zvReflect::END_OF_MEMBERS};
    // The set stores pointers, so the shaders are objects of their own, described by the
    // zvxMaterialShader row rather than as part of the array block.
    constexpr Member s_shaderSetMembers[] = {
        ZV_TRACKED(zvxMaterialShaderSet, m_shaders, zvArray<zvxMaterialShader*, zvContainerHeapAllocator>),
        zvReflect::END_OF_MEMBERS};
    // A file texture tracks strings alone, with no data array, in contrast to zvxTextureInplace.
    constexpr Member s_textureFileMembers[] = {
        ZV_TRACKED(zvxTextureFile, m_filename, zvStringPtr), ZV_TRACKED(zvxTextureFile, m_name, zvStringPtr),
        ZV_TRACKED(zvxTextureFile, m_originalFilename, zvStringPtr), zvReflect::END_OF_MEMBERS};
    // Carries the texture bytes in m_data and has no m_filename entry; m_name and
    // m_originalFilename appear in both texture classes but must be listed in each, since their
    // shared parent is just zvReferencedObject.
    constexpr Member s_textureInplaceMembers[] = {
        ZV_BYTES(zvxTextureInplace, m_data), ZV_TRACKED(zvxTextureInplace, m_name, zvStringPtr),
        ZV_TRACKED(zvxTextureInplace, m_originalFilename, zvStringPtr), zvReflect::END_OF_MEMBERS};
    // The selection channels for edges, triangles and vertices have the same shape, one signed
    // integer array, but a member entry is tied to its class and field, so they cannot share a
    // list.
    constexpr Member s_edgeSelectionMembers[] = {ZV_INTS(zvxEdgeSelectionChannel, m_selectedEdges),
                                                 zvReflect::END_OF_MEMBERS};
    // Tied to m_selectedTriangles, so renaming that field means changing this entry as well.
    constexpr Member s_triangleSelectionMembers[] = {ZV_INTS(zvxTriangleSelectionChannel, m_selectedTriangles),
                                                     zvReflect::END_OF_MEMBERS};
    // The zvxVertexFloatDataChannel::VertexFloatDimensions type is registered as a plain row; the
    // channel's field of floats is all that needs tracking.
    constexpr Member s_floatChannelMembers[] = {ZV_FLOATS(zvxVertexFloatDataChannel, m_perVertexFloats),
                                                zvReflect::END_OF_MEMBERS};
    // Uses ZV_INTS, so the element type recorded is signed 32-bit.
    constexpr Member s_intChannelMembers[] = {ZV_INTS(zvxVertexIntDataChannel, m_perVertexInts),
                                              zvReflect::END_OF_MEMBERS};
    // Third of the selection channels; it lists the chosen vertices' array and nothing else.
    constexpr Member s_vertexSelectionMembers[] = {ZV_INTS(zvxVertexSelectionChannel, m_selectedVertices),
                                                   zvReflect::END_OF_MEMBERS};
    // Vectors are recorded as single floats, as in zvxAnimatedVector.
    constexpr Member s_vectorChannelMembers[] = {ZV_FLOATS(zvxVertexVectorDataChannel, m_perVertexVectors),
                                                 zvReflect::END_OF_MEMBERS};
    // Both arrays are listed because a layout describes the class, not one object: it cannot
    // depend on which index width a given buffer uses.
    constexpr Member s_indexBufferMembers[] = {
        ZV_TRACKED(zvxIndexBuffer, m_indices16, zvArray<zvUint16, zvContainerHeapAllocator>),
        ZV_TRACKED(zvxIndexBuffer, m_indices32, zvArray<zvUint32, zvContainerHeapAllocator>),
        zvReflect::END_OF_MEMBERS};
    // Both arrays hold pointers, so sections and channel infos are separate objects with rows of
    // their own, not part of the array blocks.
    constexpr Member s_meshMembers[] = {
        ZV_TRACKED(zvxMesh, m_sections, zvArray<zvxMeshSection*, zvContainerHeapAllocator>),
        ZV_TRACKED(zvxMesh, m_userChannelInfos, zvArray<zvxMesh::UserChannelInfo*, zvContainerHeapAllocator>),
        zvReflect::END_OF_MEMBERS};
    // Lists the class's own two strings; its row names zvxAttributeHolder as parent, which adds
    // the attribute groups.
    constexpr Member s_userChannelInfoMembers[] = {ZV_TRACKED(zvxMesh::UserChannelInfo, m_name, zvStringPtr),
                                                   ZV_TRACKED(zvxMesh::UserChannelInfo, m_className, zvStringPtr),
                                                   zvReflect::END_OF_MEMBERS};
    // Joins the geometry to its material. The vertex buffer and material are single pointers,
    // index buffers and animations are arrays of pointers. m_userChannels is typed by the base
    // class, as the channel classes above share no closer parent. The elements of m_boneMatrixMap
    // are stored by value and their type has no row in this table.
    constexpr Member s_meshSectionMembers[] = {
        ZV_TRACKED(zvxMeshSection, m_vertexBuffer, zvxVertexBuffer*),
        ZV_TRACKED(zvxMeshSection, m_indexBuffers, zvArray<zvxIndexBuffer*, zvContainerHeapAllocator>),
        ZV_TRACKED(zvxMeshSection, m_material, zvxMaterial*),
        ZV_TRACKED(zvxMeshSection, m_userChannels, zvArray<zvReferencedObject*, zvContainerHeapAllocator>),
        ZV_TRACKED(zvxMeshSection, m_vertexAnimations, zvArray<zvxVertexAnimation*, zvContainerHeapAllocator>),
        ZV_FLOATS(zvxMeshSection, m_linearKeyFrameHints),
        ZV_TRACKED(zvxMeshSection, m_boneMatrixMap, zvArray<zvMeshBoneIndexMapping, zvContainerHeapAllocator>),
        zvReflect::END_OF_MEMBERS};
    // m_vertData is a whole zvxVertexBuffer embedded by value, so its arrays are reached by adding
    // offsets: m_vertData in the animation, then m_data in the buffer, then for example
    // m_vectorData in the vertex data. The component map's elements have a plain row.
    constexpr Member s_vertexAnimationMembers[] = {
        ZV_TRACKED(zvxVertexAnimation, m_vertData, zvxVertexBuffer), ZV_INTS(zvxVertexAnimation, m_vertexIndexMap),
        ZV_TRACKED(zvxVertexAnimation, m_componentMap, zvArray<zvxVertexAnimation::UsageMap, zvContainerHeapAllocator>),
        zvReflect::END_OF_MEMBERS};
    // Both members are embedded structures without storage blocks of their own; they are listed
    // because the arrays inside them are. Leaving one out would cut off the rows below it.
    constexpr Member s_vertexBufferMembers[] = {ZV_TRACKED(zvxVertexBuffer, m_data, zvxVertexBuffer::VertexData),
                                                ZV_TRACKED(zvxVertexBuffer, m_desc, zvxVertexDescription),
                                                zvReflect::END_OF_MEMBERS};
    // m_vectorData and m_floatData are recorded with zvUint32 elements, so ZV_FLOATS would state
    // the wrong type here. The arrays are grouped by element width: three of 32 bits, one of 16
    // and one of 8.
    constexpr Member s_vertexDataMembers[] = {
        ZV_TRACKED(zvxVertexBuffer::VertexData, m_vectorData, zvArray<zvUint32, zvContainerHeapAllocator>),
        ZV_TRACKED(zvxVertexBuffer::VertexData, m_floatData, zvArray<zvUint32, zvContainerHeapAllocator>),
        ZV_TRACKED(zvxVertexBuffer::VertexData, m_uint32Data, zvArray<zvUint32, zvContainerHeapAllocator>),
        ZV_TRACKED(zvxVertexBuffer::VertexData, m_uint16Data, zvArray<zvUint16, zvContainerHeapAllocator>),
        ZV_BYTES(zvxVertexBuffer::VertexData, m_uint8Data),
        zvReflect::END_OF_MEMBERS};
    // Element declarations are held by value; the next list describes what is inside them.
    constexpr Member s_vertexDescriptionMembers[] = {
        ZV_TRACKED(zvxVertexDescription, m_decls, zvArray<zvxVertexDescription::ElementDecl, zvContainerHeapAllocator>),
        zvReflect::END_OF_MEMBERS};
    // The channel string is what keeps this type from being a plain row like DataType and
    // DataUsage.
    constexpr Member s_elementDeclMembers[] = {ZV_TRACKED(zvxVertexDescription::ElementDecl, m_channelID, zvStringPtr),
                                               zvReflect::END_OF_MEMBERS};
    // The top of the object graph: nodes are reached through m_rootNode, and the nine arrays hold
    // pointers to the scene's other objects. The same mesh or material may also be reached from a
    // node or a section, so these entries do not imply that the scene is the sole holder. The two
    // texture arrays are split by class, which lets them use exact types where a material stage
    // uses the base class.
    constexpr Member s_sceneMembers[] = {
        ZV_TRACKED(zvxScene, m_modeller, zvStringPtr),
        ZV_TRACKED(zvxScene, m_asset, zvStringPtr),
        ZV_TRACKED(zvxScene, m_rootNode, zvxNode*),
        ZV_TRACKED(zvxScene, m_selectionSets, zvArray<zvxNodeSelectionSet*, zvContainerHeapAllocator>),
        ZV_TRACKED(zvxScene, m_cameras, zvArray<zvxCamera*, zvContainerHeapAllocator>),
        ZV_TRACKED(zvxScene, m_lights, zvArray<zvxLight*, zvContainerHeapAllocator>),
        ZV_TRACKED(zvxScene, m_meshes, zvArray<zvxMesh*, zvContainerHeapAllocator>),
        ZV_TRACKED(zvxScene, m_materials, zvArray<zvxMaterial*, zvContainerHeapAllocator>),
        ZV_TRACKED(zvxScene, m_inplaceTextures, zvArray<zvxTextureInplace*, zvContainerHeapAllocator>),
        ZV_TRACKED(zvxScene, m_externalTextures, zvArray<zvxTextureFile*, zvContainerHeapAllocator>),
        ZV_TRACKED(zvxScene, m_skinBindings, zvArray<zvxSkinBinding*, zvContainerHeapAllocator>),
        ZV_TRACKED(zvxScene, m_splines, zvArray<zvxSpline*, zvContainerHeapAllocator>),
        zvReflect::END_OF_MEMBERS};
    // Refers to nodes by pointer, and takes its attribute groups from zvxAttributeHolder, its
    // parent in the table.
    constexpr Member s_selectionSetMembers[] = {
        ZV_TRACKED(zvxNodeSelectionSet, m_selectedNodes, zvArray<zvxNode*, zvContainerHeapAllocator>),
        ZV_TRACKED(zvxNodeSelectionSet, m_name, zvStringPtr), zvReflect::END_OF_MEMBERS};
    // The mesh is a pointer, but the nodes are given by name, so this layout has no link from a
    // binding to the zvxNode objects.
    constexpr Member s_skinBindingMembers[] = {
        ZV_TRACKED(zvxSkinBinding, m_mesh, zvxMesh*),
        ZV_TRACKED(zvxSkinBinding, m_nodeNames, zvArray<zvStringPtr, zvContainerHeapAllocator>),
        ZV_TRACKED(zvxSkinBinding, m_bindPose, zvArray<zvMatrix4f, zvContainerHeapAllocator>),
        zvReflect::END_OF_MEMBERS};
    // Control points are stored by value and have a plain row, so the array block is the end of
    // the path.
    constexpr Member s_splineMembers[] = {
        ZV_TRACKED(zvxSpline, m_controlPoints, zvArray<zvxSpline::ControlPoint, zvContainerHeapAllocator>),
        zvReflect::END_OF_MEMBERS};

    // The rows, in link order; types the kit does not have (the mesh factories, the bone-index
    // data, the scene utilities, converters and viewers) have no row.
    constinit const ClassDef s_rows[] = {
        ZV_OBJECT(zvAlignSceneToNodeOptions, s_ref, s_alignOptionsMembers),
        ZV_OBJECT(zvxAnimatedFloat, s_ref, s_animatedFloatMembers),
        ZV_OBJECT(zvxAnimatedMatrix, s_ref, s_animatedMatrixMembers),
        ZV_OBJECT(zvxAnimatedQuaternion, s_ref, s_animatedQuaternionMembers),
        ZV_OBJECT(zvxAnimatedVector, s_ref, s_animatedVectorMembers),
        ZV_STRUCT(zvxAttribute, s_attributeMembers),
        ZV_PLAIN(zvxAttribute::Hint),
        ZV_STRUCT(zvxAttributeGroup, s_attributeGroupMembers),
        ZV_OBJECT(zvxAttributeHolder, s_ref, s_attributeHolderMembers),
        ZV_OBJECT(zvxSparselyAnimatedBool, s_ref, s_sparseBoolMembers),
        ZV_OBJECT(zvxEnum, s_ref, s_enumMembers),
        ZV_STRUCT(zvxEnum::Item, s_enumItemMembers),
        ZV_OBJECT(zvxSparselyAnimatedEnum, "zvxSparselyAnimatedInt", s_sparseEnumMembers),
        ZV_OBJECT(zvxSparselyAnimatedInt, s_ref, s_sparseIntMembers),
        ZV_OBJECT(zvxSparselyAnimatedString, s_ref, s_sparseStringMembers),
        ZV_OBJECT(zvxBlob, s_ref, s_blobMembers),
        ZV_OBJECT(zvxBlobMeshShape, "zvMeshShape", s_blobShapeMembers),
        ZV_OBJECT_UNTRACKED(zvxCamera, s_ref),
        ZV_OBJECT(zvxEnvironment, s_ref, s_environmentMembers),
        ZV_STRUCT(zvxEnvironment::Variable, s_variableMembers),
        ZV_OBJECT(zvxNode, s_holder, s_nodeMembers),
        ZV_STRUCT(zvxNode::AnnotationData, s_annotationMembers),
        ZV_OBJECT_UNTRACKED(zvxLight, s_ref),
        ZV_PLAIN(zvxLight::LightType),
        ZV_OBJECT(zvxMaterial, s_holder, s_materialMembers),
        ZV_PLAIN(zvxMaterial::TextureType),
        ZV_PLAIN(zvxMaterial::PropertyKey),
        ZV_PLAIN(zvxMaterial::UVMappingAlgorithm),
        ZV_PLAIN(zvxMaterial::Transparency),
        ZV_STRUCT(zvxMaterial::TextureStage, s_textureStageMembers),
        ZV_PLAIN(zvxMaterial::Property),
        ZV_OBJECT(zvxMaterialEffect, s_ref, s_effectMembers),
        ZV_PLAIN(zvxMaterialEffect::EffectType),
        ZV_OBJECT(zvxMaterialShader, s_ref, s_shaderMembers),
        ZV_PLAIN(zvxMaterialShader::ShaderType),
        ZV_OBJECT(zvxMaterialShaderSet, s_ref, s_shaderSetMembers),
        ZV_OBJECT(zvxTextureFile, s_ref, s_textureFileMembers),
        ZV_OBJECT(zvxTextureInplace, s_ref, s_textureInplaceMembers),
        ZV_OBJECT(zvxEdgeSelectionChannel, s_ref, s_edgeSelectionMembers),
        ZV_OBJECT(zvxTriangleSelectionChannel, s_ref, s_triangleSelectionMembers),
        ZV_OBJECT(zvxVertexFloatDataChannel, s_ref, s_floatChannelMembers),
        ZV_PLAIN(zvxVertexFloatDataChannel::VertexFloatDimensions),
        ZV_OBJECT(zvxVertexIntDataChannel, s_ref, s_intChannelMembers),
        ZV_OBJECT(zvxVertexSelectionChannel, s_ref, s_vertexSelectionMembers),
        ZV_OBJECT(zvxVertexVectorDataChannel, s_ref, s_vectorChannelMembers),
        ZV_OBJECT(zvxIndexBuffer, s_ref, s_indexBufferMembers),
        ZV_PLAIN(zvxIndexBuffer::IndexType),
        ZV_OBJECT(zvxMesh, s_ref, s_meshMembers),
        ZV_OBJECT(zvxMesh::UserChannelInfo, s_holder, s_userChannelInfoMembers),
        ZV_OBJECT(zvxMeshSection, s_ref, s_meshSectionMembers),
        ZV_OBJECT(zvxVertexAnimation, s_ref, s_vertexAnimationMembers),
        ZV_PLAIN(zvxVertexAnimation::UsageMap),
        ZV_OBJECT(zvxVertexBuffer, s_ref, s_vertexBufferMembers),
        ZV_STRUCT(zvxVertexBuffer::VertexData, s_vertexDataMembers),
        ZV_STRUCT(zvxVertexDescription, s_vertexDescriptionMembers),
        ZV_PLAIN(zvxVertexDescription::DataType),
        ZV_PLAIN(zvxVertexDescription::DataUsage),
        ZV_STRUCT(zvxVertexDescription::ElementDecl, s_elementDeclMembers),
        ZV_OBJECT(zvxScene, s_ref, s_sceneMembers),
        ZV_OBJECT(zvxNodeSelectionSet, s_holder, s_selectionSetMembers),
        ZV_OBJECT(zvxSkinBinding, s_ref, s_skinBindingMembers),
        ZV_OBJECT(zvxSpline, s_ref, s_splineMembers),
        ZV_PLAIN(zvxSpline::ControlType),
        ZV_PLAIN(zvxSpline::ControlPoint),
    };
#undef ZV_PLAIN
#undef ZV_OBJECT
#undef ZV_OBJECT_UNTRACKED
#undef ZV_STRUCT
#undef ZV_FLOATS
#undef ZV_INTS
#undef ZV_BYTES
    // Sized from the table, so adding a row adds its node as well. The nodes are writable, unlike
    // the const rows, and have static storage, so they outlive the registration call below.
    zvMemoryTracker::zvTypeRegistrationNode s_nodes[ZV_COUNT_OF(s_rows)];
} // namespace

// The macro supplies the head of the unit and the braces its body. It stands outside the unnamed
// namespace but in the same source file, which is what lets it reach s_nodes and s_rows.
ZV_REGISTRATION_UNIT(zvCommonSceneDataTrackerLayouts, 200)
{
    // Hands over the whole table in one call. The two arrays have the same length by construction,
    // so there is one node for each row.
    zvReflect::registerLayouts(s_nodes, s_rows);
}
