// Class records of the silhouette generators, their cached silhouette sets,
// the per-section generator context and the records that say how
// silhouettes are generated and generator boxes grown.

#include <Ai/Pathfinding/Dynamic/Silhouette/zvaiPointCloudSilhouetteGenerator.h>
#include <Common/Base/Reflection/TypeInfo/zvBaseClassRegistration.h>
#include <Common/Base/Reflection/TypeInfo/zvBaseValueClassRecords.h>
#include <Common/Base/Reflection/zvClassDeclaration.h>
#include <Common/Base/Reflection/zvFinishInPlace.h>

#include <cstddef>

#pragma GCC diagnostic ignored "-Winvalid-offsetof"

namespace
{
    // These aliases stay visible after the namespace closes, where the class records use them too.
    typedef zvaiSilhouetteGenerator Generator;
    typedef zvaiPointCloudSilhouetteGenerator PointCloud;
    typedef zvaiConvexSilhouetteSet Set;
    typedef zvaiSilhouetteGeneratorSectionContext Context;
    typedef zvaiReferenceFrameAndExtrusion Extrusion;
    typedef zvaiSilhouetteReferenceFrame Frame;
    typedef zvaiSilhouetteGenerationParameters Params;
    typedef zvClassMember M;

    // Kept in step with the header's GeneratorType by hand: an enumerator added there has no entry
    // here until one is written.
    constexpr zvClassEnum::Item s_generatorTypeItems[] = {
        ZV_ENUM_ITEM(Generator, GENERATOR_RIGIDSIM_BODY),
        ZV_ENUM_ITEM(Generator, GENERATOR_POINT_CLOUD),
        ZV_ENUM_ITEM(Generator, GENERATOR_STORAGE_POINT_CLOUD_REMOVED),
        ZV_ENUM_ITEM(Generator, GENERATOR_PHYSICS_BODY_BASE),
        ZV_ENUM_ITEM(Generator, GENERATOR_PHYSICS_BODY),
        ZV_ENUM_ITEM(Generator, GENERATOR_USER_0),
        ZV_ENUM_ITEM(Generator, GENERATOR_USER_1),
        ZV_ENUM_ITEM(Generator, GENERATOR_USER_2),
        ZV_ENUM_ITEM(Generator, GENERATOR_USER_3),
        ZV_ENUM_ITEM(Generator, GENERATOR_MAX),
    };
    constexpr zvClassEnum::Item s_ppuItems[] = {
        ZV_ENUM_ITEM(Generator, FORCE_PPU_USER_REQUEST),
        ZV_ENUM_ITEM(Generator, FORCE_PPU_SILHOUETTE_COMPLEXITY_REQUEST),
    };
    // AABB_EXPAND_NONE is 0 and the other three are bits to be or-ed together; expandAabb lets
    // AABB_EXPAND_UNIFORM win over the other two.
    constexpr zvClassEnum::Item s_expansionItems[] = {
        ZV_ENUM_ITEM(Generator, AABB_EXPAND_NONE),
        ZV_ENUM_ITEM(Generator, AABB_EXTRUDE_DOWN),
        ZV_ENUM_ITEM(Generator, AABB_EXPAND_PLANAR),
        ZV_ENUM_ITEM(Generator, AABB_EXPAND_UNIFORM),
    };
    // Member rows refer to this array by position, so m_type depends on GeneratorType staying at
    // index 0. New entries belong at the end.
    constexpr zvClassEnum s_generatorEnums[] = {
        ZV_ENUM("GeneratorType", s_generatorTypeItems),
        ZV_ENUM("ForceGenerateOntoPpuReasons", s_ppuItems),
        ZV_ENUM("ExpansionFlags", s_expansionItems),
    };
    // Each row's storage type must match the field in the header: m_type is an ENUM kept in UINT8
    // because the field is a zvUint8, not the enum type itself.
    constexpr zvClassMember s_generatorMembers[] = {
        ZV_MEMBER(Generator, m_userData, ULONG, VOID),
        ZV_MEMBER(Generator, m_lazyRecomputeDisplacementThreshold, REAL, VOID),
        ZV_MEMBER(Generator, m_type, ENUM, UINT8, ZV_NULL, &s_generatorEnums[0]),
        ZV_MEMBER(Generator, m_forceGenerateOntoPpu, UINT8, VOID),
        ZV_MEMBER(Generator, m_materialId, INT32, VOID),
        ZV_MEMBER(Generator, m_cachedSilhouettes, POINTER, STRUCT, &zvaiConvexSilhouetteSetClass),
        ZV_MEMBER(Generator, m_transform, STRUCT, VOID, &zvQTransformClass),
    };
    // The threshold 0.1 and material -1 repeat what the ordinary constructor sets, so both places
    // have to change together. The -1 equals CUTTING_MATERIAL, so a generator cuts its area away
    // unless given another material.
    constexpr auto s_generatorDefaults = zvReflect::defaults(
        s_generatorMembers, ZV_DEFAULT_ZERO(Generator, m_userData),
        ZV_DEFAULT_VALUE(Generator, m_lazyRecomputeDisplacementThreshold, 0.1f),
        ZV_DEFAULT_VALUE(Generator, m_materialId, zvInt32(-1)));

