#include <Rigidsim/Utilities/Serialize/zvpUtilitiesConstraintReflection.h>

#include <Common/Base/Reflection/zvClassDeclaration.h>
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

    typedef Mapper::Target Target;
    typedef Mapper::LinkInfo LinkInfo;
    constexpr zvClassMember s_targetMembers[] = {
        ZV_MEMBER(Target, m_chain, POINTER, STRUCT, &zvpPoweredChainDataClass),
        ZV_MEMBER(Target, m_infoIndex, INT32, VOID),
    };
    constexpr zvClassMember s_linkInfoMembers[] = {
        ZV_MEMBER(LinkInfo, m_firstTargetIdx, INT32, VOID),
        ZV_MEMBER(LinkInfo, m_numTargets, INT32, VOID),
        ZV_MEMBER(LinkInfo, m_limitConstraint, POINTER, STRUCT, &zvpConstraintInstanceClass),
    };
    constexpr zvClassMember s_mapperMembers[] = {
        ZV_MEMBER(Mapper, m_links, ARRAY, STRUCT, &zvpPoweredChainMapperLinkInfoClass),
        ZV_MEMBER(Mapper, m_targets, ARRAY, STRUCT, &zvpPoweredChainMapperTargetClass),
        ZV_MEMBER(Mapper, m_chains, ARRAY, POINTER, &zvpConstraintChainInstanceClass),
    };

    static_assert(zvReflect::inOffsetOrder(s_targetMembers) && zvReflect::inOffsetOrder(s_linkInfoMembers) &&
                  zvReflect::inOffsetOrder(s_mapperMembers));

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

ZV_TYPE_INFO(zvpPoweredChainMapper, Mapper, zvpPoweredChainMapper_finishCtor, zvpPoweredChainMapper_cleanup);
