#pragma once

// Data world types of reflected members.

#include <Common/Base/Reflection/zvClassMember.h>
#include <Common/Serialize/TypeManager/zvTypeManager.h>

class zvClass;

namespace zvDataObjectUtil
{
    /// The type of a member type that needs no sub type (not an array, enum
    /// or flags); null with a report otherwise.
    zvTypeManager::Type* getBasicType(zvTypeManager& typeManager, zvClassMember::Type type, const char* className);

    /// The type of a member: its type, sub type, class name (struct or
    /// pointer target, may be null) and fixed array count (0 for none).
    zvTypeManager::Type* getTypeFromMemberType(zvTypeManager& typeManager, zvClassMember::Type type,
                                               zvClassMember::Type subType, const char* className, int fixedArrayCount);

    /// As getTypeFromMemberType with the class's name, or none for a null class.
    zvTypeManager::Type* getTypeFromMemberClass(zvTypeManager& typeManager, zvClassMember::Type type,
                                                zvClassMember::Type subType, const zvClass* cls, int fixedArrayCount);
} // namespace zvDataObjectUtil
