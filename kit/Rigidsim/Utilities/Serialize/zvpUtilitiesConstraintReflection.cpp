#include <Rigidsim/Utilities/Serialize/zvpUtilitiesConstraintReflection.h>

#include <Common/Base/Reflection/TypeInfo/zvBaseClassRegistration.h>
#include <Rigidsim/Dynamics/Constraint/Chain/zvpConstraintChainInstance.h>
#include <Rigidsim/Dynamics/Constraint/Chain/zvpPoweredChainData.h>
#include <Rigidsim/Dynamics/Registration/zvpDynamicsReflection.h>
#include <Rigidsim/Utilities/Constraint/Chain/zvpPoweredChainMapper.h>

#include <cstddef>

// The mapper has a virtual table; its offsets are still the compiler's.
#pragma GCC diagnostic ignored "-Winvalid-offsetof"

namespace
{
    typedef zvpPoweredChainMapper Mapper;

#define ZVP_MAPPER_MEMBER(NAME, CLASS_PTR, TYPE, SUBTYPE, OWNER, FIELD)                                                \
    ZV_REFLECT_MEMBER(NAME, CLASS_PTR, ZV_NULL, TYPE, SUBTYPE, 0, 0, ZV_REFLECT_OFFSET(OWNER, FIELD))

    constexpr zvClassMember s_targetMembers[] = {
        ZVP_MAPPER_MEMBER("chain", &zvpPoweredChainDataClass, TYPE_POINTER, TYPE_STRUCT, Mapper::Target, m_chain),
        ZVP_MAPPER_MEMBER("infoIndex", ZV_NULL, TYPE_INT32, TYPE_VOID, Mapper::Target, m_infoIndex),
    };
    constexpr zvClassMember s_linkInfoMembers[] = {
        ZVP_MAPPER_MEMBER("firstTargetIdx", ZV_NULL, TYPE_INT32, TYPE_VOID, Mapper::LinkInfo, m_firstTargetIdx),
        ZVP_MAPPER_MEMBER("numTargets", ZV_NULL, TYPE_INT32, TYPE_VOID, Mapper::LinkInfo, m_numTargets),
        ZVP_MAPPER_MEMBER("limitConstraint", &zvpConstraintInstanceClass, TYPE_POINTER, TYPE_STRUCT, Mapper::LinkInfo,
                          m_limitConstraint),
    };
    constexpr zvClassMember s_mapperMembers[] = {
        ZVP_MAPPER_MEMBER("links", &zvpPoweredChainMapperLinkInfoClass, TYPE_ARRAY, TYPE_STRUCT, Mapper, m_links),
        ZVP_MAPPER_MEMBER("targets", &zvpPoweredChainMapperTargetClass, TYPE_ARRAY, TYPE_STRUCT, Mapper, m_targets),
        ZVP_MAPPER_MEMBER("chains", &zvpConstraintChainInstanceClass, TYPE_ARRAY, TYPE_POINTER, Mapper, m_chains),
    };
#undef ZVP_MAPPER_MEMBER

    template <int N>
    constexpr zvClass record(const char* name, const zvClass* parent, int size, const zvClassMember (&members)[N])
    {
        return zvClass(name, parent, size, ZV_NULL, 0, ZV_NULL, 0, members, N, ZV_NULL, ZV_NULL, 0, 0);
    }

    // A loaded mapper keeps its three arrays as stored.
    constexpr void (*s_keepAsLoaded)(Mapper&, int) = ZV_NULL;
} // namespace

constinit const zvClass zvpPoweredChainMapperTargetClass =
    record("zvpPoweredChainMapperTarget", ZV_NULL, int(sizeof(Mapper::Target)), s_targetMembers);
constinit const zvClass zvpPoweredChainMapperLinkInfoClass =
    record("zvpPoweredChainMapperLinkInfo", ZV_NULL, int(sizeof(Mapper::LinkInfo)), s_linkInfoMembers);
constinit const zvClass zvpPoweredChainMapperClass =
    record("zvpPoweredChainMapper", &zvReferencedObjectClass, int(sizeof(Mapper)), s_mapperMembers);

const zvClass* zvpPoweredChainMapperTarget_staticClass()
{
    return &zvpPoweredChainMapperTargetClass;
}

const zvClass* zvpPoweredChainMapperLinkInfo_staticClass()
{
    return &zvpPoweredChainMapperLinkInfoClass;
}

const zvClass* zvpPoweredChainMapper_staticClass()
{
    return &zvpPoweredChainMapperClass;
}

void zvpPoweredChainMapper_finishCtor(void* object, int finishFlag)
{
    zvpFinishLoaded<Mapper>(object, finishFlag, s_keepAsLoaded);
}

void zvpPoweredChainMapper_cleanup(void* object)
{
    zvCleanupInPlace<Mapper>(object);
}

const void* zvpPoweredChainMapper_getVtable()
{
    static const void* const s_vtable = zvpVtableOfFinishedBy<Mapper>(zvpPoweredChainMapper_finishCtor);
    return s_vtable;
}

constinit zvTypeInfo zvpPoweredChainMapperTypeInfo("zvpPoweredChainMapper", "!zvpPoweredChainMapper",
                                                   zvpPoweredChainMapper_finishCtor, zvpPoweredChainMapper_cleanup,
                                                   ZV_NULL, int(sizeof(Mapper)));
