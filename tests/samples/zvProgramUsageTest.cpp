// The programs as a user first meets them: their usage texts, the refusal of
// bad command lines, BoxPile's options and its picture, the engine log's lines.

#include <gtest/gtest.h>

#include <unistd.h>

#include <cctype>
#include <cstdlib>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace
{
    struct Output
    {
        std::string out, err;
        int code;
    };

    /// Runs the command line; standard output and error apart.
    Output run(const std::string& command)
    {
        // CTest runs the cases in parallel processes: each has its own file.
        const std::string err = testing::TempDir() + "zvProgramUsage" + std::to_string(getpid()) + ".err";
        Output o{{}, {}, -1};
        if (FILE* pipe = popen((command + " 2>" + err).c_str(), "r"))
        {
            char buffer[4096];
            for (std::size_t n; (n = std::fread(buffer, 1, sizeof(buffer), pipe)) > 0;)
            {
                o.out.append(buffer, n);
            }
            const int status = pclose(pipe);
            o.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        }
        std::ifstream in(err);
        std::stringstream text;
        text << in.rdbuf();
        o.err = text.str();
        std::remove(err.c_str());
        return o;
    }

    std::string fileText(const std::string& path)
    {
        std::ifstream in(path);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }

    /// The "--name" of each line of the text's "Options:" block.
    std::vector<std::string> listedOptions(const std::string& text)
    {
        std::vector<std::string> options;
        std::istringstream lines(text.substr(text.find("Options:")));
        std::string line;
        std::getline(lines, line);
        while (std::getline(lines, line) && !line.empty())
        {
            if (line.rfind("  --", 0) == 0)
            {
                options.push_back(line.substr(2, line.find(' ', 2) - 2));
            }
        }
        return options;
    }

    struct Program
    {
        const char* path;
        std::vector<std::string> options; ///< every option its parser reads
        std::vector<std::string> keys;    ///< key codes its key script understands
        std::vector<std::string> bad;     ///< command lines it refuses
    };

    const std::vector<std::string> ENGINE_OPTIONS = {"--frames", "--keys",    "--click", "--trace",
                                                     "--image",  "--threads", "--seed"};
    const std::vector<std::string> ENGINE_BAD = {"--frames 0", "--frames -5", "--bogus 1",
                                                 "stray",      "-x",          "--image a.gif"};
    /// Navora's own switch is exact: near misses are unknown options.
    const std::vector<std::string> NAVORA_BAD = {"--frames 0",  "-x",          "--image a.gif", "-Streaming",
                                                 "--streaming", "-streamingX", "streaming"};
    const Program PROGRAMS[] = {
        {ZV_DUNERIG, ENGINE_OPTIONS, {"157", "158", "142", "159", "160", "161", "211", "209"}, ENGINE_BAD},
        {ZV_MESHFOLD, ENGINE_OPTIONS, {"161", "157", "131", "159", "160"}, ENGINE_BAD},
        {ZV_NAVORA, ENGINE_OPTIONS, {"135", "136"}, NAVORA_BAD},
        {ZV_BOXPILE,
         {"--boxes", "--steps", "--threads", "--iterations", "--image", "--vdb", "--vdb-wait", "--roundtrip"},
         {},
         {"--steps 0", "--steps x", "--boxes 1,2", "--boxes 0,1,1", "--boxes 1,2,3,4", "--boxes 201,1,1", "--threads 0",
          "--iterations 0", "--image a.gif", "--bogus 1", "stray", "-x", "--vdb -1", "--vdb 65536", "--vdb-wait x"}},
        {ZV_TERRAINDROP,
         {"--side", "--steps"},
         {},
         {"--side 19", "--side 901", "--steps 0", "--bogus 1", "stray", "-x"}},
        {ZV_CROWD,
         {"--per-room", "--steps", "--threads", "--route", "--trace", "--image"},
         {},
         {"--per-room 0", "--per-room 51", "--steps 0", "--threads 65", "--steps x", "--route x", "--bogus 1", "stray",
          "-x"}},
        {ZV_CONSUMER, {}, {}, {"--bogus", "stray", "-x"}},
        {ZV_VDBVIEWER,
         {"--connect", "--capture", "--png-frames", "--png", "--summary", "--reconnect-at", "--snapshot-at",
          "--inspect-at", "--timeout"},
         {},
         {"--connect 10.0.0.1:80", "--connect 127.0.0.1:0", "--connect 127.0.0.1", "--png-frames 1,,2",
          "--png-frames 0", "--timeout 0", "--reconnect-at -1", "--bogus 1", "", "--capture a --connect 127.0.0.1:9"}},
    };
} // namespace

