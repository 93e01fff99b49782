// Inline: the splitter evaluates these for every candidate split of every sweep.

inline zvReal zvpTazuCostFunction::calcNormaliser(const zvpPlaneRightParams& p) const
{
    if (p.m_depth < p.m_balanceDepthLimit)
    {
        const zvReal ext = p.m_hi - p.m_lo;
        const zvReal e = ext + zvMin2(m_params.m_shallowExtentPadding, ext);
        return e <= 0.0f ? 3.4028202e37f : 1.0f / e;
    }
    return p.m_invExt;
}

inline zvReal zvpTazuCostFunction::calcOffsetCost(zvReal t) const
{
    const zvReal t2 = t * t;
    const zvReal t4 = t2 * t2;
    return (3.0f * t4 + 2.9f * t2 + 1500.0f * t4 * t4) * m_params.m_weightPlaneOffset;
}

inline zvReal zvpTazuCostFunction::calcRightPlaneCost(const zvpPlaneRightParams& p, zvReal normaliser) const
{
    const zvReal t = normaliser * (p.m_G - (p.m_lo + p.m_hi) * 0.5f);
    return t < 0.0f ? 0.0f : calcOffsetCost(t);
}

inline zvReal zvpTazuCostFunction::calcLeftPlaneCost(const zvpPlanesParams& p, zvReal normaliser) const
{
    const zvReal t = normaliser * (p.m_L - (p.m_lo + p.m_hi) * 0.5f);
    return t > 0.0f ? 0.0f : calcOffsetCost(t);
}

inline zvReal zvpTazuCostFunction::calcImbalanceCost(const zvpPlanesParams& p) const
{
    const zvReal b = zvReal(std::abs(p.m_numLeft - p.m_numRight)) * p.m_invN;
    if (p.m_depth < p.m_balanceDepthLimit)
    {
        const zvReal x = (b - 0.75f) * 6.0f;
        if (x < 0.0f)
            return 0.0f;
        const zvReal x2 = x * x;
        return x2 * x2 * m_params.m_weightImbalance;
    }
    const zvReal b2 = b * b;
    const zvReal b4 = b2 * b2;
    return b4 * b4 * m_params.m_weightImbalance;
}

inline zvReal zvpTazuCostFunction::calcSplitCountCost(const zvpPlanesParams& p) const
{
    return zvReal(p.m_k) * p.m_invN * 5.0f * m_params.m_weightSplitCount;
}

inline zvReal zvpTazuCostFunction::calcOverlapCost(const zvpPlanesParams& p) const
{
    return (p.m_L - p.m_G) * p.m_invExt * m_params.m_weightChildOverlap;
}

inline zvReal zvpTazuCostFunction::calcKeyRangeCost(const zvpPlaneRightParams& p) const
{
    return (p.m_maxId - p.m_minId) < 16u ? m_params.m_weightKeyRange * -0.03f : 0.0f;
}

inline zvReal zvpTazuCostFunction::calcPlaneRightCost(const zvpPlaneRightParams& p, zvReal normaliser) const
{
    return getPlaneCost(p) + calcRightPlaneCost(p, normaliser) + calcKeyRangeCost(p);
}

inline zvReal zvpTazuCostFunction::calcPlanesCost(const zvpPlanesParams& p, zvReal normaliser) const
{
    return calcLeftPlaneCost(p, normaliser) + calcImbalanceCost(p) + calcSplitCountCost(p) + calcOverlapCost(p);
}
