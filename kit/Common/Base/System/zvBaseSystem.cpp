/*
 * Brings the base system up and down in a fixed order. init sets the thread's memory router and
 * monitor stream, then the reference lock, file system and error handler, and then creates the
 * registered singletons; quit releases the singletons while those services still exist and then
 * takes them down. Singletons sit in a linked list that initSingletons reorders by creation, so
 * that quitSingletons can release them backwards. The sync functions share objects between two
 * such lists by name. s_initialized is a plain flag, so init and quit must not run concurrently.
 */
#include <Common/Base/System/zvBaseSystem.h>
#include <Common/Base/Container/Array/zvArray.h>
#include <Common/Base/DebugUtil/TraceStream/zvTraceStream.h>
#include <Common/Base/Math/zvMath.h>
#include <Common/Base/Memory/Router/zvContainerAllocators.h>
#include <Common/Base/Memory/Router/zvMemoryRouter.h>
#include <Common/Base/Monitor/zvMonitorStream.h>
#include <Common/Base/Object/zvReferencedObjectLock.h>
#include <Common/Base/Reflection/Registration/zvStaticRegistration.h>
#include <Common/Base/System/Error/zvError.h>
#include <Common/Base/System/Hardware/zvHardwareInfo.h>
#include <Common/Base/System/Io/Platform/Posix/zvPosixFileSystem.h>
#include <Common/Base/System/Io/Socket/zvSocket.h>
#include <Common/Base/Thread/MultiThreadCheck/zvMultiThreadCheck.h>

#include <cstdio>

namespace
{
    bool s_initialized = false;
    zvBaseSystem::ProductFeaturesFunction s_productFeatures = ZV_NULL;
    zvBaseSystem::ProductFeaturesFunction s_defaultProductFeatures = ZV_NULL;

} // namespace

// memoryRouter must not be null, as its heap is used on the way. A repeated call returns success
// without looking at its arguments, so a new router or error function has no effect until quit has
// run.
zvResultEnum zvBaseSystem::init(zvMemoryRouter* memoryRouter, zvErrorReportFunction errorReportFunction,
                                void* errorReportObject)
{
    if (s_initialized)
    {
        return ZV_SUCCESS;
    }
    initThread(memoryRouter);
    zvReferencedObjectLock::create();
    zvFileSystem::replaceInstance(new zvPosixFileSystem());
    zvError::replaceInstance(new zvDefaultError(errorReportFunction, errorReportObject));

    // The module's registration (zvModuleRegistration::registerModule) has
    // filled the singleton list and the static lists before this call.
    initSingletons();
    zvStaticRegistration::fillRegistrySingletons();
    if (zvDummySingleton* dummy = zvSingleton<zvDummySingleton>::getInstancePtr())
    {
        dummy->doNothing();
    }
    initProductFeatures();
    s_initialized = true;
    zvMultiThreadCheck::globalInit(&memoryRouter->heap());
    zvMath::checkFlushDenormals();
    return ZV_SUCCESS;
}

zvResultEnum zvBaseSystem::quit()
{
    if (!s_initialized)
    {
        return ZV_SUCCESS;
    }
    zvMultiThreadCheck::globalQuit();
    if (zvReferencedObjectLock::getInstancePtr() != ZV_NULL)
    {
        zvReferencedObject::setLockMode(zvReferencedObject::LOCK_MODE_NONE);
    }
    quitSingletons();
    if (zvSocket::s_platformNetInitialized)
    {
        if (zvSocket::s_platformNetQuit != ZV_NULL)
        {
            zvSocket::s_platformNetQuit();
        }
        zvSocket::s_platformNetInitialized = false;
    }
    // The error handler stays until here because quitSingletons can still raise an assert.
    zvError::replaceInstance(ZV_NULL);
    zvFileSystem::replaceInstance(ZV_NULL);
    zvReferencedObjectLock::destroy();
    quitThread();
    s_initialized = false;
    return ZV_SUCCESS;
}

bool zvBaseSystem::isInitialized()
{
    return s_initialized;
}

zvResultEnum zvBaseSystem::initThread(zvMemoryRouter* memoryRouter)
{
    ZV_ASSERT(0x1740F0D2, zvMemoryRouter::getInstancePtr() == ZV_NULL,
              "zvBaseSystem::initThread() was called after thread was already initialized. Don't call this on the "
              "main thread.");
    zvMemoryRouter::setThreadRouter(memoryRouter);
    if (zvMonitorStream::getInstance() == ZV_NULL)
    {
        zvMonitorStream::init();
    }
    return ZV_SUCCESS;
}

zvResultEnum zvBaseSystem::quitThread()
{
    // The monitor stream is shut down while the router is still set, the reverse of the order in
    // initThread.
    if (zvMonitorStream::getInstance() != ZV_NULL)
    {
        zvMonitorStream::quit();
    }
    if (zvMemoryRouter::getInstancePtr() != ZV_NULL)
    {
        zvMemoryRouter::setThreadRouter(ZV_NULL);
    }
    return ZV_SUCCESS;
}

void zvBaseSystem::initSingletons()
{
    initSingletons(zvSingletonInitNode::s_head);
}

