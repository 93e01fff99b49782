#pragma once

// The state of the current scripted run: its options, trace and picture.

#include <Orvex/Run/VScriptedRun.h>

#include <string>
#include <vector>

struct VRunState
{
    VRunOptions options;
    std::string programName; ///< for the picture's title
    std::string sceneName;   ///< the last scene loaded, for the picture's title
    std::vector<std::string> traceLines;
    std::string frameFields; ///< the program's fields of the current frame
    VTopView view;
    std::size_t callsShown = 0; ///< recorded calls already in a trace line

    static VRunState& Get();
    /// Closes the frame's trace line and records the picture's points.
    void EndFrame(int frame, float time);
    /// Writes the trace and the picture that the options ask for; false when one cannot be written.
    bool Finish();
};
