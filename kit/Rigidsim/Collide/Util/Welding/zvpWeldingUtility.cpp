/*
 * Encodes the angle between a triangle and its neighbour as one of 31 codes and decides from a
 * contact normal's cosine whether that normal is kept, moved to a limit direction or rejected.
 * initWeldingTable fills a shared static table with one row of cosines and sines per code, and it
 * has to run before getEntry's rows mean anything. With a row, getSector or shouldSnapOneSided
 * classifies the normal, calcSnapVector builds the limit direction and snapCollisionNormal applies
 * it. calcScaledWeldingInfo decodes a triangle's three codes through the same rows and encodes
 * them again after a non-uniform scale.
 */
#include <Rigidsim/Collide/Util/Welding/zvpWeldingUtility.h>

#include <Common/Base/Math/zvMath.h>
#include <Common/Base/Math/Vector/zvVector4Util.h>
#include <Common/Base/System/Error/zvError.h>
#include <Common/Base/Thread/CriticalSection/zvCriticalSection.h>

zvpWeldingUtility::SinCosTableEntry zvpWeldingUtility::s_sinCosTable[zvpWeldingUtility::NUM_ANGLES];

namespace
{
    constexpr double s_pi = 3.14159265358979323846;

    // Computed in double and rounded once, so that sector 15 is exactly 0 and
    // sectors 0 and 30 are exactly -pi and pi in single precision.
    constexpr zvReal sectorAngle(int i)
    {
        // The step is 12 degrees, so code 20 gives 240 - 180 = 60 degrees. Thirty steps have 31
        // bounds, which is why both -pi and pi own a code.
        return zvReal(double(i) * (2.0 * s_pi / 30.0) - s_pi);
    }

    ZV_FORCE_INLINE zvReal cosOf(zvReal x)
    {
        return zvMath::cos(zvSimdReal(x)).getReal();
    }
    ZV_FORCE_INLINE zvReal sinOf(zvReal x)
    {
        return zvMath::sin(zvSimdReal(x)).getReal();
    }
} // namespace

zvReal zvpWeldingUtility::getSectorAngle(int i)
{
    return sectorAngle(i);
}

// With thresholds that are not negative, each row keeps r[0] >= r[2] >= r[3] >= r[4], the order
// getSector needs. The accept pairs depend on the sector angle alone; a and b move only the two
// snap limits.
void zvpWeldingUtility::initWeldingTable(zvReal a, zvReal b)
{
    // Two worlds built at once must not leave a table mixed from both threshold pairs.
    static zvCriticalSection s_fillLock;
    zvCriticalSectionLock lock(&s_fillLock);
    const zvReal pi = zvReal(s_pi);
    for (int i = 0; i < NUM_ANGLES; ++i)
    {
        const zvReal theta = sectorAngle(i);
        SinCosTableEntry& e = s_sinCosTable[i];
        if (theta < 0.0f)
        {
            // Code 10 is -60 degrees, so t is 120 degrees. With a and b both 0.1, the row gets
            // cosSnap0 = cos(0.1) = 0.995, cosSnap1 = cos(1.994) = -0.41 and cosAccept1 = -0.5.
            const zvReal t = pi - zvMath::fabs(theta);
            const zvReal snap = zvMath::max2(t - a, 0.0f);
            e.m_cosAccept0 = 1.0f;
            e.m_sinAccept0 = 0.0f;
            // When b reaches t - a the two snap zones meet: both limits become equal and no cosine
            // falls into REJECT.
            e.m_cosSnap0 = (b < t - a) ? cosOf(b) : cosOf(snap);
            e.m_cosSnap1 = cosOf(snap);
            e.m_cosAccept1 = cosOf(t);
            e.m_sinAccept1 = sinOf(t);
        }
        else
        {
            e.m_cosAccept0 = cosOf(theta);
            e.m_sinAccept0 = sinOf(theta);
            // The cap at pi matters because the cosine rises again beyond it, which would break
            // the descending order of the row.
            e.m_cosSnap0 = cosOf(zvMath::min2(a + theta, pi));
            e.m_cosSnap1 = (a + theta < pi - b) ? cosOf(pi - b) : e.m_cosSnap0;
            e.m_cosAccept1 = -1.0f;
            e.m_sinAccept1 = 0.0f;
        }
    }
}