    // Generation singles out DETAIL_OBB and DETAIL_CONVEX_HULL; the other two values both take the
    // path by groups.
    constexpr zvClassEnum::Item s_detailItems[] = {
        ZV_ENUM_ITEM(PointCloud, DETAIL_INVALID),
        ZV_ENUM_ITEM(PointCloud, DETAIL_FULL),
        ZV_ENUM_ITEM(PointCloud, DETAIL_OBB),
        ZV_ENUM_ITEM(PointCloud, DETAIL_CONVEX_HULL),
    };
    constexpr zvClassEnum::Item s_pointCloudFlagItems[] = {
        ZV_ENUM_ITEM(PointCloud, LOCAL_POINTS_CHANGED),
    };
    // Order counts here as well: index 0 serves m_silhouetteDetailLevel and index 1 serves
    // m_flags.
    constexpr zvClassEnum s_pointCloudEnums[] = {
        ZV_ENUM("DetailLevel", s_detailItems),
        ZV_ENUM("PointCloudFlagBits", s_pointCloudFlagItems),
    };
    // Lists just the members this class adds; the inherited ones are in s_generatorMembers. The
    // box needs its own row beside the points, since the zvFinishFlag constructor has an empty
    // body and does not compute it again.
    constexpr zvClassMember s_pointCloudMembers[] = {
        ZV_MEMBER(PointCloud, m_localAabb, STRUCT, VOID, &zvAabbClass),
        ZV_MEMBER(PointCloud, m_localPoints, ARRAY, VECTOR4),
        ZV_MEMBER(PointCloud, m_silhouetteSizes, ARRAY, INT32),
        ZV_MEMBER(PointCloud, m_weldTolerance, REAL, VOID),
        ZV_MEMBER(PointCloud, m_silhouetteDetailLevel, ENUM, UINT8, ZV_NULL, &s_pointCloudEnums[0]),
        ZV_MEMBER(PointCloud, m_flags, FLAGS, UINT8, ZV_NULL, &s_pointCloudEnums[1]),
        ZV_MEMBER(PointCloud, m_localPointsChanged, BOOL, VOID),
        ZV_MEMBER(PointCloud, m_isEnabled, BOOL, VOID),
    };

    // The transform and up vector are recorded with the vertices because isCacheValid compares
    // against them; without them a loaded set could not be matched to a placement.
    constexpr zvClassMember s_setMembers[] = {
        ZV_MEMBER(Set, m_vertexPool, ARRAY, VECTOR4),
        ZV_MEMBER(Set, m_silhouetteOffsets, ARRAY, INT32),
        ZV_MEMBER(Set, m_cachedTransform, STRUCT, VOID, &zvQTransformClass),
        ZV_MEMBER(Set, m_cachedUp, VECTOR4, VOID),
    };

