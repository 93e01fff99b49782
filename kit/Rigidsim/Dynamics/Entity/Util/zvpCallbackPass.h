#pragma once

// The one pass every listener notification makes: from the last slot to the
// first, skipping null slots, each call bracketed by a named timer, the
// array re-read on every step so that a listener may grow it while it is
// called. Listeners unregister by nulling their slot; removeNullListeners
// squeezes the nulls out afterwards, keeping the order of the rest.

#include <Common/Base/Monitor/zvMonitorStream.h>

namespace zvpCallbackPass
{
    /// beginLabel is the timer's "Tt" label.
    template <typename Array, typename Call> void run(Array& listeners, const char* beginLabel, Call call)
    {
        for (int i = listeners.getSize() - 1; i >= 0; --i)
        {
            if (i >= listeners.getSize())
                continue;
            auto* listener = listeners[i];
            if (listener == nullptr)
                continue;
            zvMonitorStream::writeTimer(beginLabel);
            call(listener);
            zvMonitorStream::writeTimer("Et");
        }
    }

    template <typename Array> void removeNullListeners(Array& listeners)
    {
        for (int i = listeners.getSize() - 1; i >= 0; --i)
            if (listeners[i] == nullptr)
                listeners.removeAtAndCopy(i);
    }

    template <typename Array, typename Call> void runAndCompact(Array& listeners, const char* beginLabel, Call call)
    {
        run(listeners, beginLabel, call);
        removeNullListeners(listeners);
    }
} // namespace zvpCallbackPass
