// vdbviewer: a headless viewer of the visual-debugger stream. It connects to
// a server on loopback (or reads a capture file), answers every step of the
// server with one command batch, keeps the scene it is sent, renders chosen
// frames to PNG and sums the stream up; --help lists its options.

#include "VdbViewerRender.h"
#include "VdbViewerScene.h"

#include <Common/Base/Memory/System/Default/zvDefaultMemorySystem.h>
#include <Common/Base/Reflection/Registration/zvStaticRegistration.h>
#include <Common/Base/System/Error/zvDefaultError.h>
#include <Common/Base/System/zvBaseSystem.h>
#include <Common/Visualize/zvVisualDebuggerProtocol.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <charconv>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>
#include <xmmintrin.h>

namespace
{
    using namespace zvVisualDebuggerProtocol;

    /// Packets longer than this are not believed: the stream is out of step.
    constexpr zvUint32 MAX_PACKET = 64u << 20;

    // A value of -1 means the option was not given, for the port as for the three step numbers.
    // pngFrames is a set, so a frame named twice is rendered once.
    struct Options
    {
        std::string host = "127.0.0.1";
        int port = -1;
        std::string capture;
        std::set<zvUint64> pngFrames;
        std::string pngPrefix = "vdb";
        std::string summary;
        int reconnectAt = -1;
        int snapshotAt = -1;
        int inspectAt = -1;
        double timeout = 30.0; ///< seconds without a byte before giving up
        bool help = false;
    };

    const char* const OPTIONS_TEXT =
        "Options:\n"
        "  --connect HOST:PORT  connect to a server; HOST is 127.0.0.1 or localhost (default: none)\n"
        "  --capture FILE       read a capture file instead (default: none); give one of the two\n"
        "  --png-frames LIST    render these frames, comma-separated step numbers from 1 (default: none);\n"
        "                       a frame the stream never reached is rendered from its last frame\n"
        "  --png PREFIX         write the pictures to PREFIX-frameN.png (default vdb)\n"
        "  --summary FILE       write the stream's summary to FILE (default: none)\n"
        "  --reconnect-at N     after N step packets connect again, then cut the old connection in the\n"
        "                       middle of a command, once (default: never)\n"
        "  --snapshot-at N      ask for \"* Grab Memory Snapshot\" after frame N (default: never)\n"
        "  --inspect-at N       turn \"ObjectInspection\" on after frame N and watch the first object\n"
        "                       the server tracks (default: never)\n"
        "  --timeout SECONDS    give up after this long without a byte, 1 to 3600 (default 30)\n"
        "  -h, --help           show this text and exit\n";

    // This text is itself a printf format with one %s, filled with OPTIONS_TEXT. A literal percent
    // sign added here has to be doubled; in OPTIONS_TEXT it needs no such care.
    const char* const USAGE_TEXT =
        "Usage: vdbviewer (--connect HOST:PORT | --capture FILE) [options]\n"
        "\n"
        "Reads a visual-debugger stream from a server on loopback or from a capture file and keeps the\n"
        "scene it describes. It answers every step of a server with one batch of commands, turning on\n"
        "\"Debug Display\" and \"Shapes\" when the server offers them.\n"
        "\n"
        "%s"
        "\n"
        "Output, on standard output: a line \"picture FILE\" per picture written, then a line starting\n"
        "\"viewer:\" with the sessions, frames (step packets after each session's first), step packets,\n"
        "batches sent, geometries added per session, geometries live, parse errors, memory reports and\n"
        "the last screen text. --summary adds the counts and bytes per command and the last memory\n"
        "report. The exit code is 0 when the stream parsed without error and every file was written.\n";

    // The whole text must be a number: "12x" stops before the end and an empty text does not
    // convert. out may already be overwritten when this returns false, as with 70000 for a port,
    // so callers must not use it then.
    bool parseInt(const std::string& text, int& out, int low, int high)
    {
        const char* end = text.data() + text.size();
        auto [p, ec] = std::from_chars(text.data(), end, out);
        return ec == std::errc() && p == end && out >= low && out <= high;
    }

