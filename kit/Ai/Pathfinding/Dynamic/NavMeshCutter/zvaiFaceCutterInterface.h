#pragma once

// What the nav-mesh cutter and its cut-face task ask of a face cutter: load
// one face and its silhouettes, then write the face's convex pieces into a
// results record. The face cutters live in the AI internal library, which
// installs the factory slot at start-up; a program without it cuts nothing.

#include <Common/Base/Container/Array/zvArray.h>
#include <Common/Base/Math/Vector/zvVector4f.h>

class zvaiNavMeshInstance;
struct zvaiFaceCutResults;

class zvaiFaceCutterInterface
{
public:
    virtual ~zvaiFaceCutterInterface() {}

    /// Only the sweep-line cutter takes a forced quantum.
    virtual void setDomainQuantum(zvReal quantum) = 0;
    /// The next face has no silhouettes: the decomposition reports no cuts.
    virtual void reset(zvUint32 faceKey) = 0;
    /// Loads the face's boundary; faceVerticesOut gets the corners with the first repeated at the end.
    virtual bool addFaceLoop(const zvaiNavMeshInstance& instance, const zvVector4f& up, bool isClimbing,
                             zvUint32 faceKey, const zvVector4f& margin, zvArray<zvVector4f>& faceVerticesOut,
                             zvArray<zvInt32>& vertexRemapOut) = 0;
    /// material -1 cuts the enclosed area away; any other value paints it.
    virtual bool addSilLoop(const zvVector4f* vertices, int numVertices, zvInt32 material) = 0;
    virtual bool computeCxDecompOfCutFace(zvaiFaceCutResults& results, const zvArray<zvVector4f>& faceVertices,
                                          const zvArray<zvInt32>& vertexRemap) = 0;
    /// The up the face is cut with: the given one, or the face normal on a climbing mesh.
    virtual const zvVector4f& getUp() const = 0;
};

/// The slots through which the cutter reaches the face cutters.
struct zvaiFaceCutterHooks
{
    typedef zvaiFaceCutterInterface* (*CreateFunc)(bool useNewCutter);
    typedef void (*DestroyFunc)(zvaiFaceCutterInterface* cutter);

    static CreateFunc s_create;
    static DestroyFunc s_destroy;
};
