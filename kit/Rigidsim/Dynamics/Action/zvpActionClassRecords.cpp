#include <Rigidsim/Dynamics/Action/zvpActionClassRecords.h>

#include <Common/Base/Reflection/TypeInfo/zvBaseClassRegistration.h>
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
        ZV_REFLECT_MEMBER("world", ZV_NULL, ZV_NULL, TYPE_POINTER, TYPE_VOID, 0, IGNORED,
                          ZV_REFLECT_OFFSET(zvpAction, m_world)),
        ZV_REFLECT_MEMBER("island", ZV_NULL, ZV_NULL, TYPE_POINTER, TYPE_VOID, 0, IGNORED,
                          ZV_REFLECT_OFFSET(zvpAction, m_island)),
        ZV_REFLECT_MEMBER("userData", ZV_NULL, ZV_NULL, TYPE_ULONG, TYPE_VOID, 0, 0,
                          ZV_REFLECT_OFFSET(zvpAction, m_userData)),
        ZV_REFLECT_MEMBER("name", ZV_NULL, ZV_NULL, TYPE_STRINGPTR, TYPE_VOID, 0, 0,
                          ZV_REFLECT_OFFSET(zvpAction, m_name)),
    };
    constexpr zvClassMember s_unaryMembers[] = {
        ZV_REFLECT_MEMBER("entity", &zvpEntityClass, ZV_NULL, TYPE_POINTER, TYPE_STRUCT, 0, 0,
                          ZV_REFLECT_OFFSET(zvpUnaryAction, m_entity)),
    };
    constexpr zvClassMember s_binaryMembers[] = {
        ZV_REFLECT_MEMBER("entityA", &zvpEntityClass, ZV_NULL, TYPE_POINTER, TYPE_STRUCT, 0, 0,
                          ZV_REFLECT_OFFSET(zvpBinaryAction, m_entityA)),
        ZV_REFLECT_MEMBER("entityB", &zvpEntityClass, ZV_NULL, TYPE_POINTER, TYPE_STRUCT, 0, 0,
                          ZV_REFLECT_OFFSET(zvpBinaryAction, m_entityB)),
    };

} // namespace

constinit const zvClass zvpActionClass =
    zvpActionClassRecord("zvpAction", &zvReferencedObjectClass, int(sizeof(zvpAction)), s_actionMembers);
constinit const zvClass zvpUnaryActionClass =
    zvpActionClassRecord("zvpUnaryAction", &zvpActionClass, int(sizeof(zvpUnaryAction)), s_unaryMembers);
constinit const zvClass zvpBinaryActionClass =
    zvpActionClassRecord("zvpBinaryAction", &zvpActionClass, int(sizeof(zvpBinaryAction)), s_binaryMembers);

const zvClass* zvpUnaryAction::getReflectedClass() const
{
    return &zvpUnaryActionClass;
}

const zvClass* zvpBinaryAction::getReflectedClass() const
{
    return &zvpBinaryActionClass;
}
