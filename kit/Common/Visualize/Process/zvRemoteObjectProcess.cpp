#include <Common/Visualize/Process/zvRemoteObjectProcess.h>

#include <Common/Base/Reflection/Registry/zvVtableClassRegistry.h>
#include <Common/Serialize/Util/zvBuiltinTypeRegistry.h>
#include <Common/Visualize/Serialize/zvDisplaySerializeIStream.h>
#include <Common/Visualize/Serialize/zvObjectSerialize.h>
#include <Common/Visualize/zvProcessFactory.h>

int zvRemoteObjectProcess::registerProcess()
{
    s_tag = zvProcessFactory::getInstance().registerProcess("RemoteObject", create);
    return s_tag;
}

zvProcess* zvRemoteObjectProcess::create(const zvArrayBase<zvProcessContext*>&)
{
    return new zvRemoteObjectProcess();
}

zvRemoteObjectProcess::~zvRemoteObjectProcess()
{
    m_listeners.clearAndDeallocate();
}

void zvRemoteObjectProcess::sendObject(zvOArchive* archive, const void* object, int type)
{
    if (archive == ZV_NULL || object == ZV_NULL)
        return;
    zvObjectSerialize::writeObject(*archive, object, true, type == SEND_OBJECT_PACKFILE,
                                   zvObjectSerialize::TARGET_LAYOUT);
}

void zvRemoteObjectProcess::getConsumableCommands(zvUint8*& commands, int& numCommands)
{
    static zvUint8 s_commands[1] = {COMMAND_OBJECT};
    commands = s_commands;
    numCommands = 1;
}

void zvRemoteObjectProcess::consumeCommand(zvUint8 command)
{
    if (command != COMMAND_OBJECT || m_inStream == ZV_NULL || m_inputBroken)
        return;
    if (m_listeners.isEmpty())
    {
        // Nobody wants it: skip the body without loading it.
        const int size = m_inStream->read32();
        if (!m_inStream->isOk() || size < 0 || size > zvObjectSerialize::MAX_PACKET_BODY_SIZE)
        {
            m_inputBroken = true;
            return;
        }
        char chunk[512];
        for (int left = size; left > 0;)
        {
            const int n = left < int(sizeof(chunk)) ? left : int(sizeof(chunk));
            if (m_inStream->readRaw(chunk, n) != n)
                return;
            left -= n;
        }
        return;
    }

    zvSerializeUtil::ErrorDetails errors;
    zvObjectSerialize::LoadedObject loaded =
        zvObjectSerialize::readObject(*m_inStream, errors, zvObjectSerialize::READ_TAGFILES_ONLY);
    zvReferencedObject* object = loaded.m_object;
    if (errors.id == zvSerializeUtil::ErrorDetails::ERROR_STREAM)
        m_inputBroken = true;
    zvBuiltinTypeRegistry* builtin = zvBuiltinTypeRegistry::getInstancePtr();
    const zvVtableClassRegistry* registry = builtin != ZV_NULL ? builtin->getVtableClassRegistry() : ZV_NULL;
    const zvClass* klass =
        (object != ZV_NULL && registry != ZV_NULL) ? registry->getClassFromVirtualInstance(object) : ZV_NULL;
    if (object != ZV_NULL && klass != ZV_NULL)
    {
        // A listener may remove itself: walk a copy.
        zvArray<zvRemoteObjectServerSideListener*> listeners;
        for (zvRemoteObjectServerSideListener* l : m_listeners)
            listeners.pushBack(l);
        for (zvRemoteObjectServerSideListener* l : listeners)
            l->receiveObject(object, klass);
        listeners.clearAndDeallocate();
        loaded.release();
        return;
    }
    loaded.release();
    if (errors.id != zvSerializeUtil::ErrorDetails::ERROR_NONE && errors.defaultMessage.cString() != ZV_NULL)
        ZV_WARN(0x06345FED, errors.defaultMessage.cString());
    else
        ZV_WARN(0x06345FED, "Could not load object from network for unknown reason");
}

void zvRemoteObjectProcess::addListener(zvRemoteObjectServerSideListener* listener)
{
    if (listener != ZV_NULL && m_listeners.indexOf(listener) < 0)
        m_listeners.pushBack(listener);
}

void zvRemoteObjectProcess::removeListener(zvRemoteObjectServerSideListener* listener)
{
    const int i = m_listeners.indexOf(listener);
    if (i >= 0)
        m_listeners.removeAt(i);
}
