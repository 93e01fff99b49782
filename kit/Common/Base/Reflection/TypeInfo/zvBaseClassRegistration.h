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
extern zvClass zvAabbUint32Class;
extern zvClass zvAabb16Class;
extern zvClass zvFourTransposedPointsfClass;
extern zvClass zvColorClass;
extern zvClass zvMultiThreadCheckClass;
extern zvClass zvMonitorStreamFrameInfoClass;
extern zvClass zvMonitorStreamStringMapClass;
extern zvClass zvMonitorStreamStringMapStringMapClass;
extern zvClass zvMonitorStreamColorTableClass;
extern zvClass zvMonitorStreamColorTableColorPairClass;

extern zvTypeInfo zvBaseObjectTypeInfo;
extern const zvTypeInfo zvAabbTypeInfo;
extern const zvTypeInfo zvQTransformfTypeInfo;
extern const zvTypeInfo zvUFloat8TypeInfo;
extern const zvTypeInfo zvSweptTransformfTypeInfo;
extern const zvTypeInfo zvMotionStateTypeInfo;
extern zvTypeInfo zvReferencedObjectTypeInfo;
extern const zvTypeInfo zvAabbUint32TypeInfo;
extern const zvTypeInfo zvAabb16TypeInfo;
extern const zvTypeInfo zvFourTransposedPointsfTypeInfo;
extern const zvTypeInfo zvColorTypeInfo;
extern const zvTypeInfo zvMultiThreadCheckTypeInfo;
extern const zvTypeInfo zvMonitorStreamFrameInfoTypeInfo;
extern const zvTypeInfo zvMonitorStreamStringMapTypeInfo;
/// The virtual table is filled by initTypeInfos.
extern zvTypeInfo zvMonitorStreamColorTableTypeInfo;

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
const zvClass* zvAabbUint32_staticClass();
const zvClass* zvAabb16_staticClass();
const zvClass* zvFourTransposedPointsf_staticClass();
const zvClass* zvColor_staticClass();
const zvClass* zvMultiThreadCheck_staticClass();
const zvClass* zvMonitorStreamFrameInfo_staticClass();
const zvClass* zvMonitorStreamStringMap_staticClass();
const zvClass* zvMonitorStreamStringMapStringMap_staticClass();
const zvClass* zvMonitorStreamColorTable_staticClass();
const zvClass* zvMonitorStreamColorTableColorPair_staticClass();

/// Loaded words stay as they are; clean-up releases the heading string.
void zvMonitorStreamFrameInfo_finishCtor(void* object, int finishFlag);
void zvMonitorStreamFrameInfo_cleanup(void* object);
/// Loaded words stay as they are; clean-up releases the entries and the storage the map owns.
void zvMonitorStreamStringMap_finishCtor(void* object, int finishFlag);
void zvMonitorStreamStringMap_cleanup(void* object);
void zvMonitorStreamColorTable_finishCtor(void* object, int finishFlag);
void zvMonitorStreamColorTable_cleanup(void* object);
const void* zvMonitorStreamColorTable_getVtable();

namespace zvBaseClassRegistration
{
    /// Fills the virtual-table fields of the type infos of polymorphic classes (once).
    void initTypeInfos();

    /// Null-terminated, parallel: entry i of the type-info list belongs to entry i of the class list.
    const zvTypeInfo* const* getTypeInfoList();
    const zvClass* const* getTypeInfoClassList();
    /// The static class list of the base library: the type-info list's classes, then those without one.
    const zvClass* const* getListedClassList();
    int getNumTypeInfos();
    /// Every class record of the base library in link order, null-terminated.
    const zvClass* const* getClassList();

    /// initTypeInfos, then registers everything into the given registries (any may be null).
    void registerAll(zvVtableClassRegistry* vtables, zvTypeInfoRegistry* typeInfos,
                     zvDynamicClassNameRegistry* classNames);

} // namespace zvBaseClassRegistration
