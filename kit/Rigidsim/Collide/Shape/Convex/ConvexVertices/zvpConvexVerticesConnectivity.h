#pragma once

// The faces of a convex vertices shape as polygons of vertex ids. The shape
// uses it to put its plane equations in face order; isClosed tells whether
// the faces close up into a solid.

#include <Common/Base/Object/zvReferencedObject.h>
#include <Common/Base/Container/Array/zvArray.h>
#include <Common/Base/Reflection/zvFinishInPlace.h>

class zvpConvexVerticesConnectivity : public zvReferencedObject
{
public:
    ZV_DECLARE_REFERENCED_CLASS_ALLOCATOR(zvpConvexVerticesConnectivity);

    /// Faces have between 3 and MAX_VERTICES_PER_FACE vertices.
    static constexpr int MAX_VERTICES_PER_FACE = 255;

    zvpConvexVerticesConnectivity() {}
    /// Loading in place: sets the table only, the loaded bytes are restored around it.
    explicit zvpConvexVerticesConnectivity(zvFinishFlag) {}
    ~zvpConvexVerticesConnectivity() override;

    /// Empties both arrays; the storage stays.
    virtual void clear();

    /// Appends a face of numIndices vertex ids (each cut to 16 bits). A count
    /// outside 3..255 is reported and the face is not added, since its count
    /// could not be stored and would shift every later face.
    void addFace(const int* indices, int numIndices);

    ZV_FORCE_INLINE int getNumFaces() const { return m_numVerticesPerFace.getSize(); }

    /// True when every edge is walked exactly twice, once in each direction.
    /// A face list that runs past the stored indices is not closed.
    bool isClosed() const;

    /// Vertex ids of all faces, face after face.
    zvArray<zvUint16> m_vertexIndices;
    /// Vertex count of each face, in face order.
    zvArray<zvUint8> m_numVerticesPerFace;
};
static_assert(sizeof(zvpConvexVerticesConnectivity) == 48, "referenced header, then two array headers (64-bit)");
