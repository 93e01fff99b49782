#include <Common/Base/System/Io/OStream/zvOStream.h>

#include <Common/Base/System/Io/Writer/Buffered/zvBufferedStreamWriter.h>
#include <Common/Base/System/Io/Writer/zvStreamWriter.h>

#include <cinttypes>
#include <clocale>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <locale.h>

namespace
{
    /// Formats in the "C" locale whatever the process locale is.
    class CLocaleScope
    {
    public:
        CLocaleScope()
        {
            static const locale_t s_cLocale = newlocale(LC_ALL_MASK, "C", locale_t(0));
            m_previous = s_cLocale ? uselocale(s_cLocale) : locale_t(0);
        }
        ~CLocaleScope()
        {
            if (m_previous)
            {
                uselocale(m_previous);
            }
        }

    private:
        locale_t m_previous;
    };

    /// Scalars never need more than this; a %f of the largest double needs 317.
    constexpr int SCALAR_BUFFER_SIZE = 400;
}

zvOstream::zvOstream(zvStreamWriter* writer) : m_writer(writer)
{
    if (m_writer)
    {
        m_writer->addReference();
    }
}

zvOstream::zvOstream(void* memory, int size, bool isString)
    : m_writer(new zvBufferedStreamWriter(memory, size, isString))
{
}

zvOstream::~zvOstream()
{
    if (m_writer)
    {
        m_writer->removeReference();
    }
}

bool zvOstream::isOk() const
{
    return m_writer && m_writer->isOk();
}

int zvOstream::write(const char* buf, int nbytes)
{
    return m_writer ? m_writer->write(buf, nbytes) : 0;
}

void zvOstream::flush()
{
    if (m_writer)
    {
        m_writer->flush();
    }
}

void zvOstream::setStreamWriter(zvStreamWriter* writer)
{
    if (writer)
    {
        writer->addReference();
    }
    if (m_writer)
    {
        m_writer->removeReference();
    }
    m_writer = writer;
}

int zvOstream::printf(const char* fmt, ...)
{
    char buf[PRINTF_BUFFER_SIZE];
    va_list args;
    va_start(args, fmt);
    int n;
    {
        CLocaleScope cLocale;
        n = vsnprintf(buf, sizeof(buf), fmt, args);
    }
    va_end(args);
    if (n < 0)
    {
        return 0;
    }
    n = zvMin2(n, int(sizeof(buf)) - 1);
    return write(buf, n);
}

#define ZV_OSTREAM_FORMAT_(FMT, VALUE)                                                           \
    char buf[SCALAR_BUFFER_SIZE];                                                                \
    {                                                                                            \
        CLocaleScope cLocale;                                                                    \
        snprintf(buf, sizeof(buf), FMT, VALUE);                                                  \
    }                                                                                            \
    return writeText(buf)

zvOstream& zvOstream::writeChar(char c)
{
    write(&c, 1);
    return *this;
}

zvOstream& zvOstream::writeText(const char* s)
{
    if (!s)
    {
        write("(null)", 6);
    }
    else
    {
        write(s, int(std::strlen(s)));
    }
    return *this;
}

zvOstream& zvOstream::writeBool(bool b)
{
    return writeText(b ? "true" : "false");
}

zvOstream& zvOstream::writePointer(const void* p)
{
    ZV_OSTREAM_FORMAT_("%p", p);
}

zvOstream& zvOstream::writeInt16(zvInt16 i)
{
    ZV_OSTREAM_FORMAT_("%i", int(i));
}

zvOstream& zvOstream::writeUint16(zvUint16 u)
{
    ZV_OSTREAM_FORMAT_("%u", unsigned(u));
}

zvOstream& zvOstream::writeInt(zvInt32 i)
{
    ZV_OSTREAM_FORMAT_("%i", i);
}

zvOstream& zvOstream::writeUint(zvUint32 u)
{
    ZV_OSTREAM_FORMAT_("%u", u);
}

zvOstream& zvOstream::writeInt64(zvInt64 i)
{
    ZV_OSTREAM_FORMAT_("%" PRId64, i);
}

zvOstream& zvOstream::writeUint64(zvUint64 u)
{
    ZV_OSTREAM_FORMAT_("%" PRIu64, u);
}

zvOstream& zvOstream::writeFloat(float f)
{
    ZV_OSTREAM_FORMAT_("%f", double(f));
}

zvOstream& zvOstream::writeDouble(double d)
{
    ZV_OSTREAM_FORMAT_("%f", d);
}

#undef ZV_OSTREAM_FORMAT_