    // Returns false with error filled at the first bad option, leaving o partly set. The choice
    // between server and capture is checked last, once all options are known.
    bool parseOptions(int argc, char** argv, Options& o, std::string& error)
    {
        for (int i = 1; i < argc; ++i)
        {
            const std::string option = argv[i];
            // Help ends parsing at once, so it works without a source and ignores whatever
            // follows.
            if (option == "-h" || option == "--help")
            {
                o.help = true;
                return true;
            }
            // Every option other than help takes a value, so this test can stand before the names
            // are compared.
            if (i + 1 >= argc)
            {
                error = "option " + option + " needs a value";
                return false;
            }
            const std::string value = argv[++i];
            bool ok = false;
            if (option == "--connect")
            {
                const size_t colon = value.rfind(':');
                if (colon != std::string::npos)
                {
                    o.host = value.substr(0, colon);
                    // The name is turned into the numeric address because inet_pton() in
                    // SocketSource accepts no host names.
                    if (o.host == "localhost")
                        o.host = "127.0.0.1";
                    ok = o.host == "127.0.0.1" && parseInt(value.substr(colon + 1), o.port, 1, 65535);
                }
            }
            else if (option == "--capture")
            {
                o.capture = value;
                ok = !value.empty();
            }
            else if (option == "--png-frames")
            {
                ok = true;
                size_t start = 0;
                // The loop also runs when start equals the size, so that a trailing comma fails on
                // its empty last piece. For "4,9" start goes 0, 2, 4 and stops, as 4 is beyond the
                // size of 3.
                while (ok && start <= value.size())
                {
                    // Without a further comma find() gives npos, which is cut to the text's length
                    // so that the last number ends there.
                    const size_t comma = std::min(value.find(',', start), value.size());
                    int frame = 0;
                    ok = parseInt(value.substr(start, comma - start), frame, 1, 100000000);
                    o.pngFrames.insert(zvUint64(frame));
                    start = comma + 1;
                }
            }
            else if (option == "--png")
            {
                o.pngPrefix = value;
                ok = !value.empty();
            }
            else if (option == "--summary")
            {
                o.summary = value;
                ok = !value.empty();
            }
            else if (option == "--reconnect-at")
                ok = parseInt(value, o.reconnectAt, 1, 100000000);
            else if (option == "--snapshot-at")
                ok = parseInt(value, o.snapshotAt, 1, 100000000);
            else if (option == "--inspect-at")
                ok = parseInt(value, o.inspectAt, 1, 100000000);
            else if (option == "--timeout")
            {
                int s = 0;
                ok = parseInt(value, s, 1, 3600);
                o.timeout = s;
            }
            else
            {
                error = option.rfind("-", 0) == 0 ? "unknown option " + option : "unexpected argument '" + option + "'";
                return false;
            }
            if (!ok)
            {
                error = "bad value '" + value + "' for " + option;
                return false;
            }
        }
        // The two sides are equal when both sources were given or neither was; each case is
        // refused.
        if ((o.port > 0) == !o.capture.empty())
        {
            error = "give one of --connect and --capture";
            return false;
        }
        return true;
    }

    /// Where the bytes come from: a loopback socket or a capture file.
    class Source
    {
    public:
        virtual ~Source() = default;
        /// Exactly n bytes, or false at the end, on an error or after the time limit.
        virtual bool read(void* out, size_t n) = 0;
        virtual bool send(const std::vector<zvUint8>&) { return true; }
        // session() sends its batches only to a source that says true here; a capture has nobody
        // to answer.
        virtual bool isNetwork() const { return false; }
    };

    class FileSource : public Source
    {
    public:
        explicit FileSource(const std::string& path) : m_in(path, std::ios::binary) {}
        bool ok() const { return bool(m_in); }
        bool read(void* out, size_t n) override
        {
            m_in.read(static_cast<char*>(out), std::streamsize(n));
            // A short read at the end of the file counts as failure, even if some bytes arrived.
            return size_t(m_in.gcount()) == n;
        }

    private:
        std::ifstream m_in;
    };

