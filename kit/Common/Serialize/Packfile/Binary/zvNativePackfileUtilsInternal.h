#pragma once

// The serialisation front door's way into the native packfile loader: it
// reports a refusal itself, in its own words, so the loader keeps quiet.

#include <Common/Serialize/Packfile/Binary/zvNativePackfileUtils.h>

namespace zvNativePackfileUtils
{
    /// As verifyAndLoadIntoResource without its warning: the refusal is given through errorOut only.
    zvResource* verifyAndLoadIntoResourceUnreported(const void* packfile, int packfileSize,
                                                    const zvClassNameRegistry* classes,
                                                    const zvTypeInfoRegistry* registry, const char** errorOut);
} // namespace zvNativePackfileUtils