zvUint16 zvpWeldingUtility::calcWeldingInfo(zvReal angle)
{
    int i = 0;
    // The negated comparison lets a NaN run to the end of the table and reach the range check,
    // instead of stopping at code 0.
    while (i < NUM_ANGLES && !(sectorAngle(i) >= angle))
    {
        ++i;
    }
    // Angles between two sectors round towards zero. 0.3 stops at code 17 (0.419) and steps back
    // to 16 (0.209), while -0.3 stops at code 14 (-0.209) and stays there.
    if (i < NUM_ANGLES && angle > 0.0f && angle != sectorAngle(i))
    {
        --i;
    }
    const bool inRange = (i >= 0) && (i < NUM_ANGLES);
    ZV_ASSERT(0xAF730364, inRange, "(i >= 0) && (i < zvpWeldingUtility::NUM_ANGLES)");
    if (!inRange)
    {
        // Nothing past the last sector can be encoded: the steepest one stands for it.
        i = NUM_ANGLES - 1;
    }
    return zvUint16(i);
}

const zvpWeldingUtility::SinCosTableEntry* zvpWeldingUtility::getEntry(int code)
{
    return (code >= 0 && code < NUM_ANGLES) ? &s_sinCosTable[code] : ZV_NULL;
}

zvpWeldingUtility::SectorType zvpWeldingUtility::getSector(zvReal c, const SinCosTableEntry& r)
{
    // The highest set bit decides, as the limits descend: a cosine at or above r[0] gives mask 15
    // and ACCEPT_0, one below r[4] gives mask 0 and ACCEPT_1.
    static const zvUint8 s_sectors[16] = {ACCEPT_1, SNAP_1,   REJECT,   REJECT,   SNAP_0,   SNAP_0,
                                          SNAP_0,   SNAP_0,   ACCEPT_0, ACCEPT_0, ACCEPT_0, ACCEPT_0,
                                          ACCEPT_0, ACCEPT_0, ACCEPT_0, ACCEPT_0};
    const int mask = (r[4] <= c ? 1 : 0) | (r[3] <= c ? 2 : 0) | (r[2] <= c ? 4 : 0) | (r[0] <= c ? 8 : 0);
    return SectorType(s_sectors[mask]);
}

bool zvpWeldingUtility::shouldSnapOneSided(int weldingType, zvReal c, const SinCosTableEntry& r)
{
    // The enum value doubles as the row index: 0 reads m_cosAccept0 and 4 reads m_cosAccept1.
    const zvReal limit = r[weldingType];
    return (weldingType == WELDING_TYPE_ANTICLOCKWISE) ? (c < limit) : (c > limit);
}

// The edge direction must have unit length and be perpendicular to n. A longer one would enlarge
// only the sine part and so turn the result, which the final normalise cannot undo.
void zvpWeldingUtility::calcSnapVector(const zvVector4f& n, const zvVector4f& e, const SinCosTableEntry& r, int k,
                                       zvVector4f& snapOut)
{
    zvVector4f side;
    side.setCross(e, n);
    zvVector4f s;
    s.setMul(side, zvSimdReal(r[k + 1]));
    s.addMul(n, zvSimdReal(r[k]));
    s.normalize<3>();
    snapOut = s;
}

void zvpWeldingUtility::snapCollisionNormal(const zvVector4f& m, const zvVector4f& e, const zvVector4f& snap,
                                            zvVector4f& out)
{
    // The part along the edge survives and the part across it is turned onto the snap vector. With
    // e = x and snap = y, (0.6, 0.64, 0.48) becomes (0.6, 0.64, 0), normalised to (0.684, 0.730,
    // 0).
    zvVector4f w;
    w.setMul(e, m.dot<3>(e));
    w.addMul(snap, m.dot<3>(snap));
    w.normalize<3>();
    out = w;
}

