/*
 * Asserts that fail on every call; the heap templates test the index beforehand.
 */
#include <Common/Base/Container/MinHeap/zvMinHeap.h>
#include <Common/Base/System/Error/zvError.h>

void zvMinHeapUtil::reportBadParent()
{
    ZV_ASSERT(0x3423A432, false, "i >= 0");
}

void zvMinHeapUtil::reportBadIndex(const char* text)
{
    ZV_ASSERT(0x2432A423, false, text);
}
