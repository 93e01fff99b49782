/*
 * Turns values into text and hands it to one reference-counted stream writer. Scalars are
 * formatted into a stack buffer under a temporary "C" locale and leave through writeText, while
 * vectors, quaternions and matrices go through shared templates that end in the same call. All
 * text finally passes through write, the one place that gives bytes to the writer. Without a
 * writer, write returns 0 and flush does nothing, so the formatting calls can still be chained.
 */
#include <Common/Base/System/Io/OStream/zvOStream.h>
#include <Common/Base/Reflection/TypeInfo/zvBaseClassRegistration.h>

#include <Common/Base/System/Io/Writer/Buffered/zvBufferedStreamWriter.h>
#include <Common/Base/System/Io/Writer/zvStreamWriter.h>
#include <Common/Base/Container/String/zvStringBuf.h>
#include <Common/Base/Container/String/zvStringPtr.h>
#include <Common/Base/Math/Matrix/zvMatrix3d.h>
#include <Common/Base/Math/Matrix/zvTransformd.h>
#include <Common/Base/Math/Matrix/zvTransformf.h>
#include <Common/Base/Math/Quaternion/zvQuaterniond.h>
#include <Common/Base/Math/Quaternion/zvQuaternionf.h>
#include <Common/Base/Math/Vector/zvSimdDouble64.h>
#include <Common/Base/Math/Vector/zvVector4d.h>
#include <Common/Base/Math/Vector/zvVector4f.h>
#include <Common/Base/System/Io/FileSystem/zvFileSystem.h>
#include <Common/Base/System/Io/Writer/Array/zvArrayStreamWriter.h>
#include <Common/Base/System/Io/Writer/MemoryTrack/zvMemoryTrackStreamWriter.h>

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
        // uselocale affects the calling thread only, so other threads keep their locale. The "C"
        // locale object is created once, on first use, and is kept for later scopes.
        CLocaleScope()
        {
            static const locale_t s_cLocale = newlocale(LC_ALL_MASK, "C", locale_t(0));
            m_previous = s_cLocale ? uselocale(s_cLocale) : locale_t(0);
        }
        ~CLocaleScope()
        {
            // A zero m_previous means that no switch took place, for instance because newlocale
            // failed, so there is nothing to restore.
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
    // Adding the new reference first keeps the writer alive when the same one is set again.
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
        // The inner block ends before write is called, so the writer runs under the caller's
        // locale.
        CLocaleScope cLocale;
        n = vsnprintf(buf, sizeof(buf), fmt, args);
    }
    va_end(args);
    if (n < 0)
    {
        return 0;
    }
    // vsnprintf returns the length the full text would have had. For 12000 characters n is cut to
    // 10023, the number really held in buf before the terminator.
    n = zvMin2(n, int(sizeof(buf)) - 1);
    return write(buf, n);
}

// Expands to a whole function body: it declares buf and ends in a return, so nothing can follow it
// in the function. The locale is restored before the text is written.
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

// The length comes from strlen, so s must be zero-terminated. Bytes that may contain zeros have to
// go through write with an explicit count.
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
    // PRId64 carries the length modifier that a 64-bit integer needs on the platform; a plain %i
    // would read only an int from the arguments.
    ZV_OSTREAM_FORMAT_("%" PRId64, i);
}

zvOstream& zvOstream::writeUint64(zvUint64 u)
{
    ZV_OSTREAM_FORMAT_("%" PRIu64, u);
}

zvOstream& zvOstream::writeFloat(float f)
{
    // %f keeps six decimals: 2.5 becomes 2.500000, and 0.0000001 becomes 0.000000.
    ZV_OSTREAM_FORMAT_("%f", double(f));
}

zvOstream& zvOstream::writeDouble(double d)
{
    ZV_OSTREAM_FORMAT_("%f", d);
}

#undef ZV_OSTREAM_FORMAT_

zvOstream::zvOstream(const char* filename) : m_writer(ZV_NULL)
{
    zvFileSystem* fs = zvFileSystem::getInstancePtr();
    if (fs && filename)
    {
        // No addReference here: the stream takes over the reference that comes with the opened
        // writer, and the destructor drops it.
        m_writer = fs->openWriter(filename, zvFileSystem::OPEN_BUFFERED | zvFileSystem::OPEN_REPLACE_EXISTING);
    }
}

// The writer is owned by the stream but the array is only borrowed, so the array must outlive
// both.
zvOstream::zvOstream(zvArray<char, zvContainerHeapAllocator>& array)
    : m_writer(new zvArrayStreamWriter(&array, zvArrayStreamWriter::ARRAY_BORROW))
{
}

