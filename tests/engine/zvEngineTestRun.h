#pragma once

// Runs an application as a program's main does, for the engine's tests.

#include <Orvex/App/VAppImpl.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace zvEngineTest
{
    /// Startup, the application, Execute; answers the exit code. The run deletes the application.
    inline int runProgram(VAppImpl* app, const std::vector<std::string>& options)
    {
        std::vector<const char*> argv = {"zvEngineTests"};
        for (const std::string& o : options)
        {
            argv.push_back(o.c_str());
        }
        VSmartPtr<VAppWin> win = new VAppWin(int(argv.size()), argv.data());
        win->Startup();
        VAppBase::ProcessStartupModules();
        win->SetApplication(app);
        win->Execute();
        return win->GetExitCode();
    }

    inline std::string readFile(const std::string& path)
    {
        std::ifstream in(path, std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }
} // namespace zvEngineTest