    class SocketSource : public Source
    {
    public:
        // Tries until a connection stands or the time limit has passed. It does not throw: after a
        // failure m_fd is -1 and ok() is false, which the caller has to check before using the
        // source.
        SocketSource(const std::string& host, int port, double timeout) : m_timeout(timeout)
        {
            // The server may not listen yet: retry for a while.
            const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(timeout);
            while (std::chrono::steady_clock::now() < end)
            {
                // Each try gets a fresh socket, since one whose connect failed cannot be relied on
                // for another attempt.
                m_fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
                sockaddr_in a = {};
                a.sin_family = AF_INET;
                a.sin_port = htons(zvUint16(port));
                inet_pton(AF_INET, host.c_str(), &a.sin_addr);
                if (m_fd >= 0 && ::connect(m_fd, reinterpret_cast<sockaddr*>(&a), sizeof(a)) == 0)
                {
                    int one = 1;
                    // Batches are a few bytes long and the server waits for them; without this the
                    // system could hold them back to gather more data.
                    setsockopt(m_fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof(one));
                    return;
                }
                if (m_fd >= 0)
                    ::close(m_fd);
                m_fd = -1;
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
            }
        }
        ~SocketSource() override
        {
            if (m_fd >= 0)
                ::close(m_fd);
        }
        bool ok() const { return m_fd >= 0; }
        bool isNetwork() const override { return true; }

        bool read(void* out, size_t n) override
        {
            char* p = static_cast<char*>(out);
            while (n > 0)
            {
                pollfd f = {m_fd, POLLIN, 0};
                // The time limit starts again for each piece received, so it bounds the silence
                // and not the time a large packet takes.
                const int r = ::poll(&f, 1, int(m_timeout * 1000.0));
                if (r <= 0)
                    return false;
                // recv() may deliver fewer bytes than asked for, hence the loop; 0 means that the
                // other side has closed.
                const ssize_t got = ::recv(m_fd, p, n, 0);
                if (got <= 0)
                    return false;
                p += got;
                n -= size_t(got);
            }
            return true;
        }
        bool send(const std::vector<zvUint8>& bytes) override
        {
            size_t done = 0;
            while (done < bytes.size())
            {
                // The system may take only part of the bytes, so the rest is offered again.
                // MSG_NOSIGNAL turns a vanished server into an error result, where SIGPIPE would
                // end the process.
                const ssize_t s = ::send(m_fd, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
                if (s <= 0)
                    return false;
                done += size_t(s);
            }
            return true;
        }

    private:
        int m_fd = -1;
        double m_timeout;
    };

    // Writes five bytes, the command and then the tag with its lowest byte first: tag 258 becomes
    // 2, 1, 0, 0. The cast to unsigned keeps the shifts well defined for a negative tag.
    void putTag(std::vector<zvUint8>& b, zvUint8 command, int tag)
    {
        b.push_back(command);
        for (int i = 0; i < 4; ++i)
            b.push_back(zvUint8(zvUint32(tag) >> (8 * i)));
    }

    // Holds what must outlast a single connection: the scene, the totals and the flags for
    // requests made once per run. Frame numbers continue over a reconnect: sessions of 3 and 4
    // step packets give 7 step packets and 5 frames.
    struct Run
    {
        explicit Run(const Options& options) : m_options(options) {}

        // Kept by reference, so the options have to outlive the run.
        const Options& m_options;
        zvVdbViewer::Scene m_scene;
        zvUint64 m_frames = 0;   ///< step packets after each session's first
        zvUint64 m_answered = 0; ///< batches sent
        zvUint64 m_stepPackets = 0;
        std::set<zvUint64> m_rendered;
        std::vector<std::string> m_pictures;
        bool m_picturesOk = true;
        bool m_snapshotAsked = false;
        bool m_inspectAsked = false;
        bool m_watchAsked = false;
        /// Tracked objects the server announced (id, class id), and data packets received.
        std::vector<std::pair<zvUint64, zvUint64>> m_announced;
        zvUint64 m_dataPackets = 0;

        std::string pictureName(zvUint64 frame) const
        {
            return m_options.pngPrefix + "-frame" + std::to_string(frame) + ".png";
        }

        // frame is the number asked for and names the file; shown is the frame the scene really
        // stands at. They differ only when finish() draws a frame that the stream did not reach.
        void renderFrame(zvUint64 frame, zvUint64 shown)
        {
            std::string title = "frame " + std::to_string(frame);
            if (shown != frame)
                title += " (stream ended at frame " + std::to_string(shown) + ")";
            const std::string file = pictureName(frame);
            if (zvVdbViewer::render(m_scene, 960, 600, title, file))
                m_pictures.push_back(file);
            else
            {
                std::fprintf(stderr, "vdbviewer: could not write %s\n", file.c_str());
                m_picturesOk = false;
            }
            // Noted even when writing failed, so that finish() does not try the same picture
            // again.
            m_rendered.insert(frame);
        }

