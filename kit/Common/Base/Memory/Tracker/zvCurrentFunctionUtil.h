#pragma once

// Turns a function-name text such as "zvStackTracer::CallTree::getTypeIdentifier"
// into its class name.

#include <Common/Base/Types/zvBaseTypes.h>

class zvCurrentFunctionUtil
{
public:
    /// Writes the text before the last "::" of functionName to buffer
    /// (bufferSize bytes, always NUL-terminated, truncated to fit). A name
    /// without "::" asserts and writes the empty string.
    static void getClassName(const char* functionName, char* buffer, int bufferSize);
    /// As getClassName, but false (and the empty string) when the name has no
    /// "::" or the class name does not fit bufferSize bytes with its NUL.
    static bool tryGetClassName(const char* functionName, char* buffer, int bufferSize);
};
