// Navora: a navigation mesh, boxes cutting it and the path between two
// points the user picks, drawn by the engine's AI module.

#include "NavoraApp.h"

/// The scene and its models, built in code (the navoraScene library).
void NavoraAddScene();

/// Where the engine asks for the program's memory manager.
extern "C" IVMemoryManager* GetVMemoryManagerImpl()
{
    return GetDefaultVMemoryManager();
}

int main(int argc, char** argv)
{
    VSmartPtr<VAppWin> window = new VAppWin(argc, argv);
    window->SetUsage(NavoraUsage());
    window->Startup();
    NavoraAddScene();
    VAppBase::ProcessStartupModules();
    window->SetApplication(new NavoraApp);
    window->Execute();
    // A failed run never exits 0.
    return window->GetExitCode();
}
