#pragma once

// Process-wide handlers that every new layout calculator picks up. No lock:
// change it only while no calculator is being built.

#include <Common/Base/Object/zvReferencedObject.h>
#include <Common/Base/Container/StringMap/zvStringMap.h>

class zvTrackerLayoutHandler;
class zvTrackerLayoutCalculator;

class zvTrackerExternalLayoutHandlerManager : public zvReferencedObject
{
public:
    ZV_DECLARE_REFERENCED_CLASS_ALLOCATOR(zvTrackerExternalLayoutHandlerManager)

    zvTrackerExternalLayoutHandlerManager();
    ~zvTrackerExternalLayoutHandlerManager() override;

    /// Replaces (and releases) a handler of the same name; the name is copied.
    void addHandler(const char* name, zvTrackerLayoutHandler* handler);
    /// Releases the handler and frees the name copy.
    void removeHandler(const char* name);
    zvTrackerLayoutHandler* getHandler(const char* name) const;
    /// addHandler on calc for every entry.
    void addHandlersToLayoutCalculator(zvTrackerLayoutCalculator* calc) const;

    /// The instance, null when none exists.
    static zvTrackerExternalLayoutHandlerManager* getInstancePtr();
    /// Singleton creation function.
    static zvReferencedObject* create();
    /// Links the singleton node ("zvTrackerExternalLayoutHandlerManager") at
    /// the head of the singleton list, once; call before the singletons are created.
    static void registerSingleton();

private:
    zvStringMap<zvTrackerLayoutHandler*, zvContainerHeapAllocator> m_handlers;
};
