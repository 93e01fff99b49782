/*
 * Checks how the engine's plug-in loader treats names and files, using real shared objects in the
 * test program's own directory. The fixture empties the call log before a test and unloads the
 * plug-ins after it, because the log and the plug-in list are shared by the whole process; the
 * init and deinit entries counted in that log show what a load really did. The last three tests
 * need no fixture: they check the log's line ends, the exit code of a fatal error and the symbols
 * a plug-in exports.
 */
#include <Orvex/Engine/Orvex.h>
#include <Orvex/Run/VScriptedRun.h>

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <array>
#include <climits>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

namespace
{
    namespace fs = std::filesystem;

    fs::path executableDirectory()
    {
        // The link names the running binary, so the answer stays right while a test has another
        // working directory.
        return fs::read_symlink("/proc/self/exe").parent_path();
    }

    int countCalls(const std::string& entry)
    {
        const auto& calls = VCallLog::Entries();
        return int(std::count(calls.begin(), calls.end(), entry));
    }

    class PluginLoad : public ::testing::Test
    {
    protected:
        void SetUp() override { VCallLog::Clear(); }
        void TearDown() override
        {
            // Unloading comes first, because it can write deinit entries that the clear must still
            // remove.
            Orvex::Plugins.UnloadAllPlugins();
            VCallLog::Clear();
        }
    };
} // namespace

TEST_F(PluginLoad, PluginBesideTheProgramLoadsAndInitsOnceAndDeinitsOnUnload)
{
    ASSERT_TRUE(Orvex::Plugins.LoadEnginePlugin("zvTestPlugin"));
    // A second load of a loaded plug-in succeeds too but must not run its init again, hence the
    // count of 1.
    ASSERT_TRUE(Orvex::Plugins.LoadEnginePlugin("zvTestPlugin"));
    EXPECT_EQ(countCalls("zvTestPlugin init"), 1);
    Orvex::Plugins.UnloadAllPlugins();
    EXPECT_EQ(countCalls("zvTestPlugin deinit"), 1);
}

TEST_F(PluginLoad, BuiltInPluginsNeedNoFile)
{
    for (const char* name : {"vZentov", "vFmodEnginePlugin"})
    {
        EXPECT_TRUE(Orvex::Plugins.LoadEnginePlugin(name)) << name;
    }
    // The AI module is built in only where zvEngineAi is linked, which this program is not.
    EXPECT_FALSE(Orvex::Plugins.LoadEnginePlugin("vZentovAi"));
}

TEST_F(PluginLoad, NamesWithAPathOrNoNameAreRefused)
{
    const std::string beside = (executableDirectory() / "zvTestPlugin").string();
    for (const std::string& name : {std::string("./zvTestPlugin"), std::string("../engine/zvTestPlugin"), beside,
                                    std::string(""), std::string(".."), std::string("zvTestPlugin.so/")})
    {
        EXPECT_FALSE(Orvex::Plugins.LoadEnginePlugin(name.c_str())) << name;
    }
    EXPECT_FALSE(Orvex::Plugins.LoadEnginePlugin(nullptr));
    EXPECT_EQ(countCalls("zvTestPlugin init"), 0);
}

TEST_F(PluginLoad, CopyOnlyInTheWorkingDirectoryOrOnTheLibraryPathIsNotFound)
{
    const fs::path dir = fs::temp_directory_path() / ("zvPluginCwd" + std::to_string(getpid()));
    fs::create_directories(dir);
    // The copy gets a new name, so the original beside the program cannot answer for it.
    fs::copy_file(executableDirectory() / "zvTestPlugin.so", dir / "zvCwdOnlyPlugin.so",
                  fs::copy_options::overwrite_existing);
    const fs::path previous = fs::current_path();
    fs::current_path(dir);
    setenv("LD_LIBRARY_PATH", dir.c_str(), 1);
    const bool loaded = Orvex::Plugins.LoadEnginePlugin("zvCwdOnlyPlugin");
    unsetenv("LD_LIBRARY_PATH");
    fs::current_path(previous);
    fs::remove_all(dir);
    EXPECT_FALSE(loaded);
    EXPECT_EQ(countCalls("zvTestPlugin init"), 0);
}

