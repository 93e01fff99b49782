#pragma once

// The check the planar operations' refusal tests share.

#include <Support/zvTestRefusals.h>

namespace zvTest
{
    /// Whether a run under refusals said the warning id: once at most, and exactly when it failed.
    inline bool saidRefusal(const MessageCapture& capture, zvUint32 id, bool failed)
    {
        const int said = capture.countId(id);
        EXPECT_LE(said, 1) << capture.text();
        EXPECT_EQ(failed, said > 0) << capture.text();
        return said > 0;
    }
} // namespace zvTest
