// Memory-tracker layouts of the geometry utilities, all in one scope, in link
// order. Plain types are TYPE_BASIC, classes list their pointer-bearing
// members only. Sizes, alignments and offsets come from the compiler.

#include <Common/Base/Memory/Tracker/zvMemoryTracker.h>
#include <Common/Base/Reflection/Registration/zvStaticRegistration.h>
#include <Common/Base/Reflection/zvClassDeclaration.h>
#include <Common/GeometryUtilities/Inertia/zvInertiaTensorComputer.h>
#include <Common/GeometryUtilities/Inertia/zvMassProperties.h>
#include <Common/GeometryUtilities/Mesh/IndexedTransformSet/zvIndexedTransformSet.h>
#include <Common/GeometryUtilities/Mesh/Memory/zvMemoryMeshBody.h>
#include <Common/GeometryUtilities/Mesh/Memory/zvMemoryMeshMaterial.h>
#include <Common/GeometryUtilities/Mesh/Memory/zvMemoryMeshShape.h>
#include <Common/GeometryUtilities/Mesh/Memory/zvMemoryMeshTexture.h>
#include <Common/GeometryUtilities/Mesh/Memory/zvMemoryMeshVertexBuffer.h>
#include <Common/GeometryUtilities/Mesh/MultipleVertexBuffer/zvMultipleVertexBuffer.h>
#include <Common/GeometryUtilities/Mesh/Skin/zvSkinBinding.h>
#include <Common/GeometryUtilities/Mesh/Skin/zvSkinnedMeshShape.h>
#include <Common/GeometryUtilities/Mesh/Skin/zvSkinnedRefMeshShape.h>
#include <Common/GeometryUtilities/Mesh/Utils/FindClosestPositionUtil/zvFindClosestPositionUtil.h>
#include <Common/GeometryUtilities/Mesh/Utils/FindUniquePositionsUtil/zvFindUniquePositionsUtil.h>
#include <Common/GeometryUtilities/Mesh/Utils/PrimitiveUtil/zvMeshPrimitiveUtil.h>
#include <Common/GeometryUtilities/Mesh/Utils/VertexBufferUtil/zvMeshVertexBufferUtil.h>
#include <Common/GeometryUtilities/Mesh/zvMeshBody.h>
#include <Common/GeometryUtilities/Mesh/zvMeshMaterial.h>
#include <Common/GeometryUtilities/Mesh/zvMeshShape.h>
#include <Common/GeometryUtilities/Mesh/zvMeshSystem.h>
#include <Common/GeometryUtilities/Mesh/zvMeshTexture.h>
#include <Common/GeometryUtilities/Mesh/zvMeshVertexBuffer.h>
#include <Common/GeometryUtilities/Misc/zvGeometryUtils.h>
#include <Common/Base/Reflection/Registration/zvTrackerLayoutChecks.h>

#include <cstddef>

#pragma GCC diagnostic ignored "-Winvalid-offsetof"

// The member tables of classes whose members are private; the classes name it a friend.
struct zvGeometryUtilitiesTrackerLayouts
{
    // The boxes live in the free list's blocks; the map names them by cell.
    ZV_LAYOUT_ENDS_WITH(zvFindClosestPositionUtil, m_scale);
    // The table is a static member because friendship is granted to this struct: the same entries
    // at namespace scope could not name the private members. The preprocessor does not treat angle
    // brackets as grouping, so a type such as zvArray<zvVector4f, zvContainerHeapAllocator>
    // reaches ZV_TRACKED as more than one argument, and the macro has to accept a varying number
    // of them.
    static constexpr zvMemoryTracker::Member s_findClosestMembers[] = {
        ZV_TRACKED(zvFindClosestPositionUtil, m_positions, zvArray<zvVector4f, zvContainerHeapAllocator>),
        ZV_TRACKED(zvFindClosestPositionUtil, m_boxFreeList, zvFreeList),
        ZV_TRACKED(zvFindClosestPositionUtil, m_hashMap,
                   zvPointerMap<zvUint32, zvFindClosestPositionUtil::Box*, zvContainerHeapAllocator>),
        zvReflect::END_OF_MEMBERS};
};