TEST(ProgramUsage, HelpListsEveryOptionWithItsDefaultAndEveryKeyCode)
{
    for (const Program& program : PROGRAMS)
    {
        SCOPED_TRACE(program.path);
        const Output help = run(std::string(program.path) + " --help");
        EXPECT_EQ(help.code, 0);
        EXPECT_EQ(help.err, "");
        EXPECT_EQ(run(std::string(program.path) + " -h").out, help.out);
        EXPECT_NE(help.out.find("Usage: "), std::string::npos);
        EXPECT_NE(help.out.find("-h, --help"), std::string::npos);
        EXPECT_NE(help.out.find("Output"), std::string::npos);
        const std::vector<std::string> listed = listedOptions(help.out);
        EXPECT_EQ(listed, program.options);
        for (const std::string& option : listed)
        {
            // Each listed option is read by the parser (it asks for the value) and says its default.
            const Output bare = run(std::string(program.path) + " " + option);
            EXPECT_EQ(bare.code, 2) << option;
            EXPECT_NE(bare.err.find("option " + option + " needs a value"), std::string::npos) << bare.err;
            const std::size_t at = help.out.find("  " + option + " ");
            const std::size_t next = help.out.find("\n  -", at + 1);
            EXPECT_NE(help.out.substr(at, next - at).find("default"), std::string::npos) << option;
        }
        for (const std::string& key : program.keys)
        {
            EXPECT_NE(help.out.find("  " + key + "  "), std::string::npos) << key;
        }
    }
}

TEST(ProgramUsage, TheProgramsPageNamesEveryOptionAndKeyCodeTheProgramsList)
{
    std::ifstream in(ZV_PROGRAMS_PAGE);
    std::stringstream text;
    text << in.rdbuf();
    const std::string page = text.str();
    ASSERT_FALSE(page.empty()) << ZV_PROGRAMS_PAGE;
    for (const Program& program : PROGRAMS)
    {
        const std::vector<std::string> listed = listedOptions(run(std::string(program.path) + " --help").out);
        for (const std::string& option : listed)
        {
            EXPECT_NE(page.find("| `" + option + " "), std::string::npos) << program.path << " " << option;
        }
        for (const std::string& key : program.keys)
        {
            // In the first cell of a table row ("| 159, 160 |").
            bool found = false;
            std::istringstream lines(page);
            for (std::string line; !found && std::getline(lines, line);)
            {
                const std::string cell = line.rfind("| ", 0) == 0 ? line.substr(0, line.find(" |", 1)) : "";
                const std::size_t at = cell.find(key);
                found = at != std::string::npos && !std::isdigit(static_cast<unsigned char>(cell[at - 1])) &&
                        (at + key.size() == cell.size() ||
                         !std::isdigit(static_cast<unsigned char>(cell[at + key.size()])));
            }
            EXPECT_TRUE(found) << program.path << " key " << key;
        }
    }
}

TEST(ProgramUsage, TheReadmesFirstProgramIsTheHelloWorldSample)
{
    // The listing, indented as a code block, from the file's first include to its end.
    const std::string file = fileText(ZV_HELLOWORLD_SOURCE);
    ASSERT_NE(file.find("#include"), std::string::npos) << ZV_HELLOWORLD_SOURCE;
    std::istringstream lines(file.substr(file.find("#include")));
    std::string listing;
    for (std::string line; std::getline(lines, line);)
        listing += (line.empty() ? "" : "    ") + line + "\n";
    EXPECT_NE(fileText(ZV_README).find(listing), std::string::npos);
}

