#pragma once

// Versioning helpers that work on reflected classes and native objects
// rather than on data worlds.

#include <Common/Base/Reflection/zvVariant.h>

class zvClass;

namespace zvVersionUtil
{
    /// The version text of the current serialisation format.
    const char* getCurrentVersion();

    /// Copies one member's bytes from an object of the old class to an object
    /// of the new class; nothing when either class lacks its member. Members of
    /// different sizes are reported and only the smaller size is copied.
    void copyMember(const zvVariant& oldObj, const char* oldName, const zvVariant& newObj, const char* newName);

    /// Writes, into an object laid out as newClass, the default of every member
    /// that oldClass (over its whole chain) does not have.
    void writeNewMemberDefaults(void* object, const zvClass& oldClass, const zvClass& newClass);

    /// Brings a null-terminated list of writable records described at
    /// classVersion to the current record form and lays each out for the host.
    void updateClassDescriptions(zvClass* const* classes, int classVersion);
} // namespace zvVersionUtil
