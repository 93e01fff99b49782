#pragma once

// Per wheel a ring of the most recent tyre-mark segments: points left and
// right of the wheel's contact, their strength (0..255, in the fourth lane)
// derived from the wheel's skid energy. Optional on a vehicle.

#include <Common/Base/Container/Array/zvArray.h>
#include <Common/Base/Math/Vector/zvVector4f.h>
#include <Common/Base/Object/zvReferencedObject.h>
#include <Common/Base/Reflection/zvFinishInPlace.h>

class zvpVehicleData;
class zvpVehicleInstance;

struct zvpTyremarkPoint
{
    ZV_DECLARE_CLASS_ALLOCATOR(zvpTyremarkPoint);

    /// Strength in w.
    zvVector4f m_pointLeft;
    zvVector4f m_pointRight;

    ZV_FORCE_INLINE zvReal getTyremarkStrength() const { return m_pointRight.getComponent<3>(); }
};

class zvpTyremarksWheel : public zvReferencedObject
{
public:
    ZV_DECLARE_REFERENCED_CLASS_ALLOCATOR(zvpTyremarksWheel)

    zvpTyremarksWheel();

    /// A ring holds at least one point: a count below 1 is reported and gives one.
    void setNumPoints(int numPoints);
    /// i = 0 is the oldest point.
    const zvpTyremarkPoint& getTyremarkPoint(int i) const;
    /// A point of strength 0 after another of strength 0 is not stored.
    void addTyremarkPoint(const zvpTyremarkPoint& point);

    /// The slot the next point goes to, also the oldest point.
    int m_currentPosition;
    int m_numPoints;
    zvArray<zvpTyremarkPoint> m_tyremarkPoints;
};

class zvpTyremarksInfo : public zvReferencedObject
{
public:
    ZV_DECLARE_REFERENCED_CLASS_ALLOCATOR(zvpTyremarksInfo)

    /// One ring of numPoints per wheel of the data.
    zvpTyremarksInfo(const zvpVehicleData& data, int numPoints);
    /// Over loaded bytes: members are left to the loader.
    explicit zvpTyremarksInfo(zvFinishFlag) {}
    ~zvpTyremarksInfo() override;

    /// Adds a point per wheel after the vehicle has been simulated.
    virtual void updateTyremarksInfo(zvReal deltaTime, const zvpVehicleInstance* vehicle);
    /// The wheel's points from the oldest; pointsOut holds m_numPoints records.
    virtual void getWheelTyremarksStrips(const zvpVehicleInstance* vehicle, int wheel,
                                         zvpTyremarkPoint* pointsOut) const;

    /// Skid energy of strength 0.
    zvReal m_minTyremarkEnergy;
    /// Skid energy of strength 255.
    zvReal m_maxTyremarkEnergy;
    zvArray<zvpTyremarksWheel*> m_tyremarksWheel;
};
