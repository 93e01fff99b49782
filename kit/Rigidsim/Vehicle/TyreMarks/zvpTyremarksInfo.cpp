/*
 * Turns each wheel's skid energy and contact point into a pair of mark edges and stores them in
 * that wheel's ring, overwriting the oldest pair. The rings are filled with blank points at
 * construction, so a reader gets the full number of points from the start. Updates write at the
 * ring's current position, and the strip query unrolls the ring from there, oldest first.
 */
#include <Rigidsim/Vehicle/TyreMarks/zvpTyremarksInfo.h>

#include <Common/Base/System/Error/zvError.h>
#include <Rigidsim/Vehicle/zvpVehicleInstance.h>

// setNumPoints has to follow before points are added or read, since both take a remainder by the
// count.
zvpTyremarksWheel::zvpTyremarksWheel() : m_currentPosition(0), m_numPoints(0) {}

void zvpTyremarksWheel::setNumPoints(int numPoints)
{
    ZV_ASSERT(0x6203F15D, numPoints > 0, "num_points > 0");
    // Every position is taken modulo the count.
    if (numPoints < 1)
        numPoints = 1;
    m_numPoints = numPoints;
    m_currentPosition = 0;
    zvpTyremarkPoint zero;
    zero.m_pointLeft.setZero();
    zero.m_pointRight.setZero();
    for (int i = 0; i < numPoints; i++)
        m_tyremarkPoints.pushBack(zero);
}

const zvpTyremarkPoint& zvpTyremarksWheel::getTyremarkPoint(int i) const
{
    // With 4 points and position 1, i = 0 reads slot 1, the oldest, and i = 3 reads slot 0, the
    // newest.
    return m_tyremarkPoints[(i + m_currentPosition) % m_numPoints];
}

void zvpTyremarksWheel::addTyremarkPoint(const zvpTyremarkPoint& point)
{
    // The newest point. Adding the count first keeps the index from going negative: position 0 of
    // 4 gives slot 3.
    const int prev = (m_currentPosition + m_numPoints - 1) % m_numPoints;
    // One blank point is still stored after a mark and ends it; dropping the rest keeps driving
    // without skids from pushing old marks out of the ring.
    if (point.getTyremarkStrength() == 0.0f && m_tyremarkPoints[prev].getTyremarkStrength() == 0.0f)
        return;
    m_tyremarkPoints[m_currentPosition] = point;
    m_currentPosition = (m_currentPosition + 1) % m_numPoints;
}

zvpTyremarksInfo::zvpTyremarksInfo(const zvpVehicleData& data, int numPoints)
    : m_minTyremarkEnergy(0.0f), m_maxTyremarkEnergy(0.0f)
{
    for (int i = 0; i < data.m_numWheels; i++)
    {
        zvpTyremarksWheel* wheel = new zvpTyremarksWheel;
        wheel->setNumPoints(numPoints);
        m_tyremarksWheel.pushBack(wheel);
    }
}

zvpTyremarksInfo::~zvpTyremarksInfo()
{
    // Releases the rings that the constructor created.
    for (zvpTyremarksWheel* wheel : m_tyremarksWheel)
        wheel->removeReference();
}

void zvpTyremarksInfo::updateTyremarksInfo(zvReal dt, const zvpVehicleInstance* vehicle)
{
    const zvpRigidBody* chassis = vehicle->getChassis();
    zvVector4f d, right;
    d.setMul(chassis->getLinearVelocity(), zvSimdReal(dt));
    right.setRotatedDir(chassis->getTransform().getRotation(), vehicle->m_data->m_chassisOrientation.getColumn<2>());
    const zvSimdReal range = zvSimdReal(m_maxTyremarkEnergy - m_minTyremarkEnergy);
    // The rings were sized from the vehicle data at construction, so the smaller count keeps both
    // arrays in range.
    const int numWheels =
        vehicle->getNumWheels() < m_tyremarksWheel.getSize() ? vehicle->getNumWheels() : m_tyremarksWheel.getSize();
    for (int i = 0; i < numWheels; i++)
    {
        const zvpVehicleInstance::WheelInfo& wheel = vehicle->m_wheelsInfo[i];
        const zvReal e = wheel.m_skidEnergyDensity - m_minTyremarkEnergy;
        zvReal s = 0.0f;
        if (e > 0.0f)
        {
            // With limits 10 and 110, an energy of 60 gives 255 * 50 / 100 = 127.5; energies above
            // 110 are held at 255.
            s = (zvSimdReal(255.0f * e) * range.reciprocal()).getReal();
            s = s < 255.0f ? s : 255.0f;
        }
        zvVector4f c, halfWidth;
        // Lifts the mark 0.05 off the surface along the contact normal, then carries it along by
        // the chassis's movement over dt.
        c.setAddMul(wheel.m_contactPoint.getPosition(), wheel.m_contactPoint.getSeparatingNormal(), zvSimdReal(0.05f));
        c.add(d);
        halfWidth.setMul(right, zvSimdReal(0.5f * vehicle->m_data->m_wheelParams[i].m_width));
        zvpTyremarkPoint p;
        p.m_pointLeft.setSub(c, halfWidth);
        p.m_pointRight.setAdd(c, halfWidth);
        p.m_pointLeft.setW(zvSimdReal(s));
        // The blank-point test reads the strength from the right point, so this lane has to be set
        // before the point is added.
        p.m_pointRight.setW(zvSimdReal(s));
        m_tyremarksWheel[i]->addTyremarkPoint(p);
    }
}

void zvpTyremarksInfo::getWheelTyremarksStrips(const zvpVehicleInstance*, int wheel, zvpTyremarkPoint* pointsOut) const
{
    const zvpTyremarksWheel* w = m_tyremarksWheel[wheel];
    // Blank points are copied too, so the whole output is written.
    for (int i = 0; i < w->m_numPoints; i++)
        pointsOut[i] = w->getTyremarkPoint(i);
}
