#pragma once

// Class records of the saved contact-point records and the loader hooks of
// zvpSerializedAgentNnEntry: a loaded record gets its table, its atom head
// finished, and a report when it was written by an older version.

#include <Physics/Constraint/Registration/zvpFinishHooks.h>

ZVP_DECLARE_FINISH_HOOKS(zvpSerializedAgentNnEntry)
ZVP_DECLARE_CLASS_RECORD(zvpSerializedTrack1nInfo)
ZVP_DECLARE_CLASS_RECORD(zvpSerializedSubTrack1nInfo)
