#pragma once

// The default error handler: filters messages by level and identifier,
// formats one line (with a stack trace for asserts and errors) and hands it
// to the application's report function.

#include <Common/Base/System/Error/zvError.h>
#include <Common/Base/Container/Array/zvArray.h>
#include <Common/Base/Container/PointerMap/zvMap.h>

#include <mutex>

/// Receives every formatted line; the answer is ignored.
typedef int (*zvErrorReportFunction)(const char* text, void* object);

class zvDefaultError : public zvError
{
public:
    ZV_DECLARE_REFERENCED_CLASS_ALLOCATOR(zvDefaultError)

    /// Bytes of the line buffer; longer lines are cut.
    static constexpr int LINE_BUFFER_SIZE = 8192;
    /// Return addresses captured for an assert or error.
    static constexpr int MAX_STACK_FRAMES = 128;

    zvDefaultError(zvErrorReportFunction reportFunction, void* reportObject = ZV_NULL);
    ~zvDefaultError() override;

    int message(Message level, int id, const char* text, const char* file, int line) override;
    void setEnabled(int id, bool enabled) override;
    bool isEnabled(int id) override;
    void setMinimumLevel(int level) override { m_minimumLevel = level; }
    int getMinimumLevel() override { return m_minimumLevel; }
    void enableAll() override;
    /// The description is not kept.
    void sectionBegin(int id, const char* description) override;
    void sectionEnd() override;

    virtual void showMessage(const char* what, int id, const char* text, const char* file, int line,
                             bool withStackTrace);

protected:
    /// An identifier present in the map is disabled.
    zvMap<zvUint32, zvUint32> m_disabledIds;
    /// Once-per-run warnings switch identifiers off from worker threads too.
    /// Recursive: the map reports its own failed growth through this handler, which reads the
    /// map again on the same thread.
    std::recursive_mutex m_disabledIdsLock;
    /// Innermost section last.
    zvArray<zvUint32> m_sectionIds;
    zvErrorReportFunction m_reportFunction;
    void* m_reportObject;
    int m_minimumLevel;
};
