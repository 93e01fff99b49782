#pragma once

// Class records and type infos of the base library's own reflected classes,
// gathered in null-terminated lists for the registries. Everything here is
// reached through explicit calls, so static linking keeps it.

#include <Common/Base/Reflection/zvClass.h>
#include <Common/Base/Reflection/zvTypeInfo.h>

class zvVtableClassRegistry;
class zvTypeInfoRegistry;
class zvDynamicClassNameRegistry;

extern zvClass zvReferencedObjectClass;
extern zvClass zvOstreamClass;
extern zvClass zvBufferedStreamWriterClass;
extern zvClass zvArrayStreamWriterClass;
extern zvClass zvTraceStreamTitleClass;
extern zvClass zvAabbClass;
extern zvClass zvQTransformfClass;
extern zvClass zvUFloat8Class;
extern zvClass zvSweptTransformfClass;
extern zvClass zvMotionStateClass;

extern zvTypeInfo zvBaseObjectTypeInfo;
extern zvTypeInfo zvReferencedObjectTypeInfo;

const zvClass* zvReferencedObject_staticClass();
const zvClass* zvOstream_staticClass();
const zvClass* zvBufferedStreamWriter_staticClass();
const zvClass* zvArrayStreamWriter_staticClass();
const zvClass* zvTraceStreamTitle_staticClass();
const zvClass* zvAabb_staticClass();
const zvClass* zvQTransformf_staticClass();
const zvClass* zvUFloat8_staticClass();
const zvClass* zvSweptTransformf_staticClass();
const zvClass* zvMotionState_staticClass();

namespace zvBaseClassRegistration
{
    /// Fills the virtual-table fields of the type infos of polymorphic classes (once).
    void initTypeInfos();

    /// Null-terminated, parallel: entry i of the type-info list belongs to entry i of the class list.
    const zvTypeInfo* const* getTypeInfoList();
    const zvClass* const* getTypeInfoClassList();
    /// Every class record of the base library, null-terminated.
    const zvClass* const* getClassList();

    /// initTypeInfos, then registers everything into the given registries (any may be null).
    void registerAll(zvVtableClassRegistry* vtables, zvTypeInfoRegistry* typeInfos,
                     zvDynamicClassNameRegistry* classNames);

    /// Start-up, before the singletons are created: links the nodes of the three
    /// registries and of the UUID generator at the head of the singleton list.
    void registerSingletons();
    /// Start-up, after the singletons are created: registerAll into the registry singletons.
    void registerWithSingletons();
} // namespace zvBaseClassRegistration
