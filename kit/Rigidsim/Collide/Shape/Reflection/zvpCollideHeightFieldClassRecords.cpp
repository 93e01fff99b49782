// Records of the height-field family: the sampled fields and their coarse
// tree, the plane, and the tri-sampled collection and tree over a field.

#include <Rigidsim/Collide/Shape/Reflection/zvpCollideClassRecords.h>
#include <Rigidsim/Collide/Shape/Reflection/zvpClassRecordMacros.h>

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
    constexpr int IGNORED = M::SERIALIZE_IGNORED;

    typedef zvpSampledHeightFieldShape Sampled;
    constexpr zvClassEnum::Item s_heightFieldTypeItems[] = {
        {Sampled::HEIGHTFIELD_STORAGE, "HEIGHTFIELD_STORAGE"},
        {Sampled::HEIGHTFIELD_COMPRESSED, "HEIGHTFIELD_COMPRESSED"},
        {Sampled::HEIGHTFIELD_USER, "HEIGHTFIELD_USER"},
        {Sampled::HEIGHTFIELD_MAX_ID, "HEIGHTFIELD_MAX_ID"},
    };
    constexpr zvClassEnum s_sampledEnums[] = {{"HeightFieldType", ZVP_TABLE(s_heightFieldTypeItems), ZV_NULL, 0}};

    typedef zvpSampledHeightFieldShape::CoarseMinMaxLevel CoarseLevel;
    constexpr zvClassMember s_coarseLevelMembers[] = {
        ZVP_MEMBER_SUB("minMaxData", TYPE_ARRAY, TYPE_VECTOR4, 0, CoarseLevel, m_minMaxData),
        ZVP_MEMBER("xRes", TYPE_INT32, CoarseLevel, m_xRes),
        ZVP_MEMBER("zRes", TYPE_INT32, CoarseLevel, m_zRes),
    };

    constexpr zvClassMember s_sampledMembers[] = {
        ZVP_MEMBER_CLASS("coarseTreeData", zvpSampledHeightFieldShapeCoarseMinMaxLevelClass, TYPE_ARRAY, TYPE_STRUCT, 0,
                         Sampled, m_coarseTreeData),
        ZVP_MEMBER("coarseness", TYPE_INT32, Sampled, m_coarseness),
        ZVP_MEMBER("raycastMinY", TYPE_REAL, Sampled, m_raycastMinY),
        ZVP_MEMBER("raycastMaxY", TYPE_REAL, Sampled, m_raycastMaxY),
        ZVP_MEMBER("xRes", TYPE_INT32, Sampled, m_xRes),
        ZVP_MEMBER("zRes", TYPE_INT32, Sampled, m_zRes),
        ZVP_MEMBER("heightCenter", TYPE_REAL, Sampled, m_heightCenter),
        ZVP_MEMBER("useProjectionBasedHeight", TYPE_BOOL, Sampled, m_useProjectionBasedHeight),
        ZVP_MEMBER_ENUM("heightfieldType", s_sampledEnums[0], TYPE_UINT8, Sampled, m_heightfieldType),
        ZVP_MEMBER("intToFloatScale", TYPE_VECTOR4, Sampled, m_intToFloatScale),
        ZVP_MEMBER("floatToIntScale", TYPE_VECTOR4, Sampled, m_floatToIntScale),
        ZVP_MEMBER("floatToIntOffsetFloorCorrected", TYPE_VECTOR4, Sampled, m_floatToIntOffsetFloorCorrected),
        ZVP_MEMBER("extents", TYPE_VECTOR4, Sampled, m_extents),
    };
    // A field of unknown kind is a user field.
    struct SampledDefaults
    {
        zvInt32 m_entries[13];
        zvUint8 m_heightfieldType;
    };
    constexpr SampledDefaults s_sampledDefaults = {{ZVP_NO_DEFAULT, ZVP_NO_DEFAULT, ZVP_NO_DEFAULT, ZVP_NO_DEFAULT,
                                                    ZVP_NO_DEFAULT, ZVP_NO_DEFAULT, ZVP_NO_DEFAULT, ZVP_NO_DEFAULT,
                                                    ZVP_DEFAULT_AT(SampledDefaults, m_heightfieldType), ZVP_NO_DEFAULT,
                                                    ZVP_NO_DEFAULT, ZVP_NO_DEFAULT, ZVP_NO_DEFAULT},
                                                   Sampled::HEIGHTFIELD_USER};

    typedef zvpStorageSampledHeightFieldShape Storage;
    constexpr zvClassMember s_storageMembers[] = {
        ZVP_MEMBER_SUB("storage", TYPE_ARRAY, TYPE_REAL, 0, Storage, m_storage),
        ZVP_MEMBER("triangleFlip", TYPE_BOOL, Storage, m_triangleFlip),
    };
    typedef zvpCompressedSampledHeightFieldShape Compressed;
    constexpr zvClassMember s_compressedMembers[] = {
        ZVP_MEMBER_SUB("storage", TYPE_ARRAY, TYPE_UINT16, 0, Compressed, m_storage),
        ZVP_MEMBER("triangleFlip", TYPE_BOOL, Compressed, m_triangleFlip),
        ZVP_MEMBER("offset", TYPE_REAL, Compressed, m_offset),
        ZVP_MEMBER("scale", TYPE_REAL, Compressed, m_scale),
    };
    constexpr zvClassMember s_planeMembers[] = {
        ZVP_MEMBER("plane", TYPE_VECTOR4, zvpPlaneShape, m_plane),
        ZVP_MEMBER("aabbCenter", TYPE_VECTOR4, zvpPlaneShape, m_aabbCenter),
        ZVP_MEMBER("aabbHalfExtents", TYPE_VECTOR4, zvpPlaneShape, m_aabbHalfExtents),
    };

    typedef zvpTriSampledHeightFieldCollection TriCollection;
    constexpr zvClassMember s_triCollectionMembers[] = {
        ZVP_MEMBER_CLASS("heightfield", zvpSampledHeightFieldShapeClass, TYPE_POINTER, TYPE_STRUCT, 0, TriCollection,
                         m_heightfield),
        ZVP_MEMBER_F("childSize", TYPE_INT32, IGNORED, TriCollection, m_childSize),
        ZVP_MEMBER("radius", TYPE_REAL, TriCollection, m_radius),
        ZVP_MEMBER_SUB("weldingInfo", TYPE_ARRAY, TYPE_UINT16, 0, TriCollection, m_weldingInfo),
        ZVP_MEMBER("triangleExtrusion", TYPE_VECTOR4, TriCollection, m_triangleExtrusion),
    };
    typedef zvpTriSampledHeightFieldBvTreeShape TriTree;
    constexpr zvClassMember s_triTreeMembers[] = {
        ZVP_MEMBER_CLASS("childContainer", zvpSingleShapeContainerClass, TYPE_STRUCT, TYPE_VOID, 0, TriTree,
                         m_childContainer),
        ZVP_MEMBER_F("childSize", TYPE_INT32, IGNORED, TriTree, m_childSize),
        ZVP_MEMBER("wantAabbRejectionTest", TYPE_BOOL, TriTree, m_wantAabbRejectionTest),
    };
} // namespace

