/*
 * Collects debug shapes instead of drawing them. The kit calls the handler through
 * zvDebugDisplayHandler; displayLine and displayTriangle append to m_drawing, while the other
 * overrides return ZV_SUCCESS without reading their arguments. The shapes then wait in m_drawing,
 * which is public, for the code holding the handler. The point conversion stands outside the class
 * because the walkers also use it to place their entities.
 */
#pragma once

// The display handler the AI module draws into: it keeps the lines and
// triangles of one frame, in engine units, and ignores everything else.

#include <Orvex/vZentovAi/vZentovAi.h>

#include <Common/Visualize/zvDebugDisplayHandler.h>

/// A kit point (metres) in engine units.
zvvVec3 vZentovAiToEngine(const zvVector4f& v);

class vZentovAiDisplay final : public zvDebugDisplayHandler
{
public:
    // No method here empties it, so it holds a single frame only if its holder starts each frame
    // with a fresh handler or cleared lists.
    VAiDrawing m_drawing;

    // Geometry handed over as objects never reaches m_drawing, and the success code means the
    // caller gets no hint of that.
    zvResult addGeometry(const zvArrayBase<zvDisplayGeometry*>&, const zvTransformf&, zvDisplayId, int, zvUlong,
                         zvGeometry::GeometryType) override
    {
        return ZV_SUCCESS;
    }
    zvResult addGeometryInstance(zvDisplayId, const zvTransformf&, zvDisplayId, int, zvUlong) override
    {
        return ZV_SUCCESS;
    }
    zvResult skinGeometry(const zvDisplayId*, int, const zvMatrix4f*, int, const zvMatrix4f&, int) override
    {
        return ZV_SUCCESS;
    }
    zvResult displayGeometry(const zvArrayBase<zvDisplayGeometry*>&, Color, int, int) override { return ZV_SUCCESS; }
    zvResult displayGeometryWithTransform(const zvArrayBase<zvDisplayGeometry*>&, const zvTransformf&, Color, int,
                                          int) override
    {
        return ZV_SUCCESS;
    }
    zvResult sendMarker() override { return ZV_SUCCESS; }
    zvResult setGeometryPickable(bool, zvDisplayId, int) override { return ZV_SUCCESS; }
    zvResult setGeometryProperty(zvUint32, zvUint32, zvUint32, zvUint32) override { return ZV_SUCCESS; }
    zvResult setGeometryColor(Color, zvDisplayId, int) override { return ZV_SUCCESS; }
    zvResult setGeometryTransparency(float, zvDisplayId, int) override { return ZV_SUCCESS; }
    zvResult updateGeometryMatrix(const zvMatrix4f&, zvDisplayId, int) override { return ZV_SUCCESS; }
    zvResult updateGeometry(const zvTransformf&, zvDisplayId, int) override { return ZV_SUCCESS; }
    // Nothing is stored under an id, so there is nothing to take out: lines and triangles already
    // collected stay.
    zvResult removeGeometry(zvDisplayId, int, zvUlong) override { return ZV_SUCCESS; }
    zvResult updateCamera(const zvVector4f&, const zvVector4f&, const zvVector4f&, float, float, float,
                          const char*) override
    {
        return ZV_SUCCESS;
    }
    zvResult displayPoint(const zvVector4f&, Color, int, int) override { return ZV_SUCCESS; }
    // Keeps the end points and color; id and tag are not stored, so entries cannot be told apart
    // by them later.
    zvResult displayLine(const zvVector4f& start, const zvVector4f& end, Color color, int id, int tag) override;
    zvResult displayTriangle(const zvVector4f& a, const zvVector4f& b, const zvVector4f& c, Color color, int id,
                             int tag) override;
    zvResult displayText(const char*, Color, int, int) override { return ZV_SUCCESS; }
    zvResult display3dText(const char*, const zvVector4f&, Color, int, int) override { return ZV_SUCCESS; }
    zvResult displaySecondaryPoint(zvUint32, zvUint32, zvUint32, zvUint32) override { return ZV_SUCCESS; }
    zvResult displaySecondaryLine(zvUint32, zvUint32, zvUint32, zvUint32, zvUint32) override { return ZV_SUCCESS; }
    zvResult displaySecondaryTriangle(zvUint32, zvUint32, zvUint32, zvUint32, zvUint32, zvUint32) override
    {
        return ZV_SUCCESS;
    }
    zvResult displaySecondaryText(zvUint32, zvUint32, float, zvUint32, zvUint32, zvUint32) override
    {
        return ZV_SUCCESS;
    }
    zvResult sendDataBlock(const void*, int) override { return ZV_SUCCESS; }
};