    // m_refreshRefused has no row, which keeps it out of the stored form, whereas m_generatorSize
    // has one marked as not serialized.
    constexpr zvClassMember s_contextMembers[] = {
        ZV_MEMBER(Context, m_lastRelativeTransform, STRUCT, VOID, &zvQTransformClass),
        ZV_MEMBER(Context, m_generator, POINTER, STRUCT, &zvaiSilhouetteGeneratorClass),
        // Taken from the generator whenever a context is made.
        ZV_MEMBER(Context, m_generatorSize, INT32, VOID, ZV_NULL, ZV_NULL, M::SERIALIZE_IGNORED),
        ZV_MEMBER(Context, m_generatedLastFrame, BOOL, VOID),
        ZV_MEMBER(Context, m_generatingThisFrame, BOOL, VOID),
    };

    constexpr zvClassEnum::Item s_upMethodItems[] = {
        ZV_ENUM_ITEM(Extrusion, USE_GLOBAL_UP),
        ZV_ENUM_ITEM(Extrusion, USE_INSTANCE_TRANSFORM),
        ZV_ENUM_ITEM(Extrusion, USE_FACE_NORMAL),
    };
    constexpr zvClassEnum s_extrusionEnums[] = {ZV_ENUM("UpVectorTransformMethod", s_upMethodItems)};
    // The constructor's -1 extrusions and zero up vector are not repeated in a defaults table; the
    // class record passes ZV_NULL in that place.
    constexpr zvClassMember s_extrusionMembers[] = {
        ZV_MEMBER(Extrusion, m_up, VECTOR4, VOID),
        ZV_MEMBER(Extrusion, m_cellExtrusion, REAL, VOID),
        ZV_MEMBER(Extrusion, m_silhouetteRadiusExpasion, REAL, VOID),
        ZV_MEMBER(Extrusion, m_upTransformMethod, ENUM, UINT8, ZV_NULL, &s_extrusionEnums[0]),
    };

    constexpr zvClassMember s_frameMembers[] = {
        ZV_MEMBER(Frame, m_up, VECTOR4, VOID),
        ZV_MEMBER(Frame, m_referenceAxis, VECTOR4, VOID),
        ZV_MEMBER(Frame, m_orthogonalAxis, VECTOR4, VOID),
    };

    constexpr zvClassMember s_paramsMembers[] = {
        ZV_MEMBER(Params, m_extraExpansion, REAL, VOID),
        ZV_MEMBER(Params, m_bevelThreshold, REAL, VOID),
        ZV_MEMBER(Params, m_maxSilhouetteSize, REAL, VOID),
        ZV_MEMBER(Params, m_simplify2dConvexHullThreshold, REAL, VOID),
        ZV_MEMBER(Params, m_referenceFrame, STRUCT, VOID, &zvaiSilhouetteReferenceFrameClass),
    };
} // namespace

// The last three arguments are the enum, member and default tables, and this is the one record
// here that supplies defaults.
ZV_CLASS_RECORD(zvaiSilhouetteGenerator, Generator, &zvReferencedObjectClass, 4, 0, s_generatorEnums,
                s_generatorMembers, &s_generatorDefaults);
// The parent named here has to mirror the C++ inheritance, as the parent's rows are not repeated
// in s_pointCloudMembers.
ZV_CLASS_RECORD(zvaiPointCloudSilhouetteGenerator, PointCloud, &zvaiSilhouetteGeneratorClass, 1, 0, s_pointCloudEnums,
                s_pointCloudMembers, ZV_NULL);
ZV_CLASS_RECORD(zvaiConvexSilhouetteSet, Set, &zvReferencedObjectClass, 2, 0, ZV_NULL, s_setMembers, ZV_NULL);
ZV_CLASS_RECORD(zvaiSilhouetteGeneratorSectionContext, Context, ZV_NULL, 1, 0, ZV_NULL, s_contextMembers, ZV_NULL);
ZV_CLASS_RECORD(zvaiReferenceFrameAndExtrusion, Extrusion, ZV_NULL, 1, 0, s_extrusionEnums, s_extrusionMembers,
                ZV_NULL);
