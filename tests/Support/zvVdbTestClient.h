#pragma once

// A visual-debugger viewer for tests: splits the server's byte stream into
// packets, decodes payload values, replays display packets into a display
// handler, and talks to a server over a loopback socket with bounded waits.
// Header only, so that test support itself does not link the visualisation
// library.

#include <Common/Base/Math/Quaternion/zvQuaternionf.h>
#include <Common/Visualize/Serialize/zvDisplaySerializeIStream.h>
#include <Common/Visualize/Serialize/zvDisplaySerializeOStream.h>
#include <Common/Visualize/Shape/zvDisplayGeometry.h>
#include <Common/Visualize/zvDebugDisplayHandler.h>
#include <Common/Base/System/Io/Reader/Memory/zvMemoryStreamReader.h>
#include <Common/Base/System/Io/Writer/Array/zvArrayStreamWriter.h>
#include <Common/Base/System/Io/Writer/MemoryTrack/zvMemoryTrack.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace zvTest
{
    struct VdbPacket
    {
        zvUint32 m_length = 0; ///< L: command byte and payload
        zvUint8 m_command = 0;
        std::vector<zvUint8> m_payload;
    };

    /// Splits server-to-client bytes into packets; an incomplete tail waits for more bytes.
    class VdbPacketSplitter
    {
    public:
        void append(const void* data, size_t n)
        {
            const zvUint8* p = static_cast<const zvUint8*>(data);
            m_bytes.insert(m_bytes.end(), p, p + n);
        }
        /// Moves everything written to the track into the splitter.
        void drain(zvMemoryTrack& track)
        {
            const int n = track.getAvailableSize();
            if (n <= 0)
                return;
            std::vector<zvUint8> buf(static_cast<size_t>(n));
            track.read(buf.data(), n);
            append(buf.data(), buf.size());
        }
        bool next(VdbPacket& out)
        {
            if (m_bytes.size() - m_pos < 4)
                return false;
            zvUint32 length;
            std::memcpy(&length, &m_bytes[m_pos], 4);
            if (length == 0 || m_bytes.size() - m_pos - 4 < length)
                return false;
            out.m_length = length;
            out.m_command = m_bytes[m_pos + 4];
            out.m_payload.assign(m_bytes.begin() + long(m_pos + 5), m_bytes.begin() + long(m_pos + 4 + length));
            m_pos += 4 + length;
            return true;
        }
        std::vector<VdbPacket> all()
        {
            std::vector<VdbPacket> out;
            VdbPacket p;
            while (next(p))
                out.push_back(p);
            return out;
        }
        size_t pending() const { return m_bytes.size() - m_pos; }
        const std::vector<zvUint8>& bytes() const { return m_bytes; }

    private:
        std::vector<zvUint8> m_bytes;
        size_t m_pos = 0;
    };

    /// The packets written to bytes since taken, which moves to the end.
    template <typename Array> std::vector<VdbPacket> takePackets(const Array& bytes, int& taken)
    {
        VdbPacketSplitter split;
        split.append(bytes.begin() + taken, size_t(bytes.getSize() - taken));
        taken = bytes.getSize();
        return split.all();
    }

    /// A display stream writing into an array, for processes driven without a server.
    struct VdbArrayOutput
    {
        VdbArrayOutput()
            : m_writer(new zvArrayStreamWriter(&m_bytes, zvArrayStreamWriter::ARRAY_BORROW)),
              m_stream(new zvDisplaySerializeOStream(m_writer))
        {
        }
        ~VdbArrayOutput()
        {
            m_stream->removeReference();
            m_writer->removeReference();
            m_bytes.clearAndDeallocate();
        }
        VdbArrayOutput(const VdbArrayOutput&) = delete;
        VdbArrayOutput& operator=(const VdbArrayOutput&) = delete;

        /// The packets written since the last call.
        std::vector<VdbPacket> packets()
        {
            m_stream->getStreamWriter()->flush();
            return takePackets(m_bytes, m_taken);
        }

        zvArray<char> m_bytes;
        int m_taken = 0;
        zvArrayStreamWriter* m_writer;
        zvDisplaySerializeOStream* m_stream;
    };

    /// Commands of the packets, in order.
    inline std::vector<int> commandsOf(const std::vector<VdbPacket>& packets)
    {
        std::vector<int> out;
        for (const VdbPacket& p : packets)
            out.push_back(p.m_command);
        return out;
    }

    /// Reads payload values in host order; past the end every value is 0 and ok() false.
    class VdbPayload
    {
    public:
        explicit VdbPayload(const std::vector<zvUint8>& bytes) : m_bytes(bytes) {}

        template <typename T> T get()
        {
            T v{};
            if (m_pos + sizeof(T) > m_bytes.size())
            {
                m_bad = true;
                m_pos = m_bytes.size();
                return v;
            }
            std::memcpy(&v, &m_bytes[m_pos], sizeof(T));
            m_pos += sizeof(T);
            return v;
        }
        zvUint8 u8() { return get<zvUint8>(); }
        zvUint32 u32() { return get<zvUint32>(); }
        zvInt32 i32() { return get<zvInt32>(); }
        zvUint64 u64() { return get<zvUint64>(); }
        zvInt64 i64() { return get<zvInt64>(); }
        float f32() { return get<float>(); }
        zvVector4f vec3()
        {
            const float x = f32(), y = f32(), z = f32();
            return zvVector4f(x, y, z, 0.0f);
        }
        std::string str()
        {
            const zvUint16 n = get<zvUint16>();
            if (m_pos + n > m_bytes.size())
            {
                m_bad = true;
                return std::string();
            }
            std::string s(reinterpret_cast<const char*>(&m_bytes[m_pos]), n);
            m_pos += n;
            return s;
        }
        zvTransformf transform()
        {
            const zvVector4f t = vec3();
            const float x = f32(), y = f32(), z = f32(), w = f32();
            zvQuaternionf q;
            q.m_vec.set(x, y, z, w);
            zvTransformf out;
            out.getRotation().setFromQuaternion(q);
            out.setTranslation(t);
            return out;
        }
        void matrix(zvMatrix4f& m)
        {
            float f[16];
            for (float& v : f)
                v = f32();
            m.set4x4ColumnMajor(f);
        }
        /// Display geometries through the kit's reader; the caller releases them.
        std::vector<zvDisplayGeometry*> geometries()
        {
            std::vector<zvDisplayGeometry*> out;
            const int n = i32();
            zvMemoryStreamReader* reader = new zvMemoryStreamReader(m_bytes.data() + m_pos, int(m_bytes.size() - m_pos),
                                                                    zvMemoryStreamReader::MEMORY_INPLACE);
            zvDisplaySerializeIStream in(reader);
            reader->removeReference();
            for (int i = 0; i < n && in.isOk(); ++i)
            {
                zvDisplayGeometry* g = ZV_NULL;
                in.readDisplayGeometry(g);
                if (g == ZV_NULL)
                {
                    m_bad = true;
                    break;
                }
                m_pos += size_t(zvDisplaySerializeOStream::computeDisplayGeometrySize(g));
                out.push_back(g);
            }
            return out;
        }
        bool ok() const { return !m_bad; }
        bool atEnd() const { return m_pos == m_bytes.size(); }
        size_t left() const { return m_bytes.size() - m_pos; }

    private:
        const std::vector<zvUint8>& m_bytes;
        size_t m_pos = 0;
        bool m_bad = false;
    };

    /// A raw loopback client of a server on port, with bounded waits.
    class VdbSocketClient
    {
    public:
        explicit VdbSocketClient(int port)
        {
            m_fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
            sockaddr_in a = {};
            a.sin_family = AF_INET;
            a.sin_port = htons(zvUint16(port));
            inet_pton(AF_INET, "127.0.0.1", &a.sin_addr);
            m_connected = ::connect(m_fd, reinterpret_cast<sockaddr*>(&a), sizeof(a)) == 0;
            int one = 1;
            ::setsockopt(m_fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof(one));
        }
        ~VdbSocketClient() { close(); }
        VdbSocketClient(const VdbSocketClient&) = delete;
        VdbSocketClient& operator=(const VdbSocketClient&) = delete;

        bool connected() const { return m_connected; }
        void close()
        {
            if (m_fd != -1)
                ::close(m_fd);
            m_fd = -1;
        }
        bool send(const std::vector<zvUint8>& bytes)
        {
            return ::send(m_fd, bytes.data(), bytes.size(), MSG_NOSIGNAL) == ssize_t(bytes.size());
        }
        /// Receives what arrives within milliseconds into the splitter; false when the server closed.
        bool receive(int milliseconds)
        {
            const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
            for (;;)
            {
                const auto left =
                    std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
                if (left.count() <= 0)
                    return true;
                if (!receiveOnce(int(left.count())))
                    return false;
            }
        }
        /// Waits up to milliseconds for bytes and takes what is there; false when the server closed.
        bool receiveOnce(int milliseconds)
        {
            pollfd p = {m_fd, POLLIN, 0};
            if (::poll(&p, 1, milliseconds) <= 0)
                return true;
            char buf[65536];
            const ssize_t n = ::recv(m_fd, buf, sizeof(buf), MSG_DONTWAIT);
            if (n > 0)
                m_packets.append(buf, size_t(n));
            return n != 0;
        }
        /// Receives until a step packet (command 0) arrives or milliseconds pass; true when one came.
        bool receiveStep(int milliseconds)
        {
            const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
            bool open = true;
            while (std::chrono::steady_clock::now() < end)
            {
                VdbPacket p;
                while (m_packets.next(p))
                {
                    m_received.push_back(p);
                    if (p.m_command == 0)
                        return true;
                }
                if (!open)
                    return false;
                open = receive(5);
            }
            return false;
        }

        VdbPacketSplitter m_packets;
        std::vector<VdbPacket> m_received;

    private:
        int m_fd = -1;
        bool m_connected = false;
    };

    /// Polls server until it has accepted a network client, two seconds at most; true when it has.
    template <typename Server> bool waitForClient(Server& server)
    {
        for (int i = 0; i < 2000 && server.m_clients.isEmpty(); ++i)
        {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            server.pollForNewClients();
        }
        return !server.m_clients.isEmpty();
    }

    /// One lock step: sends batch closed by 0xF0, steps server and answers the packets of that step, its
    /// step packet last; false in ok when the step packet did not come within two seconds.
    template <typename Server>
    std::vector<VdbPacket> lockStep(Server& server, VdbSocketClient& client, std::vector<zvUint8> batch, bool& ok)
    {
        batch.push_back(0xF0);
        client.send(batch);
        server.step(1.0f);
        client.m_received.clear();
        ok = client.receiveStep(2000);
        return client.m_received;
    }

    /// Client-to-server bytes.
    inline void putU8(std::vector<zvUint8>& b, zvUint8 v)
    {
        b.push_back(v);
    }
    inline void putI32(std::vector<zvUint8>& b, zvInt32 v)
    {
        const zvUint8* p = reinterpret_cast<const zvUint8*>(&v);
        b.insert(b.end(), p, p + 4);
    }
    inline void putU64(std::vector<zvUint8>& b, zvUint64 v)
    {
        const zvUint8* p = reinterpret_cast<const zvUint8*>(&v);
        b.insert(b.end(), p, p + 8);
    }
} // namespace zvTest
