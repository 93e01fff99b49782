#include <Ai/Visualize/VisualDebugger/zvaiViewerBase.h>

#include <Common/Visualize/Process/zvRemoteObjectProcess.h>
#include <Common/Visualize/Serialize/zvDisplaySerializeOStream.h>
#include <Common/Visualize/zvServerDebugDisplayHandler.h>
#include <Common/Visualize/zvServerProcessHandler.h>

#include <atomic>
#include <cstring>

zvaiViewerBase::zvaiViewerBase(const zvArrayBase<zvProcessContext*>& contexts) : zvProcess(true), m_context(ZV_NULL)
{
    for (int i = 0; i < contexts.getSize(); ++i)
    {
        zvProcessContext* context = contexts[i];
        if (context != ZV_NULL && std::strcmp(context->getType(), "ai") == 0)
        {
            m_context = static_cast<zvaiViewerContext*>(context);
            m_context->addReference();
            break;
        }
    }
    if (m_context != ZV_NULL)
    {
        m_context->addViewerListener(this);
    }
}

zvaiViewerBase::~zvaiViewerBase()
{
    if (m_context != ZV_NULL)
    {
        m_context->removeViewerListener(this);
        m_context->removeReference();
        m_context = ZV_NULL;
    }
}

zvDisplayId zvaiViewerBase::newUniqueDisplayIds()
{
    // User-space addresses stay below 2^47: ids with the top bit set never meet one.
    static std::atomic<zvUint64> next(0);
    return zvDisplayId(0x8000000000000000ull | (next.fetch_add(1, std::memory_order_relaxed) << 3));
}

void zvaiViewerBase::addContextWorlds(zvaiWorld::Listener* listener)
{
    if (m_context == ZV_NULL)
    {
        return;
    }
    for (int i = 0; i < m_context->m_worlds.getSize(); ++i)
    {
        zvaiWorld* world = m_context->m_worlds[i];
        // A world added to the context after construction was announced to this viewer already; a second
        // registration would outlive the viewer's destructor.
        if (world->m_listeners.indexOf(listener) < 0)
        {
            worldAddedCallback(world);
        }
    }
}

void zvaiViewerBase::removeFromContextWorlds(zvaiWorld::Listener* listener)
{
    if (m_context == ZV_NULL)
    {
        return;
    }
    for (int i = 0; i < m_context->m_worlds.getSize(); ++i)
    {
        zvaiWorld* world = m_context->m_worlds[i];
        // A viewer deleted before its init never registered.
        if (world->m_listeners.indexOf(listener) >= 0)
        {
            world->removeListener(listener);
        }
    }
}

zvTransformf zvaiViewerBase::getDisplayOffsetTransform() const
{
    zvTransformf t;
    t.setIdentity();
    if (m_context != ZV_NULL)
    {
        t.setTranslation(m_context->getDisplayOffset());
    }
    return t;
}

void zvaiViewerBase::sendObjectToClient(const void* object)
{
    if (m_outStream == ZV_NULL)
    {
        return;
    }
    zvServerProcessHandler* server = dynamic_cast<zvServerProcessHandler*>(m_processHandler);
    if (server != ZV_NULL && server->getServerDisplayHandler() != ZV_NULL)
    {
        zvServerDebugDisplayHandler::OutputLock lock(server->getServerDisplayHandler());
        zvRemoteObjectProcess::sendObject(m_outStream, object, zvRemoteObjectProcess::SEND_OBJECT_TAGFILE);
        return;
    }
    // A stream of the application's own (a capture it drives itself) has no other writer.
    zvRemoteObjectProcess::sendObject(m_outStream, object, zvRemoteObjectProcess::SEND_OBJECT_TAGFILE);
}

void zvaiVisualizeFeatureHook() {}