namespace
{
    // One ClassDef is one row of s_rows, built by basicLayoutRow for a plain type or by
    // classLayout with or without a member table. The table is constinit, so each of these calls
    // must be evaluated by the compiler; a row that needs run-time work is a compile error. In the
    // classLayout rows the last argument is true exactly where a parent is named and false where
    // the parent is ZV_NULL.
    typedef zvMemoryTracker::ClassDefinition ClassDef;
    // Every member table below closes with END_OF_MEMBERS. The rows pass the table without a
    // count, so a new member goes before that entry, never after it.
    typedef zvMemoryTracker::Member Member;

    // Shared by all rows, which puts them in the same scope. It is an array with static storage,
    // so its address is a compile-time constant and the constinit rows can hold it.
    const char s_scope[] = "zvGeometryUtilities";
    // Parents are given as text, not as the address of a row. A row can therefore name a parent
    // that comes later in the table, as zvMemoryMeshBody does with "zvMeshBody", or one with no
    // row here at all, as with this name. The price is that a misspelt parent still compiles.
    const char s_ref[] = "zvReferencedObject";

// The type is written once and #TYPE turns it into the name, so ZV_PLAIN(zvMeshTexture::Format)
// registers "zvMeshTexture::Format" and the two cannot drift apart. Rows that call classLayout
// directly spell the type and the name separately, and a rename must change both. A type that
// gains a pointer-bearing member has to move from this form to a classLayout row with a member
// table.
#define ZV_PLAIN(TYPE) zvReflect::basicLayoutRow<TYPE>(#TYPE, s_scope)
// Uses the classLayout form without a member table and names s_ref as the parent. It fits only
// classes that derive directly from zvReferencedObject; zvMemoryMeshShape, for example, needs a
// full row because its parent is zvMeshShape.
#define ZV_INTERFACE(TYPE) zvReflect::classLayout<TYPE>(#TYPE, s_scope, s_ref, true)

