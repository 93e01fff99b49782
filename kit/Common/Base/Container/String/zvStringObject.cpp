#include <Common/Base/Container/String/zvStringObject.h>
#include <Common/Base/Reflection/zvClass.h>
#include <Common/Base/Reflection/zvTypeInfo.h>

#pragma GCC diagnostic ignored "-Winvalid-offsetof"

extern zvClass zvReferencedObjectClass;

namespace
{
    constexpr zvClassMember s_members[] = {
        ZV_REFLECT_MEMBER("string", ZV_NULL, ZV_NULL, TYPE_STRINGPTR, TYPE_VOID, 0, 0,
                          ZV_REFLECT_OFFSET(zvStringObject, m_string)),
    };
} // namespace

constinit zvClass zvStringObjectClass("zvStringObject", &zvReferencedObjectClass, sizeof(zvStringObject), ZV_NULL, 0,
                                      ZV_NULL, 0, s_members, 1, ZV_NULL, ZV_NULL, 0, 0);
// The virtual table is filled in by the base library's registration.
constinit zvTypeInfo zvStringObjectTypeInfo("zvStringObject", "!zvStringObject", zvStringObject_finishCtor,
                                            zvStringObject_cleanup, ZV_NULL, sizeof(zvStringObject));

const zvClass* zvStringObject_staticClass()
{
    return &zvStringObjectClass;
}
void zvStringObject_finishCtor(void* object, int flag)
{
    zvFinishInPlace<zvStringObject>(object, flag);
}
void zvStringObject_cleanup(void* object)
{
    zvCleanupInPlace<zvStringObject>(object);
}
const void* zvStringObject_getVtable()
{
    return zvVtableOf<zvStringObject>();
}

const zvClass* zvStringObject::getReflectedClass() const
{
    return &zvStringObjectClass;
}
