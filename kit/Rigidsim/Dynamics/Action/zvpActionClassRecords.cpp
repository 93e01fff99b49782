#include <Rigidsim/Dynamics/Action/zvpActionClassRecords.h>
#include <Common/Base/Reflection/zvClassDeclaration.h>

#include <Common/Base/Reflection/TypeInfo/zvBaseClassRegistration.h>
#include <Rigidsim/Dynamics/Action/zvpArrayAction.h>
#include <Rigidsim/Dynamics/Action/zvpBinaryAction.h>
#include <Rigidsim/Dynamics/Action/zvpUnaryAction.h>
#include <Rigidsim/Dynamics/Registration/zvpDynamicsReflection.h>

#include <cstddef>

// The actions have virtual tables; their offsets are still the compiler's.
#pragma GCC diagnostic ignored "-Winvalid-offsetof"

namespace
{
    typedef zvClassMember M;
    constexpr int IGNORED = M::SERIALIZE_IGNORED;

    constexpr zvClassMember s_actionMembers[] = {
        ZV_MEMBER(zvpAction, m_world, POINTER, VOID, ZV_NULL, ZV_NULL, IGNORED),
        ZV_MEMBER(zvpAction, m_island, POINTER, VOID, ZV_NULL, ZV_NULL, IGNORED),
        ZV_MEMBER(zvpAction, m_userData, ULONG, VOID),
        ZV_MEMBER(zvpAction, m_name, STRINGPTR, VOID),
    };
    constexpr zvClassMember s_unaryMembers[] = {
        ZV_MEMBER(zvpUnaryAction, m_entity, POINTER, STRUCT, &zvpEntityClass),
    };
    constexpr zvClassMember s_binaryMembers[] = {
        ZV_MEMBER(zvpBinaryAction, m_entityA, POINTER, STRUCT, &zvpEntityClass),
        ZV_MEMBER(zvpBinaryAction, m_entityB, POINTER, STRUCT, &zvpEntityClass),
    };
    constexpr zvClassMember s_arrayMembers[] = {
        ZV_MEMBER(zvpArrayAction, m_entities, ARRAY, POINTER, &zvpEntityClass),
    };

} // namespace

constinit const zvClass zvpActionClass =
    zvpActionClassRecord("zvpAction", &zvReferencedObjectClass, int(sizeof(zvpAction)), s_actionMembers);
constinit const zvClass zvpUnaryActionClass =
    zvpActionClassRecord("zvpUnaryAction", &zvpActionClass, int(sizeof(zvpUnaryAction)), s_unaryMembers);
constinit const zvClass zvpBinaryActionClass =
    zvpActionClassRecord("zvpBinaryAction", &zvpActionClass, int(sizeof(zvpBinaryAction)), s_binaryMembers);

constinit const zvClass zvpArrayActionClass =
    zvpActionClassRecord("zvpArrayAction", &zvpActionClass, int(sizeof(zvpArrayAction)), s_arrayMembers);

const zvClass* zvpUnaryAction::getReflectedClass() const
{
    return &zvpUnaryActionClass;
}

const zvClass* zvpBinaryAction::getReflectedClass() const
{
    return &zvpBinaryActionClass;
}

const zvClass* zvpArrayAction::getReflectedClass() const
{
    return &zvpArrayActionClass;
}
