#include "BoxPileVdb.h"
#include "BoxPileScene.h"

#include <Common/Base/Container/Array/zvInplaceArray.h>
#include <Common/Base/System/Io/Socket/zvSocket.h>
#include <Common/Base/Types/Color/zvColor.h>
#include <Common/Visualize/Serialize/zvDisplaySerializeOStream.h>
#include <Common/Visualize/Serialize/zvDisplayTransformBlock.h>
#include <Common/Visualize/Shape/zvDisplayShapes.h>
#include <Common/Visualize/zvDebugDisplay.h>
#include <Common/Visualize/zvDebugDisplayHandler.h>
#include <Common/Visualize/zvDebugDisplayProcess.h>
#include <Common/Visualize/zvProcess.h>
#include <Common/Visualize/zvProcessFactory.h>
#include <Common/Visualize/zvServerProcessHandler.h>
#include <Common/Visualize/zvVisualDebugger.h>
#include <Common/Serialize/Util/zvBuiltinTypeRegistry.h>
#include <Rigidsim/Dynamics/Entity/zvpRigidBody.h>
#include <Rigidsim/Dynamics/Registration/zvpDynamicsReflection.h>
#include <Rigidsim/Dynamics/World/zvpWorld.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <emmintrin.h>
#include <thread>
#include <vector>

namespace zvBoxPile
{
    namespace
    {
        /// The scene the "Shapes" processes show; the server has no contexts to hand it over.
        Scene* s_scene = ZV_NULL;

        zvDisplayId idOf(const zvpRigidBody* body)
        {
            return zvDisplayId(reinterpret_cast<zvUlong>(body));
        }

        /// What a box was last sent: its transform's four columns, whose unused fourth lanes hold the packed
        /// quaternion sent with it (x, y, z, w), so that a box that moved without turning reuses it. One
        /// cache line each: the search reads every box's every step.
        struct alignas(64) Sent
        {
            float m_f[16];
        };
        static_assert(sizeof(zvTransformf) == 64, "four columns of four floats");

        /// What every client's "Shapes" process sends for one server step. All processes hold the
        /// transforms of the last step that sent them (a process made during a step holds the new
        /// ones), so the bodies that moved are found and packed once per step, not once per client.
        struct Moves
        {
            /// The transform last sent per box, and the serving step it belongs to.
            std::vector<Sent> m_sent;
            zvUint64 m_sentStep = 0;
            /// The boxes that moved from step m_fromStep to m_sentStep, the first m_count: their transforms
            /// packed as the server packs them (seven floats each) and their ids, at m_outPacked and m_outIds.
            /// These are m_block's arrays, which every client's handler takes as they are, or, when the heap
            /// refused a block, m_packed's and m_ids', sized only then.
            zvFloat32* m_outPacked = ZV_NULL;
            zvDisplayId* m_outIds = ZV_NULL;
            zvDisplayTransformBlock* m_block = ZV_NULL;
            zvDisplayTransformBlockPool m_pool;
            std::vector<zvFloat32> m_packed;
            std::vector<zvDisplayId> m_ids;
            int m_count = 0;
            zvUint64 m_fromStep = 0;
            /// The started "Shapes" processes; with none, m_sent is stale.
            int m_numProcesses = 0;
        };
        Moves s_moves;
        /// Counts the server's steps, so that a process knows which transforms it holds.
        zvUint64 s_servingStep = 0;

