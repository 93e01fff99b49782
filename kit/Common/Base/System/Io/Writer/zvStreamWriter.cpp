/*
 * Supplies the fallback seek and tell for writers that do not support positioning.
 */
#include <Common/Base/System/Io/Writer/zvStreamWriter.h>

#include <Common/Base/System/Error/zvError.h>

zvResult zvStreamWriter::seek(int, int)
{
    ZV_ASSERT(0x2F2D9D5C, 0, "0");
    return ZV_FAILURE;
}

int zvStreamWriter::tell() const
{
    ZV_ASSERT(0x3E6EB54C, 0, "0");
    return -1;
}
