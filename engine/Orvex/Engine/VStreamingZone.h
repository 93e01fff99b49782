#pragma once

// The scene's streaming zones: a box of the level with the entities that
// stand in it and the UID of the nav-mesh section that comes with it. The
// entities stay resident; the section comes and goes by the zone's schedule.

#include <Orvex/Engine/OrvEntity.h>

#include <memory>
#include <vector>

class VStreamingZone
{
public:
    /// From this frame on the zone's section is loaded (true) or not (false).
    struct ScheduleEntry
    {
        int frame;
        bool resident;
    };

    VStreamingZone(unsigned uid, const zvvVec3& boxMin, const zvvVec3& boxMax);

    /// The section UID, the zone's number; > 0.
    unsigned GetUid() const { return m_uid; }
    /// The zone's box, engine units.
    const zvvVec3& GetBoxMin() const { return m_boxMin; }
    const zvvVec3& GetBoxMax() const { return m_boxMax; }

    void AddEntity(OrvBaseEntity_cl* entity) { m_entities.push_back(entity); }
    const std::vector<OrvBaseEntity_cl*>& GetEntities() const { return m_entities; }

    /// Entries in increasing frame order; an entry out of order is ignored.
    void AddScheduleEntry(int frame, bool resident);
    const std::vector<ScheduleEntry>& GetSchedule() const { return m_schedule; }
    /// Whether the section is loaded in the frame: the last entry at or before it, else not.
    bool IsResidentAt(int frame) const;

private:
    unsigned m_uid;
    zvvVec3 m_boxMin, m_boxMax;
    std::vector<OrvBaseEntity_cl*> m_entities;
    std::vector<ScheduleEntry> m_schedule;
};

/// The loaded scene's zones, in creation order; they go with the scene's entities.
class VStreamingZones
{
public:
    /// A new zone; null, with a failed run, for a UID of 0 or one another zone has, or an empty or
    /// non-finite box.
    static VStreamingZone* Create(unsigned uid, const zvvVec3& boxMin, const zvvVec3& boxMax);
    static const std::vector<std::unique_ptr<VStreamingZone>>& GetAll();
    static void Clear();
};