        /// Boxes that turned, packed a few at a time: their quaternions go to what they were last sent
        /// and, for a box sent this step, to its packed transform.
        class TurnedBoxes
        {
        public:
            /// slot: the box's place among the moved ones, or -1.
            void add(const zvTransformf& t, size_t box, int slot)
            {
                m_transforms[m_count] = t;
                m_boxes[m_count] = box;
                m_slots[m_count] = slot;
                if (++m_count == CHUNK)
                    flush();
            }
            void flush()
            {
                zvDisplaySerializeOStream::packTransforms(m_transforms, m_count, m_packed);
                for (int k = 0; k < m_count; ++k)
                {
                    const zvFloat32* q = m_packed + 7 * k + 3;
                    float* sent = s_moves.m_sent[m_boxes[k]].m_f;
                    for (int c = 0; c < 4; ++c)
                        sent[4 * c + 3] = q[c];
                    if (m_slots[k] >= 0)
                        std::memcpy(s_moves.m_outPacked + 7 * size_t(m_slots[k]) + 3, q, 16);
                }
                m_count = 0;
            }

        private:
            static constexpr int CHUNK = 64;
            zvTransformf m_transforms[CHUNK];
            size_t m_boxes[CHUNK];
            int m_slots[CHUNK];
            zvFloat32 m_packed[7 * CHUNK];
            int m_count = 0;
        };

        /// One client's view of the bodies: a box each, moved when its transform changed.
        class ShapesProcess : public zvReferencedObject, public zvProcess
        {
        public:
            ShapesProcess() : zvProcess(true) {}
            ~ShapesProcess() override { s_moves.m_numProcesses -= m_initialized ? 1 : 0; }

            static zvProcess* create(const zvArrayBase<zvProcessContext*>&) { return new ShapesProcess(); }
            static int registerProcess()
            {
                s_tag = zvProcessFactory::getInstance().registerProcess("Shapes", create);
                return s_tag;
            }
            int getProcessTag() override { return s_tag; }

            void init() override
            {
                if (s_scene == ZV_NULL || m_displayHandler == ZV_NULL)
                    return;
                m_displayHandler->updateCamera(zvVector4f(32.0f, 24.0f, 40.0f), zvVector4f(0.0f, 5.0f, 0.0f),
                                               zvVector4f(0.0f, 1.0f, 0.0f), 0.1f, 500.0f, 0.8f, "BoxPile");
                s_scene->m_world->markForRead();
                zvDisplayBox* ground = new zvDisplayBox(zvVector4f(100.0f, 0.5f, 100.0f));
                add(s_scene->m_ground, ground, 0xFF707878);
                ground->removeReference();
                // The first process, or one that joins after the world moved without a viewer, sets the state all hold.
                const size_t n = s_scene->m_boxes.size();
                const bool setState = s_moves.m_numProcesses == 0 || s_moves.m_sent.size() != n;
                if (setState)
                    s_moves.m_sent.resize(n);
                // Every box is the same shape, added a chunk at a time with its transform and colour.
                zvDisplayBox* shape = new zvDisplayBox(zvVector4f(0.5f, 0.5f, 0.5f));
                zvInplaceArray<zvDisplayGeometry*, 1> list;
                list.pushBack(shape);
                constexpr size_t CHUNK = 256;
                // The transforms' loads, each in a body of its own, are asked for early.
                constexpr size_t AHEAD = 32;
                zvTransformf transforms[CHUNK];
                zvDisplayId ids[CHUNK];
                zvDebugDisplayHandler::Color colors[CHUNK];
                const zvpRigidBody* const* boxes = s_scene->m_boxes.data();
                TurnedBoxes turned;
                for (size_t first = 0; first < n; first += CHUNK)
                {
                    const size_t count = n - first < CHUNK ? n - first : CHUNK;
                    for (size_t k = 0; k < count; ++k)
                    {
                        const size_t i = first + k;
                        if (i + AHEAD < n)
                        {
                            const char* ahead = reinterpret_cast<const char*>(&boxes[i + AHEAD]->getTransform());
                            _mm_prefetch(ahead, _MM_HINT_T0);
                            _mm_prefetch(ahead + 63, _MM_HINT_T0);
                        }
                        const zvTransformf& t = boxes[i]->getTransform();
                        transforms[k] = t;
                        ids[k] = idOf(boxes[i]);
                        colors[k] = zvColor::getPaletteColor(int(i % 7) + 1);
                        if (setState)
                        {
                            std::memcpy(s_moves.m_sent[i].m_f, &t, sizeof(Sent));
                            turned.add(t, i, -1);
                        }
                    }
                    m_displayHandler->addGeometries(list, transforms, ids, colors, int(count), s_tag,
                                                    zvGeometry::GEOMETRY_STATIC);
                }
                turned.flush();
                list.clearAndDeallocate();
                shape->removeReference();
                if (setState)
                {
                    s_moves.m_sentStep = s_servingStep;
                    s_moves.m_fromStep = s_servingStep;
                    s_moves.m_count = 0;
                }
                s_scene->m_world->unmarkForRead();
                m_heldStep = s_servingStep;
                s_moves.m_numProcesses += m_initialized ? 0 : 1;
                m_initialized = true;
            }

