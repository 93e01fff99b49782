// Dunerig: has the engine load the driving game's plug-in and its scene, and
// lets the engine run.

#include "DunerigApp.h"

/// Where the engine asks for the program's memory manager.
extern "C" IVMemoryManager* GetVMemoryManagerImpl()
{
    return GetDefaultVMemoryManager();
}

int main(int argc, char** argv)
{
    DunerigAddScene();
    VSmartPtr<VAppWin> window = new VAppWin(argc, argv);
    window->SetUsage(DunerigUsage());
    window->Startup();
    VAppBase::ProcessStartupModules();
    window->SetApplication(new DunerigApp);
    window->Execute();
    return window->GetExitCode();
}