TEST(ProgramUsage, ProgramsExportTheirSymbolsSoThatStackTracesNameFunctions)
{
    for (const char* path : {ZV_DUNERIG, ZV_MESHFOLD, ZV_NAVORA, ZV_BOXPILE, ZV_TERRAINDROP, ZV_CROWD, ZV_CONSUMER,
                             ZV_HELLOWORLD, ZV_VDBVIEWER})
    {
        const Output symbols = run(std::string(ZV_NM) + " -D --defined-only " + path);
        EXPECT_NE(symbols.out.find("zvStackTracer"), std::string::npos) << path;
    }
}

TEST(ProgramUsage, BadCommandLinesPrintTheOptionListOnStandardErrorAndExitWith2)
{
    for (const Program& program : PROGRAMS)
    {
        const Output help = run(std::string(program.path) + " --help");
        const std::string list = help.out.substr(help.out.find("Options:"));
        const std::string optionList = list.substr(0, list.find("\n\n") + 1);
        for (const std::string& args : program.bad)
        {
            const Output bad = run(std::string(program.path) + " " + args);
            EXPECT_EQ(bad.code, 2) << program.path << " " << args;
            EXPECT_EQ(bad.out, "") << program.path << " " << args;
            EXPECT_NE(bad.err.find(optionList), std::string::npos) << program.path << " " << args << "\n" << bad.err;
        }
    }
}

TEST(ProgramUsage, NavorasHelpNamesItsSwitchKeysClicksTraceAndPicture)
{
    const Output help = run(std::string(ZV_NAVORA) + " --help");
    ASSERT_EQ(help.code, 0);
    for (const char* text :
         {"Usage: navora", "-streaming", "Scenes/NavoraStreaming.vscene", "135", "136", "mask 1 left", "2 right",
          "4 middle", "alt=0|1", "start=x,y,z", "end=x,y,z", "drops=N", "box<slot>=x,y,z,yaw,pitch,roll", "from above"})
    {
        EXPECT_NE(help.out.find(text), std::string::npos) << text;
    }
    // The switch is accepted beside the engine's options and the run goes on.
    const Output streaming = run(std::string(ZV_NAVORA) + " --frames 2 -streaming");
    EXPECT_EQ(streaming.err.find("unknown option"), std::string::npos) << streaming.err;
    // A run that fails (here its trace cannot be written) never exits 0.
    const Output failed = run(std::string(ZV_NAVORA) + " --frames 1 --trace /nonexistent-dir/navora.trace");
    EXPECT_EQ(failed.code, 1);
    EXPECT_NE(failed.err.find("Could not write /nonexistent-dir/navora.trace"), std::string::npos) << failed.err;
}

TEST(ProgramUsage, BoxPileRunsTheLatticeAndStepsAskedAndDrawsItsPicture)
{
    const std::string picture = testing::TempDir() + "zvBoxPile.png";
    const Output o = run(std::string(ZV_BOXPILE) + " --boxes 3,2,2 --steps 150 --iterations 8 --image " + picture);
    EXPECT_EQ(o.code, 0) << o.err;
    std::vector<std::string> lines;
    std::istringstream in(o.out);
    for (std::string line; std::getline(in, line);)
    {
        lines.push_back(line);
    }
    ASSERT_EQ(lines.size(), 3u) << o.out; // reports at steps 60 and 120, then the summary
    EXPECT_EQ(lines[1].rfind("step  120: mean ", 0), 0u) << lines[1];
    const std::string& settled = lines[2];
    for (const char* field :
         {"settled: mean step ", " ms, max step ", " ms, mean speed over the last 60 steps ", " m/s, lowest centre ",
          ", half inactive at ", ", 90% at ", ", all at ", ", active at the end ", ", finite yes, reports 0"})
    {
        EXPECT_NE(settled.find(field), std::string::npos) << field << "\n" << settled;
    }
    std::ifstream png(picture, std::ios::binary);
    char signature[8] = {};
    png.read(signature, sizeof(signature));
    EXPECT_EQ(std::string(signature + 1, 3), "PNG");
    std::remove(picture.c_str());

    // A run shorter than the report window averages over all of its steps.
    const Output brief = run(std::string(ZV_BOXPILE) + " --boxes 1,1,1 --steps 10");
    EXPECT_EQ(brief.code, 0) << brief.err;
    EXPECT_EQ(brief.out.rfind("settled: ", 0), 0u) << brief.out;
    EXPECT_NE(brief.out.find("over the last 10 steps"), std::string::npos) << brief.out;
}

