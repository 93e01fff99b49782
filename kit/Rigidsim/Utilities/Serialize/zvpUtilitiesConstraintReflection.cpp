/*
 * Describes the powered chain mapper and its two nested structs to the reflection system and
 * supplies the hooks for loading it. The mapper's record refers to the records of Target and
 * LinkInfo, which in turn refer to those of the chain data and the constraint instance. Finishing
 * a loaded mapper changes none of its arrays, so the stored contents must already agree with each
 * other.
 */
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
    // Links and targets are stored by value as STRUCT elements, chains as pointers. The element
    // records are defined further down; only their addresses are needed here.
    constexpr zvClassMember s_mapperMembers[] = {
        ZV_MEMBER(Mapper, m_links, ARRAY, STRUCT, &zvpPoweredChainMapperLinkInfoClass),
        ZV_MEMBER(Mapper, m_targets, ARRAY, STRUCT, &zvpPoweredChainMapperTargetClass),
        ZV_MEMBER(Mapper, m_chains, ARRAY, POINTER, &zvpConstraintChainInstanceClass),
    };

    // A loaded mapper keeps its three arrays as stored.
    constexpr void (*s_keepAsLoaded)(Mapper&, int) = ZV_NULL;
} // namespace

// The two nested structs have no parent and get no hooks or type info, as they exist inside the
// mapper's arrays and are not loaded on their own.
ZV_CONST_CLASS_RECORD(zvpPoweredChainMapperTarget, Mapper::Target, ZV_NULL, 0, 0, ZV_NULL, s_targetMembers, ZV_NULL);
ZV_CONST_CLASS_RECORD(zvpPoweredChainMapperLinkInfo, Mapper::LinkInfo, ZV_NULL, 0, 0, ZV_NULL, s_linkInfoMembers,
                      ZV_NULL);
ZV_CONST_CLASS_RECORD(zvpPoweredChainMapper, Mapper, &zvReferencedObjectClass, 0, 0, ZV_NULL, s_mapperMembers, ZV_NULL);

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
    // The last argument is the null fix function, so no step follows the finishing, unlike the
    // actions, which must reset their world links.
    zvpFinishLoaded<Mapper>(object, finishFlag, s_keepAsLoaded);
}

void zvpPoweredChainMapper_cleanup(void* object)
{
    zvCleanupInPlace<Mapper>(object);
}

const void* zvpPoweredChainMapper_getVtable()
{
    // The local static is set on the first call, with the finish hook as the source, and later
    // calls return the same pointer.
    static const void* const s_vtable = zvpVtableOfFinishedBy<Mapper>(zvpPoweredChainMapper_finishCtor);
    return s_vtable;
}

ZV_TYPE_INFO(zvpPoweredChainMapper, Mapper, zvpPoweredChainMapper_finishCtor, zvpPoweredChainMapper_cleanup);
