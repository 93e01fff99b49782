#include <Common/Visualize/zvProcess.h>

#include <Common/Base/Monitor/zvMonitorStream.h>

#include <Common/Visualize/Serialize/zvDisplaySerializeOStream.h>
#include <Common/Visualize/zvVisualDebugger.h>

bool zvProcess::isOk()
{
    return m_outStream != ZV_NULL && m_outStream->isOk();
}

zvProcessContext::~zvProcessContext()
{
    if (m_owner != ZV_NULL)
        m_owner->removeContext(this);
}

void zvProcessContext::syncTimers()
{
    m_monitorStreamBegins.clear();
    m_monitorStreamEnds.clear();
    // A thread whose stream was never set up has recorded nothing.
    zvMonitorStream* stream = zvMonitorStream::getInstance();
    if (stream == ZV_NULL)
        return;
    m_monitorStreamBegins.pushBack(stream->m_start);
    m_monitorStreamEnds.pushBack(stream->m_end);
}
