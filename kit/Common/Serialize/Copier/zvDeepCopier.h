#pragma once

// Clones a reflected object and every object it reaches through class-typed
// pointers into one heap block, copying each reached object once so the
// clone keeps the sharing (and cycles) of the source graph.
//
// Block: the copies in copy order (the requested one first), then, when
// finished through a type-info registry, one {type info, object} pair per
// copy, then the int32 count of pairs in the block's last 4 bytes.

#include <Common/Base/Container/PointerMap/zvMap.h>

class zvClass;
class zvTypeInfoRegistry;
class zvVtableClassRegistry;

class zvDeepCopier
{
public:
    /// Source address -> its copy.
    typedef zvPointerMap<const void*, void*> CopyMap;

    /// The clone of dataIn, or null (nothing reached, or an object of a
    /// virtual class whose actual class cannot be found). Objects already in
    /// previousCopies are pointed at, not copied, and every new copy is
    /// added to it. With a type-info registry the copies are finished and
    /// the block must be released with freeClone.
    static void* cloneObject(const void* dataIn, const zvClass& klassIn, CopyMap* previousCopies = ZV_NULL,
                             const zvVtableClassRegistry* vtableClassRegistry = ZV_NULL,
                             const zvTypeInfoRegistry* typeInfoRegistry = ZV_NULL, int flags = 0);

    /// Runs the cleanups of the finished copies and frees the block.
    static zvResult freeClone(void* block);
};
