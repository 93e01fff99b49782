/*
 * Looks for one switch by cutting a private copy of the command line into tokens, so the caller's
 * text is never handed to the tokenizer.
 */
#include "NavoraCommandLine.h"

#include <Orvex/Base/VBase.h>

#include <cstring>
#include <vector>

namespace
{
    /// A copy of a text with 256 characters in place; longer ones go to the heap.
    class CommandLineBuffer
    {
    public:
        explicit CommandLineBuffer(const char* text)
        {
            m_size = text ? std::strlen(text) : 0;
            // The comparison leaves room for the terminator: 255 characters fit in place, while
            // 256 need a heap block of 257.
            if (m_size >= sizeof(m_inline))
            {
                m_heap.resize(m_size + 1);
            }
            char* out = data();
            if (m_size > 0)
            {
                std::memcpy(out, text, m_size);
            }
            out[m_size] = '\0';
        }
        char* data() { return m_heap.empty() ? m_inline : m_heap.data(); }
        std::size_t size() const { return m_size; }

    private:
        char m_inline[256];
        std::vector<char> m_heap;
        std::size_t m_size = 0;
    };
} // namespace

bool parseStreamingSwitch(const char* commandLine)
{
    CommandLineBuffer line(commandLine);
    if (line.size() == 0)
    {
        return false;
    }
    // The buffer is declared first and so outlives the tokenizer that works on it.
    VStringTokenizerInPlace tokens(line.data(), ' ', true);
    bool streaming = false;
    for (int i = 0; i < tokens.GetTokenCount(); ++i)
    {
        // Only a whole token matches, so "-streaming2" does not count.
        streaming = streaming || std::strcmp(tokens.GetTokenAt(i), "-streaming") == 0;
    }
    return streaming;
}