ZVP_CLASS_RECORD(zvpSampledHeightFieldShapeCoarseMinMaxLevel, ZV_NULL, zvpSampledHeightFieldShape::CoarseMinMaxLevel, 0,
                 ZVP_NO_TABLE, ZVP_TABLE(s_coarseLevelMembers), ZV_NULL, 0);
ZVP_CLASS_RECORD(zvpSampledHeightFieldShape, &zvpHeightFieldShapeClass, zvpSampledHeightFieldShape, 0,
                 ZVP_TABLE(s_sampledEnums), ZVP_TABLE(s_sampledMembers), &s_sampledDefaults, 1);
ZVP_CLASS_RECORD(zvpTriSampledHeightFieldCollection, &zvpShapeCollectionClass, zvpTriSampledHeightFieldCollection, 0,
                 ZVP_NO_TABLE, ZVP_TABLE(s_triCollectionMembers), ZV_NULL, 0);
ZVP_CLASS_RECORD(zvpTriSampledHeightFieldBvTreeShape, &zvpBvTreeShapeClass, zvpTriSampledHeightFieldBvTreeShape, 0,
                 ZVP_NO_TABLE, ZVP_TABLE(s_triTreeMembers), ZV_NULL, 1);
ZVP_CLASS_RECORD(zvpStorageSampledHeightFieldShape, &zvpSampledHeightFieldShapeClass, zvpStorageSampledHeightFieldShape,
                 0, ZVP_NO_TABLE, ZVP_TABLE(s_storageMembers), ZV_NULL, 0);
ZVP_CLASS_RECORD(zvpPlaneShape, &zvpHeightFieldShapeClass, zvpPlaneShape, 0, ZVP_NO_TABLE, ZVP_TABLE(s_planeMembers),
                 ZV_NULL, 0);
ZVP_CLASS_RECORD(zvpCompressedSampledHeightFieldShape, &zvpSampledHeightFieldShapeClass,
                 zvpCompressedSampledHeightFieldShape, 0, ZVP_NO_TABLE, ZVP_TABLE(s_compressedMembers), ZV_NULL, 0);
