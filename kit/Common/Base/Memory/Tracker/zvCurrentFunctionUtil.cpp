/*
 * Cuts the class name out of a qualified function name by searching backwards for the last colon.
 * Both variants share that search and empty the buffer before they look at the name. They part on
 * a class name that is too long: one truncates it, the other refuses it.
 */
#include <Common/Base/Memory/Tracker/zvCurrentFunctionUtil.h>

#include <Common/Base/System/Error/zvError.h>

#include <cstring>

void zvCurrentFunctionUtil::getClassName(const char* functionName, char* buffer, int bufferSize)
{
    if (!buffer || bufferSize <= 0)
        return;
    buffer[0] = 0;
    if (!functionName)
        return;

    const char* type = functionName;
    const char* cur = type + std::strlen(type);
    while (cur > type && *cur != ':')
        --cur;
    const bool found = *cur == ':' && cur > type && cur[-1] == ':';
    ZV_ASSERT(0x32442A32, found, "cur > type && cur[-1] == ':'");
    if (!found)
        return;

    // For "zvA::f" cur stops at index 4, the second colon, so the length is 4 - 1 = 3; a
    // bufferSize of 3 cuts that to 2.
    const int length = zvMin2(int(cur - 1 - type), bufferSize - 1);
    std::memcpy(buffer, type, size_t(length));
    buffer[length] = 0;
}

bool zvCurrentFunctionUtil::tryGetClassName(const char* functionName, char* buffer, int bufferSize)
{
    if (!buffer || bufferSize <= 0)
        return false;
    buffer[0] = 0;
    if (!functionName)
        return false;

    const char* type = functionName;
    const char* cur = type + std::strlen(type);
    while (cur > type && *cur != ':')
        --cur;
    const bool found = *cur == ':' && cur > type && cur[-1] == ':';
    ZV_ASSERT(0x32442A32, found, "cur > type && cur[-1] == ':'");
    if (!found)
        return false;

    const int length = int(cur - 1 - type);
    // A name such as "::f" gives length 0 and is refused too.
    if (length <= 0 || length >= bufferSize)
        return false;
    std::memcpy(buffer, type, size_t(length));
    buffer[length] = 0;
    return true;
}
