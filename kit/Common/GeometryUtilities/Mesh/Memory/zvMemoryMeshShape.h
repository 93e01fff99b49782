#pragma once

// A mesh shape keeping its sections in an array and the indices of all
// sections in two shared arrays, one of 16-bit and one of 32-bit indices.
// Section locks hand out pointers into the shape's own arrays.

#include <Common/GeometryUtilities/Mesh/zvMeshShape.h>
#include <Common/Base/Container/Array/zvArray.h>
#include <Common/Base/Container/String/zvStringPtr.h>

class zvMemoryMeshShape : public zvMeshShape
{
public:
    ZV_DECLARE_REFERENCED_CLASS_ALLOCATOR(zvMemoryMeshShape)

    struct Section
    {
        Section() {}
        /// A copy holds its own references.
        Section(const Section& other);
        Section& operator=(const Section&) = delete;
        explicit Section(zvFinishFlag f) : m_boneMatrixMap(f) {}
        /// Releases the material and the vertex buffer.
        ~Section();

        /// Holds a reference.
        zvMeshVertexBuffer* m_vertexBuffer = ZV_NULL;
        /// Holds a reference.
        zvMeshMaterial* m_material = ZV_NULL;
        zvMeshBoneIndexMapping m_boneMatrixMap;
        zvUint8 m_primitiveType = zvMeshSection::PRIMITIVE_TYPE_UNKNOWN;
        zvInt32 m_numPrimitives = 0;
        zvUint8 m_indexType = zvMeshSection::INDEX_TYPE_NONE;
        zvInt32 m_vertexStartIndex = 0;
        zvInt32 m_transformIndex = 0;
        /// The section's first index in m_indices16 or m_indices32.
        zvInt32 m_indexBufferOffset = 0;
    };

    zvMemoryMeshShape(const zvMeshSectionCinfo* sections, int numSections);
    /// Loading in place: every member keeps its loaded value.
    explicit zvMemoryMeshShape(zvFinishFlag f) : zvMeshShape(f) {}
    ~zvMemoryMeshShape() override;
    const zvClass* getReflectedClass() const override;

    zvMemoryMeshShape(const zvMemoryMeshShape&) = delete;
    zvMemoryMeshShape& operator=(const zvMemoryMeshShape&) = delete;

    /// 0 for a loaded shape whose sections index outside its index arrays.
    int getNumSections() const override;
    void lockSection(int sectionIndex, int accessFlags, zvMeshSection& sectionOut) const override;
    /// Installs the record's material in the section when the caller changed it.
    void unlockSection(const zvMeshSection& section) override;
    const char* getName() const override { return m_name.cString(); }
    void setName(const char* name) override { m_name = name; }

    /// Every section's indices lie inside the index array of its type.
    bool isValid() const;

    /// Finishes a loaded shape: a shape that is not valid is reported once and then shows no sections.
    static void finishLoaded(zvMemoryMeshShape& shape, int finishFlag);

    zvArray<Section> m_sections;
    zvArray<zvUint16> m_indices16;
    zvArray<zvUint32> m_indices32;
    zvStringPtr m_name;
};

void zvMemoryMeshShape_finishCtor(void* object, int finishFlag);
void zvMemoryMeshShape_cleanup(void* object);
const void* zvMemoryMeshShape_getVtable();
