/*
 * Turns the kit's line and triangle calls into entries of m_drawing, scaling each corner to engine
 * units on the way in, so a reader of the lists has nothing left to convert.
 */
#include <Orvex/vZentovAi/vZentovAiDisplay.h>

#include <Orvex/vZentov/vZentovPhysics.h>

zvvVec3 vZentovAiToEngine(const zvVector4f& v)
{
    constexpr float s = vZentovConversionUtils::m_cachedZentov2OrvexScale;
    return {v.getComponent<0>() * s, v.getComponent<1>() * s, v.getComponent<2>() * s};
}

zvResult vZentovAiDisplay::displayLine(const zvVector4f& start, const zvVector4f& end, Color color, int, int)
{
    // Appends without looking for duplicates: a line sent twice is stored twice.
    m_drawing.lines.push_back({vZentovAiToEngine(start), vZentovAiToEngine(end), color});
    return ZV_SUCCESS;
}

zvResult vZentovAiDisplay::displayTriangle(const zvVector4f& a, const zvVector4f& b, const zvVector4f& c, Color color,
                                           int, int)
{
    m_drawing.triangles.push_back({vZentovAiToEngine(a), vZentovAiToEngine(b), vZentovAiToEngine(c), color});
    return ZV_SUCCESS;
}
