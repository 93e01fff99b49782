/*
 * Forwards each primitive to one of two sinks, picked anew on each call, so a target keeps nothing
 * between calls but its two fields. With no handler and no process-wide display instance, the
 * primitive is dropped silently and callers need no check of their own. The maths helpers further
 * down touch neither sink; they serve the code that works out what to draw.
 */
#include <Ai/Visualize/Debug/zvaiDebugDrawTarget.h>

#include <Common/Base/Container/String/zvStringBuf.h>

namespace
{
    zvDebugDisplay* globalDisplay()
    {
        return zvDebugDisplay::getInstancePtr();
    }
} // namespace

void zvaiDebugDrawTarget::line(const zvVector4f& a, const zvVector4f& b, zvUint32 color) const
{
    if (m_handler)
        m_handler->displayLine(a, b, color, 0, m_tag);
    else if (zvDebugDisplay* d = globalDisplay())
        d->displayLine(a, b, color, 0, zvDebugDisplay::s_debugDisplayProcessTag);
}

void zvaiDebugDrawTarget::triangle(const zvVector4f& a, const zvVector4f& b, const zvVector4f& c, zvUint32 color) const
{
    if (m_handler)
        m_handler->displayTriangle(a, b, c, color, 0, m_tag);
    else if (zvDebugDisplay* d = globalDisplay())
        d->displayTriangle(a, b, c, color, 0, zvDebugDisplay::s_debugDisplayProcessTag);
}

void zvaiDebugDrawTarget::text3d(const char* text, const zvVector4f& p, zvUint32 color) const
{
    if (m_handler)
        m_handler->display3dText(text, p, color, 0, m_tag);
    else if (zvDebugDisplay* d = globalDisplay())
        d->display3dText(text, p, color, 0, zvDebugDisplay::s_debugDisplayProcessTag);
}

void zvaiDebugDrawTarget::star(const zvVector4f& p, float size, zvUint32 color) const
{
    if (m_handler)
        m_handler->displayStar(p, size, color, 0, m_tag);
    else if (zvDebugDisplay* d = globalDisplay())
        d->displayStar(p, size, color, 0, zvDebugDisplay::s_debugDisplayProcessTag);
}

void zvaiDebugDrawTarget::arrow(const zvVector4f& start, const zvVector4f& dir, zvUint32 color) const
{
    if (m_handler)
        m_handler->displayArrow(start, dir, color, 0, m_tag);
    else if (zvDebugDisplay* d = globalDisplay())
        d->displayArrow(start, dir, color, 0, zvDebugDisplay::s_debugDisplayProcessTag);
}

void zvaiDebugDrawTarget::geometry(const zvArrayBase<zvDisplayGeometry*>& geometries, zvUint32 color) const
{
    if (m_handler)
        m_handler->displayGeometry(geometries, color, 0, m_tag);
    else if (zvDebugDisplay* d = globalDisplay())
        d->displayGeometry(geometries, color, 0, zvDebugDisplay::s_debugDisplayProcessTag);
}

zvVector4f zvaiDebugDrawMath::normalized(const zvVector4f& v)
{
    const float len = length3(v);
    // A length of exactly zero has to be caught before the division below. This includes vectors
    // so short that their squared length underflows to zero.
    if (len == 0.0f)
        return zvVector4f(0.0f, 0.0f, 0.0f, 0.0f);
    const float inv = 1.0f / len;
    return zvVector4f(v.getComponent<0>() * inv, v.getComponent<1>() * inv, v.getComponent<2>() * inv, 0.0f);
}

zvUint32 zvaiDebugDrawMath::sortableKey(float f)
{
    zvUint32 u;
    static_assert(sizeof(u) == sizeof(f));
    __builtin_memcpy(&u, &f, sizeof(u));
    // The arithmetic shift gives all ones for a negative float and zero otherwise, so negative
    // values are fully inverted while the rest get their top bit set and lowest bit flipped. For
    // example, -1.0f (0xBF800000) gives 0x203FFFFF and 1.0f (0x3F800000) gives 0x5FC00000. The
    // final shift drops the lowest bit, so the key fits in 31 bits and neighbouring floats may
    // share one.
    const zvUint32 sign = zvUint32(zvInt32(u) >> 31);
    return ((sign | 0x80000001u) ^ u) >> 1;
}

void zvaiDebugDrawMath::appendWords(int numWords, zvStringBuf& text, const zvUint32* words)
{
    // The scan runs before any output, so {0, 0} leaves the text untouched while {3, 0,
    // 0xFFFFFFFF} appends "[3, 0, -1]".
    bool any = false;
    for (int i = 0; i < numWords; ++i)
        any = any || words[i] != 0;
    if (!any)
        return;
    if (numWords == 1)
    {
        text.appendPrintf("[%d]", int(words[0]));
        return;
    }
    text.append("[");
    for (int i = 0; i < numWords; ++i)
        text.appendPrintf("%d%s", int(words[i]), i + 1 < numWords ? ", " : "]");
}

bool zvaiDebugDrawMath::isEmpty(const zvAabb& box)
{
    // The comparison is strict, so a flat or single-point box, with max equal to min, counts as
    // non-empty.
    for (int i = 0; i < 3; ++i)
        if (box.m_max.getComponent(i) < box.m_min.getComponent(i))
            return true;
    return false;
}