        /// One session; false when the session ended because of --reconnect-at, after connectNext.
        bool session(Source& source, int stopAfter, const std::function<void()>& connectNext = {})
        {
            // Drops the previous connection's geometry and names, so tags are looked up only among
            // those this server offers.
            m_scene.beginSession();
            int sessionSteps = 0;
            std::vector<zvUint8> packet;
            for (;;)
            {
                zvUint32 length = 0;
                if (!source.read(&length, 4))
                    return true;
                // Tested before resize(), so a stray length cannot ask for gigabytes of memory.
                // Once a length is wrong there is no mark from which to find the next packet, so
                // the session ends here.
                if (length == 0 || length > MAX_PACKET)
                {
                    std::fprintf(stderr, "vdbviewer: packet length %u, stream out of step\n", length);
                    ++m_scene.m_parseErrors;
                    return true;
                }
                packet.resize(length);
                if (!source.read(packet.data(), length))
                    return true;
                // Taken from the first byte, which exists because a length of 0 was refused above.
                const bool step = packet[0] == SERVER_STEP;
                // 17 bytes are the command and two 64-bit ids. They start at an odd offset, so
                // they are copied out and not read through a cast pointer.
                if (packet[0] == 0x21 && packet.size() >= 17)
                {
                    zvUint64 ids[2];
                    std::memcpy(ids, packet.data() + 1, 16);
                    m_announced.emplace_back(ids[0], ids[1]);
                }
                m_dataPackets += packet[0] == 0x24;
                // The result is not needed: the scene counts the error itself, and the length
                // prefix still leads to the next packet.
                m_scene.apply(packet.data(), packet.size());
                if (!step)
                    continue;
                ++m_stepPackets;
                ++sessionSteps;
                // A session's first step is not counted as a frame; it is the step whose answer
                // turns the displays on.
                if (sessionSteps > 1)
                {
                    ++m_frames;
                    // The step packet has been applied by now, so the finished frame's drawing
                    // sits in m_lastFrame and m_immediate is empty.
                    if (m_options.pngFrames.count(m_frames) != 0)
                        renderFrame(m_frames, m_frames);
                }
                // Comes before the answer is built, so the step that triggers the cut gets no full
                // batch and is missing from m_answered. With a stop after 3 steps, 2 are answered.
                if (stopAfter > 0 && sessionSteps >= stopAfter)
                {
                    // The next connection waits in the server's queue before this batch is cut: the server,
                    // waiting on this client's batch, finds it at its next poll however fast it steps.
                    if (connectNext)
                        connectNext();
                    // Half a command, then gone: the server must cope with a batch cut off.
                    std::vector<zvUint8> half;
                    putTag(half, CREATE_PROCESS, m_scene.processTag("Shapes"));
                    // The command takes 5 bytes; 3 leave its command byte and two bytes of the
                    // tag.
                    half.resize(3);
                    source.send(half);
                    return false;
                }
                if (!source.isNetwork())
                    continue;
                std::vector<zvUint8> batch;
                // Asked once per session, because a new connection starts with its own set of
                // tags. A name the server did not offer gives -1 and is left out.
                if (sessionSteps == 1)
                    for (const char* name : {"Debug Display", "Shapes"})
                    {
                        const int tag = m_scene.processTag(name);
                        if (tag >= 0)
                            putTag(batch, CREATE_PROCESS, tag);
                    }
                // Compares with >= and sets the flag only once the tag is found, so a name offered
                // late is still asked for at a later step. The flag lasts for the whole run, so a
                // reconnect does not repeat the request.
                if (!m_snapshotAsked && m_options.snapshotAt > 0 && m_frames >= zvUint64(m_options.snapshotAt))
                {
                    const int tag = m_scene.processTag("* Grab Memory Snapshot");
                    if (tag >= 0)
                    {
                        putTag(batch, CREATE_PROCESS, tag);
                        m_snapshotAsked = true;
                    }
                }
                if (!m_inspectAsked && m_options.inspectAt > 0 && m_frames >= zvUint64(m_options.inspectAt))
                {
                    const int tag = m_scene.processTag("ObjectInspection");
                    if (tag >= 0)
                    {
                        // Forgets earlier announcements, so that the first entry used for the
                        // watch below arrived after the inspection was turned on. The else branch
                        // makes the watch wait for a later step.
                        m_announced.clear();
                        putTag(batch, CREATE_PROCESS, tag);
                        m_inspectAsked = true;
                    }
                }
                else if (m_inspectAsked && !m_watchAsked && !m_announced.empty())
                {
                    // Sent again every step from now on.
                    batch.push_back(0x23);
                    // Both ids go out lowest byte first, the order in which they were received.
                    // With the command byte and the closing 1 the request is 18 bytes long.
                    for (zvUint64 id : {m_announced[0].first, m_announced[0].second})
                        for (int i = 0; i < 8; ++i)
                            batch.push_back(zvUint8(id >> (8 * i)));
                    batch.push_back(1);
                    m_watchAsked = true;
                }
                // Closes the batch and has to come last. It is sent even when there is nothing to
                // ask for, since the server waits for an answer to each step.
                batch.push_back(COMMAND_STEP_DONE);
                // A failed send ends the session like the end of the stream, and the batch is not
                // counted as answered.
                if (!source.send(batch))
                    return true;
                ++m_answered;
            }
        }

