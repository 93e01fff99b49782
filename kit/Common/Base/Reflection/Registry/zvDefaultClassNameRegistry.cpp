/*
 * Builds the class-name registry in memory from the referenced-object allocator and answers null
 * when that allocation fails.
 */
#include <Common/Base/Reflection/Registry/zvDefaultClassNameRegistry.h>

zvReferencedObject* zvDefaultClassNameRegistry::create()
{
    void* p = zvMemoryAllocator::allocateReferencedObject(int(sizeof(zvDefaultClassNameRegistry)),
                                                          "zvDefaultClassNameRegistry::getTypeIdentifier");
    return p != ZV_NULL ? new (p) zvDefaultClassNameRegistry() : ZV_NULL;
}
