#include <Common/Base/System/Error/zvError.h>

#include <cstdio>

namespace
{
    zvError* s_errorInstance = ZV_NULL;

    /// Without a handler a message must still be seen: it goes to stderr, and
    /// asserts and errors still answer 1 so the call site stops in a debugger.
    int messageWithoutHandler(int level, int id, const char* text, const char* file, int line)
    {
        static const char* const s_names[] = {"Report", "Warning", "Assert", "Error"};
        const char* name = (level >= 0 && level < 4) ? s_names[level] : "";
        char buf[8192];
        if (!text)
        {
            text = "";
        }
        if (id == 0 && !file)
        {
            snprintf(buf, sizeof(buf), "%s\n", text);
        }
        else if (id == 0 || id == -1)
        {
            snprintf(buf, sizeof(buf), "%s(%d): %s: %s\n", file ? file : "", line, name, text);
        }
        else
        {
            snprintf(buf, sizeof(buf), "%s(%d): [0x%08X] %s: %s\n", file ? file : "", line, zvUint32(id), name,
                     text);
        }
        zvPlatform::debugOutput(buf);
        return (level == zvError::MESSAGE_ASSERT || level == zvError::MESSAGE_ERROR) ? 1 : 0;
    }

    ZV_FORCE_INLINE int dispatch(zvError::Message level, int id, const char* text, const char* file, int line)
    {
        zvError* handler = s_errorInstance;
        if (ZV_UNLIKELY(!handler))
        {
            return messageWithoutHandler(level, id, text, file, line);
        }
        return handler->message(level, id, text, file, line);
    }
}

zvError* zvError::getInstancePtr()
{
    return s_errorInstance;
}

zvError** zvError::getInstanceSlot()
{
    return &s_errorInstance;
}

void zvError::replaceInstance(zvError* handler)
{
    zvError* previous = s_errorInstance;
    s_errorInstance = handler;
    // Re-installing the installed handler must not release it under its users.
    if (previous && previous != handler)
    {
        previous->removeReference();
    }
}

int zvError::messageReport(int id, const char* text, const char* file, int line)
{
    return dispatch(MESSAGE_REPORT, id, text, file, line);
}

int zvError::messageWarning(int id, const char* text, const char* file, int line)
{
    return dispatch(MESSAGE_WARNING, id, text, file, line);
}

int zvError::messageAssert(int id, const char* text, const char* file, int line)
{
    return dispatch(MESSAGE_ASSERT, id, text, file, line);
}

int zvError::messageError(int id, const char* text, const char* file, int line)
{
    return dispatch(MESSAGE_ERROR, id, text, file, line);
}

// Raised from here so the report names this file as its source.
void zvReferencedObject::reportReferenceCountError(const zvReferencedObject* object, const char* operation)
{
    ZV_ERROR(0x2C66F2D8, "Reference count error on object "
                             << static_cast<const void*>(object) << " with ref count of "
                             << int(zvPlatform::atomicLoad(&object->m_memSizeAndRefCount) & 0xFFFFu) << " in "
                             << operation << ".\n"
                             << " * Are you calling delete instead of removeReference?\n"
                             << " * Have you called removeReference too many times?\n"
                             << " * In a multithreaded environment, what is the zvReferencedObject lock mode you use "
                                "(see setLockMode())?\n"
                             << " * Is this a valid object?\n"
                             << " * Do you have more than 32768 references? (unlikely)\n");
}

void zvError::reportError(const char* text)
{
    ZV_ERROR(0x2636FE25, text);
}

zvErrStream::zvErrStream(void* buffer, int size) : zvOstream(static_cast<zvStreamWriter*>(ZV_NULL))
{
    // A buffer too small for the reserve still gets a terminated (empty or short) text.
    int textBytes = size > WRITER_RESERVE ? size - WRITER_RESERVE : size;
    if (!buffer || textBytes < 0)
    {
        textBytes = 0;
    }
    zvBufferedStreamWriter* writer = new (m_writerStorage) zvBufferedStreamWriter(buffer, textBytes, true);
    // The writer lives inside this stream: never counted, never deleted through references.
    writer->setNotOwned();
    setStreamWriter(writer);
}

zvErrStream::~zvErrStream()
{
    zvStreamWriter* writer = m_writer;
    setStreamWriter(ZV_NULL);
    writer->~zvStreamWriter();
}
