#include <Common/Visualize/Serialize/zvDisplayStepWriter.h>

#include <cstring>

zvDisplayStepWriter::zvDisplayStepWriter(zvStreamWriter* inner) : m_inner(inner), m_failed(false)
{
    if (m_inner != ZV_NULL)
        m_inner->addReference();
}

zvDisplayStepWriter::~zvDisplayStepWriter()
{
    flush();
    if (m_inner != ZV_NULL)
        m_inner->removeReference();
    m_pending.clearAndDeallocate();
}

bool zvDisplayStepWriter::isOk() const
{
    return !m_failed && m_inner != ZV_NULL && m_inner->isOk();
}

int zvDisplayStepWriter::write(const void* buf, int nbytes)
{
    if (nbytes <= 0 || buf == ZV_NULL || !isOk())
        return 0;
    const int old = m_pending.getSize();
    if (nbytes > ZV_INT32_MAX - old)
    {
        m_failed = true;
        return 0;
    }
    m_pending.setSize(old + nbytes);
    if (m_pending.getSize() != old + nbytes)
    {
        m_failed = true;
        return 0;
    }
    std::memcpy(m_pending.begin() + old, buf, size_t(nbytes));
    return nbytes;
}

void zvDisplayStepWriter::flush()
{
    if (m_inner == ZV_NULL)
        return;
    int done = 0;
    const int size = m_pending.getSize();
    while (done < size)
    {
        const int n = m_inner->write(m_pending.begin() + done, size - done);
        if (n <= 0)
            break;
        done += n;
    }
    if (done > 0)
        m_pending.removeAtAndCopy(0, done);
    m_inner->flush();
}
