#include <Common/Visualize/zvDebugDisplay.h>

#include <Common/Base/Reflection/Registration/zvStaticRegistration.h>
#include <Common/Visualize/Shape/zvDisplayGeometry.h>
#include <Common/Visualize/zvProcessFactory.h>

#include <cmath>

namespace
{
    zvSingletonInitNode s_node("zvDebugDisplay", zvDebugDisplay::create,
                               reinterpret_cast<void**>(&zvSingleton<zvDebugDisplay>::s_instance));

    void displayLineOf(void* context, const zvVector4f& a, const zvVector4f& b, zvUint32 color, int id, int tag)
    {
        static_cast<zvDebugDisplay*>(context)->displayLine(a, b, color, id, tag);
    }

    zvVector4f transformed(const zvTransformf& t, const zvVector4f& p)
    {
        zvVector4f r;
        r.setTransformedPos(t, p);
        return r;
    }

} // namespace

ZV_REGISTRATION_UNIT(zvCommonVisualizeSingletons, 300)
{
    zvDebugDisplay::registerSingleton();
    zvProcessFactory::registerSingleton();
}

zvDebugDisplay::zvDebugDisplay() : m_arrayLock(new zvCriticalSection(1000)) {}

zvDebugDisplay::~zvDebugDisplay()
{
    m_debugDisplayHandlers.clearAndDeallocate();
    delete m_arrayLock;
}

zvReferencedObject* zvDebugDisplay::create()
{
    return new zvDebugDisplay();
}

void zvDebugDisplay::registerSingleton()
{
    s_node.link();
}

template <typename F> void zvDebugDisplay::fanOut(F&& call)
{
    zvCriticalSectionLock lock(m_arrayLock);
    // The size is read again before each call: a handler may add or remove one meanwhile.
    for (int i = 0; i < m_debugDisplayHandlers.getSize(); ++i)
        call(m_debugDisplayHandlers[i]);
}

void zvDebugDisplay::addDebugDisplayHandler(zvDebugDisplayHandler* handler)
{
    zvCriticalSectionLock lock(m_arrayLock);
    m_debugDisplayHandlers.pushBack(handler);
}

void zvDebugDisplay::removeDebugDisplayHandler(zvDebugDisplayHandler* handler)
{
    zvCriticalSectionLock lock(m_arrayLock);
    const int i = m_debugDisplayHandlers.indexOf(handler);
    if (i >= 0)
        m_debugDisplayHandlers.removeAt(i);
}

void zvDebugDisplay::clearDebugDisplayHandlers()
{
    zvCriticalSectionLock lock(m_arrayLock);
    m_debugDisplayHandlers.setSize(0);
}

void zvDebugDisplay::addGeometryToHandlers(const zvArrayBase<zvDisplayGeometry*>& geometries,
                                           const zvTransformf& transform, zvDisplayId id, int tag, zvUlong hint)
{
    fanOut([&](zvDebugDisplayHandler* h)
           { h->addGeometry(geometries, transform, id, tag, hint, zvGeometry::GEOMETRY_STATIC); });
}

void zvDebugDisplay::addSingleGeometry(zvDisplayGeometry* geometry, zvDisplayId id, int tag, zvUlong hint)
{
    fanOut([&](zvDebugDisplayHandler* h) { h->addSingleGeometry(geometry, id, tag, hint); });
}

void zvDebugDisplay::addGeometryInstance(zvDisplayId originalId, const zvTransformf& transform, zvDisplayId id, int tag,
                                         zvUlong hint)
{
    fanOut([&](zvDebugDisplayHandler* h) { h->addGeometryInstance(originalId, transform, id, tag, hint); });
}

void zvDebugDisplay::setGeometryPickable(bool isPickable, zvDisplayId id, int tag)
{
    fanOut([&](zvDebugDisplayHandler* h) { h->setGeometryPickable(isPickable, id, tag); });
}

void zvDebugDisplay::setGeometryColor(Color color, zvDisplayId id, int tag)
{
    fanOut([&](zvDebugDisplayHandler* h) { h->setGeometryColor(color, id, tag); });
}

