#pragma once

// Readers for the XML tests: over a text, optionally handing out at most a
// few bytes per read (as a slow socket would) and recording every request.

#include <Common/Base/System/Io/Reader/zvStreamReader.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace zvXmlTest
{
    class TextReader : public zvStreamReader
    {
    public:
        explicit TextReader(std::string text, int maxPerRead = 1 << 30)
            : m_text(std::move(text)), m_maxPerRead(maxPerRead)
        {
        }

        bool isOk() const override { return m_pos < m_text.size(); }
        int read(void* buf, int nbytes) override
        {
            m_requests.push_back(nbytes);
            const int n = available(std::min(nbytes, m_maxPerRead));
            std::memcpy(buf, m_text.data() + m_pos, size_t(n));
            m_pos += size_t(n);
            return n;
        }
        int skip(int nbytes) override
        {
            const int n = available(nbytes);
            m_pos += size_t(n);
            return n;
        }
        int peek(void* buf, int nbytes) override
        {
            const int n = available(nbytes);
            std::memcpy(buf, m_text.data() + m_pos, size_t(n));
            return n;
        }

        /// The counts asked for by every read.
        std::vector<int> m_requests;

    private:
        int available(int n) const { return std::max(0, std::min(n, int(m_text.size() - m_pos))); }

        std::string m_text;
        int m_maxPerRead;
        size_t m_pos = 0;
    };

    /// A reader on the heap, handed to an object that takes its own reference.
    template <typename T> struct Owned
    {
        explicit Owned(T* p) : m_p(p) {}
        ~Owned() { m_p->removeReference(); }
        T* operator->() const { return m_p; }
        T* get() const { return m_p; }
        T* m_p;
    };
} // namespace zvXmlTest
