// Meshfold: merges a character's body-part models into one animated mesh and
// walks it with the keyboard.

#include "MeshfoldApp.h"

/// Where the engine asks for the program's memory manager.
extern "C" IVMemoryManager* GetVMemoryManagerImpl()
{
    return GetDefaultVMemoryManager();
}

int main(int argc, char** argv)
{
    VSmartPtr<VAppWin> window = new VAppWin(argc, argv);
    window->SetUsage(MeshfoldUsage());
    window->Startup();
    VAppBase::ProcessStartupModules();
    window->SetApplication(new MeshfoldApp);
    window->Execute();
    return window->GetExitCode();
}