void zvDebugDisplay::updateGeometryMatrix(const zvMatrix4f& transform, zvDisplayId id, int tag)
{
    fanOut([&](zvDebugDisplayHandler* h) { h->updateGeometryMatrix(transform, id, tag); });
}

void zvDebugDisplay::updateGeometry(const zvTransformf& transform, zvDisplayId id, int tag)
{
    fanOut([&](zvDebugDisplayHandler* h) { h->updateGeometry(transform, id, tag); });
}

void zvDebugDisplay::updateGeometryQsTransform(const zvQsTransformf& transform, zvDisplayId id, int tag)
{
    fanOut([&](zvDebugDisplayHandler* h) { h->updateGeometryQsTransform(transform, id, tag); });
}

void zvDebugDisplay::skinGeometry(const zvDisplayId* ids, int numIds, const zvMatrix4f* poseModel, int numPoses,
                                  const zvMatrix4f& worldFromModel, int tag)
{
    fanOut([&](zvDebugDisplayHandler* h) { h->skinGeometry(ids, numIds, poseModel, numPoses, worldFromModel, tag); });
}

void zvDebugDisplay::skinGeometryQsTransforms(const zvDisplayId* ids, int numIds, const zvQsTransformf* poseModel,
                                              int numPoses, const zvQsTransformf& worldFromModel, int tag)
{
    fanOut([&](zvDebugDisplayHandler* h)
           { h->skinGeometryQsTransforms(ids, numIds, poseModel, numPoses, worldFromModel, tag); });
}

void zvDebugDisplay::removeGeometry(zvDisplayId id, int tag, zvUlong hint)
{
    fanOut([&](zvDebugDisplayHandler* h) { h->removeGeometry(id, tag, hint); });
}

void zvDebugDisplay::updateCamera(const zvVector4f& from, const zvVector4f& to, const zvVector4f& up, float nearPlane,
                                  float farPlane, float fov, const char* name)
{
    fanOut([&](zvDebugDisplayHandler* h) { h->updateCamera(from, to, up, nearPlane, farPlane, fov, name); });
}

void zvDebugDisplay::displayPoint(const zvVector4f& position, Color color, int id, int tag)
{
    fanOut([&](zvDebugDisplayHandler* h) { h->displayPoint(position, color, id, tag); });
}

void zvDebugDisplay::displayLine(const zvVector4f& start, const zvVector4f& end, Color color, int id, int tag)
{
    fanOut([&](zvDebugDisplayHandler* h) { h->displayLine(start, end, color, id, tag); });
}

void zvDebugDisplay::displayTriangle(const zvVector4f& a, const zvVector4f& b, const zvVector4f& c, Color color, int id,
                                     int tag)
{
    fanOut([&](zvDebugDisplayHandler* h) { h->displayTriangle(a, b, c, color, id, tag); });
}

void zvDebugDisplay::displayText(const char* text, Color color, int id, int tag)
{
    fanOut([&](zvDebugDisplayHandler* h) { h->displayText(text, color, id, tag); });
}

void zvDebugDisplay::display3dText(const char* text, const zvVector4f& pos, Color color, int id, int tag)
{
    fanOut([&](zvDebugDisplayHandler* h) { h->display3dText(text, pos, color, id, tag); });
}

void zvDebugDisplay::displayGeometry(const zvArrayBase<zvDisplayGeometry*>& geometries, Color color, int id, int tag)
{
    fanOut([&](zvDebugDisplayHandler* h) { h->displayGeometry(geometries, color, id, tag); });
}

void zvDebugDisplay::displayGeometryWithTransform(const zvArrayBase<zvDisplayGeometry*>& geometries,
                                                  const zvTransformf& transform, Color color, int id, int tag)
{
    fanOut([&](zvDebugDisplayHandler* h) { h->displayGeometryWithTransform(geometries, transform, color, id, tag); });
}

void zvDebugDisplay::displayModelSpacePose(int numBones, const zvInt16* parentIndices, const zvQsTransformf* poseModel,
                                           const zvQsTransformf& worldFromModel, int id, int tag, Color color)
{
    fanOut([&](zvDebugDisplayHandler* h)
           { h->displayModelSpacePose(numBones, parentIndices, poseModel, worldFromModel, color, id, tag); });
}

