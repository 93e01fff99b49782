// Records of the height-field family: the sampled fields and their coarse
// tree, the plane, and the tri-sampled collection and tree over a field.

#include <Rigidsim/Collide/Shape/Reflection/zvpCollideClassRecords.h>
#include <Rigidsim/Collide/Shape/Reflection/zvpClassRecordMacros.h>
#include <Common/Base/Reflection/zvClassDeclaration.h>
#include <Common/Base/Reflection/zvFinishInPlace.h>

#include <Rigidsim/Collide/Shape/HeightField/zvpHeightFieldShape.h>
#include <Rigidsim/Collide/Shape/HeightField/CompressedSampledHeightField/zvpCompressedSampledHeightFieldShape.h>
#include <Rigidsim/Collide/Shape/HeightField/Plane/zvpPlaneShape.h>
#include <Rigidsim/Collide/Shape/HeightField/SampledHeightField/zvpSampledHeightFieldShape.h>
#include <Rigidsim/Collide/Shape/HeightField/StorageSampledHeightField/zvpStorageSampledHeightFieldShape.h>
#include <Rigidsim/Collide/Shape/HeightField/TriSampledHeightField/zvpTriSampledHeightFieldBvTreeShape.h>
#include <Rigidsim/Collide/Shape/HeightField/TriSampledHeightField/zvpTriSampledHeightFieldCollection.h>

#pragma GCC diagnostic ignored "-Winvalid-offsetof"

namespace
{
    typedef zvClassMember M;
    // Goes in the last argument of ZV_MEMBER. The two ZV_NULLs written before it fill the class
    // and enum slots, so that the flag does not land in one of them.
    constexpr int IGNORED = M::SERIALIZE_IGNORED;

    typedef zvpSampledHeightFieldShape Sampled;
    constexpr zvClassEnum::Item s_heightFieldTypeItems[] = {
        ZV_ENUM_ITEM(Sampled, HEIGHTFIELD_STORAGE),
        ZV_ENUM_ITEM(Sampled, HEIGHTFIELD_COMPRESSED),
        ZV_ENUM_ITEM(Sampled, HEIGHTFIELD_USER),
        ZV_ENUM_ITEM(Sampled, HEIGHTFIELD_MAX_ID),
    };
    // m_heightfieldType addresses element 0 directly, and the record takes the whole array. An
    // enum added in front of this one would silently change what that member refers to.
    constexpr zvClassEnum s_sampledEnums[] = {ZV_ENUM("HeightFieldType", s_heightFieldTypeItems)};

    typedef zvpSampledHeightFieldShape::CoarseMinMaxLevel CoarseLevel;
    // Describes one level of the coarse tree; the m_coarseTreeData elements refer to the record
    // built from this table.
    constexpr zvClassMember s_coarseLevelMembers[] = {
        ZV_MEMBER(CoarseLevel, m_minMaxData, ARRAY, VECTOR4),
        ZV_MEMBER(CoarseLevel, m_xRes, INT32, VOID),
        ZV_MEMBER(CoarseLevel, m_zRes, INT32, VOID),
    };

    // After the member come its type and a subtype: the element type for ARRAY, the storage type
    // for ENUM (UINT8 here), VOID where there is none. The coarse-level record named in the first
    // row is defined near the end of the unit; its address is usable here because the list header
    // declares it.
    constexpr zvClassMember s_sampledMembers[] = {
        ZV_MEMBER(Sampled, m_coarseTreeData, ARRAY, STRUCT, &zvpSampledHeightFieldShapeCoarseMinMaxLevelClass),
        ZV_MEMBER(Sampled, m_coarseness, INT32, VOID),
        ZV_MEMBER(Sampled, m_raycastMinY, REAL, VOID),
        ZV_MEMBER(Sampled, m_raycastMaxY, REAL, VOID),
        ZV_MEMBER(Sampled, m_xRes, INT32, VOID),
        ZV_MEMBER(Sampled, m_zRes, INT32, VOID),
        ZV_MEMBER(Sampled, m_heightCenter, REAL, VOID),
        ZV_MEMBER(Sampled, m_useProjectionBasedHeight, BOOL, VOID),
        ZV_MEMBER(Sampled, m_heightfieldType, ENUM, UINT8, ZV_NULL, &(s_sampledEnums[0])),
        ZV_MEMBER(Sampled, m_intToFloatScale, VECTOR4, VOID),
        ZV_MEMBER(Sampled, m_floatToIntScale, VECTOR4, VOID),
        ZV_MEMBER(Sampled, m_floatToIntOffsetFloorCorrected, VECTOR4, VOID),
        ZV_MEMBER(Sampled, m_extents, VECTOR4, VOID),
    };
    // A field of unknown kind is a user field.
    constexpr auto s_sampledDefaults = zvReflect::defaults(
        s_sampledMembers, ZV_DEFAULT_VALUE(Sampled, m_heightfieldType, zvUint8(Sampled::HEIGHTFIELD_USER)));

