#pragma once

// Turning results found for the swapped pair (B, A) back into results for
// (A, B): points move from B's surface to A's and their normals reverse; GSK
// caches exchange their two sides. The collectors live on the caller's stack.

#include <Rigidsim/Collide/Agent/Query/zvpCdBodyPairCollector.h>
#include <Rigidsim/Collide/Shape/Query/zvpCdPointCollector.h>

struct zvpGskCache;
struct zvpProcessCdPoint;
struct zvpLinearCastCollisionInput;
class zvpCdBody;

namespace zvpSymmetricAgentFlip
{
    /// Position moved by normal times distance, normal xyz negated, distance kept.
    void flipContactPoint(zvContactPoint& point);
    /// Exchanges A's and B's vertex ids, dimensions and dimension limits; applying it twice restores the cache.
    void flipGskCache(zvpGskCache& cache);
    /// Flips the points from first up to end.
    void flipProcessCdPoints(zvpProcessCdPoint* first, zvpProcessCdPoint* end);
    /// Runs the static cast of the swapped pair (B along the reversed path) and turns its hits back.
    void linearCastSwapped(void (*cast)(const zvpCdBody&, const zvpCdBody&, const zvpLinearCastCollisionInput&,
                                        zvpCdPointCollector&, zvpCdPointCollector*),
                           const zvpCdBody& bodyA, const zvpCdBody& bodyB, const zvpLinearCastCollisionInput& input,
                           zvpCdPointCollector& castCollector, zvpCdPointCollector* startCollector);
} // namespace zvpSymmetricAgentFlip

class zvpSymmetricAgentFlipCollector : public zvpCdPointCollector
{
public:
    explicit zvpSymmetricAgentFlipCollector(zvpCdPointCollector& parent) : m_parent(parent) {}
    void addCdPoint(const zvpCdPoint& point) override;

    zvpCdPointCollector& m_parent;
};

class alignas(16) zvpSymmetricAgentFlipCastCollector : public zvpCdPointCollector
{
public:
    /// path is the caller's unreversed cast path.
    zvpSymmetricAgentFlipCastCollector(const zvVector4f& path, zvpCdPointCollector& parent)
        : m_path(path), m_parent(parent)
    {
    }
    void addCdPoint(const zvpCdPoint& point) override;

    zvVector4f m_path;
    zvpCdPointCollector& m_parent;
};

class zvpSymmetricAgentFlipBodyCollector : public zvpCdBodyPairCollector
{
public:
    explicit zvpSymmetricAgentFlipBodyCollector(zvpCdBodyPairCollector& parent) : m_parent(parent) {}
    void addCdBodyPair(const zvpCdBody& bodyA, const zvpCdBody& bodyB) override;

    zvpCdBodyPairCollector& m_parent;
};
