#include <Common/Base/System/Error/zvDefaultError.h>

#include <Common/Base/System/StackTracer/zvStackTracer.h>

#include <cstdio>

namespace
{
    /// Set while this thread prints a trace: a check that fails inside the
    /// tracer is shown without a trace of its own instead of recursing.
    thread_local bool s_inStackTrace = false;

    struct ReportTarget
    {
        zvErrorReportFunction m_function;
        void* m_object;
    };

    void printToReportFunction(const char* text, void* context)
    {
        const ReportTarget* target = static_cast<const ReportTarget*>(context);
        target->m_function(text, target->m_object);
    }
} // namespace

zvDefaultError::zvDefaultError(zvErrorReportFunction reportFunction, void* reportObject)
    : m_reportFunction(reportFunction), m_reportObject(reportObject), m_minimumLevel(0)
{
}

zvDefaultError::~zvDefaultError()
{
    m_sectionIds.clearAndDeallocate();
    m_disabledIds.clearAndDeallocate();
}

int zvDefaultError::message(Message level, int id, const char* text, const char* file, int line)
{
    if (id == -1 && !m_sectionIds.isEmpty())
    {
        id = int(m_sectionIds.back());
    }
    if (int(level) < getMinimumLevel())
    {
        return 0;
    }
    if (!isEnabled(id))
    {
        return 0;
    }
    const char* what;
    switch (level)
    {
    case MESSAGE_REPORT:
        what = "Report";
        break;
    case MESSAGE_WARNING:
        what = "Warning";
        break;
    case MESSAGE_ASSERT:
        what = "Assert";
        break;
    case MESSAGE_ERROR:
        what = "Error";
        break;
    default:
        what = "";
        break;
    }
    const bool stops = (level == MESSAGE_ASSERT || level == MESSAGE_ERROR);
    showMessage(what, id, text, file, line, stops);
    return stops ? 1 : 0;
}

void zvDefaultError::showMessage(const char* what, int id, const char* text, const char* file, int line,
                                 bool withStackTrace)
{
    if (!text)
    {
        text = "";
    }
    char buf[LINE_BUFFER_SIZE];
    if (id == 0 && !file)
    {
        snprintf(buf, sizeof(buf), "%s", text);
    }
    else if (id == 0 || id == -1)
    {
        snprintf(buf, sizeof(buf), "%s(%d): %s: %s", file ? file : "", line, what, text);
    }
    else
    {
        snprintf(buf, sizeof(buf), "%s(%d): [0x%08X] %s: %s", file ? file : "", line, zvUint32(id), what, text);
    }
    if (!m_reportFunction)
    {
        zvPlatform::debugOutput(buf);
        zvPlatform::debugOutput("\n");
        return;
    }
    m_reportFunction(buf, m_reportObject);

    if (withStackTrace && !s_inStackTrace)
    {
        s_inStackTrace = true;
        zvStackTracer tracer;
        zvUlong trace[MAX_STACK_FRAMES];
        const int numFrames = tracer.getStackTrace(trace, MAX_STACK_FRAMES);
        if (numFrames > 2)
        {
            m_reportFunction("Stack trace is:\n", m_reportObject);
            ReportTarget target = {m_reportFunction, m_reportObject};
            tracer.dumpStackTrace(trace + 2, numFrames - 2, printToReportFunction, &target);
        }
        s_inStackTrace = false;
    }
}

void zvDefaultError::setEnabled(int id, bool enabled)
{
    // The map cannot hold its empty key; -1 stands for the innermost section anyway.
    if (id == -1)
    {
        return;
    }
    std::lock_guard<std::recursive_mutex> lock(m_disabledIdsLock);
    if (enabled)
    {
        m_disabledIds.removeKey(zvUint32(id));
    }
    else
    {
        m_disabledIds.insert(zvUint32(id), 1);
    }
}

bool zvDefaultError::isEnabled(int id)
{
    if (id == -1)
    {
        return true;
    }
    std::lock_guard<std::recursive_mutex> lock(m_disabledIdsLock);
    return m_disabledIds.getWithDefault(zvUint32(id), 0) == 0;
}

void zvDefaultError::enableAll()
{
    m_minimumLevel = 0;
    std::lock_guard<std::recursive_mutex> lock(m_disabledIdsLock);
    m_disabledIds.clear();
}

void zvDefaultError::sectionBegin(int id, const char*)
{
    m_sectionIds.pushBack(zvUint32(id));
}

void zvDefaultError::sectionEnd()
{
    // The array's own check, raised here so an unbalanced end leaves the stack intact.
    if (m_sectionIds.isEmpty())
    {
        ZV_ASSERT(0x5B57310E, false, "m_size >= numToRemove");
        return;
    }
    m_sectionIds.popBack();
}
