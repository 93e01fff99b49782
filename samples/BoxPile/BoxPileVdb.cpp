#include "BoxPileVdb.h"
#include "BoxPileScene.h"

#include <Common/Base/Container/Array/zvInplaceArray.h>
#include <Common/Base/System/Io/Socket/zvSocket.h>
#include <Common/Base/Types/Color/zvColor.h>
#include <Common/Visualize/Shape/zvDisplayShapes.h>
#include <Common/Visualize/zvDebugDisplay.h>
#include <Common/Visualize/zvDebugDisplayHandler.h>
#include <Common/Visualize/zvDebugDisplayProcess.h>
#include <Common/Visualize/zvProcess.h>
#include <Common/Visualize/zvProcessFactory.h>
#include <Common/Visualize/zvVisualDebugger.h>
#include <Common/Serialize/Util/zvBuiltinTypeRegistry.h>
#include <Rigidsim/Dynamics/Entity/zvpRigidBody.h>
#include <Rigidsim/Dynamics/Registration/zvpDynamicsReflection.h>
#include <Rigidsim/Dynamics/World/zvpWorld.h>

#include <chrono>
#include <cstdio>
#include <cstring>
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

        /// One client's view of the bodies: a box each, moved when its transform changed.
        class ShapesProcess : public zvReferencedObject, public zvProcess
        {
        public:
            ShapesProcess() : zvProcess(true) {}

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
                add(s_scene->m_ground, zvVector4f(100.0f, 0.5f, 100.0f), 0xFF707878);
                for (size_t i = 0; i < s_scene->m_boxes.size(); ++i)
                    add(s_scene->m_boxes[i], zvVector4f(0.5f, 0.5f, 0.5f), zvColor::getPaletteColor(int(i % 7) + 1));
                s_scene->m_world->unmarkForRead();
            }

            void step(float) override
            {
                if (s_scene == ZV_NULL || m_displayHandler == ZV_NULL)
                    return;
                m_transforms.clear();
                m_ids.clear();
                s_scene->m_world->markForRead();
                for (size_t i = 0; i < s_scene->m_boxes.size(); ++i)
                {
                    const zvpRigidBody* body = s_scene->m_boxes[i];
                    // A sleeping body's transform does not change, so it costs a comparison only.
                    float now[16];
                    body->getTransform().get4x4ColumnMajor(now);
                    float* sent = &m_sent[(i + 1) * 16];
                    if (std::memcmp(now, sent, sizeof(now)) == 0)
                        continue;
                    std::memcpy(sent, now, sizeof(now));
                    m_transforms.push_back(body->getTransform());
                    m_ids.push_back(idOf(body));
                }
                s_scene->m_world->unmarkForRead();
                if (!m_ids.empty())
                    m_displayHandler->updateGeometries(m_transforms.data(), m_ids.data(), int(m_ids.size()), s_tag);
            }

            static inline int s_tag = 0;

        private:
            void add(const zvpRigidBody* body, const zvVector4f& halfExtents, zvUint32 color)
            {
                zvDisplayBox* box = new zvDisplayBox(halfExtents);
                zvInplaceArray<zvDisplayGeometry*, 1> list;
                list.pushBack(box);
                m_displayHandler->addGeometry(list, body->getTransform(), idOf(body), s_tag, 0,
                                              zvGeometry::GEOMETRY_STATIC);
                m_displayHandler->setGeometryColor(color, idOf(body), s_tag);
                box->removeReference();
                list.clearAndDeallocate();
                float sent[16];
                body->getTransform().get4x4ColumnMajor(sent);
                m_sent.insert(m_sent.end(), sent, sent + 16);
            }

            /// The transform last sent per body, the ground first.
            std::vector<float> m_sent;
            std::vector<zvTransformf> m_transforms;
            std::vector<zvDisplayId> m_ids;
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
        if (m_server->getCurrentProcessByName("Statistics") != ZV_NULL)
            m_context->syncTimers();
        m_server->step(1000.0f / 60.0f);
    }
} // namespace zvBoxPile
