#pragma once

// The process-wide registry of process types: each name gets a tag in
// registration order, and a client's process handler creates processes by tag.

#include <Common/Base/Container/String/zvStringPtr.h>
#include <Common/Base/Object/zvSingleton.h>
#include <Common/Base/Thread/CriticalSection/zvCriticalSection.h>
#include <Common/Visualize/zvProcess.h>

class zvProcessFactory : public zvReferencedObject, public zvSingleton<zvProcessFactory>
{
public:
    ZV_DECLARE_REFERENCED_CLASS_ALLOCATOR(zvProcessFactory)

    /// Makes a process for a client from its contexts; null when it cannot.
    typedef zvProcess* (*CreationFunction)(const zvArrayBase<zvProcessContext*>& contexts);

    struct ProcessIdPair
    {
        zvStringPtr m_name;
        CreationFunction m_function;
        int m_tag;
    };

    zvProcessFactory();
    ~zvProcessFactory() override;

    /// Allocates and constructs the instance; null when out of memory.
    static zvReferencedObject* createInstance();
    /// The instance, created here when the singleton list has not made it yet.
    static zvProcessFactory& getInstance();
    /// Links the "zvProcessFactory" node on the singleton list (once).
    static void registerSingleton();

    /// The tag of name; a known name keeps its first function and tag.
    int registerProcess(const char* name, CreationFunction function);
    /// Null (after an assertion) for a tag out of range.
    zvProcess* createProcess(int tag, const zvArrayBase<zvProcessContext*>& contexts);
    /// Null without a report when the name is unknown.
    zvProcess* createProcessByName(const char* name, const zvArrayBase<zvProcessContext*>& contexts);
    /// -1 when the name is unknown.
    int getProcessId(const char* name);
    /// Null when the tag is unknown.
    const char* getProcessName(int tag);
    int getNumProcesses();

    int m_nextTag;
    zvArray<ProcessIdPair> m_name2creationFunction;
    zvCriticalSection* m_criticalSection;

private:
    int findLocked(const char* name) const;
};
