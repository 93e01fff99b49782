#pragma once

// Listeners that record what phantoms tell them, for the phantom tests.

#include <Rigidsim/Collide/Shape/Convex/Box/zvpBoxShape.h>
#include <Rigidsim/Dynamics/Phantom/zvpAabbPhantom.h>
#include <Rigidsim/Dynamics/World/Listener/zvpPhantomListener.h>
#include <Support/zvpPhantomTestWorld.h>

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace zvTest
{
    /// Appends "<name>+" or "<name>-" (with "?" when the collidable was absent) to a shared log.
    class RecordingOverlapListener : public zvpPhantomOverlapListener
    {
    public:
        RecordingOverlapListener(std::vector<std::string>& log, std::string name, bool reject = false)
            : m_log(log), m_name(std::move(name)), m_reject(reject)
        {
        }
        void collidableAddedCallback(zvpCollidableAddedEvent& event) override
        {
            m_log.push_back(m_name + "+");
            if (m_reject)
                event.m_result = ZV_COLLIDABLE_REJECT;
        }
        void collidableRemovedCallback(const zvpCollidableRemovedEvent& event) override
        {
            m_log.push_back(m_name + (event.m_wasPresent ? "-" : "-?"));
        }

        std::vector<std::string>& m_log;
        std::string m_name;
        bool m_reject;
    };

    class RecordingPhantomListener : public zvpPhantomListener
    {
    public:
        RecordingPhantomListener(std::vector<std::string>& log, std::string name) : m_log(log), m_name(std::move(name))
        {
        }
        void phantomAddedCallback(zvpPhantom*) override { m_log.push_back(m_name + " added"); }
        void phantomRemovedCallback(zvpPhantom*) override { m_log.push_back(m_name + " removed"); }
        void phantomShapeSetCallback(zvpPhantom*) override { m_log.push_back(m_name + " shape"); }
        void phantomDeletedCallback(zvpPhantom*) override { m_log.push_back(m_name + " deleted"); }

        std::vector<std::string>& m_log;
        std::string m_name;
    };

    /// A new phantom marked for writing by this thread, as the access checks ask of any object outside a world.
    template <typename T, typename... Args> T* newPhantom(Args&&... args)
    {
        T* p = new T(std::forward<Args>(args)...);
        p->markForWrite();
        return p;
    }

    inline zvAabb box(float x0, float y0, float z0, float x1, float y1, float z1)
    {
        return zvAabb(zvVector4f(x0, y0, z0), zvVector4f(x1, y1, z1));
    }
    /// A phantom world, a box shape for its bodies and a log for the recording listeners.
    class PhantomFixture : public ::testing::Test
    {
    protected:
        explicit PhantomFixture(const zvVector4f& halfExtents = zvVector4f(0.5f, 0.5f, 0.5f))
            : m_box(new zvpBoxShape(halfExtents))
        {
        }
        ~PhantomFixture() override { m_box->removeReference(); }

        /// An AABB phantom in the world; the world holds the only reference.
        zvpAabbPhantom* addAabbPhantom(const zvAabb& aabb)
        {
            zvpAabbPhantom* p = newPhantom<zvpAabbPhantom>(aabb);
            m_world->addPhantom(p);
            p->removeReference();
            return p;
        }

        PhantomWorld m_world;
        zvpBoxShape* m_box;
        std::vector<std::string> m_log;
    };
} // namespace zvTest
