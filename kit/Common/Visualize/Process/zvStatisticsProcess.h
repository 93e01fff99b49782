#pragma once

// The "Statistics" process: once per server step it sends its client the
// raw timer streams the program's threads recorded during the last frame,
// with the texts of the labels in them and how to read the tick counts.

#include <Common/Visualize/zvProcess.h>

class zvStatisticsProcess : public zvReferencedObject, public zvProcess
{
public:
    ZV_DECLARE_REFERENCED_CLASS_ALLOCATOR(zvStatisticsProcess)

    static constexpr zvUint8 COMMAND_STATISTICS = 0xD4;

    /// Registers "Statistics" with the process factory; stores and returns the tag.
    static int registerProcess();
    static zvProcess* create(const zvArrayBase<zvProcessContext*>& contexts);

    /// The contexts are copied, not referenced: the first with recorded streams gives them.
    explicit zvStatisticsProcess(const zvArrayBase<zvProcessContext*>& contexts);
    ~zvStatisticsProcess() override;

    int getProcessTag() override { return s_tag; }
    void step(float frameTimeMs) override;

    zvArray<zvProcessContext*> m_contexts;
    /// The frame description, laid out once.
    zvArray<char> m_infoBuffer;
    /// The label strings of the current step.
    zvArray<char> m_strBuffer;

    static inline int s_tag = 0;
};