void zvDebugDisplay::displayLocalSpacePose(int numBones, const zvInt16* parentIndices, const zvQsTransformf* poseLocal,
                                           const zvQsTransformf& worldFromModel, int id, int tag, Color color)
{
    fanOut([&](zvDebugDisplayHandler* h)
           { h->displayLocalSpacePose(numBones, parentIndices, poseLocal, worldFromModel, color, id, tag); });
}

void zvDebugDisplay::displayLineQs(const zvQsTransformf& t, const zvVector4f& start, const zvVector4f& end, Color color,
                                   int id, int tag)
{
    displayLine(zvDebugDisplayShapes::transformQs(t, start), zvDebugDisplayShapes::transformQs(t, end), color, id, tag);
}

void zvDebugDisplay::displayLineMatrix(const zvFloat32* matrix, const zvVector4f& start, const zvVector4f& end,
                                       Color color, int id, int tag)
{
    zvQsTransformf t;
    t.setFromMatrix4(matrix);
    displayLineQs(t, start, end, color, id, tag);
}

void zvDebugDisplay::displayRay(const zvVector4f& start, const zvVector4f& direction, Color color, int id, int tag)
{
    zvVector4f end;
    end.setAdd(start, direction);
    displayLine(start, end, color, id, tag);
}

void zvDebugDisplay::displayRayQs(const zvQsTransformf& t, const zvVector4f& start, const zvVector4f& direction,
                                  Color color, int id, int tag)
{
    zvVector4f d;
    d.setRotatedDirQuaternion(t.getRotation(), direction);
    displayRay(zvDebugDisplayShapes::transformQs(t, start), d, color, id, tag);
}

void zvDebugDisplay::displayRayMatrix(const zvFloat32* matrix, const zvVector4f& start, const zvVector4f& direction,
                                      Color color, int id, int tag)
{
    zvQsTransformf t;
    t.setFromMatrix4(matrix);
    displayRayQs(t, start, direction, color, id, tag);
}

void zvDebugDisplay::displayStar(const zvVector4f& position, float size, Color color, int id, int tag)
{
    zvDebugDisplayShapes::star(displayLineOf, this, position, size, color, id, tag);
}

void zvDebugDisplay::displayStarQs(const zvQsTransformf& t, const zvVector4f& position, float size, Color color, int id,
                                   int tag)
{
    displayStar(zvDebugDisplayShapes::transformQs(t, position), size, color, id, tag);
}

void zvDebugDisplay::displayStarTransform(const zvTransformf& t, const zvVector4f& position, float size, Color color,
                                          int id, int tag)
{
    displayStar(transformed(t, position), size, color, id, tag);
}

void zvDebugDisplay::displayAabb(const zvAabb& box, Color color, int id, int tag)
{
    for (int i = 0; i < 12; ++i)
    {
        zvVector4f a, b;
        zvDisplayMath::aabbEdge(i, box.m_min, box.m_max, a, b);
        displayLine(a, b, color, id, tag);
    }
}

void zvDebugDisplay::displayTransformedAabb(const zvTransformf& t, const zvAabb& box, Color color, int id, int tag)
{
    zvVector4f c[8];
    for (int k = 0; k < 8; ++k)
    {
        const zvVector4f p((k & 1) ? box.m_max.getComponent<0>() : box.m_min.getComponent<0>(),
                           (k & 2) ? box.m_max.getComponent<1>() : box.m_min.getComponent<1>(),
                           (k & 4) ? box.m_max.getComponent<2>() : box.m_min.getComponent<2>(), 0.0f);
        c[k] = transformed(t, p);
    }
    static const int s_edges[12][2] = {{0, 1}, {1, 3}, {3, 2}, {2, 0}, {4, 5}, {5, 7},
                                       {7, 6}, {6, 4}, {0, 4}, {1, 5}, {2, 6}, {3, 7}};
    for (const auto& e : s_edges)
        displayLine(c[e[0]], c[e[1]], color, id, tag);
}

void zvDebugDisplay::displayArrow(const zvVector4f& start, const zvVector4f& direction, Color color, int id, int tag)
{
    zvDebugDisplayShapes::arrow(displayLineOf, this, start, direction, color, id, tag);
}

