#include <Orvex/Engine/OrvEngine.h>

#include <dlfcn.h>
#include <unistd.h>

#include <climits>
#include <cstring>
#include <string>
#include <vector>

namespace
{
    struct LoadedPlugin
    {
        std::string name;
        IOrvPlugin_cl* plugin;
        void* handle; ///< null for a built-in plug-in
    };

    std::vector<LoadedPlugin>& loaded()
    {
        static std::vector<LoadedPlugin> list;
        return list;
    }

    struct BuiltIn
    {
        const char* name;
        IOrvPlugin_cl* (*get)();
    };
    const BuiltIn s_builtIns[] = {{"vZentov", &OrvEngine::GetPhysicsPlugin},
                                  {"vFmodEnginePlugin", &OrvEngine::GetSoundPlugin},
                                  {"vZentovAi", &OrvEngine::GetAiPlugin}};

    /// The directory of the running executable, from its exe link; empty when unknown.
    std::string executableDirectory()
    {
        char path[PATH_MAX];
        const ssize_t n = readlink("/proc/self/exe", path, sizeof(path) - 1);
        if (n <= 0)
        {
            return {};
        }
        path[n] = '\0';
        char* slash = std::strrchr(path, '/');
        if (!slash)
        {
            return {};
        }
        *slash = '\0';
        return path;
    }

    /// Says which file was looked for, where, and what the loader answered.
    void reportNotLoaded(const char* name, const std::string& file, const std::string& directories,
                         const std::string& error)
    {
        const std::string text = "Plug-in " + std::string(name) + ": " + file + " not loaded; looked in " +
                                 directories + "; the loader said: " + error;
        zvvLog::Warning(text.c_str());
    }

    const BuiltIn* findBuiltIn(const char* name)
    {
        for (const BuiltIn& b : s_builtIns)
        {
            if (std::strcmp(b.name, name) == 0)
            {
                return &b;
            }
        }
        return nullptr;
    }

    /// Constant-initialised, so that the AI module's start-up code may set it before any other.
    IOrvPlugin_cl* s_aiPlugin = nullptr;
} // namespace

IOrvPlugin_cl* OrvEngine::GetAiPlugin()
{
    return s_aiPlugin;
}

void OrvEngine::SetAiPlugin(IOrvPlugin_cl* plugin)
{
    s_aiPlugin = plugin;
}

bool OrvPluginManager_cl::LoadEnginePlugin(const char* name)
{
    // Only a bare name: a path would let a caller load any file.
    if (!name || !*name || std::strchr(name, '/') || std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0)
    {
        return false;
    }
    if (IsPluginLoaded(name))
    {
        return true;
    }
    const BuiltIn* builtIn = findBuiltIn(name);
    IOrvPlugin_cl* plugin = builtIn ? builtIn->get() : nullptr;
    void* handle = nullptr;
    if (builtIn && !plugin)
    {
        // A built-in module the program was linked without.
        zvvLog::Warning(("Plug-in " + std::string(name) + ": not linked into this program").c_str());
        return false;
    }
    if (!plugin)
    {
        const std::string dir = executableDirectory();
        const std::string file = std::string(name) + ".so";
        if (dir.empty())
        {
            reportNotLoaded(name, file, "(the program's own directory is unknown)", "nothing tried");
            return false;
        }
        const std::string path = dir + "/" + file;
        handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (!handle)
        {
            const char* error = dlerror();
            reportNotLoaded(name, file, dir, error ? error : "unknown error");
            return false;
        }
        using EntryFn = IOrvPlugin_cl* (*)();
        dlerror();
        auto entry = reinterpret_cast<EntryFn>(dlsym(handle, "GetEnginePlugin"));
        const char* error = dlerror();
        plugin = entry ? entry() : nullptr;
        if (!plugin)
        {
            reportNotLoaded(name, file, dir,
                            error   ? error
                            : entry ? "GetEnginePlugin answered no plug-in"
                                    : "no GetEnginePlugin entry");
            dlclose(handle);
            return false;
        }
    }
    loaded().push_back({name, plugin, handle});
    plugin->InitEnginePlugin();
    zvvLog::EndMessage();
    return true;
}

bool OrvPluginManager_cl::IsPluginLoaded(const char* name) const
{
    for (const LoadedPlugin& p : loaded())
    {
        if (p.name == name)
        {
            return true;
        }
    }
    return false;
}

void OrvPluginManager_cl::UnloadAllPlugins()
{
    auto& list = loaded();
    while (!list.empty())
    {
        LoadedPlugin p = list.back();
        list.pop_back();
        p.plugin->DeInitEnginePlugin();
        zvvLog::EndMessage();
        if (p.handle)
        {
            dlclose(p.handle);
        }
    }
}
