#include <Orvex/vZentovAi/vZentovAiDisplay.h>

#include <Orvex/vZentov/vZentovPhysics.h>

namespace
{
    zvvVec3 toEngine(const zvVector4f& v)
    {
        constexpr float s = vZentovConversionUtils::m_cachedZentov2OrvexScale;
        return {v.getComponent<0>() * s, v.getComponent<1>() * s, v.getComponent<2>() * s};
    }
} // namespace

zvResult vZentovAiDisplay::displayLine(const zvVector4f& start, const zvVector4f& end, Color color, int, int)
{
    m_drawing.lines.push_back({toEngine(start), toEngine(end), color});
    return ZV_SUCCESS;
}

zvResult vZentovAiDisplay::displayTriangle(const zvVector4f& a, const zvVector4f& b, const zvVector4f& c, Color color,
                                           int, int)
{
    m_drawing.triangles.push_back({toEngine(a), toEngine(b), toEngine(c), color});
    return ZV_SUCCESS;
}