zvOstream::zvOstream(zvMemoryTrack* track)
    : m_writer(new zvMemoryTrackStreamWriter(track, zvMemoryTrackStreamWriter::TRACK_BORROW))
{
}

namespace
{
    /// Four %f of the largest double need about 1300 characters.
    constexpr int COMPOSITE_BUFFER_SIZE = zvOstream::PRINTF_BUFFER_SIZE;

    // The format attribute lets the compiler check the arguments against fmt, which is parameter 2
    // because os comes first. It sits on a separate declaration since GCC rejects it on a
    // definition.
    void writeFormatted(zvOstream& os, const char* fmt, ...) __attribute__((format(printf, 2, 3)));
    void writeFormatted(zvOstream& os, const char* fmt, ...)
    {
        char buf[COMPOSITE_BUFFER_SIZE];
        va_list args;
        va_start(args, fmt);
        {
            CLocaleScope cLocale;
            vsnprintf(buf, sizeof(buf), fmt, args);
        }
        va_end(args);
        os.writeText(buf);
    }

    // %g keeps six significant digits and drops trailing zeros, so (1, 0.5, 1234567, 0) is written
    // as [1,0.5,1.23457e+06,0]. One template serves float and double vectors, as each component is
    // widened to double.
    template <typename V> void writeVectorText(zvOstream& os, const V& v)
    {
        writeFormatted(os, "[%g,%g,%g,%g]", double(v.template getComponent<0>()), double(v.template getComponent<1>()),
                       double(v.template getComponent<2>()), double(v.template getComponent<3>()));
    }

    // Takes the four components as a vector and sets the last apart in parentheses: (0, 0, 0, 1)
    // gives [0.000000,0.000000,0.000000,(1.000000)].
    template <typename V> void writeQuaternionText(zvOstream& os, const V& v)
    {
        writeFormatted(os, "[%f,%f,%f,(%f)]", double(v.template getComponent<0>()),
                       double(v.template getComponent<1>()), double(v.template getComponent<2>()),
                       double(v.template getComponent<3>()));
    }

    template <typename M> void writeMatrixText(zvOstream& os, const M& m)
    {
        // Each row is a separate write. The first line for an identity matrix is
        // |1.000000,0.000000,0.000000|.
        for (int r = 0; r < 3; ++r)
        {
            writeFormatted(os, "|%f,%f,%f|\n", double(m.getElement(r, 0)), double(m.getElement(r, 1)),
                           double(m.getElement(r, 2)));
        }
    }
} // namespace

zvOstream& zvOstream::writeStringPtr(const zvStringPtr& s)
{
    return writeText(s.cString());
}

// Uses the string's own length rather than strlen, so zero bytes inside it are written too. Null
// text is passed on to writeText, which writes "(null)".
zvOstream& zvOstream::writeStringBuf(const zvStringBuf& s)
{
    if (!s.cString())
    {
        return writeText(ZV_NULL);
    }
    write(s.cString(), s.getLength());
    return *this;
}

zvOstream& zvOstream::writeSimdFloat(const zvSimdReal& r)
{
    return writeFloat(r.getReal());
}

zvOstream& zvOstream::writeVector4(const zvVector4f& v)
{
    writeVectorText(*this, v);
    return *this;
}

zvOstream& zvOstream::writeQuaternion(const zvQuaternionf& q)
{
    writeQuaternionText(*this, q.getImag());
    return *this;
}

zvOstream& zvOstream::writeMatrix3(const zvMatrix3f& m)
{
    writeMatrixText(*this, m);
    return *this;
}

zvOstream& zvOstream::writeTransform(const zvTransformf& t)
{
    // The rotation must come first, since its last row ends the line on which the translation then
    // stands. The rows use %f and the translation %g, so their precision differs.
    writeMatrixText(*this, t.getRotation());
    writeVectorText(*this, t.getTranslation());
    return *this;
}

zvOstream& zvOstream::writeSimdDouble(const zvSimdDouble64& r)
{
    return writeDouble(r.getReal());
}

zvOstream& zvOstream::writeVector4d(const zvVector4d& v)
{
    writeVectorText(*this, v);
    return *this;
}

zvOstream& zvOstream::writeQuaterniond(const zvQuaterniond& q)
{
    writeQuaternionText(*this, q.m_vec);
    return *this;
}

zvOstream& zvOstream::writeMatrix3d(const zvMatrix3d& m)
{
    writeMatrixText(*this, m);
    return *this;
}

zvOstream& zvOstream::writeTransformd(const zvTransformd& t)
{
    // Shares its templates with the float version, so both produce the same layout.
    writeMatrixText(*this, t.m_rotation);
    writeVectorText(*this, t.m_translation);
    return *this;
}

const zvClass* zvOstream::getReflectedClass() const
{
    return &zvOstreamClass;
}