            void step(float) override
            {
                if (s_scene == ZV_NULL || m_displayHandler == ZV_NULL || !m_initialized)
                    return;
                if (m_heldStep == s_servingStep)
                    return;
                const zvUint64 held = m_heldStep;
                m_heldStep = s_servingStep;
                if (s_moves.m_sentStep != s_servingStep && s_moves.m_sentStep == held)
                    findMoves();
                if (s_moves.m_sentStep != s_servingStep || s_moves.m_fromStep != held)
                {
                    // Not in step with the others (cannot happen while every process steps with the
                    // server): send every box, which shows the right pile.
                    sendAll();
                    return;
                }
                if (s_moves.m_count == 0)
                    return;
                const zvResult sent =
                    s_moves.m_block != ZV_NULL
                        ? m_displayHandler->updateGeometriesBlock(s_moves.m_block, s_tag)
                        : m_displayHandler->updateGeometriesPacked(s_moves.m_outPacked, s_moves.m_outIds,
                                                                   s_moves.m_count, s_tag, s_moves.m_sentStep);
                if (sent.isFailure())
                    sendMoved();
            }

            static inline int s_tag = 0;

        private:
            static void findMoves()
            {
                s_moves.m_count = 0;
                const size_t n = s_scene->m_boxes.size();
                // Packed straight into the block the clients' handlers hold, room for every box taken once.
                s_moves.m_block = s_moves.m_pool.acquire(int(n));
                if (s_moves.m_block == ZV_NULL)
                {
                    s_moves.m_packed.resize(7 * n);
                    s_moves.m_ids.resize(n);
                }
                s_moves.m_outPacked =
                    s_moves.m_block != ZV_NULL ? s_moves.m_block->getPacked() : s_moves.m_packed.data();
                s_moves.m_outIds = s_moves.m_block != ZV_NULL ? s_moves.m_block->getIds() : s_moves.m_ids.data();
                zvFloat32* const packed = s_moves.m_outPacked;
                zvDisplayId* const movedIds = s_moves.m_outIds;
                int count = 0;
                s_scene->m_world->markForRead();
                TurnedBoxes turned;
                const zvpRigidBody* const* boxes = s_scene->m_boxes.data();
                // The search waits on the transforms' loads, each in a body of its own, and on their records,
                // which the world's step pushed out of the cache: ask for both early.
                constexpr size_t AHEAD = 32;
                const __m128i xyz = _mm_set_epi32(0, -1, -1, -1);
                for (size_t i = 0; i < n; ++i)
                {
                    if (i + AHEAD < n)
                    {
                        const char* ahead =
                            reinterpret_cast<const char*>(&boxes[i + AHEAD]->getMotion()->getTransform());
                        _mm_prefetch(ahead, _MM_HINT_T0);
                        _mm_prefetch(ahead + 63, _MM_HINT_T0);
                        _mm_prefetch(reinterpret_cast<const char*>(s_moves.m_sent[i + AHEAD].m_f), _MM_HINT_T0);
                    }
                    const zvpRigidBody* body = boxes[i];
                    // The rotation's columns and the translation compared bit for bit, the fourth lanes left
                    // out. A sleeping body's transform does not change, so it costs a comparison only.
                    const zvTransformf& now = body->getMotion()->getTransform();
                    const __m128i* at = reinterpret_cast<const __m128i*>(&now);
                    __m128i* b = reinterpret_cast<__m128i*>(s_moves.m_sent[i].m_f);
                    const __m128i b0 = _mm_load_si128(b), b1 = _mm_load_si128(b + 1), b2 = _mm_load_si128(b + 2),
                                  b3 = _mm_load_si128(b + 3);
                    const __m128i translation = _mm_loadu_si128(at + 3);
                    const __m128i rotationSame =
                        _mm_and_si128(_mm_and_si128(_mm_cmpeq_epi32(_mm_loadu_si128(at), b0),
                                                    _mm_cmpeq_epi32(_mm_loadu_si128(at + 1), b1)),
                                      _mm_cmpeq_epi32(_mm_loadu_si128(at + 2), b2));
                    const int same = _mm_movemask_epi8(_mm_and_si128(rotationSame, _mm_cmpeq_epi32(translation, b3)));
                    if ((same & 0x0FFF) == 0x0FFF)
                        continue;
                    const int slot = count++;
                    movedIds[slot] = idOf(body);
                    zvFloat32* out = packed + 7 * size_t(slot);
                    if ((_mm_movemask_epi8(rotationSame) & 0x0FFF) != 0x0FFF)
                    {
                        // The fourth float stored is the packing's to replace.
                        _mm_storeu_si128(reinterpret_cast<__m128i*>(out), translation);
                        std::memcpy(b, &now, sizeof(Sent));
                        turned.add(now, i, slot);
                        continue;
                    }
                    // The same rotation packs to the same quaternion, kept in the record's fourth lanes (the
                    // translation's among them, which its update keeps). Two stores, the second over the
                    // first's fourth float, write the seven.
                    const __m128 w01 = _mm_unpackhi_ps(_mm_castsi128_ps(b0), _mm_castsi128_ps(b1));
                    const __m128 w23 = _mm_unpackhi_ps(_mm_castsi128_ps(b2), _mm_castsi128_ps(b3));
                    _mm_storeu_si128(reinterpret_cast<__m128i*>(out), translation);
                    _mm_storeu_ps(out + 3, _mm_movehl_ps(w23, w01));
                    b[3] = _mm_or_si128(_mm_and_si128(translation, xyz), _mm_andnot_si128(xyz, b3));
                }
                turned.flush();
                s_scene->m_world->unmarkForRead();
                if (s_moves.m_block != ZV_NULL)
                    s_moves.m_block->shrinkCount(count);
                s_moves.m_count = count;
                s_moves.m_fromStep = s_moves.m_sentStep;
                s_moves.m_sentStep = s_servingStep;
            }