        // Called after the last session, when the scene will not change any more. If 500 was asked
        // for and the stream ended at 120, the picture is named after 500 and its title gives both
        // numbers. A stream without a single frame yields no pictures.
        void finish()
        {
            for (zvUint64 frame : m_options.pngFrames)
                if (m_rendered.count(frame) == 0 && m_frames > 0)
                    renderFrame(frame, m_frames);
        }

        bool writeSummary(const std::string& file) const
        {
            std::FILE* f = std::fopen(file.c_str(), "w");
            if (f == ZV_NULL)
                return false;
            std::fprintf(f, "sessions %llu\nframes %llu\nstep packets %llu\nanswered %llu\nparse errors %llu\n",
                         (unsigned long long)m_scene.m_sessions, (unsigned long long)m_frames,
                         (unsigned long long)m_stepPackets, (unsigned long long)m_answered,
                         (unsigned long long)m_scene.m_parseErrors);
            std::fprintf(f, "geometries live %zu\nmeshes skipped %llu\n", m_scene.m_retained.size(),
                         (unsigned long long)m_scene.m_meshesSkipped);
            for (size_t i = 0; i < m_scene.m_addedPerSession.size(); ++i)
                std::fprintf(f, "session %zu geometries added %llu\n", i + 1,
                             (unsigned long long)m_scene.m_addedPerSession[i]);
            // The map keeps the commands sorted, so the lines come in rising order of the command
            // byte.
            for (const auto& [command, c] : m_scene.m_counts)
                std::fprintf(f, "command 0x%02X packets %llu bytes %llu\n", command, (unsigned long long)c.m_packets,
                             (unsigned long long)c.m_bytes);
            std::fprintf(f, "last text: %s\n", m_scene.m_lastText.c_str());
            std::fprintf(f, "memory reports %llu\n", (unsigned long long)m_scene.m_snapshots);
            std::fprintf(f, "objects announced %zu\ndata packets %llu\n", m_announced.size(),
                         (unsigned long long)m_dataPackets);
            if (!m_scene.m_snapshotText.empty())
                std::fprintf(f, "memory report (%zu bytes):\n%s\n", m_scene.m_snapshotText.size(),
                             m_scene.m_snapshotText.c_str());
            // Output is buffered, so an error such as a full disk may show only when the file is
            // closed.
            return std::fclose(f) == 0;
        }
    };

