#include <Common/Visualize/zvProcess.h>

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
