// The serialisation library's entries of the module's static class list and
// static type-info list, in registration order.

#ifndef ZV_COMMON_SERIALIZE_STATIC_LIST_DECLARATIONS
#define ZV_COMMON_SERIALIZE_STATIC_LIST_DECLARATIONS
#include <Common/Base/Reflection/Registration/zvStaticRegistration.h>
#include <Common/Serialize/Packfile/zvPackfileHeader.h>
#include <Common/Serialize/Resource/zvSerializeClassRecords.h>
#endif

#ifdef ZV_STATIC_LIST_ENTRY
ZV_SERIALIZE_CLASS_RECORDS(ZV_STATIC_LIST_ROW)
ZV_STATIC_LIST_ROW(zvPackfileSectionHeader, CONSTANT)
ZV_STATIC_LIST_ROW(zvPackfileHeader, CONSTANT)
#endif