    // Runs a capture as one session, or a server as one or two, then writes pictures, summary and
    // the closing line. The result is the process's exit code.
    int runViewer(const Options& options)
    {
        Run run(options);
        if (!options.capture.empty())
        {
            FileSource file(options.capture);
            if (!file.ok())
            {
                std::fprintf(stderr, "vdbviewer: cannot read %s\n", options.capture.c_str());
                return 1;
            }
            // With -1 the session never stops by itself, so it ends with the file.
            run.session(file, -1);
        }
        else
        {
            bool reconnect = options.reconnectAt > 0;
            // Blocks until connected or out of time, so socket is never null, only possibly not
            // ok().
            auto connect = [&] { return std::make_unique<SocketSource>(options.host, options.port, options.timeout); };
            std::unique_ptr<SocketSource> socket = connect();
            for (;;)
            {
                if (!socket->ok())
                {
                    std::fprintf(stderr, "vdbviewer: cannot connect to %s:%d\n", options.host.c_str(), options.port);
                    break;
                }
                // Filled by the callback while session() still uses the old socket, so both
                // connections are open for a moment.
                std::unique_ptr<SocketSource> next;
                const bool ended =
                    run.session(*socket, reconnect ? options.reconnectAt : -1, [&] { next = connect(); });
                // Either the stream is over or there is no connection to go on with. A next one
                // that failed to connect is not caught here but by the ok() test at the top of the
                // loop.
                if (ended || next == ZV_NULL)
                    break;
                // The cut connection closes only now, behind the next one.
                socket = std::move(next);
                // Makes the cut happen once: the second session gets -1 and runs to its end.
                reconnect = false;
            }
        }
        run.finish();
        // No session at all counts as failure, so a run that never connected does not report
        // success merely because nothing went wrong in parsing.
        bool ok = run.m_picturesOk && run.m_scene.m_parseErrors == 0 && run.m_scene.m_sessions > 0;
        if (!options.summary.empty() && !run.writeSummary(options.summary))
        {
            std::fprintf(stderr, "vdbviewer: could not write %s\n", options.summary.c_str());
            ok = false;
        }
        // Printed even when the summary failed; that failure shows only on standard error and in
        // the exit code.
        for (const std::string& p : run.m_pictures)
            std::printf("picture %s\n", p.c_str());
        std::string added;
        // Joins the sessions' counts with slashes: 12 and 9 additions print as "12/9".
        for (zvUint64 a : run.m_scene.m_addedPerSession)
            added += (added.empty() ? "" : "/") + std::to_string(a);
        std::printf("viewer: sessions %llu, frames %llu, step packets %llu, answered %llu, geometries added %s, "
                    "live %zu, parse errors %llu, memory reports %llu, last text \"%s\"\n",
                    (unsigned long long)run.m_scene.m_sessions, (unsigned long long)run.m_frames,
                    (unsigned long long)run.m_stepPackets, (unsigned long long)run.m_answered, added.c_str(),
                    run.m_scene.m_retained.size(), (unsigned long long)run.m_scene.m_parseErrors,
                    (unsigned long long)run.m_scene.m_snapshots, run.m_scene.m_lastText.c_str());
        return ok ? 0 : 1;
    }
} // namespace

// Gives 2 for bad arguments, 1 when the kit or the run failed and 0 otherwise. Arguments and help
// are dealt with before the kit is started, so neither path has anything to shut down.
int main(int argc, char** argv)
{
    Options options;
    std::string error;
    if (!parseOptions(argc, argv, options, error))
    {
        std::fprintf(stderr, "vdbviewer: %s\n%s", error.c_str(), OPTIONS_TEXT);
        return 2;
    }
    if (options.help)
    {
        std::printf(USAGE_TEXT, OPTIONS_TEXT);
        return 0;
    }
    // The bits are added with an OR, so the rest of the SSE control register keeps its setting.
    // The register belongs to the calling thread, the one that runs the viewer.
    _mm_setcsr(_mm_getcsr() | 0x8040);
    // A local of main, so it lives until after zvBaseSystem::quit(). The scene's decoding takes
    // memory from the kit, so no packet may be read before the set-up below is done.
    zvDefaultMemorySystem memorySystem;
    zvMemorySystem::replaceInstance(&memorySystem);
    zvMemoryRouter* router = memorySystem.mainInit(0);
    zvModuleRegistration::registerModule();
    // The plus sign turns the lambda, which captures nothing, into a plain function pointer. The
    // kit's messages go to standard error and keep out of the result lines on standard output.
    auto toStderr = +[](const char* text, void*) -> int
    {
        std::fputs(text, stderr);
        return 0;
    };
    // The null test comes first, so init() is not called without a router.
    if (router == ZV_NULL || zvBaseSystem::init(router, toStderr) != ZV_SUCCESS)
    {
        std::fputs("the kit did not start\n", stderr);
        return 1;
    }
    // The scene and the sockets are locals of runViewer() and are gone when it returns, before the
    // kit is shut down.
    const int result = runViewer(options);
    zvBaseSystem::quit();
    return result;
}
