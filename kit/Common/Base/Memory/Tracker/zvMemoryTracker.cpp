/*
 * Gives access to the installed tracker and keeps an intrusive list of type registrations that
 * exists independently of it. Lookups by name go to the installed tracker, or to the do-nothing
 * one, and the class and basic-type queries filter the result by its type tag. Registrations reach
 * a tracker only when addRegisteredTypes is called with it, so types registered later need another
 * call.
 */
#include <Common/Base/Memory/Tracker/zvMemoryTracker.h>

#include <Common/Base/Memory/Router/zvMemoryRouter.h>
#include <Common/Base/Memory/Tracker/zvDummyMemoryTrackerImpl.h>

#include <cstring>

namespace
{
    /// The registration list, newest first; the tail is the first node registered.
    zvMemoryTracker::zvTypeRegistrationNode* s_registrationHead = ZV_NULL;
    // The tail's m_next is null although it is linked, so registerType needs this pointer to
    // recognise it.
    zvMemoryTracker::zvTypeRegistrationNode* s_registrationTail = ZV_NULL;
}

const zvClass* zvMemoryTracker::getReflectedClass() const { return ZV_NULL; }

zvMemoryTracker::~zvMemoryTracker() {}

void zvMemoryTracker::setInstance(zvMemoryTracker* tracker) { s_instance = tracker; }

zvMemoryTracker& zvMemoryTracker::getInstance()
{
    if (s_instance)
        return *s_instance;
    return zvDummyMemoryTrackerImpl::getInstance();
}

const zvMemoryTracker::TypeDefinition* zvMemoryTracker::findTypeDefinition(const char* start, const char* end)
{
    if (!start || end < start)
        return ZV_NULL;
    const int length = int(end - start);
    zvMemoryRouter* router = zvMemoryRouter::getInstancePtr();
    if (!router || !router->stack().isInitialized())
    {
        // A thread without a router can still look up short names.
        char local[256];
        // The terminating NUL takes one of the 256 bytes, so names of up to 255 characters can be
        // looked up here.
        if (length >= int(sizeof(local)))
            return ZV_NULL;
        std::memcpy(local, start, size_t(length));
        local[length] = 0;
        return getInstance().findTypeDefinition(local);
    }
    zvLifoAllocator& stack = router->stack();
    // Rounds the length plus NUL up to a multiple of 128: 20 characters take 128 bytes, 128
    // characters take 256. fastFree below must be given the same size.
    const int bufferSize = (length + 1 + 127) & ~127;
    char* buffer = static_cast<char*>(stack.fastAllocate(bufferSize));
    if (!buffer)
        return ZV_NULL;
    std::memcpy(buffer, start, size_t(length));
    buffer[length] = 0;
    const TypeDefinition* definition = getInstance().findTypeDefinition(buffer);
    stack.fastFree(buffer, bufferSize);
    return definition;
}

const zvMemoryTracker::ClassDefinition* zvMemoryTracker::findClassDefinition(const char* name)
{
    const TypeDefinition* definition = getInstance().findTypeDefinition(name);
    // The tag must be tested before the downcast, because only TYPE_CLASS records are
    // ClassDefinition objects.
    if (definition && definition->m_type == TypeDefinition::TYPE_CLASS)
        return static_cast<const ClassDefinition*>(definition);
    return ZV_NULL;
}

const zvMemoryTracker::ClassDefinition* zvMemoryTracker::findClassDefinition(const char* start, const char* end)
{
    const TypeDefinition* definition = findTypeDefinition(start, end);
    if (definition && definition->m_type == TypeDefinition::TYPE_CLASS)
        return static_cast<const ClassDefinition*>(definition);
    return ZV_NULL;
}

bool zvMemoryTracker::isBasicType(const char* start, const char* end)
{
    const TypeDefinition* definition = findTypeDefinition(start, end);
    return definition && definition->m_type == TypeDefinition::TYPE_BASIC;
}

void zvMemoryTracker::registerType(zvTypeRegistrationNode& node)
{
    // Linking a node twice would make the list a cycle.
    if (node.m_next || &node == s_registrationHead || &node == s_registrationTail)
        return;
    // The node itself is linked, not a copy, so it must outlive the list, and its m_next must be
    // null before the first registration.
    node.m_next = s_registrationHead;
    s_registrationHead = &node;
    if (!s_registrationTail)
        s_registrationTail = &node;
}

void zvMemoryTracker::registerTypes(zvTypeRegistrationNode* nodes, int numNodes)
{
    for (int i = 0; i < numNodes; ++i)
        registerType(nodes[i]);
}

zvMemoryTracker::zvTypeRegistrationNode* zvMemoryTracker::getRegisteredTypes() { return s_registrationHead; }

void zvMemoryTracker::addRegisteredTypes(zvMemoryTracker& tracker)
{
    // The newest registration is passed first; nodes without a definition are skipped.
    for (zvTypeRegistrationNode* node = s_registrationHead; node; node = node->m_next)
    {
        if (node->m_definition)
            tracker.addTypeDefinition(*node->m_definition);
    }
}