    // Other tables hold this type in three ways: as array elements in zvIndexedTransformSet, by
    // value in zvMemoryMeshShape::Section and zvMeshSectionCinfo, and by pointer in zvMeshSection
    // and zvIndexedTransformSetCinfo. The array inside it is described just here, for all of them.
    constexpr Member s_boneIndexMappingMembers[] = {
        ZV_TRACKED(zvMeshBoneIndexMapping, m_mapping, zvArray<zvInt16, zvContainerHeapAllocator>),
        zvReflect::END_OF_MEMBERS};
    // These are the same five blocks as in s_transformSetMembers, but held by plain pointers
    // instead of arrays. The type of such an entry tells what the pointer leads to and not how
    // many elements follow.
    constexpr Member s_transformSetCinfoMembers[] = {
        ZV_TRACKED(zvIndexedTransformSetCinfo, m_inverseMatrices, zvMatrix4f*),
        ZV_TRACKED(zvIndexedTransformSetCinfo, m_matrices, zvMatrix4f*),
        ZV_TRACKED(zvIndexedTransformSetCinfo, m_matricesOrder, zvInt16*),
        ZV_TRACKED(zvIndexedTransformSetCinfo, m_matricesNames, zvStringPtr*),
        ZV_TRACKED(zvIndexedTransformSetCinfo, m_indexMappings, zvMeshBoneIndexMapping*),
        zvReflect::END_OF_MEMBERS};
    // For two of the five arrays the elements hold pointers too: m_matricesNames through
    // zvStringPtr and m_indexMappings through zvMeshBoneIndexMapping. The element type in the
    // entry is what leads on to that second level of memory, so it must stay exact.
    constexpr Member s_transformSetMembers[] = {
        ZV_TRACKED(zvIndexedTransformSet, m_matrices, zvArray<zvMatrix4f, zvContainerHeapAllocator>),
        ZV_TRACKED(zvIndexedTransformSet, m_inverseMatrices, zvArray<zvMatrix4f, zvContainerHeapAllocator>),
        ZV_TRACKED(zvIndexedTransformSet, m_matricesOrder, zvArray<zvInt16, zvContainerHeapAllocator>),
        ZV_TRACKED(zvIndexedTransformSet, m_matricesNames, zvArray<zvStringPtr, zvContainerHeapAllocator>),
        ZV_TRACKED(zvIndexedTransformSet, m_indexMappings, zvArray<zvMeshBoneIndexMapping, zvContainerHeapAllocator>),
        zvReflect::END_OF_MEMBERS};
    // m_shape and the elements of m_vertexBuffers are typed by interface. The object behind
    // m_shape may be any class derived from zvMeshShape, such as zvMemoryMeshShape or
    // zvSkinBinding, so the declared type gives neither its full size nor its own members.
    constexpr Member s_memoryBodyMembers[] = {
        ZV_TRACKED(zvMemoryMeshBody, m_transformSet, zvIndexedTransformSet*),
        ZV_TRACKED(zvMemoryMeshBody, m_shape, zvMeshShape*),
        ZV_TRACKED(zvMemoryMeshBody, m_vertexBuffers, zvArray<zvMeshVertexBuffer*, zvContainerHeapAllocator>),
        ZV_TRACKED(zvMemoryMeshBody, m_name, zvStringPtr), zvReflect::END_OF_MEMBERS};
    // The 16-bit and 32-bit indices are separate arrays with separate blocks, so both are listed
    // whichever of them a shape fills. The pointers inside the elements of m_sections are
    // described by s_memorySectionMembers.
    constexpr Member s_memoryShapeMembers[] = {
        ZV_TRACKED(zvMemoryMeshShape, m_sections, zvArray<zvMemoryMeshShape::Section, zvContainerHeapAllocator>),
        ZV_TRACKED(zvMemoryMeshShape, m_indices16, zvArray<zvUint16, zvContainerHeapAllocator>),
        ZV_TRACKED(zvMemoryMeshShape, m_indices32, zvArray<zvUint32, zvContainerHeapAllocator>),
        ZV_TRACKED(zvMemoryMeshShape, m_name, zvStringPtr), zvReflect::END_OF_MEMBERS};
    // m_boneMatrixMap is written without a star because the mapping lies inside the section. Its
    // block is reached in two steps: the mapping's offset in the section, then m_mapping's offset
    // in the mapping.
    constexpr Member s_memorySectionMembers[] = {
        ZV_TRACKED(zvMemoryMeshShape::Section, m_vertexBuffer, zvMeshVertexBuffer*),
        ZV_TRACKED(zvMemoryMeshShape::Section, m_material, zvMeshMaterial*),
        ZV_TRACKED(zvMemoryMeshShape::Section, m_boneMatrixMap, zvMeshBoneIndexMapping), zvReflect::END_OF_MEMBERS};
    // The matrices hold no pointers, so the block of m_worldFromBoneTransforms is the end of that
    // path, while each element of m_boneNames can lead to a string of its own.
    constexpr Member s_skinBindingMembers[] = {
        ZV_TRACKED(zvSkinBinding, m_skin, zvMeshShape*),
        ZV_TRACKED(zvSkinBinding, m_worldFromBoneTransforms, zvArray<zvMatrix4f, zvContainerHeapAllocator>),
        ZV_TRACKED(zvSkinBinding, m_boneNames, zvArray<zvStringPtr, zvContainerHeapAllocator>),
        zvReflect::END_OF_MEMBERS};
    // m_skinnedMeshShape has the type zvSkinnedMeshShape*, not zvMeshShape*: the row of
    // zvSkinnedMeshShape names zvReferencedObject as its parent, so it is not one of the
    // zvMeshShape classes. The elements of m_localFromRootTransforms are zvVector4f, so anything
    // that sizes this block must count vectors and not matrices.
    constexpr Member s_skinnedRefMembers[] = {
        ZV_TRACKED(zvSkinnedRefMeshShape, m_skinnedMeshShape, zvSkinnedMeshShape*),
        ZV_TRACKED(zvSkinnedRefMeshShape, m_bones, zvArray<zvInt16, zvContainerHeapAllocator>),
        ZV_TRACKED(zvSkinnedRefMeshShape, m_localFromRootTransforms, zvArray<zvVector4f, zvContainerHeapAllocator>),
        ZV_TRACKED(zvSkinnedRefMeshShape, m_name, zvStringPtr), zvReflect::END_OF_MEMBERS};
    // m_indices is a void*, so the entry marks a pointer but says nothing about the width of an
    // index. The bone map is a pointer in this struct, so it is a block apart from the section.
    constexpr Member s_sectionMembers[] = {
        ZV_TRACKED(zvMeshSection, m_indices, void*), ZV_TRACKED(zvMeshSection, m_vertexBuffer, zvMeshVertexBuffer*),
        ZV_TRACKED(zvMeshSection, m_material, zvMeshMaterial*),
        ZV_TRACKED(zvMeshSection, m_boneMatrixMap, zvMeshBoneIndexMapping*), zvReflect::END_OF_MEMBERS};
    // Close to s_sectionMembers, but m_boneMatrixMap is embedded here and a pointer there. Copying
    // that entry from one table to the other would describe the first bytes of a mapping as an
    // address, or an address as a mapping.
    constexpr Member s_sectionCinfoMembers[] = {ZV_TRACKED(zvMeshSectionCinfo, m_vertexBuffer, zvMeshVertexBuffer*),
                                                ZV_TRACKED(zvMeshSectionCinfo, m_material, zvMeshMaterial*),
                                                ZV_TRACKED(zvMeshSectionCinfo, m_boneMatrixMap, zvMeshBoneIndexMapping),
                                                ZV_TRACKED(zvMeshSectionCinfo, m_indices, void*),
                                                zvReflect::END_OF_MEMBERS};