void zvDebugDisplay::displayFrame(const zvTransformf& t, float size, int id, int tag)
{
    zvQsTransformf qs;
    qs.setFromTransformNoScale(t);
    displayFrameQs(qs, size, id, tag);
}

void zvDebugDisplay::displayFrameQs(const zvQsTransformf& t, float size, int id, int tag)
{
    zvDebugDisplayShapes::frameQs(displayLineOf, this, t, size, id, tag);
}

void zvDebugDisplay::displayPlane(const zvVector4f& plane, const zvVector4f& offset, float size, Color color, int id,
                                  int tag)
{
    const zvVector4f n(plane.getComponent<0>(), plane.getComponent<1>(), plane.getComponent<2>(), 0.0f);
    zvVector4f c;
    c.setSubMul(offset, n, zvSimdReal(plane.getComponent<3>()));
    const float ax[3] = {std::fabs(n.getComponent<0>()), std::fabs(n.getComponent<1>()),
                         std::fabs(n.getComponent<2>())};
    int k = 2;
    if (ax[1] > ax[k])
        k = 1;
    if (ax[0] > ax[k])
        k = 0;
    zvVector4f e;
    e.setZero();
    e.setComponent((k + 1) % 3, 1.0f);
    zvVector4f u, v;
    u.setCross(n, e);
    u = zvDisplayMath::normalized3(u);
    u.mul(zvSimdReal(size));
    v.setCross(u, n);
    v = zvDisplayMath::normalized3(v);
    v.mul(zvSimdReal(size));
    zvVector4f p[4];
    p[0].setAdd(c, u);
    p[0].add(v);
    p[1].setSub(c, u);
    p[1].add(v);
    p[2].setSub(c, u);
    p[2].sub(v);
    p[3].setAdd(c, u);
    p[3].sub(v);
    for (int i = 0; i < 4; ++i)
        displayLine(p[i], p[(i + 1) % 4], color, id, tag);
    zvVector4f arrowDir;
    arrowDir.setMul(n, zvSimdReal(size));
    displayArrow(c, arrowDir, color, id, tag);
}

void zvDebugDisplay::displayLitTriangle(const zvVector4f& a, const zvVector4f& b, const zvVector4f& c, Color color)
{
    zvVector4f ab, ac, m;
    ab.setSub(b, a);
    ac.setSub(c, a);
    m.setCross(ab, ac);
    const float mx = m.getComponent<0>(), my = m.getComponent<1>(), mz = m.getComponent<2>();
    const float len2 = mx * mx + my * my + mz * mz;
    if (!(len2 > 0.0f))
        return;
    const float len = std::sqrt(len2);
    const float n[3] = {mx / len, my / len, mz / len};
    const float k[3] = {float((color >> 16) & 0xFF) * 0.003921569f, float((color >> 8) & 0xFF) * 0.003921569f,
                        float(color & 0xFF) * 0.003921569f};
    const float alpha = float(color >> 24) * 0.003921569f;
    const float s1 = 0.9f / std::sqrt(5.25f), s2 = 0.9f / std::sqrt(14.0f);
    const float l1[3] = {0.5f * s1, 2.0f * s1, 1.0f * s1};
    const float l2[3] = {-3.0f * s2, -2.0f * s2, -1.0f * s2};
    const float d1 = n[0] * l1[0] + n[1] * l1[1] + n[2] * l1[2];
    const float d2 = n[0] * l2[0] + n[1] * l2[1] + n[2] * l2[2];
    const float ambient2[3] = {0.0f, 0.05f, 0.08f};
    float out[3];
    for (int i = 0; i < 3; ++i)
    {
        const float v = (d2 * 0.5f + 0.5f) * ambient2[i] * k[i] + (d1 * 0.5f + 0.5f) * 0.75f * k[i] + 0.05f * k[i];
        out[i] = v < 0.0f ? 0.0f : (v > 1.0f ? 1.0f : v);
    }
    getInstance().displayTriangle(a, b, c, zvColor::rgbaFromFloats(out[0], out[1], out[2], alpha), 0,
                                  s_debugDisplayProcessTag);
}