// Creates the objects in passes. A create function that returns null is taken to be waiting for
// another singleton, so its node leaves the list, is retried later and is linked at the tail once
// its object exists. For a list A, B, C where A needs C, the list ends as B, C, A, and
// quitSingletons then releases A before C.
void zvBaseSystem::initSingletons(zvSingletonInitNode*& list)
{
    if (list == ZV_NULL)
    {
        std::printf("\n*****************************************************************\n");
        std::printf("Zentov Error:\n");
        std::printf("The singletons list is empty - the static variable constructors have\n");
        std::printf("not been called. Check that the global constructor chain has been called.\n");
        std::printf("Make sure the C++ run-time initialisation of the module has run\n");
        std::printf("before zvBaseSystem::init is called.\n");
        std::printf("*****************************************************************\n");
        std::fflush(stdout);
        // This call does not return, so the code below can rely on a non-empty list.
        zvPlatform::breakpointTrap("The singletons list is empty");
    }

    zvArray<zvSingletonInitNode*, zvContainerTempAllocator> pending;
    // tail addresses the link that leads to the current node, so taking out the first node updates
    // the caller's list head as well.
    zvSingletonInitNode** tail = &list;
    for (zvSingletonInitNode* node = list; node != ZV_NULL;)
    {
        zvSingletonInitNode* next = node->m_next;
        if (*node->m_value == ZV_NULL && node->m_createFunc != ZV_NULL)
        {
            zvReferencedObject* obj = node->m_createFunc();
            if (obj == ZV_NULL)
            {
                *tail = next;
                node->m_next = ZV_NULL;
                pending.pushBack(node);
                node = next;
                continue;
            }
            *node->m_value = obj;
        }
        tail = &node->m_next;
        node = next;
    }

    while (!pending.isEmpty())
    {
        bool created = false;
        // Going backwards keeps the indices still to be visited valid when removeAt takes an
        // element out.
        for (int i = pending.getSize() - 1; i >= 0; i--)
        {
            zvSingletonInitNode* node = pending[i];
            // A waiting node must have a null m_next, so that appending it also ends the list.
            ZV_ASSERT(0x491EC52A, node->m_next == ZV_NULL, "cur->m_next == ZV_NULL");
            zvReferencedObject* obj = node->m_createFunc();
            if (obj != ZV_NULL)
            {
                *node->m_value = obj;
                *tail = node;
                tail = &node->m_next;
                pending.removeAt(i);
                created = true;
            }
        }
        // A whole pass without a new object means the rest wait on each other or cannot be
        // created, so further passes might never end.
        if (!created)
        {
            ZV_ASSERT(0x14DB3060, false, "cycle detected in singleton construction");
            // The rest stay unset but on the list, so later syncs still find them.
            for (zvSingletonInitNode* node : pending)
            {
                *tail = node;
                tail = &node->m_next;
            }
            break;
        }
    }
    pending.clearAndDeallocate();
}

void zvBaseSystem::quitSingletons()
{
    quitSingletons(zvSingletonInitNode::s_head);
}

// The nodes are gathered first because the list is singly linked and has to be walked backwards.
// Nodes without a create function or without an object are passed over.
void zvBaseSystem::quitSingletons(zvSingletonInitNode* list)
{
    zvArray<zvSingletonInitNode*> nodes;
    nodes.reserve(128);
    for (zvSingletonInitNode* n = list; n != ZV_NULL; n = n->m_next)
    {
        if (n->m_createFunc != ZV_NULL && *n->m_value != ZV_NULL)
        {
            nodes.pushBack(n);
        }
    }
    for (int i = nodes.getSize() - 1; i >= 0; i--)
    {
        zvReferencedObject* obj = static_cast<zvReferencedObject*>(*nodes[i]->m_value);
        ZV_ASSERT(0x3407ED4E, obj != ZV_NULL, "obj != ZV_NULL");
        if (obj != ZV_NULL)
        {
            // Gives up one reference only, so an object that is still referenced elsewhere
            // outlives this call.
            obj->removeReference();
        }
        *nodes[i]->m_value = ZV_NULL;
    }
    nodes.clearAndDeallocate();
}

// Points each node of own at the object that other holds under the same name and takes a reference
// on it, so either side can let go first. A name that other lacks or holds unset leaves the node
// as it was.
void zvBaseSystem::syncSingletons(zvSingletonInitNode* own, zvSingletonInitNode* other)
{
    for (zvSingletonInitNode* n = own; n != ZV_NULL; n = n->m_next)
    {
        zvSingletonInitNode* match = zvSingletonInitNode::findByName(other, n->m_name);
        if (match != ZV_NULL && *match->m_value != ZV_NULL)
        {
            zvReferencedObject* obj = static_cast<zvReferencedObject*>(*match->m_value);
            *n->m_value = obj;
            obj->addReference();
        }
    }
}

void zvBaseSystem::unsyncSingletons(zvSingletonInitNode* own, zvSingletonInitNode* other)
{
    for (zvSingletonInitNode* n = own; n != ZV_NULL; n = n->m_next)
    {
        // Matching is by name alone, so the reference is dropped and the pointer cleared even when
        // the node in other no longer holds an object.
        if (zvSingletonInitNode::findByName(other, n->m_name) != ZV_NULL)
        {
            if (*n->m_value != ZV_NULL)
            {
                static_cast<zvReferencedObject*>(*n->m_value)->removeReference();
            }
            *n->m_value = ZV_NULL;
        }
    }
}

void zvBaseSystem::setProductFeaturesFunction(ProductFeaturesFunction func)
{
    s_productFeatures = func;
}

void zvBaseSystem::setDefaultProductFeaturesFunction(ProductFeaturesFunction func)
{
    s_defaultProductFeatures = func;
}

void zvBaseSystem::initProductFeatures()
{
    featureAnchorA();
    featureAnchorB();
    featureAnchorC();
    // A function set explicitly wins over the default; with neither set, nothing is called.
    const ProductFeaturesFunction features =
        s_productFeatures != ZV_NULL ? s_productFeatures : s_defaultProductFeatures;
    if (features != ZV_NULL)
    {
        features();
    }
}

void zvBaseSystem::featureAnchorA() {}
void zvBaseSystem::featureAnchorB() {}
void zvBaseSystem::featureAnchorC() {}
