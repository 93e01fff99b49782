#pragma once

// The visual-debugger server inside a running program. It accepts viewers on
// a TCP port (loopback unless the socket layer is told otherwise), or records
// the same stream to a file or memory track, gives each client a process
// handler of its own, and steps them all once per frame, in lock step with
// network clients: each step reads a client's batch of commands. The output
// goes out only as fast as a client's socket takes it, so a viewer that reads
// slowly never holds the step on a send: what waits for it is coalesced and
// bounded (see zvDisplayStepWriter) and counted in the statistics.
//
// Use it from one thread.

#include <Common/Base/Container/Array/zvArray.h>
#include <Common/Base/Container/String/zvStringBuf.h>
#include <Common/Base/Container/String/zvStringPtr.h>
#include <Common/Base/Object/zvReferencedObject.h>

class zvClass;
class zvDisplaySender;
class zvIArchive;
class zvMemoryTrack;
class zvProcess;
class zvProcessContext;
class zvServerProcessHandler;
class zvSharedTransformPackets;
class zvSocket;
class zvStreamReader;
class zvStreamWriter;
class zvVtableClassRegistry;

struct zvVisualDebuggerClient
{
    /// Null for a capture; one reference.
    zvSocket* m_socket;
    /// One reference.
    zvServerProcessHandler* m_processHandler;
};

struct zvVisualDebuggerTrackedObject
{
    void* m_ptr;
    const zvClass* m_class;
    zvUint32 m_tag;
};

class zvVisualDebugger : public zvReferencedObject
{
public:
    ZV_DECLARE_REFERENCED_CLASS_ALLOCATOR(zvVisualDebugger)

    /// Told of every added (class set) and removed (class null, tag 0) tracked object.
    typedef void (*TrackedObjectCallback)(void* object, const zvClass* klass, bool added, zvUint32 tag,
                                          void* userHandle);

    /// How long a network client may take to send the rest of a batch, or to take what is sent.
    static constexpr float DEFAULT_CLIENT_TIMEOUT_SECONDS = 5.0f;

    /// What serving slow clients cost them, over every client so far.
    struct Statistics
    {
        /// Transform packets dropped from a client's waiting output because a later one moved the same geometry.
        zvInt64 m_transformsCoalesced = 0;
        /// Clients ended because their waiting output passed the cut-off size with nothing left to drop.
        zvInt32 m_clientsCutOff = 0;
        /// The most bytes left waiting for one client after a step: what its socket has not taken,
        /// with the step's own output while the sender's thread is still handing it over.
        zvInt32 m_largestQueueBytes = 0;
    };

    /// The contexts are handed to every process (not referenced); classRegistry may be null.
    zvVisualDebugger(const zvArrayBase<zvProcessContext*>& contexts, zvVtableClassRegistry* classRegistry = ZV_NULL);
    ~zvVisualDebugger() override;

    /// Listens on port (0: a free one, see getServerPort).
    void serve(int port);
    /// The port listened on, -1 when not serving.
    int getServerPort() const;
    /// Accepts at most one waiting network client.
    virtual void pollForNewClients();
    /// Steps every client; frameTimeMs 0 sends the time measured between steps.
    virtual void step(float frameTimeMs = 0.0f);

    /// Records the stream to a file, with every default process on.
    void capture(const char* filename);
    /// Records to outTrack and reads commands from inTrack; both stay the caller's.
    void captureToMemory(zvMemoryTrack* outTrack, zvMemoryTrack* inTrack);
    void endCapture();
    /// Sends every client a last step packet, ends them, and closes the server socket.
    void shutdown();

    void addContext(zvProcessContext* context);
    void removeContext(zvProcessContext* context);

    void addDefaultProcess(const char* name);
    void removeDefaultProcess(const char* name);
    void addRequiredProcess(const char* name);
    void clearProcessLists();

    void getCurrentProcesses(zvArray<zvProcess*>& processes) const;
    zvProcess* getCurrentProcessByName(const char* name) const;

    void addTrackedObject(void* object, const zvClass* klass, zvUint32 tag);
    void removeTrackedObject(void* object);
    void addTrackedObjectCallback(TrackedObjectCallback callback, void* userHandle);
    void removeTrackedObjectCallback(TrackedObjectCallback callback);

    ZV_FORCE_INLINE void setSuppressPolling(bool suppress) { m_suppressPolling = suppress; }
    /// Applies to clients accepted afterwards; at least one millisecond.
    ZV_FORCE_INLINE void setClientTimeout(float seconds) { m_clientTimeoutSeconds = seconds; }
    ZV_FORCE_INLINE float getClientTimeout() const { return m_clientTimeoutSeconds; }
    /// Waiting-output sizes of network clients accepted afterwards, in bytes (see zvDisplayStepWriter).
    void setClientQueueLimits(int coalesceBytes, int cutOffBytes);
    Statistics getStatistics() const;

    // Handshake packets.

    static zvResult writeLayoutPacket(zvStreamWriter* writer);
    static zvResult writeVersionPacket(zvStreamWriter* writer);
    /// Decodes a version packet after its command byte; fails on a short or malformed packet.
    static zvResult readVersionPacket(zvIArchive& archive, int& protocolVersion, int& minorVersion,
                                      zvStringBuf& platform, zvStringBuf& compiler);
    /// "NAME:MAJOR" of the compiler that built the server.
    static const char* getCompilerText();

    zvSocket* m_server;
    bool m_suppressPolling;
    zvArray<zvVisualDebuggerClient> m_clients;
    zvArray<zvProcessContext*> m_contexts;
    zvArray<zvVisualDebuggerTrackedObject> m_trackedObjects;
    zvArray<TrackedObjectCallback> m_trackCallbacks;
    zvArray<void*> m_trackCallbackHandles;
    zvVtableClassRegistry* m_classReg;
    zvArray<zvStringPtr> m_defaultProcesses;
    zvArray<zvStringPtr> m_requiredProcesses;
    bool m_frameTimerStarted;
    /// Packed transforms shared by the clients' display handlers.
    zvSharedTransformPackets* m_sharedTransformPackets;
    /// Hands the network clients' output to their sockets; made with the first one, null before.
    zvDisplaySender* m_sender;

protected:
    void createClient(zvSocket* socket, zvStreamReader* reader, zvStreamWriter* writer);
    void removeClient(int index);
    /// Lets the clients' display handlers share packed transforms while there are two or more.
    void shareTransformPackets();
    void writeStepPacket(int index, float frameTimeMs);
    void createDefaultProcesses(int index, zvStringBuf& text);
    static void registerBuiltinProcesses();

    /// Time from the end of one step to the start of the next, accumulated while running. On the
    /// monotonic clock: the tick counter's serialising read costs more than a small step's serving.
    struct FrameTimer
    {
        zvUint64 m_start = 0;
        zvUint64 m_ticks = 0;
        bool m_running = false;
        void reset() { m_ticks = 0, m_running = false; }
        void start();
        void stop();
        double getElapsedSeconds() const;
    };
    FrameTimer m_frameTimer;
    float m_clientTimeoutSeconds;
    Statistics m_statistics;
    int m_queueCoalesceBytes;
    int m_queueCutOffBytes;

private:
    int getClientTimeoutMs() const;
    /// Adds what a client's output dropped to the statistics as it ends.
    void countEndedClient(int index);
};
