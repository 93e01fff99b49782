#pragma once

// Listeners that record what phantoms tell them, for the phantom tests.

#include <Rigidsim/Dynamics/Phantom/zvpPhantom.h>
#include <Rigidsim/Dynamics/World/Listener/zvpPhantomListener.h>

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
} // namespace zvTest