TEST_F(PluginLoad, AFileThatIsMissingOrNoPluginIsReportedWithWhereTheLoaderLookedAndWhatItSaid)
{
    const fs::path dir = executableDirectory();
    const fs::path garbage = dir / "zvNotAPlugin.so";
    std::ofstream(garbage) << "no shared object";
    zvvLogRecorder recorder;
    zvvLogRecorder* previous = zvvLog::SetRecorder(&recorder);
    EXPECT_FALSE(Orvex::Plugins.LoadEnginePlugin("zvNoSuchPlugin"));
    EXPECT_FALSE(Orvex::Plugins.LoadEnginePlugin("zvNotAPlugin"));
    zvvLog::SetRecorder(previous);
    fs::remove(garbage);
    ASSERT_EQ(recorder.m_messages.size(), 2u);
    const struct
    {
        const char* file;
        const char* loaderSays;
    } cases[] = {{"zvNoSuchPlugin.so", "No such file"}, {"zvNotAPlugin.so", "zvNotAPlugin.so: "}};
    for (std::size_t i = 0; i < 2; ++i)
    {
        const std::string& text = recorder.m_messages[i];
        EXPECT_NE(text.find(std::string(" ") + cases[i].file + " not loaded"), std::string::npos) << text;
        EXPECT_NE(text.find("looked in " + dir.string() + ";"), std::string::npos) << text;
        // The search starts at the loader's own words, so the file name earlier in the message
        // does not count; without those words the start is npos and nothing is found.
        EXPECT_NE(text.find(cases[i].loaderSays, text.find("the loader said: ")), std::string::npos) << text;
    }
}

TEST(EngineLog, APlugInTextLeftOpenIsEndedBeforeTheEnginesNextMessage)
{
    zvvLog::OpenLog();
    zvvLogRecorder recorder;
    zvvLogRecorder* previous = zvvLog::SetRecorder(&recorder);
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    std::fputs("-----INIT", stdout);
    // The first call ends the open line; the second finds nothing open and adds no empty line.
    zvvLog::EndMessage();
    zvvLog::EndMessage();
    std::fputs("a line\n", stdout);
    zvvLog::EndMessage();
    std::fputs("-----DEINIT", stdout);
    // The warning must itself end the text left open on stdout, though it is written to stderr.
    zvvLog::Warning("zvLogTest");
    std::printf("%s", "open");
    zvvLog::EndMessage();
    const std::string err = testing::internal::GetCapturedStderr();
    const std::string out = testing::internal::GetCapturedStdout();
    zvvLog::SetRecorder(previous);
    EXPECT_EQ(out, "-----INIT\na line\n-----DEINIT\nopen\n");
    EXPECT_EQ(err, "Warning: zvLogTest\n");
}

TEST(PluginLoadDeathTest, MissingPluginIsAFatalErrorWithANonZeroExit)
{
    // The statement runs in a child process; a load that succeeds, or a FatalError that returns,
    // ends in exit code 0 and fails the test.
    EXPECT_EXIT(
        {
            if (!Orvex::Plugins.LoadEnginePlugin("DunerigPlugin"))
            {
                zvvLog::FatalError("Could not load DunerigPlugin.vPlugin(D)");
            }
            std::exit(0);
        },
        ::testing::ExitedWithCode(1), "Could not load DunerigPlugin\\.vPlugin\\(D\\)");
}

TEST(PluginExports, OnlyTheEntryPointIsExported)
{
    const std::string command =
        std::string(ZV_NM) + " -D --defined-only " + (executableDirectory() / "zvTestPlugin.so").string() + " 2>&1";
    FILE* pipe = popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::string output;
    std::array<char, 256> buffer;
    while (std::fgets(buffer.data(), int(buffer.size()), pipe))
    {
        // A line longer than 255 characters comes in pieces, which are joined here before the text
        // is split.
        output += buffer.data();
    }
    ASSERT_EQ(pclose(pipe), 0) << output;
    std::vector<std::string> names;
    for (std::size_t start = 0; start < output.size();)
    {
        std::size_t end = output.find('\n', start);
        const std::string line = output.substr(start, end - start);
        if (!line.empty())
        {
            // The name follows the last blank; in a line without one, rfind gives npos, npos + 1
            // is 0 and the whole line is taken.
            names.push_back(line.substr(line.rfind(' ') + 1));
        }
        start = end == std::string::npos ? output.size() : end + 1;
    }
    EXPECT_EQ(names, std::vector<std::string>{"GetEnginePlugin"}) << output;
}
