#pragma once

// User code the world runs once per step on its island, before the solver:
// springs, motors, vehicles, controllers. The world keeps an added action in
// the island of its entities, so an action ties them into one island.

#include <Common/Base/Container/Array/zvArray.h>
#include <Common/Base/Container/String/zvStringPtr.h>
#include <Common/Base/Math/Types/zvStepInfo.h>
#include <Common/Base/Object/zvReferencedObject.h>
#include <Common/Base/Reflection/zvFinishInPlace.h>

class zvpEntity;
class zvpPhantom;
class zvpSimulationIsland;
class zvpWorld;

class zvpAction : public zvReferencedObject
{
public:
    ZV_DECLARE_REFERENCED_CLASS_ALLOCATOR(zvpAction)

    explicit zvpAction(zvUlong userData = 0);
    /// For an action loaded in place: the loader keeps every stored byte.
    explicit zvpAction(zvFinishFlag) {}
    ~zvpAction() override;

    virtual void applyAction(const zvStepInfo& stepInfo) = 0;
    /// Appends without clearing, null entities included.
    virtual void getEntities(zvArray<zvpEntity*>& entitiesOut) = 0;
    /// Appends nothing.
    virtual void getPhantoms(zvArray<zvpPhantom*>& phantomsOut);
    /// One of the action's entities is leaving the world.
    virtual void entityRemovedCallback(zvpEntity* entity) = 0;
    /// The copy over other entities and phantoms, given in the order getEntities and getPhantoms report.
    virtual zvpAction* clone(const zvArray<zvpEntity*>& newEntities, const zvArray<zvpPhantom*>& newPhantoms) const = 0;

    ZV_FORCE_INLINE zvpWorld* getWorld() const { return m_world; }
    ZV_FORCE_INLINE zvpSimulationIsland* getSimulationIsland() const { return m_island; }
    ZV_FORCE_INLINE zvUlong getUserData() const { return m_userData; }
    ZV_FORCE_INLINE void setUserData(zvUlong data) { m_userData = data; }
    ZV_FORCE_INLINE const char* getName() const { return m_name.cString(); }
    ZV_FORCE_INLINE void setName(const char* name) { m_name = name; }

public:
    /// Set and cleared by the world's add and remove operations; not stored.
    zvpWorld* m_world;
    zvpSimulationIsland* m_island;
    zvUlong m_userData;
    zvStringPtr m_name;
};
