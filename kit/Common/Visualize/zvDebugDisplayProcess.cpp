/*
 * Connects the process-wide debug display to a viewer: while it exists, an instance is registered
 * as one of the display's handlers and passes what it receives to m_displayHandler. Control runs
 * from a drawing call on zvDebugDisplay, through its handler list, into a method here and on to
 * the viewer's handler. Creation goes through the process factory, and the tag obtained there is
 * shared with the display for its own drawing. Most arguments pass through untouched; adding and
 * removing geometry are the exceptions. The display holds no reference to its handlers, so
 * construction and destruction must keep the list correct.
 */
#include <Common/Visualize/zvDebugDisplayProcess.h>

#include <Common/Visualize/zvDebugDisplay.h>
#include <Common/Visualize/zvProcessFactory.h>

int zvDebugDisplayProcess::registerProcess()
{
    // Sets s_tag before the display's copy is taken from it, so both hold the same value. The
    // constructor uses a tag of 0 to mean that registration has not happened yet.
    s_tag = zvProcessFactory::getInstance().registerProcess("Debug Display", create);
    // The debug display's own drawing (lit triangles) goes out under this tag.
    zvDebugDisplay::s_debugDisplayProcessTag = s_tag;
    return s_tag;
}

// The contexts are not used. The new process is returned as a raw pointer, so the caller takes it
// over.
zvProcess* zvDebugDisplayProcess::create(const zvArrayBase<zvProcessContext*>&)
{
    zvDebugDisplayProcess* p = new zvDebugDisplayProcess();
    return p;
}

zvDebugDisplayProcess::zvDebugDisplayProcess() : zvProcess(true)
{
    // Covers an instance constructed before anyone called registerProcess. Later instances find a
    // nonzero tag and do not register again.
    if (s_tag == 0)
        registerProcess();
    // Without a display instance the process is still constructed, but it joins no list and so
    // gets no calls from the display.
    if (zvDebugDisplay* display = zvDebugDisplay::getInstancePtr())
        display->addDebugDisplayHandler(this);
}

zvDebugDisplayProcess::~zvDebugDisplayProcess()
{
    // Has to happen before the object is gone, or the display would keep calling a dangling
    // pointer. The instance is looked up again because the display may already have been
    // destroyed.
    if (zvDebugDisplay* display = zvDebugDisplay::getInstancePtr())
        display->removeDebugDisplayHandler(this);
}

zvResult zvDebugDisplayProcess::addGeometry(const zvArrayBase<zvDisplayGeometry*>& geometries,
                                            const zvTransformf& transform, zvDisplayId id, int tag, zvUlong shapeIdHint,
                                            zvGeometry::GeometryType)
{
    // The caller's geometry type is ignored and the geometry goes out as static. Like the other
    // forwards, this uses m_displayHandler without a null check, so it must be set before the
    // first call arrives.
    return m_displayHandler->addGeometry(geometries, transform, id, tag, shapeIdHint, zvGeometry::GEOMETRY_STATIC);
}

zvResult zvDebugDisplayProcess::addGeometryInstance(zvDisplayId originalId, const zvTransformf& transform,
                                                    zvDisplayId id, int tag, zvUlong shapeIdHint)
{
    // Neither id is looked up here; whether originalId is known is for the receiving handler to
    // decide, and its result is returned.
    return m_displayHandler->addGeometryInstance(originalId, transform, id, tag, shapeIdHint);
}

zvResult zvDebugDisplayProcess::setGeometryPickable(bool isPickable, zvDisplayId id, int tag)
{
    return m_displayHandler->setGeometryPickable(isPickable, id, tag);
}

zvResult zvDebugDisplayProcess::setGeometryProperty(zvUint32 a, zvUint32 b, zvUint32 c, zvUint32 d)
{
    return m_displayHandler->setGeometryProperty(a, b, c, d);
}

zvResult zvDebugDisplayProcess::setGeometryColor(Color color, zvDisplayId id, int tag)
{
    // The base class's addGeometries calls this right after each successful add when colours are
    // given, so the order of the two forwards matters.
    return m_displayHandler->setGeometryColor(color, id, tag);
}

zvResult zvDebugDisplayProcess::setGeometryTransparency(float alpha, zvDisplayId id, int tag)
{
    return m_displayHandler->setGeometryTransparency(alpha, id, tag);
}

zvResult zvDebugDisplayProcess::updateGeometryMatrix(const zvMatrix4f& transform, zvDisplayId id, int tag)
{
    // Qs transforms also arrive here, already converted to a matrix by updateGeometryQsTransform.
    return m_displayHandler->updateGeometryMatrix(transform, id, tag);
}

zvResult zvDebugDisplayProcess::updateGeometry(const zvTransformf& transform, zvDisplayId id, int tag)
{
    return m_displayHandler->updateGeometry(transform, id, tag);
}

