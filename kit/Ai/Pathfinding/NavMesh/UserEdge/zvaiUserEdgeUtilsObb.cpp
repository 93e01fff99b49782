/*
 * Turns a segment and an up vector into a thin oriented box and recovers the segment from such a
 * box. The first direction stores half the segment's length, the length of up and a tiny thickness
 * as half extents. The way back cannot rely on that order, so it ranks the axes by size and lets
 * the up vector decide which of the two larger ones is the segment. The setup holds one box for
 * each side of an edge and fills both with the same up vector.
 */
#include <Ai/Pathfinding/NavMesh/UserEdge/zvaiUserEdgeUtils.h>

#include <cmath>

namespace
{
    zvReal dot3(const zvVector4f& a, const zvVector4f& b)
    {
        return a.getComponent<0>() * b.getComponent<0>() + a.getComponent<1>() * b.getComponent<1>() +
               a.getComponent<2>() * b.getComponent<2>();
    }

    zvVector4f scaled(const zvVector4f& v, zvReal s)
    {
        return zvVector4f(v.getComponent<0>() * s, v.getComponent<1>() * s, v.getComponent<2>() * s, 0.0f);
    }

    zvVector4f normalised(const zvVector4f& v)
    {
        const zvReal len = std::sqrt(dot3(v, v));
        // A zero vector comes back as zero, so no division by zero takes place.
        return len > 0.0f ? scaled(v, 1.0f / len) : zvVector4f(0.0f, 0.0f, 0.0f, 0.0f);
    }

    /// Index of the largest |e[i]| among the lanes not excluded; ties go to the highest index.
    int largestAxis(const zvReal e[3], int excluded)
    {
        // Passing -1 as excluded rules out no lane. With e = {1, 1, 1} the first search gives 2,
        // and a second one excluding 2 gives 1.
        int best = -1;
        for (int i = 0; i < 3; ++i)
        {
            if (i != excluded && (best < 0 || std::fabs(e[i]) >= std::fabs(e[best])))
            {
                best = i;
            }
        }
        return best;
    }
} // namespace

zvaiUserEdgeUtils::Obb::Obb() : m_halfExtents(0.0f, 0.0f, 0.0f, 0.0f)
{
    m_transform.setIdentity();
}

void zvaiUserEdgeUtils::Obb::setFromSegment(const zvVector4f& p, const zvVector4f& q, const zvVector4f& up)
{
    zvVector4f d;
    d.setSub(q, p);
    const zvVector4f u = normalised(d);
    zvVector4f side;
    side.setCross(u, up);
    zvRotationf rotation;
    rotation.setColumns(u, normalised(up), normalised(side));
    zvVector4f centre;
    centre.setAdd(p, q);
    m_transform.set(rotation, scaled(centre, 0.5f));
    // For p = (0,0,0), q = (4,0,0) and up = (0,0,1) the centre is (2,0,0) and the half extents are
    // 2, 1 and the tiny thickness. The box reaches the full length of up both above and below the
    // segment.
    m_halfExtents = zvVector4f(std::sqrt(dot3(d, d)) * 0.5f, std::sqrt(dot3(up, up)), 1.1920929e-07f, 0.0f);
}

void zvaiUserEdgeUtils::Obb::getSegment(const zvVector4f& up, zvVector4f& h0, zvVector4f& h1, zvVector4f& s0,
                                        zvVector4f& s1) const
{
    const zvReal e[3] = {m_halfExtents.getComponent<0>(), m_halfExtents.getComponent<1>(),
                         m_halfExtents.getComponent<2>()};
    const int longAxis = largestAxis(e, -1);
    const int middleAxis = largestAxis(e, longAxis);
    // The three indices sum to 3, so taking away the two found leaves the last one.
    const int thinAxis = 3 - longAxis - middleAxis;
    ZV_ASSERT(0x7966C3D1, 0.75f * std::fabs(e[middleAxis]) > std::fabs(e[thinAxis]),
              "OBB for zvaiUserEdgeUtils isn't very thin!");
    zvVector4f ends[2][2];
    zvReal across[2];
    const int axes[2] = {longAxis, middleAxis};
    for (int k = 0; k < 2; ++k)
    {
        const zvVector4f arm = scaled(m_transform.getRotation().getColumn(axes[k]), e[axes[k]]);
        ends[k][0].setSub(m_transform.getTranslation(), arm);
        ends[k][1].setAdd(m_transform.getTranslation(), arm);
        zvVector4f d;
        d.setSub(ends[k][1], ends[k][0]);
        zvVector4f flat;
        // Removes the part of d along up, which needs up to be of unit length. What remains is the
        // axis's level span.
        flat.setSub(d, scaled(up, dot3(d, up)));
        across[k] = dot3(flat, flat);
    }
    // The segment is the axis with the larger level span, not simply the longer one: a box of half
    // extents 0.5 along x and 1 along a vertical up spans 1 and 0, so x wins. A tie goes to the
    // longest axis.
    const int seg = across[1] > across[0] ? 1 : 0;
    s0 = ends[seg][0];
    s1 = ends[seg][1];
    h0 = ends[1 - seg][0];
    h1 = ends[1 - seg][1];
}

zvaiUserEdgeUtils::UserEdgeSetup::UserEdgeSetup()
    : m_userDataA(0), m_userDataB(0), m_costAtoB(-1.0f), m_costBtoA(-1.0f), m_worldUpA(0.0f, 0.0f, 0.0f, 0.0f),
      m_worldUpB(0.0f, 0.0f, 0.0f, 0.0f), m_direction(USER_EDGE_BIDIRECTIONAL), m_space(USER_EDGE_SPACE_WORLD),
      m_forceAlign(true)
{
}

void zvaiUserEdgeUtils::UserEdgeSetup::setFromSegments(const zvVector4f& a0, const zvVector4f& a1, const zvVector4f& b0,
                                                       const zvVector4f& b1, const zvVector4f& up)
{
    m_obbA.setFromSegment(a0, a1, up);
    m_obbB.setFromSegment(b0, b1, up);
    // The boxes take up at its given length, which becomes their height, while the stored world up
    // is normalised here because setWorldUp keeps what it is given. An up of (0,0,2) gives a half
    // height of 2 and a world up of (0,0,1).
    setWorldUp(normalised(up));
}

void zvaiUserEdgeUtils::UserEdgeSetup::setWorldUp(const zvVector4f& up)
{
    m_worldUpA = up;
    m_worldUpB = up;
}
