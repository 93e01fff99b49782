#pragma once

// How the splitter scores a candidate pair of split bounds on one direction.

#include <Common/Base/Object/zvReferencedObject.h>
#include <Rigidsim/Internal/Collide/Tazu/Builder/zvpTazuCompilerPrimitive.h>

#include <cmath>

class zvpTazuCostFunction : public zvReferencedObject
{
public:
    ZV_DECLARE_REFERENCED_CLASS_ALLOCATOR(zvpTazuCostFunction)

    struct zvpTazuSplitCostParams
    {
        zvReal m_weightSplitCount = 1.0f;
        zvReal m_weightChildOverlap = 1.0f;
        zvReal m_weightImbalance = 1.0f;
        zvReal m_weightPlaneOffset = 1.0f;
        /// Reward for splits over a narrow range of keys.
        zvReal m_weightKeyRange = 1.0f;
        zvReal m_shallowExtentPadding = 0.5f;
    };

    /// The inputs that depend only on the right child's lower bound G.
    struct zvpPlaneRightParams
    {
        zvInt32 m_depth;
        zvInt32 m_balanceDepthLimit;
        zvReal m_lo;
        zvReal m_hi;
        /// 1 / (hi - lo), or 1 when hi - lo < 0.001.
        zvReal m_invExt;
        /// Primitives left of the cut.
        zvInt32 m_numLeft;
        zvReal m_invN;
        zvReal m_G;
        const zvpTazuSplittingPlaneDirection* m_plane;
        zvUint32 m_minId;
        zvUint32 m_maxId;
    };

    struct zvpPlanesParams : public zvpPlaneRightParams
    {
        /// Primitives duplicated.
        zvInt32 m_k;
        /// Primitives right of the cut, duplicates included.
        zvInt32 m_numRight;
        zvReal m_L;
    };

    explicit zvpTazuCostFunction(const zvpTazuSplitCostParams& params) : m_params(params) {}

    /// Scale for plane offsets, padded near the top of the tree. Depends only on
    /// the depth and the range, so one sweep computes it once.
    zvReal calcNormaliser(const zvpPlaneRightParams& p) const;
    zvReal calcOffsetCost(zvReal t) const;
    zvReal calcRightPlaneCost(const zvpPlaneRightParams& p) const { return calcRightPlaneCost(p, calcNormaliser(p)); }
    zvReal calcRightPlaneCost(const zvpPlaneRightParams& p, zvReal normaliser) const;
    zvReal calcLeftPlaneCost(const zvpPlanesParams& p) const { return calcLeftPlaneCost(p, calcNormaliser(p)); }
    zvReal calcLeftPlaneCost(const zvpPlanesParams& p, zvReal normaliser) const;
    zvReal calcImbalanceCost(const zvpPlanesParams& p) const;
    zvReal calcSplitCountCost(const zvpPlanesParams& p) const;
    zvReal calcOverlapCost(const zvpPlanesParams& p) const;
    zvReal getPlaneCost(const zvpPlaneRightParams& p) const { return p.m_plane ? p.m_plane->m_cost : 0.0f; }
    zvReal calcKeyRangeCost(const zvpPlaneRightParams& p) const;
    /// Direction cost + right plane offset + key-range reward.
    zvReal calcPlaneRightCost(const zvpPlaneRightParams& p) const { return calcPlaneRightCost(p, calcNormaliser(p)); }
    zvReal calcPlaneRightCost(const zvpPlaneRightParams& p, zvReal normaliser) const;
    /// Left plane offset + imbalance + duplicates + overlap.
    zvReal calcPlanesCost(const zvpPlanesParams& p) const { return calcPlanesCost(p, calcNormaliser(p)); }
    zvReal calcPlanesCost(const zvpPlanesParams& p, zvReal normaliser) const;

    zvpTazuSplitCostParams m_params;
};

#include <Rigidsim/Internal/Collide/Tazu/Builder/Splitter/zvpTazuCostFunction.inl>