            /// The moved boxes' transforms, for a display handler that does not take them packed.
            void sendMoved()
            {
                std::vector<zvTransformf> transforms(size_t(s_moves.m_count));
                s_scene->m_world->markForRead();
                for (int k = 0; k < s_moves.m_count; ++k)
                    transforms[size_t(k)] = reinterpret_cast<const zvpRigidBody*>(s_moves.m_outIds[k])->getTransform();
                s_scene->m_world->unmarkForRead();
                m_displayHandler->updateGeometries(transforms.data(), s_moves.m_outIds, s_moves.m_count, s_tag);
            }

            void sendAll()
            {
                std::vector<zvTransformf> transforms;
                std::vector<zvDisplayId> ids;
                s_scene->m_world->markForRead();
                for (const zvpRigidBody* body : s_scene->m_boxes)
                {
                    transforms.push_back(body->getTransform());
                    ids.push_back(idOf(body));
                }
                s_scene->m_world->unmarkForRead();
                if (!ids.empty())
                    m_displayHandler->updateGeometries(transforms.data(), ids.data(), int(ids.size()), s_tag);
            }

            void add(const zvpRigidBody* body, zvDisplayBox* box, zvUint32 color)
            {
                zvInplaceArray<zvDisplayGeometry*, 1> list;
                list.pushBack(box);
                m_displayHandler->addGeometry(list, body->getTransform(), idOf(body), s_tag, 0,
                                              zvGeometry::GEOMETRY_STATIC);
                m_displayHandler->setGeometryColor(color, idOf(body), s_tag);
                list.clearAndDeallocate();
            }