zvResult zvDebugDisplayProcess::skinGeometry(const zvDisplayId* ids, int numIds, const zvMatrix4f* poseModel,
                                             int numPoses, const zvMatrix4f& worldFromModel, int tag)
{
    // When reached through skinGeometryQsTransforms, poseModel is scratch memory that is freed as
    // soon as that call returns, so the receiver must be done with it by then.
    return m_displayHandler->skinGeometry(ids, numIds, poseModel, numPoses, worldFromModel, tag);
}

zvResult zvDebugDisplayProcess::removeGeometry(zvDisplayId id, int, zvUlong shapeIdHint)
{
    // The tag passed in is not used; the removal is sent under this process's own tag.
    return m_displayHandler->removeGeometry(id, getProcessTag(), shapeIdHint);
}

zvResult zvDebugDisplayProcess::updateCamera(const zvVector4f& from, const zvVector4f& to, const zvVector4f& up,
                                             float nearPlane, float farPlane, float fov, const char* name)
{
    return m_displayHandler->updateCamera(from, to, up, nearPlane, farPlane, fov, name);
}

zvResult zvDebugDisplayProcess::displayPoint(const zvVector4f& position, Color color, int id, int tag)
{
    return m_displayHandler->displayPoint(position, color, id, tag);
}

zvResult zvDebugDisplayProcess::displayLine(const zvVector4f& start, const zvVector4f& end, Color color, int id,
                                            int tag)
{
    // The base class's composite shapes come through here line by line: one arrow is up to five
    // forwards and a frame up to fifteen.
    return m_displayHandler->displayLine(start, end, color, id, tag);
}

zvResult zvDebugDisplayProcess::displayTriangle(const zvVector4f& a, const zvVector4f& b, const zvVector4f& c,
                                                Color color, int id, int tag)
{
    // The display's lit triangles arrive with the tag that registerProcess stored in
    // s_debugDisplayProcessTag.
    return m_displayHandler->displayTriangle(a, b, c, color, id, tag);
}

zvResult zvDebugDisplayProcess::displayText(const char* text, Color color, int id, int tag)
{
    return m_displayHandler->displayText(text, color, id, tag);
}

zvResult zvDebugDisplayProcess::display3dText(const char* text, const zvVector4f& pos, Color color, int id, int tag)
{
    return m_displayHandler->display3dText(text, pos, color, id, tag);
}

zvResult zvDebugDisplayProcess::displaySecondaryPoint(zvUint32 a, zvUint32 b, zvUint32 c, zvUint32 d)
{
    // The secondary calls carry plain numbers that are passed on in order without being
    // interpreted.
    return m_displayHandler->displaySecondaryPoint(a, b, c, d);
}

zvResult zvDebugDisplayProcess::displaySecondaryLine(zvUint32 a, zvUint32 b, zvUint32 c, zvUint32 d, zvUint32 e)
{
    return m_displayHandler->displaySecondaryLine(a, b, c, d, e);
}

zvResult zvDebugDisplayProcess::displaySecondaryTriangle(zvUint32 a, zvUint32 b, zvUint32 c, zvUint32 d, zvUint32 e,
                                                         zvUint32 f)
{
    return m_displayHandler->displaySecondaryTriangle(a, b, c, d, e, f);
}

zvResult zvDebugDisplayProcess::displaySecondaryText(zvUint32 a, zvUint32 b, float c, zvUint32 d, zvUint32 e,
                                                     zvUint32 f)
{
    // The third argument must stay a float along the whole way; as a zvUint32 it would lose its
    // fraction, 1.5 becoming 1.
    return m_displayHandler->displaySecondaryText(a, b, c, d, e, f);
}

zvResult zvDebugDisplayProcess::displayNote(const char* text, int id, int tag)
{
    // Needed because the inherited version reports success without passing the note on.
    return m_displayHandler->displayNote(text, id, tag);
}

zvResult zvDebugDisplayProcess::displayGeometry(const zvArrayBase<zvDisplayGeometry*>& geometries, Color color, int id,
                                                int tag)
{
    return m_displayHandler->displayGeometry(geometries, color, id, tag);
}

zvResult zvDebugDisplayProcess::displayGeometryWithTransform(const zvArrayBase<zvDisplayGeometry*>& geometries,
                                                             const zvTransformf& transform, Color color, int id,
                                                             int tag)
{
    // The transform is handed over separately and not applied to the geometries here, so the
    // shared list stays unchanged.
    return m_displayHandler->displayGeometryWithTransform(geometries, transform, color, id, tag);
}

zvResult zvDebugDisplayProcess::sendDataBlock(const void* data, int length)
{
    // Only the pointer and length are passed on, with no copy made here, so data must stay valid
    // for the whole call.
    return m_displayHandler->sendDataBlock(data, length);
}

zvResult zvDebugDisplayProcess::sendMarker()
{
    return m_displayHandler->sendMarker();
}