// The declared values have gaps, so 1 to 3 are replaced just like values above 6.
void zvpWeldingUtility::checkLoadedWeldingType(zvUint8& type, const char* shapeClass)
{
    if (isWeldingType(type))
        return;
    // Every triangle child takes this type; the shape's triangles themselves stay usable.
    ZV_WARN(0x3A7C1E04,
            "Loaded " << shapeClass << " has welding type " << int(type) << "; the default (none) is used.");
    type = zvUint8(WELDING_TYPE_NONE);
}

namespace
{
    /// v normalised, or zero when it has no length.
    ZV_FORCE_INLINE zvVector4f normalised(const zvVector4f& v)
    {
        zvVector4f n = v;
        n.normalize<3, ZV_ACCURACY_FULL, ZV_SQRT_RESULT_ZERO>();
        return n;
    }
} // namespace

zvUint16 zvpWeldingUtility::calcScaledWeldingInfo(const zvVector4f& v0, const zvVector4f& v1, const zvVector4f& v2,
                                                  zvUint16 weldingInfo, int pairOffset, const zvVector4f& scale)
{
    // A uniform scale keeps every angle: re-encoding would only add rounding, which can cross a
    // sector boundary.
    if (scale.getComponent<0>() == scale.getComponent<1>() && scale.getComponent<1>() == scale.getComponent<2>())
        return weldingInfo;
    const zvVector4f* v[3] = {&v0, &v1, &v2};
    zvVector4f edges[3], scaledEdges[3];
    for (int k = 0; k < 3; ++k)
    {
        edges[k].setSub(*v[(k + 1) % 3], *v[k]);
        scaledEdges[k].setMul(edges[k], scale);
    }
    zvVector4f normal;
    normal.setCross(edges[0], edges[1]);
    normal = normalised(normal);
    zvVector4f invScale;
    invScale.setReciprocal<ZV_ACCURACY_FULL, ZV_DIV_RESULT_ZERO>(scale);
    zvVector4f scaledNormal;
    // Normals scale by the reciprocal of what the edges scale by; otherwise they would not stay
    // perpendicular to the scaled triangle.
    scaledNormal.setMul(normal, invScale);
    scaledNormal = normalised(scaledNormal);

    zvUint16 result = 0;
    for (int k = 0; k < 3; ++k)
    {
        // Each edge owns five bits, edge 0 the lowest. Three flat edges, code 15 each, read
        // 0x3DEF.
        const int code = (weldingInfo >> (5 * k)) & 0x1F;
        const SinCosTableEntry* row = getEntry(code);
        if (!row)
        {
            result |= zvUint16(code << (5 * k));
            continue;
        }
        zvVector4f perp;
        perp.setCross(normal, edges[k]);
        perp = normalised(perp);
        zvVector4f dir;
        // Rebuilds the neighbour's direction in the unscaled frame of normal and perp. It is a
        // normal too, so it takes invScale before being measured in the scaled frame.
        dir.setMul(normal, zvSimdReal((*row)[pairOffset]));
        dir.addMul(perp, zvSimdReal((*row)[pairOffset + 1]));
        dir.mul(invScale);
        dir = normalised(dir);
        zvVector4f scaledPerp;
        scaledPerp.setCross(scaledNormal, scaledEdges[k]);
        scaledPerp = normalised(scaledPerp);
        const zvReal angle = zvVector4Util::atan2(dir.dot<3>(scaledPerp), dir.dot<3>(scaledNormal)).getReal();
        ZV_ASSERT(0xAF730363, angle >= -zvReal(s_pi) && angle <= zvReal(s_pi),
                  "(angle[" << k << "] >= -ZV_REAL_PI) && (angle[" << k << "] <= ZV_REAL_PI)");
        result |= zvUint16(calcWeldingInfo(angle) << (5 * k));
    }
    return result;
}
