#pragma once

// What a viewer keeps of a visual-debugger stream: the process names the
// server offered, the retained geometries by id, the current frame's
// immediate drawing, the camera, the last screen text and memory report,
// and counts per command. Every packet is decoded from exactly its own bytes;
// a packet that does not parse is counted and leaves the scene as it was.

#include <Common/Base/Types/zvBaseTypes.h>

#include <array>
#include <cstddef>
#include <map>
#include <string>
#include <vector>

namespace zvVdbViewer
{
    using Vec3 = std::array<float, 3>;
    /// Column-major 4 x 4 (rigid transforms only).
    using Mat4 = std::array<float, 16>;

    Mat4 identity();
    Mat4 mul(const Mat4& a, const Mat4& b);
    Vec3 transformPoint(const Mat4& m, const Vec3& p);

    /// Triangles and lines of one or more display geometries in their owner's frame.
    struct Mesh
    {
        std::vector<Vec3> m_vertices;
        std::vector<std::array<int, 3>> m_triangles;
        /// End points, two per line.
        std::vector<Vec3> m_lines;
    };

    struct Retained
    {
        Mesh m_mesh;
        Mat4 m_transform = identity();
        zvUint32 m_color = 0xFFFFFFFF;
        float m_alpha = 1.0f;
        int m_tag = 0;
    };

    struct Immediate
    {
        Mesh m_mesh;
        Mat4 m_transform = identity();
        zvUint32 m_color = 0xFFFFFFFF;
    };

    struct Camera
    {
        Vec3 m_from = {20, 15, 20};
        Vec3 m_to = {0, 0, 0};
        Vec3 m_up = {0, 1, 0};
        float m_near = 0.1f, m_far = 1000.0f, m_fov = 1.0f;
        bool m_set = false;
    };

    struct CommandCount
    {
        zvUint64 m_packets = 0;
        zvUint64 m_bytes = 0;
    };

    /// Sphere refinement a viewer builds at most: deeper spheres cost millions of triangles.
    constexpr int MAX_SPHERE_DEPTH = 4;
    /// Triangles and line points one packet may add to the scene.
    constexpr size_t MAX_PACKET_PRIMITIVES = 1u << 20;

    class Scene
    {
    public:
        /// A new connection or capture: the retained scene and the offered names start over.
        void beginSession();
        /// Decodes one packet, its command byte first; false (and counted) when it does not parse.
        bool apply(const zvUint8* data, size_t size);

        /// The tag the server gave name, or -1.
        int processTag(const std::string& name) const;

        std::map<int, std::string> m_processes;
        std::map<zvUint64, Retained> m_retained;
        /// Drawing since the last step packet.
        std::vector<Immediate> m_immediate;
        /// What the last step packet ended, kept for rendering.
        std::vector<Immediate> m_lastFrame;
        std::vector<std::string> m_frameTexts;
        Camera m_camera;
        std::map<int, CommandCount> m_counts;

        zvUint64 m_steps = 0; ///< step packets of all sessions
        zvUint64 m_sessions = 0;
        zvUint64 m_parseErrors = 0;
        zvUint64 m_meshesSkipped = 0; ///< mesh geometries, counted and not loaded
        zvUint64 m_added = 0;         ///< geometries added, this session
        std::vector<zvUint64> m_addedPerSession;
        std::string m_lastText;
        std::string m_snapshotText; ///< the last complete memory report
        zvUint64 m_snapshots = 0;

    private:
        bool decode(zvUint8 command, const zvUint8* payload, size_t size);
        std::string m_snapshotPartial;
    };
} // namespace zvVdbViewer