ZV_CLASS_RECORD(zvaiSilhouetteReferenceFrame, Frame, ZV_NULL, 0, 0, ZV_NULL, s_frameMembers, ZV_NULL);
ZV_CLASS_RECORD(zvaiSilhouetteGenerationParameters, Params, ZV_NULL, 0, 0, ZV_NULL, s_paramsMembers, ZV_NULL);

// Plain records: nothing to finish, and a cleanup that runs the destructor in place.
ZV_TYPE_INFO_CONSTANT(zvaiSilhouetteGeneratorSectionContext, Context, ZV_NULL, zvCleanupInPlace<Context>);
ZV_TYPE_INFO_CONSTANT(zvaiReferenceFrameAndExtrusion, Extrusion, ZV_NULL, zvCleanupInPlace<Extrusion>);
ZV_TYPE_INFO_CONSTANT(zvaiSilhouetteReferenceFrame, Frame, ZV_NULL, zvCleanupInPlace<Frame>);
ZV_TYPE_INFO_CONSTANT(zvaiSilhouetteGenerationParameters, Params, ZV_NULL, zvCleanupInPlace<Params>);

/// Their virtual tables are filled by the start-up registration of the library's table.
ZV_TYPE_INFO(zvaiPointCloudSilhouetteGenerator, zvaiPointCloudSilhouetteGenerator,
             zvaiPointCloudSilhouetteGenerator_finishCtor, zvaiPointCloudSilhouetteGenerator_cleanup);
// zvaiSilhouetteGenerator has a class record but no entry among these: it has pure virtual
// methods, so no object of exactly that type can be built.
ZV_TYPE_INFO(zvaiConvexSilhouetteSet, zvaiConvexSilhouetteSet, zvaiConvexSilhouetteSet_finishCtor,
             zvaiConvexSilhouetteSet_cleanup);

// Virtual, so a call through a base pointer yields the record of the actual class; a derived class
// without its own override would report its parent's.
const zvClass* zvaiSilhouetteGenerator::getReflectedClass() const
{
    return &zvaiSilhouetteGeneratorClass;
}

const zvClass* zvaiPointCloudSilhouetteGenerator::getReflectedClass() const
{
    return &zvaiPointCloudSilhouetteGeneratorClass;
}

const zvClass* zvaiConvexSilhouetteSet::getReflectedClass() const
{
    return &zvaiConvexSilhouetteSetClass;
}

// Meant for memory whose fields are already in place: the generator's zvFinishFlag constructor
// does not assign the values that the ordinary one sets. The void pointer carries no type, so it
// has to point to exactly this class.
void zvaiPointCloudSilhouetteGenerator_finishCtor(void* object, int finishFlag)
{
    zvFinishInPlace<zvaiPointCloudSilhouetteGenerator>(object, finishFlag);
}

// The destructor frees the points and sizes and the base then releases the cached set; the memory
// of the object itself is left to its owner.
void zvaiPointCloudSilhouetteGenerator_cleanup(void* object)
{
    zvCleanupInPlace<zvaiPointCloudSilhouetteGenerator>(object);
}

const void* zvaiPointCloudSilhouetteGenerator_getVtable()
{
    return zvVtableOf<zvaiPointCloudSilhouetteGenerator>();
}

void zvaiConvexSilhouetteSet_finishCtor(void* object, int finishFlag)
{
    zvFinishInPlace<zvaiConvexSilhouetteSet>(object, finishFlag);
}

// Pays no regard to the reference count, so it suits objects whose memory someone else owns; a
// counted set ends through removeReference.
void zvaiConvexSilhouetteSet_cleanup(void* object)
{
    zvCleanupInPlace<zvaiConvexSilhouetteSet>(object);
}

const void* zvaiConvexSilhouetteSet_getVtable()
{
    return zvVtableOf<zvaiConvexSilhouetteSet>();
}
