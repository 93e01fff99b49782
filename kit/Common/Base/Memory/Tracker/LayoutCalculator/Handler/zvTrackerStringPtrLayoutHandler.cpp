/*
 * Splits the one stored word into a text pointer and an ownership flag, records the pointer and
 * makes a block for text the string owns.
 */
#include <Common/Base/Memory/Tracker/LayoutCalculator/Handler/zvTrackerStringPtrLayoutHandler.h>

#include <Common/Base/Container/String/zvStringPtr.h>
#include <Common/Base/Memory/Tracker/LayoutCalculator/zvTrackerLayoutCalculator.h>

#include <cstring>

void zvTrackerStringPtrLayoutHandler::getReferences(zvTrackerLayoutBlock* block, const void* data, const Node*,
                                                    zvTrackerLayoutCalculator* calc,
                                                    zvArray<zvTrackerLayoutBlock*>& newBlocks)
{
    zvUlong word;
    if (!readBytes(block, data, &word, int(sizeof(word))))
    {
        return;
    }
    // The flag must be masked off to get the real address: with bit 0 as the flag, 0x1001 means
    // owned text at 0x1000.
    const char* text = reinterpret_cast<const char*>(word & ~zvUlong(zvStringPtr::STRING_OWNED));
    block->m_references.pushBack(const_cast<char*>(text));
    // Text that is not owned, such as a literal, is referenced but gets no block; owned "abc" gets
    // one of 4 bytes.
    if ((word & zvStringPtr::STRING_OWNED) && text)
    {
        if (zvTrackerLayoutBlock* b = calc->newBufferBlock("buffer_zvStringPtr", text, int(std::strlen(text)) + 1))
        {
            newBlocks.pushBack(b);
        }
    }
}

int zvTrackerStringPtrLayoutHandler::getSize(const Node*, zvTrackerLayoutCalculator*)
{
    return int(sizeof(zvStringPtr));
}
