/*
 * Keeps the scene's zones in one list and answers whether a zone's section is loaded in a frame.
 * Create checks the UID and the box before the list takes the new zone; schedule entries are added
 * to it afterwards, and their rising frame order is what lets IsResidentAt stop early.
 */
#include <Orvex/Engine/VStreamingZone.h>

#include <Orvex/Engine/OrvEngine.h>

#include <cmath>
#include <string>

namespace
{
    std::vector<std::unique_ptr<VStreamingZone>>& zones()
    {
        static std::vector<std::unique_ptr<VStreamingZone>> all;
        return all;
    }

    bool isFinite(const zvvVec3& v)
    {
        return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
    }
} // namespace

VStreamingZone::VStreamingZone(unsigned uid, const zvvVec3& boxMin, const zvvVec3& boxMax)
    : m_uid(uid), m_boxMin(boxMin), m_boxMax(boxMax)
{
}

void VStreamingZone::AddScheduleEntry(int frame, bool resident)
{
    // An equal frame is dropped as well, so the first entry for a frame stands.
    if (m_schedule.empty() || frame > m_schedule.back().frame)
    {
        m_schedule.push_back({frame, resident});
    }
}

bool VStreamingZone::IsResidentAt(int frame) const
{
    bool resident = false;
    for (const ScheduleEntry& e : m_schedule)
    {
        // With entries {10, true} and {20, false}, frame 15 stops at the second and answers true;
        // frame 5 stops at the first and answers false.
        if (e.frame > frame)
        {
            break;
        }
        resident = e.resident;
    }
    return resident;
}

VStreamingZone* VStreamingZones::Create(unsigned uid, const zvvVec3& boxMin, const zvvVec3& boxMax)
{
    const std::string name = "Zone " + std::to_string(uid);
    if (uid == 0)
    {
        OrvEngine::FailRun("Zone UID 0 refused: section UIDs start at 1");
        return nullptr;
    }
    for (const std::unique_ptr<VStreamingZone>& z : zones())
    {
        if (z->GetUid() == uid)
        {
            OrvEngine::FailRun(name + " refused: another zone has its UID");
            return nullptr;
        }
    }
    if (!isFinite(boxMin) || !isFinite(boxMax) || !(boxMin.x < boxMax.x) || !(boxMin.y < boxMax.y) ||
        !(boxMin.z < boxMax.z))
    {
        OrvEngine::FailRun(name + " refused: its box is empty or not finite");
        return nullptr;
    }
    zones().push_back(std::make_unique<VStreamingZone>(uid, boxMin, boxMax));
    // The list holds pointers, so this address stays valid while the list grows, until Clear.
    return zones().back().get();
}

const std::vector<std::unique_ptr<VStreamingZone>>& VStreamingZones::GetAll()
{
    return zones();
}

void VStreamingZones::Clear()
{
    zones().clear();
}