namespace
{
    /// The value after "key " on the line of the text that starts with key.
    std::string lineOf(const std::string& text, const std::string& key)
    {
        std::istringstream in(text);
        for (std::string line; std::getline(in, line);)
            if (line.rfind(key, 0) == 0)
                return line;
        return std::string();
    }

    /// Runs body as a bash script kept in file.
    Output runScript(const std::string& file, const std::string& body)
    {
        {
            std::ofstream script(file);
            script << body;
        }
        const Output o = run("bash '" + file + "'");
        std::remove(file.c_str());
        return o;
    }

    /// Script lines that wait (boundedly) for BoxPile's "vdb port N" line in file and set port.
    std::string waitForPort(const std::string& file)
    {
        return "port=\nfor i in $(seq 400); do port=$(sed -n 's/^vdb port //p' '" + file +
               "'); [ -n \"$port\" ] && break; sleep 0.05; done\n";
    }

    /// The settled line without its timings and report count: the physics figures alone.
    std::string physicsOf(const std::string& out)
    {
        const std::string settled = lineOf(out, "settled: ");
        const std::size_t from = settled.find("mean speed over"), to = settled.find(", finite");
        return from == std::string::npos || to == std::string::npos ? "" : settled.substr(from, to - from);
    }
} // namespace

TEST(ProgramUsage, BoxPileServedToTheViewerKeepsItsPhysicsAndSurvivesACutBatch)
{
    const std::string base = testing::TempDir() + "zvBoxPileVdb" + std::to_string(getpid());
    const std::string bp = base + ".out", summary = base + ".summary";
    // BoxPile in the background, its port read from its first line; every wait is bounded.
    const Output o = runScript(
        base + ".sh", "'" + std::string(ZV_BOXPILE) + "' --boxes 4,4,4 --steps 600 --vdb 0 --vdb-wait 20 >'" + bp +
                          "' &\npid=$!\n" + waitForPort(bp) + "timeout 60 '" + ZV_VDBVIEWER +
                          "' --connect 127.0.0.1:$port --reconnect-at 60 --snapshot-at 80 --png-frames 1,120 "
                          "--png '" +
                          base + "' --summary '" + summary + "'\necho \"viewer $?\"\nwait $pid\necho \"boxpile $?\"\n");
    const std::string out = fileText(bp), sum = fileText(summary);
    EXPECT_NE(o.out.find("viewer 0"), std::string::npos) << o.out << o.err;
    EXPECT_NE(o.out.find("boxpile 0"), std::string::npos) << o.out << o.err;
    EXPECT_EQ(out.rfind("vdb port ", 0), 0u) << out;
    EXPECT_NE(lineOf(out, "served: ").find("ms per step"), std::string::npos) << out;
    EXPECT_NE(lineOf(out, "settled: ").find(", reports 0"), std::string::npos) << out;

    // The same physics as the run nobody watches.
    const Output alone = run(std::string(ZV_BOXPILE) + " --boxes 4,4,4 --steps 600");
    EXPECT_FALSE(physicsOf(alone.out).empty()) << alone.out;
    EXPECT_EQ(physicsOf(alone.out), physicsOf(out));
    EXPECT_EQ(alone.out.find("vdb"), std::string::npos);

    // Two complete sessions, each with the ground and every box, nothing unparsed, every step answered.
    EXPECT_EQ(lineOf(sum, "sessions "), "sessions 2") << sum;
    EXPECT_EQ(lineOf(sum, "parse errors "), "parse errors 0") << sum;
    EXPECT_EQ(lineOf(sum, "session 1 geometries added "), "session 1 geometries added 65") << sum;
    EXPECT_EQ(lineOf(sum, "session 2 geometries added "), "session 2 geometries added 65") << sum;
    EXPECT_EQ(lineOf(sum, "geometries live "), "geometries live 65") << sum;
    // The viewer's next connection is queued before it cuts its batch, so the server takes it at its
    // next poll, at the latest the one after it drops the first session, whatever the load: no step goes
    // unwatched. Each session's first step packet opens it; the cut one goes unanswered, and the
    // server's closing one too unless the answer gets out before the server closes.
    const int steps = std::atoi(lineOf(sum, "step packets ").substr(13).c_str());
    // One packet per step, the opening one of each session and the server's closing one; one step more
    // when the server took the next session before it dropped the cut one.
    EXPECT_GE(steps, 602) << sum;
    EXPECT_LE(steps, 603) << sum;
    EXPECT_EQ(lineOf(sum, "frames "), "frames " + std::to_string(steps - 2)) << sum;
    const int answered = std::atoi(lineOf(sum, "answered ").substr(9).c_str());
    EXPECT_TRUE(answered == steps - 2 || answered == steps - 1) << sum;
    EXPECT_EQ(lineOf(sum, "last text: ").rfind("last text: step 600, active ", 0), 0u) << sum;
    // The memory snapshot asked for in the second session came back whole.
    EXPECT_EQ(lineOf(sum, "memory reports "), "memory reports 1") << sum;
    EXPECT_NE(sum.find("memory report ("), std::string::npos) << sum;
    for (const char* frame : {"-frame1.png", "-frame120.png"})
    {
        std::ifstream png(base + frame, std::ios::binary);
        char signature[8] = {};
        png.read(signature, sizeof(signature));
        EXPECT_EQ(std::string(signature + 1, 3), "PNG") << frame;
        std::remove((base + frame).c_str());
    }
    std::remove(bp.c_str());
    std::remove(summary.c_str());
}

