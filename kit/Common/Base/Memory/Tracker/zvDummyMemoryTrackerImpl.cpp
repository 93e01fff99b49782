/*
 * Null-object tracker with empty notifications and lookups that report no definitions, so callers
 * can use a tracker reference without testing it first.
 */
#include <Common/Base/Memory/Tracker/zvDummyMemoryTrackerImpl.h>

void zvDummyMemoryTrackerImpl::onNewReferencedObject(const char*, int, void*) {}
void zvDummyMemoryTrackerImpl::onDeleteReferencedObject(void*) {}
void zvDummyMemoryTrackerImpl::onNewObject(const char*, int, void*) {}
void zvDummyMemoryTrackerImpl::onDeleteObject(void*) {}
void zvDummyMemoryTrackerImpl::onNewRaw(const char*, int, void*) {}
void zvDummyMemoryTrackerImpl::onDeleteRaw(void*) {}
void zvDummyMemoryTrackerImpl::addTypeDefinition(const TypeDefinition&) {}
void zvDummyMemoryTrackerImpl::clearTypeDefinitions() {}

const zvMemoryTracker::TypeDefinition* zvDummyMemoryTrackerImpl::findTypeDefinition(const char*)
{
    return ZV_NULL;
}

// Returns 0 and leaves definitionsOut unwritten.
int zvDummyMemoryTrackerImpl::getTypeDefinitions(const TypeDefinition**) { return 0; }

zvDummyMemoryTrackerImpl::~zvDummyMemoryTrackerImpl() {}

zvDummyMemoryTrackerImpl& zvDummyMemoryTrackerImpl::getInstance()
{
    // A function-local static is constructed on the first call, so it is ready even for callers
    // that run during static initialisation.
    static zvDummyMemoryTrackerImpl s_instance;
    return s_instance;
}
