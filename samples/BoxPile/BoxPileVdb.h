#pragma once

// BoxPile served to visual-debugger viewers: one server on loopback, and the
// sample's own "Shapes" process, which shows every body as a box and sends
// only the transforms that changed since it last sent them. The world and
// the ground body are tracked, so that a viewer may inspect them
// ("ObjectInspection"), and the stepping thread's timers go to "Statistics".

#include <Common/Base/Types/zvBaseTypes.h>

class zvProcessContext;
class zvVisualDebugger;

namespace zvBoxPile
{
    class Scene;

    class Served
    {
    public:
        /// Listens on 127.0.0.1:port (0: a free port, see port()).
        Served(Scene& scene, int port);
        ~Served();
        Served(const Served&) = delete;
        Served& operator=(const Served&) = delete;

        /// The port listened on, or -1 when the server did not start.
        int port() const;
        /// Waits up to seconds for the first viewer to connect.
        bool waitForViewer(double seconds) const;
        /// After a world step: the step's screen text and frame, then the server's step.
        void step(int step, int active, float meanSpeed);
        zvVisualDebugger* server() const { return m_server; }

    private:
        /// A viewer turned "Statistics" on.
        bool runsStatistics() const;

        zvVisualDebugger* m_server;
        zvProcessContext* m_context;
        Scene& m_scene;
        /// The "Statistics" process's tag, -1 when none is registered.
        int m_statisticsTag = -1;
    };
} // namespace zvBoxPile