    typedef zvpStorageSampledHeightFieldShape Storage;
    // Holds just what this class adds. The resolution, extents and scales come from the parent
    // record, zvpSampledHeightFieldShapeClass.
    constexpr zvClassMember s_storageMembers[] = {
        ZV_MEMBER(Storage, m_storage, ARRAY, REAL),
        ZV_MEMBER(Storage, m_triangleFlip, BOOL, VOID),
    };
    typedef zvpCompressedSampledHeightFieldShape Compressed;
    // The samples are UINT16 here, against REAL in the storage field, so an offset and a scale are
    // recorded with them.
    constexpr zvClassMember s_compressedMembers[] = {
        ZV_MEMBER(Compressed, m_storage, ARRAY, UINT16),
        ZV_MEMBER(Compressed, m_triangleFlip, BOOL, VOID),
        ZV_MEMBER(Compressed, m_offset, REAL, VOID),
        ZV_MEMBER(Compressed, m_scale, REAL, VOID),
    };
    constexpr zvClassMember s_planeMembers[] = {
        ZV_MEMBER(zvpPlaneShape, m_plane, VECTOR4, VOID),
        ZV_MEMBER(zvpPlaneShape, m_aabbCenter, VECTOR4, VOID),
        ZV_MEMBER(zvpPlaneShape, m_aabbHalfExtents, VECTOR4, VOID),
    };

    typedef zvpTriSampledHeightFieldCollection TriCollection;
    // m_heightfield is typed by the common sampled-field record rather than by the storage or
    // compressed one. m_childSize is described but flagged IGNORED, as in the tree below.
    constexpr zvClassMember s_triCollectionMembers[] = {
        ZV_MEMBER(TriCollection, m_heightfield, POINTER, STRUCT, &zvpSampledHeightFieldShapeClass),
        ZV_MEMBER(TriCollection, m_childSize, INT32, VOID, ZV_NULL, ZV_NULL, IGNORED),
        ZV_MEMBER(TriCollection, m_radius, REAL, VOID),
        ZV_MEMBER(TriCollection, m_weldingInfo, ARRAY, UINT16),
        ZV_MEMBER(TriCollection, m_triangleExtrusion, VECTOR4, VOID),
    };
    typedef zvpTriSampledHeightFieldBvTreeShape TriTree;
    // The container is a STRUCT member with its record in the class slot, whereas the collection's
    // m_heightfield is a POINTER with STRUCT as subtype.
    constexpr zvClassMember s_triTreeMembers[] = {
        ZV_MEMBER(TriTree, m_childContainer, STRUCT, VOID, &zvpSingleShapeContainerClass),
        ZV_MEMBER(TriTree, m_childSize, INT32, VOID, ZV_NULL, ZV_NULL, IGNORED),
        ZV_MEMBER(TriTree, m_wantAabbRejectionTest, BOOL, VOID),
    };
} // namespace

// The first argument is the flattened name used to form identifiers, the second the real C++ type.
// This record has no parent, enums or defaults, hence the ZV_NULLs around the member table.
ZV_CONST_CLASS_RECORD(zvpSampledHeightFieldShapeCoarseMinMaxLevel, zvpSampledHeightFieldShape::CoarseMinMaxLevel,
                      ZV_NULL, 0, 0, ZV_NULL, s_coarseLevelMembers, ZV_NULL);
// A plain structure: nothing to finish, and a cleanup that runs the destructor in place.
ZV_TYPE_INFO_SCOPED(zvpSampledHeightFieldShapeCoarseMinMaxLevel, "!zvpSampledHeightFieldShape::CoarseMinMaxLevel",
                    zvpSampledHeightFieldShape::CoarseMinMaxLevel, ZV_NULL,
                    zvCleanupInPlace<zvpSampledHeightFieldShape::CoarseMinMaxLevel>);
// Attaches the enum and default tables as well. The two derived sampled fields name this record as
// parent and pass neither, so the kind's default is stated just once, here.
ZV_CONST_CLASS_RECORD(zvpSampledHeightFieldShape, zvpSampledHeightFieldShape, &zvpHeightFieldShapeClass, 1, 0,
                      s_sampledEnums, s_sampledMembers, &s_sampledDefaults);
ZV_CONST_CLASS_RECORD(zvpTriSampledHeightFieldCollection, zvpTriSampledHeightFieldCollection, &zvpShapeCollectionClass,
                      0, 0, ZV_NULL, s_triCollectionMembers, ZV_NULL);
// The parent is the tree base, while the collection's is zvpShapeCollectionClass: the two classes
// are described separately and neither record refers to the other.
ZV_CONST_CLASS_RECORD(zvpTriSampledHeightFieldBvTreeShape, zvpTriSampledHeightFieldBvTreeShape, &zvpBvTreeShapeClass, 1,
                      0, ZV_NULL, s_triTreeMembers, ZV_NULL);
ZV_CONST_CLASS_RECORD(zvpStorageSampledHeightFieldShape, zvpStorageSampledHeightFieldShape,
                      &zvpSampledHeightFieldShapeClass, 0, 0, ZV_NULL, s_storageMembers, ZV_NULL);
// Its parent is zvpHeightFieldShapeClass directly, so none of the sampled-field members apply to a
// plane.
ZV_CONST_CLASS_RECORD(zvpPlaneShape, zvpPlaneShape, &zvpHeightFieldShapeClass, 0, 0, ZV_NULL, s_planeMembers, ZV_NULL);
ZV_CONST_CLASS_RECORD(zvpCompressedSampledHeightFieldShape, zvpCompressedSampledHeightFieldShape,
                      &zvpSampledHeightFieldShapeClass, 0, 0, ZV_NULL, s_compressedMembers, ZV_NULL);