    // m_textures leads to memory in two steps, the array's block of pointers and then the texture
    // objects, which are typed by the interface zvMeshTexture.
    constexpr Member s_memoryMaterialMembers[] = {
        ZV_TRACKED(zvMemoryMeshMaterial, m_materialName, zvStringPtr),
        ZV_TRACKED(zvMemoryMeshMaterial, m_textures, zvArray<zvMeshTexture*, zvContainerHeapAllocator>),
        zvReflect::END_OF_MEMBERS};
    // The elements of m_data are bytes, so the block is followed as a whole and nothing inside it
    // is searched for pointers by type.
    constexpr Member s_memoryTextureMembers[] = {
        ZV_TRACKED(zvMemoryMeshTexture, m_filename, zvStringPtr),
        ZV_TRACKED(zvMemoryMeshTexture, m_data, zvArray<zvUint8, zvContainerHeapAllocator>), zvReflect::END_OF_MEMBERS};
    // The parent row, zvMeshTexture::Sampler, has no member table, so the file name is the one
    // pointer-bearing member recorded along this line of classes.
    constexpr Member s_memorySamplerMembers[] = {ZV_TRACKED(zvMemoryMeshTexture::Sampler, m_filename, zvStringPtr),
                                                 zvReflect::END_OF_MEMBERS};
    // One byte array is the only pointer-bearing member listed for the buffer.
    constexpr Member s_memoryBufferMembers[] = {
        ZV_TRACKED(zvMemoryMeshVertexBuffer, m_memory, zvArray<zvUint8, zvContainerHeapAllocator>),
        zvReflect::END_OF_MEMBERS};
    // Of the three arrays only m_vertexBufferInfos has elements with pointers of their own, listed
    // in s_bufferInfoMembers; LockedElement and ElementInfo have plain rows. m_lockedBuffer is
    // typed by the concrete zvMemoryMeshVertexBuffer, whereas the buffers in the infos are typed
    // by the interface, so they may be of any derived class.
    constexpr Member s_multipleBufferMembers[] = {
        ZV_TRACKED(zvMultipleVertexBuffer, m_lockedElements,
                   zvArray<zvMultipleVertexBuffer::LockedElement, zvContainerHeapAllocator>),
        ZV_TRACKED(zvMultipleVertexBuffer, m_lockedBuffer, zvMemoryMeshVertexBuffer*),
        ZV_TRACKED(zvMultipleVertexBuffer, m_elementInfos,
                   zvArray<zvMultipleVertexBuffer::ElementInfo, zvContainerHeapAllocator>),
        ZV_TRACKED(zvMultipleVertexBuffer, m_vertexBufferInfos,
                   zvArray<zvMultipleVertexBuffer::VertexBufferInfo, zvContainerHeapAllocator>),
        zvReflect::END_OF_MEMBERS};
    // m_lockedVertices starts a longer path: the LockedVertices object, then its embedded Buffer
    // slots, then the m_start of each slot. The two tables for that path are
    // s_lockedVerticesMembers and s_lockedBufferMembers.
    constexpr Member s_bufferInfoMembers[] = {
        ZV_TRACKED(zvMultipleVertexBuffer::VertexBufferInfo, m_vertexBuffer, zvMeshVertexBuffer*),
        ZV_TRACKED(zvMultipleVertexBuffer::VertexBufferInfo, m_lockedVertices, zvMeshVertexBuffer::LockedVertices*),
        zvReflect::END_OF_MEMBERS};
    // This pointer is why BoneSection has a member table while its neighbours BoneSet and Part
    // have plain rows.
    constexpr Member s_boneSectionMembers[] = {ZV_TRACKED(zvSkinnedMeshShape::BoneSection, m_meshBuffer, zvMeshShape*),
                                               zvReflect::END_OF_MEMBERS};
    // Four of the arrays are owned blocks of small elements, and only the elements of
    // m_boneSections lead further, through m_meshBuffer. The parent is zvSkinnedMeshShape, which
    // is an interface row without members, so the whole storage is described here.
    constexpr Member s_storageSkinnedMembers[] = {
        ZV_TRACKED(zvStorageSkinnedMeshShape, m_bonesBuffer, zvArray<zvInt16, zvContainerHeapAllocator>),
        ZV_TRACKED(zvStorageSkinnedMeshShape, m_boneSets,
                   zvArray<zvSkinnedMeshShape::BoneSet, zvContainerHeapAllocator>),
        ZV_TRACKED(zvStorageSkinnedMeshShape, m_boneSections,
                   zvArray<zvSkinnedMeshShape::BoneSection, zvContainerHeapAllocator>),
        ZV_TRACKED(zvStorageSkinnedMeshShape, m_parts, zvArray<zvSkinnedMeshShape::Part, zvContainerHeapAllocator>),
        ZV_TRACKED(zvStorageSkinnedMeshShape, m_name, zvStringPtr),
        zvReflect::END_OF_MEMBERS};
    // The map in s_findClosestMembers stores Box pointers and m_next links one box to another, so
    // a box that the map does not point at directly can still be reached along this chain. Box and
    // m_next are accessible from outside the class, so this table does not need the friend struct.
    constexpr Member s_boxMembers[] = {
        ZV_TRACKED(zvFindClosestPositionUtil::Box, m_next, zvFindClosestPositionUtil::Box*), zvReflect::END_OF_MEMBERS};
    // Here the map's values are zvInt32, not pointers as in zvFindClosestPositionUtil, so the
    // map's own storage is all there is to follow. Entry has a plain row for the same reason: its
    // elements lead nowhere.
    constexpr Member s_uniquePositionsMembers[] = {
        ZV_TRACKED(zvFindUniquePositionsUtil, m_positions, zvArray<zvVector4f, zvContainerHeapAllocator>),
        ZV_TRACKED(zvFindUniquePositionsUtil, m_hashMap, zvPointerMap<zvUint32, zvInt32, zvContainerHeapAllocator>),
        ZV_TRACKED(zvFindUniquePositionsUtil, m_entries,
                   zvArray<zvFindUniquePositionsUtil::Entry, zvContainerHeapAllocator>),
        zvReflect::END_OF_MEMBERS};
    // The pointer is untyped, so the entry records where it is and not what it leads to.
    constexpr Member s_providerMembers[] = {ZV_TRACKED(zvMeshPrimitiveUtil::PrimitiveProvider, m_ptr, void*),
                                            zvReflect::END_OF_MEMBERS};
    // The slots are embedded, so one entry covers all 32 of them, used or not: slot 0 starts at
    // the offset of m_buffers and slot 5 lies five times sizeof(Buffer) further on. The bound is
    // part of the type written here and must change together with the declaration of m_buffers.
    constexpr Member s_lockedVerticesMembers[] = {
        ZV_TRACKED(zvMeshVertexBuffer::LockedVertices, m_buffers, zvMeshVertexBuffer::LockedVertices::Buffer[32]),
        zvReflect::END_OF_MEMBERS};
    // This describes a single slot; the array entry above repeats it for each of the 32.
    constexpr Member s_lockedBufferMembers[] = {ZV_TRACKED(zvMeshVertexBuffer::LockedVertices::Buffer, m_start, void*),
                                                zvReflect::END_OF_MEMBERS};
    // Memory nests three deep below a node: the block of edges, in each edge an array of
    // triangles, and the triangles themselves, which are plain and end the path.
    constexpr Member s_nodeMembers[] = {
        ZV_TRACKED(zvGeometryUtils::Node, m_edges, zvArray<zvGeometryUtils::Node::Edge, zvContainerHeapAllocator>),
        zvReflect::END_OF_MEMBERS};
    // Each edge has its own triangle array, so a node with 3 edges can account for up to 4 blocks:
    // one for the edges and one per edge.
    constexpr Member s_nodeEdgeMembers[] = {
        ZV_TRACKED(zvGeometryUtils::Node::Edge, m_triangles,
                   zvArray<zvGeometryUtils::Node::Triangle, zvContainerHeapAllocator>),
        zvReflect::END_OF_MEMBERS};