TEST(ProgramUsage, BoxPileDropsAViewerThatStopsAnsweringAndFinishes)
{
    const std::string base = testing::TempDir() + "zvBoxPileStall" + std::to_string(getpid());
    const std::string bp = base + ".out";
    // A client that connects and never sends a byte: the server gives up on it after its client timeout.
    const Output o =
        runScript(base + ".sh", "'" + std::string(ZV_BOXPILE) + "' --boxes 2,2,2 --steps 30 --vdb 0 --vdb-wait 20 >'" +
                                    bp + "' &\npid=$!\n" + waitForPort(bp) +
                                    "exec 3<>/dev/tcp/127.0.0.1/$port\n"
                                    "timeout 60 tail --pid=$pid -f /dev/null\nwait $pid\n"
                                    "echo \"boxpile $?\"\nexec 3>&-\n");
    const std::string out = fileText(bp);
    EXPECT_NE(o.out.find("boxpile 0"), std::string::npos) << o.out << o.err << out;
    EXPECT_NE(lineOf(out, "settled: ").find("finite yes, reports 0"), std::string::npos) << out;
    EXPECT_NE(o.err.find("Client has died"), std::string::npos) << o.err;
    std::remove(bp.c_str());
}

TEST(ProgramUsage, DunerigsPlugInTextsStandOnLinesOfTheirOwn)
{
    const Output o = run(std::string(ZV_DUNERIG) + " --frames 2");
    EXPECT_EQ(o.code, 0) << o.err;
    EXPECT_EQ(o.out, "-------------INIT DunerigPlugin--------------------\n"
                     "-------------DEINIT DunerigPlugin--------------------\n");
}
