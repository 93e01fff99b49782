/*
 * Keeps one list of filter classes and expands it to declare the same set of symbols for each; the
 * matching source file expands the list again to define the loader entries.
 */
#pragma once

// Class records, type infos and loader hooks of the deprecated collision filters.

#include <Common/Base/Reflection/zvClass.h>
#include <Common/Base/Reflection/zvTypeInfo.h>

// A class added here also needs its own class record written in the source file, since there the
// list expands only to the loader entries and type info.
#define ZVP_UTILITIES_FILTERS(X)                                                                                       \
    X(zvpGroupCollisionFilter)                                                                                         \
    X(zvpDisableEntityCollisionFilter)                                                                                 \
    X(zvpConstrainedSystemFilter)

#define ZVP_DECLARE_UTILITIES_FILTER_RECORD(CLASS)                                                                     \
    extern const zvClass CLASS##Class;                                                                                 \
    extern zvTypeInfo CLASS##TypeInfo;                                                                                 \
    void CLASS##_finishLoadedObject(void* object, int finishFlag);                                                     \
    void CLASS##_cleanupLoadedObject(void* object);                                                                    \
    const void* CLASS##_getVtable();

ZVP_UTILITIES_FILTERS(ZVP_DECLARE_UTILITIES_FILTER_RECORD)