    // The rows, in link order; types the kit does not have yet have no row.
    constinit const ClassDef s_rows[] = {
        ZV_PLAIN(zvMassProperties),
        ZV_PLAIN(zvMassElement),
        ZV_PLAIN(zvInertiaTensorComputer),
        zvReflect::classLayout<zvMeshBoneIndexMapping>("zvMeshBoneIndexMapping", s_scope, s_boneIndexMappingMembers,
                                                       ZV_NULL, false),
        zvReflect::classLayout<zvIndexedTransformSetCinfo>("zvIndexedTransformSetCinfo", s_scope,
                                                           s_transformSetCinfoMembers, ZV_NULL, false),
        zvReflect::classLayout<zvIndexedTransformSet>("zvIndexedTransformSet", s_scope, s_transformSetMembers, s_ref,
                                                      true),
        zvReflect::classLayout<zvMemoryMeshBody>("zvMemoryMeshBody", s_scope, s_memoryBodyMembers, "zvMeshBody", true),
        zvReflect::classLayout<zvMemoryMeshMaterial>("zvMemoryMeshMaterial", s_scope, s_memoryMaterialMembers,
                                                     "zvMeshMaterial", true),
        zvReflect::classLayout<zvMemoryMeshShape>("zvMemoryMeshShape", s_scope, s_memoryShapeMembers, "zvMeshShape",
                                                  true),
        zvReflect::classLayout<zvMemoryMeshShape::Section>("zvMemoryMeshShape::Section", s_scope,
                                                           s_memorySectionMembers, ZV_NULL, false),
        zvReflect::classLayout<zvMemoryMeshTexture>("zvMemoryMeshTexture", s_scope, s_memoryTextureMembers,
                                                    "zvMeshTexture", true),
        zvReflect::classLayout<zvMemoryMeshTexture::Sampler>("zvMemoryMeshTexture::Sampler", s_scope,
                                                             s_memorySamplerMembers, "zvMeshTexture::Sampler", true),
        zvReflect::classLayout<zvMemoryMeshVertexBuffer>("zvMemoryMeshVertexBuffer", s_scope, s_memoryBufferMembers,
                                                         "zvMeshVertexBuffer", true),
        zvReflect::classLayout<zvMultipleVertexBuffer>("zvMultipleVertexBuffer", s_scope, s_multipleBufferMembers,
                                                       "zvMeshVertexBuffer", true),
        zvReflect::classLayout<zvMultipleVertexBuffer::VertexBufferInfo>("zvMultipleVertexBuffer::VertexBufferInfo",
                                                                         s_scope, s_bufferInfoMembers, ZV_NULL, false),
        ZV_PLAIN(zvMultipleVertexBuffer::ElementInfo),
        ZV_PLAIN(zvMultipleVertexBuffer::LockedElement),
        zvReflect::classLayout<zvSkinBinding>("zvSkinBinding", s_scope, s_skinBindingMembers, "zvMeshShape", true),
        ZV_INTERFACE(zvSkinnedMeshShape),
        ZV_PLAIN(zvSkinnedMeshShape::BoneSet),
        zvReflect::classLayout<zvSkinnedMeshShape::BoneSection>("zvSkinnedMeshShape::BoneSection", s_scope,
                                                                s_boneSectionMembers, ZV_NULL, false),
        ZV_PLAIN(zvSkinnedMeshShape::Part),
        zvReflect::classLayout<zvStorageSkinnedMeshShape>("zvStorageSkinnedMeshShape", s_scope, s_storageSkinnedMembers,
                                                          "zvSkinnedMeshShape", true),
        zvReflect::classLayout<zvSkinnedRefMeshShape>("zvSkinnedRefMeshShape", s_scope, s_skinnedRefMembers,
                                                      "zvMeshShape", true),
        zvReflect::classLayout<zvFindClosestPositionUtil>("zvFindClosestPositionUtil", s_scope,
                                                          zvGeometryUtilitiesTrackerLayouts::s_findClosestMembers,
                                                          ZV_NULL, false),
        ZV_PLAIN(zvFindClosestPositionUtil::IntCoord),
        zvReflect::classLayout<zvFindClosestPositionUtil::Box>("zvFindClosestPositionUtil::Box", s_scope, s_boxMembers,
                                                               ZV_NULL, false),
        zvReflect::classLayout<zvFindUniquePositionsUtil>("zvFindUniquePositionsUtil", s_scope,
                                                          s_uniquePositionsMembers, ZV_NULL, false),
        ZV_PLAIN(zvFindUniquePositionsUtil::Entry),
        ZV_PLAIN(zvMeshPrimitiveUtil),
        ZV_PLAIN(zvMeshPrimitiveUtil::PrimitiveStyle),
        zvReflect::classLayout<zvMeshPrimitiveUtil::PrimitiveProvider>("zvMeshPrimitiveUtil::PrimitiveProvider",
                                                                       s_scope, s_providerMembers, ZV_NULL, false),
        ZV_PLAIN(zvMergeMeshPrimitvesCalculator),
        ZV_PLAIN(zvMeshVertexBufferUtil),
        ZV_PLAIN(zvMeshVertexBufferUtil::TransformFlag),
        ZV_PLAIN(zvMeshVertexBufferUtil::Thresholds),
        ZV_INTERFACE(zvMeshBody),
        ZV_PLAIN(zvMeshBody::PickDataIdentifier),
        ZV_INTERFACE(zvMeshMaterial),
        zvReflect::classLayout<zvMeshSection>("zvMeshSection", s_scope, s_sectionMembers, ZV_NULL, false),
        ZV_PLAIN(zvMeshSection::MeshSectionIndexType),
        ZV_PLAIN(zvMeshSection::PrimitiveType),
        zvReflect::classLayout<zvMeshSectionCinfo>("zvMeshSectionCinfo", s_scope, s_sectionCinfoMembers, ZV_NULL,
                                                   false),
        ZV_INTERFACE(zvMeshShape),
        ZV_PLAIN(zvMeshShape::AccessFlags),
        ZV_INTERFACE(zvMeshSystem),
        ZV_INTERFACE(zvMeshTexture),
        ZV_PLAIN(zvMeshTexture::Format),
        ZV_PLAIN(zvMeshTexture::FilterMode),
        ZV_PLAIN(zvMeshTexture::TextureUsageType),
        zvReflect::classLayout<zvMeshTexture::Sampler>("zvMeshTexture::Sampler", s_scope, s_ref, true),
        ZV_PLAIN(zvMeshTexture::RawBufferDescriptor),
        ZV_PLAIN(zvVertexFormat),
        ZV_PLAIN(zvVertexFormat::ComponentType),
        ZV_PLAIN(zvVertexFormat::ComponentUsage),
        ZV_PLAIN(zvVertexFormat::HintFlags),
        ZV_PLAIN(zvVertexFormat::SharingType),
        ZV_PLAIN(zvVertexFormat::Element),
        ZV_INTERFACE(zvMeshVertexBuffer),
        ZV_PLAIN(zvMeshVertexBuffer::Flags),
        ZV_PLAIN(zvMeshVertexBuffer::LockResult),
        zvReflect::classLayout<zvMeshVertexBuffer::LockedVertices>("zvMeshVertexBuffer::LockedVertices", s_scope,
                                                                   s_lockedVerticesMembers, ZV_NULL, false),
        zvReflect::classLayout<zvMeshVertexBuffer::LockedVertices::Buffer>(
            "zvMeshVertexBuffer::LockedVertices::Buffer", s_scope, s_lockedBufferMembers, ZV_NULL, false),
        ZV_PLAIN(zvMeshVertexBuffer::LockInput),
        ZV_PLAIN(zvMeshVertexBuffer::PartialLockInput),
        ZV_PLAIN(zvGeometryUtils::GetGeometryInsideAabbMode),
        ZV_PLAIN(zvGeometryUtils::GridInput),
        zvReflect::classLayout<zvGeometryUtils::IVertices>("zvGeometryUtils::IVertices", s_scope, ZV_NULL, false),
        zvReflect::classLayout<zvGeometryUtils::Node>("zvGeometryUtils::Node", s_scope, s_nodeMembers, ZV_NULL, false),
        ZV_PLAIN(zvGeometryUtils::Node::Triangle),
        zvReflect::classLayout<zvGeometryUtils::Node::Edge>("zvGeometryUtils::Node::Edge", s_scope, s_nodeEdgeMembers,
                                                            ZV_NULL, false),
    };
#undef ZV_PLAIN
#undef ZV_INTERFACE
    // The length is taken from s_rows, so a new row gets its node without any other change. The
    // rows are const, while the nodes are writable and have static storage, so they last until the
    // program ends. Keep this definition above the registration unit: within one file, objects
    // that need run-time initialisation are set up in the order they are defined.
    zvMemoryTracker::zvTypeRegistrationNode s_nodes[ZV_COUNT_OF(s_rows)];
} // namespace

// s_rows is initialised at compile time, so this body can read it no matter which other files have
// run their start-up code before.
ZV_REGISTRATION_UNIT(zvCommonGeometryUtilitiesTrackerLayouts, 200)
{
    // Both arrays have the same length by construction, which gives one node for each row. This
    // call is the only use of the table in the file, so a member table without a row in s_rows is
    // never registered.
    zvReflect::registerLayouts(s_nodes, s_rows);
}
