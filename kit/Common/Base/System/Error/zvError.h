#pragma once

// The process-wide error handler and the check macros of every kit file.
//
// ZV_ASSERT(id, cond, msg), ZV_WARN(id, msg), ZV_WARN_IF(cond, id, msg),
// ZV_REPORT(id, msg), ZV_ERROR(id, msg): msg is a stream expression
// ("text" << value << ...) composed into a 512-byte zvErrStream only when
// the message is raised. A non-zero answer to an assert or error stops in
// the debugger when one is attached; in every case the operation goes on.

#include <Common/Base/Types/zvBaseTypes.h>
#include <Common/Base/Object/zvReferencedObject.h>
#include <Common/Base/System/Io/OStream/zvOStream.h>
#include <Common/Base/System/Io/Writer/Buffered/zvBufferedStreamWriter.h>
#include <Common/Base/System/Platform/zvPlatform.h>

class zvError : public zvReferencedObject
{
public:
    enum Message
    {
        MESSAGE_REPORT = 0,
        MESSAGE_WARNING = 1,
        MESSAGE_ASSERT = 2,
        MESSAGE_ERROR = 3
    };

    virtual int message(Message level, int id, const char* text, const char* file, int line) = 0;
    virtual void setEnabled(int id, bool enabled) = 0;
    virtual bool isEnabled(int id) = 0;
    virtual void setMinimumLevel(int /*level*/) {}
    virtual int getMinimumLevel() { return 0; }
    virtual void enableAll() = 0;
    virtual void sectionBegin(int /*id*/, const char* /*description*/) {}
    virtual void sectionEnd() {}

    static zvError* getInstancePtr();
    static zvError& getInstance() { return *getInstancePtr(); }
    /// Installs a handler and removes a reference from the previous one.
    static void replaceInstance(zvError* handler);
    /// The instance pointer itself, for the singleton list (which installs nothing there).
    static zvError** getInstanceSlot();

    /// Forward to the installed handler. Without one the line goes to stderr and
    /// asserts and errors answer 1, reports and warnings 0.
    static int messageReport(int id, const char* text, const char* file, int line);
    static int messageWarning(int id, const char* text, const char* file, int line);
    static int messageAssert(int id, const char* text, const char* file, int line);
    static int messageError(int id, const char* text, const char* file, int line);

    /// Sends text as an Error with identifier 0x2636FE25.
    static void reportError(const char* text);
};

/// A text stream over a caller buffer, for composing messages.
///
/// The text goes into the first size - 32 bytes and stays zero-terminated, so a
/// 512-byte buffer carries at most 479 characters. A 64-bit writer needs 48
/// bytes, more than the 32 kept free at the end, so it lives inside the stream.
class zvErrStream : public zvOstream
{
public:
    /// Bytes at the end of the caller buffer that hold no text.
    static constexpr int WRITER_RESERVE = 32;

    zvErrStream(void* buffer, int size);
    ~zvErrStream();

private:
    alignas(zvBufferedStreamWriter) unsigned char m_writerStorage[sizeof(zvBufferedStreamWriter)];
};

#define ZV_ERR_STREAM_SIZE 512

#define ZV_MESSAGE_IMPL_(FUNC, ID, MSG, BREAKS)                                                  \
    do                                                                                           \
    {                                                                                            \
        char zvErrBuf_[ZV_ERR_STREAM_SIZE];                                                      \
        {                                                                                        \
            zvErrStream zvErrOs_(zvErrBuf_, sizeof(zvErrBuf_));                                  \
            zvErrOs_ << MSG;                                                                     \
        }                                                                                        \
        if (zvError::FUNC(int(ID), zvErrBuf_, __FILE__, __LINE__) && (BREAKS))                   \
            zvPlatform::debugBreak();                                                            \
    } while (0)

#define ZV_ASSERT(ID, COND, MSG)                                                                 \
    do                                                                                           \
    {                                                                                            \
        if (ZV_UNLIKELY(!(COND)))                                                                \
            ZV_MESSAGE_IMPL_(messageAssert, ID, MSG, true);                                      \
    } while (0)

#define ZV_ERROR(ID, MSG) ZV_MESSAGE_IMPL_(messageError, ID, MSG, true)
#define ZV_WARN(ID, MSG) ZV_MESSAGE_IMPL_(messageWarning, ID, MSG, false)
#define ZV_REPORT(ID, MSG) ZV_MESSAGE_IMPL_(messageReport, ID, MSG, false)

#define ZV_WARN_IF(COND, ID, MSG)                                                                \
    do                                                                                           \
    {                                                                                            \
        if (COND)                                                                                \
            ZV_WARN(ID, MSG);                                                                    \
    } while (0)

/// Compile-time check.
#define ZV_COMPILE_TIME_ASSERT(X) static_assert(X, #X)