            /// The serving step whose transforms this client was sent.
            zvUint64 m_heldStep = 0;
            bool m_initialized = false;
        };
    } // namespace

    namespace
    {
        /// Hands the processes the server (through its owner) and the stepping thread's timers.
        class PileContext : public zvProcessContext
        {
        public:
            const char* getType() override { return "boxpile"; }
        };
    } // namespace

    Served::Served(Scene& scene, int port) : m_context(new PileContext()), m_scene(scene)
    {
        s_scene = &scene;
        zvArray<zvProcessContext*> contexts;
        contexts.pushBack(m_context);
        zvBuiltinTypeRegistry* builtin = zvBuiltinTypeRegistry::getInstancePtr();
        m_server = new zvVisualDebugger(contexts, builtin != ZV_NULL ? builtin->getVtableClassRegistry() : ZV_NULL);
        contexts.clearAndDeallocate();
        ShapesProcess::registerProcess();
        m_statisticsTag = zvProcessFactory::getInstance().getProcessId("Statistics");
        m_server->addTrackedObject(scene.m_world, &zvpWorldClass, 0);
        if (scene.m_ground != ZV_NULL)
            m_server->addTrackedObject(scene.m_ground, &zvpRigidBodyClass, 1);
        m_server->serve(port);
    }

    Served::~Served()
    {
        m_server->shutdown();
        m_server->removeTrackedObject(m_scene.m_ground);
        m_server->removeTrackedObject(m_scene.m_world);
        m_server->removeReference();
        // The blocks go with the server whose clients held them.
        s_moves.m_block = ZV_NULL;
        s_moves.m_pool.clear();
        delete m_context;
        s_scene = ZV_NULL;
    }

    int Served::port() const
    {
        return m_server->getServerPort();
    }

    bool Served::waitForViewer(double seconds) const
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        while (std::chrono::steady_clock::now() < end)
        {
            if (m_server->m_server != ZV_NULL && m_server->m_server->canRead())
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return false;
    }

    bool Served::runsStatistics() const
    {
        // By the tag taken when the server registered its processes: a name's look-up locks the factory.
        if (m_statisticsTag < 0)
            return false;
        for (const zvVisualDebuggerClient& client : m_server->m_clients)
            for (zvProcess* p : client.m_processHandler->m_processList)
                if (p->getProcessTag() == m_statisticsTag)
                    return true;
        return false;
    }

    void Served::step(int step, int active, float meanSpeed)
    {
        // The text and frame go only to viewers that turned "Debug Display" on, the timers only to "Statistics".
        zvDebugDisplay* display = zvDebugDisplay::getInstancePtr();
        if (display != ZV_NULL && display->getNumDebugDisplayHandlers() > 0)
        {
            char text[128];
            std::snprintf(text, sizeof(text), "step %d, active %d, mean speed %.4f m/s", step, active,
                          double(meanSpeed));
            const int tag = zvDebugDisplayProcess::s_tag;
            display->displayText(text, 0xFFFFFFFF, 0, tag);
            display->displayFrame(zvTransformf::getIdentity(), 2.0f, 0, tag);
        }
        if (runsStatistics())
            m_context->syncTimers();
        ++s_servingStep;
        m_server->step(1000.0f / 60.0f);
    }
} // namespace zvBoxPile
