/*
 * Builds a body around a shape by cloning the vertex buffers its sections use, and forwards
 * indexed-transform calls to an optional transform set. The constructor takes references to the
 * shape, the clones and the set, and the destructor gives them back. The forwarding accessors go
 * through one presence check, while the two count queries answer 0 without a set.
 */
#include <Common/GeometryUtilities/Mesh/Memory/zvMemoryMeshBody.h>

#include <Common/Base/System/Error/zvError.h>

zvMemoryMeshBody::zvMemoryMeshBody(zvMeshShape* shape, const zvMatrix4f& transform,
                                   const zvIndexedTransformSetCinfo* transformSetInfo)
    : m_transform(transform)
{
    // No addReference follows: the reference that comes with construction is the one the
    // destructor releases.
    if (transformSetInfo != ZV_NULL)
        m_transformSet = new zvIndexedTransformSet(*transformSetInfo);
    // Without a shape the body keeps its transform and transform set, but its vertex buffer array
    // stays empty.
    if (shape == ZV_NULL)
        return;

    const int numSections = shape->getNumSections();
    zvArray<zvMeshVertexBuffer*> sectionBuffers;
    zvArray<zvMeshVertexBuffer*> distinct;
    for (int i = 0; i < numSections; ++i)
    {
        zvMeshSection section;
        shape->lockSection(i, zvMeshShape::ACCESS_VERTEX_BUFFER, section);
        zvMeshVertexBuffer* vb = section.m_vertexBuffer;
        // The buffer is used after the section is unlocked, so a reference of our own is taken
        // while the lock is still held.
        if (vb != ZV_NULL)
            vb->addReference();
        shape->unlockSection(section);
        sectionBuffers.pushBack(vb);
        // Each buffer is listed once however many sections use it. Sections using A, B, A give the
        // list A, B, hence two clones, and sections 0 and 2 share the first.
        if (vb != ZV_NULL && distinct.indexOf(vb) < 0)
            distinct.pushBack(vb);
    }
    zvArray<zvMeshVertexBuffer*> clones;
    // clones runs parallel to distinct, null results included, so an index found in one is valid
    // in the other.
    for (zvMeshVertexBuffer* vb : distinct)
        clones.pushBack(vb->clone());
    m_vertexBuffers.setSize(numSections);
    for (int i = 0; i < numSections; ++i)
    {
        zvMeshVertexBuffer* clone = ZV_NULL;
        if (sectionBuffers[i] != ZV_NULL)
        {
            const int index = distinct.indexOf(sectionBuffers[i]);
            ZV_ASSERT(0x7BBA546C, index >= 0, "index >= 0");
            clone = index >= 0 ? clones[index] : ZV_NULL;
        }
        // Every section slot owns one reference. A clone used by two sections goes from 1 to 3
        // here and back to 2 once the constructor's own reference is dropped below.
        if (clone != ZV_NULL)
            clone->addReference();
        m_vertexBuffers[i] = clone;
    }
    // The temporary references on the shape's buffers can go only now, after cloning and lookup
    // are done.
    for (int i = numSections - 1; i >= 0; --i)
    {
        if (sectionBuffers[i] != ZV_NULL)
            sectionBuffers[i]->removeReference();
    }
    for (int i = clones.getSize() - 1; i >= 0; --i)
    {
        if (clones[i] != ZV_NULL)
            clones[i]->removeReference();
    }
    m_shape = shape;
    m_shape->addReference();
}

zvMemoryMeshBody::~zvMemoryMeshBody()
{
    // References are released per slot, not per distinct buffer, matching how the constructor took
    // them; a shared clone is released once for each section using it.
    for (int i = m_vertexBuffers.getSize() - 1; i >= 0; --i)
    {
        if (m_vertexBuffers[i] != ZV_NULL)
            m_vertexBuffers[i]->removeReference();
    }
    m_vertexBuffers.clearAndDeallocate();
    m_name = ZV_NULL;
    if (m_shape != ZV_NULL)
        m_shape->removeReference();
    if (m_transformSet != ZV_NULL)
        m_transformSet->removeReference();
}

bool zvMemoryMeshBody::checkTransformSet(zvUint32 id) const
{
    // The caller's id labels the report, and the returned flag lets the caller skip the access to
    // a null set.
    ZV_ASSERT(id, m_transformSet != ZV_NULL, "m_transformSet");
    return m_transformSet != ZV_NULL;
}

int zvMemoryMeshBody::getNumIndexedTransforms() const
{
    // Having no set is an ordinary answer here, so nothing is reported.
    return m_transformSet != ZV_NULL ? m_transformSet->getNumMatrices() : 0;
}

int zvMemoryMeshBody::getNumIndexMappings() const
{
    return m_transformSet != ZV_NULL ? m_transformSet->m_indexMappings.getSize() : 0;
}

void zvMemoryMeshBody::setIndexedTransforms(int startIndex, const zvMatrix4f* matrices, int numMatrices)
{
    if (checkTransformSet(0x00034234))
        m_transformSet->setMatrices(startIndex, matrices, numMatrices);
}

void zvMemoryMeshBody::getIndexedTransforms(int startIndex, zvMatrix4f* matrices, int numMatrices) const
{
    if (checkTransformSet(0x00423432))
        m_transformSet->getMatrices(startIndex, matrices, numMatrices);
}

void zvMemoryMeshBody::getIndexedInverseTransforms(int startIndex, zvMatrix4f* matrices, int numMatrices) const
{
    if (checkTransformSet(0x34243207))
        m_transformSet->getInverseMatrices(startIndex, matrices, numMatrices);
}

const zvInt16* zvMemoryMeshBody::getIndexedTransformsOrder() const
{
    // The pointer leads into the set's own array, so it holds only as long as the set lives and
    // that array is not resized.
    return checkTransformSet(0x34243207) ? m_transformSet->m_matricesOrder.begin() : ZV_NULL;
}

const zvStringPtr* zvMemoryMeshBody::getIndexedTransformsNames() const
{
    return checkTransformSet(0x34243207) ? m_transformSet->m_matricesNames.begin() : ZV_NULL;
}

const zvMeshBoneIndexMapping* zvMemoryMeshBody::getIndexMappings() const
{
    return checkTransformSet(0x34243207) ? m_transformSet->m_indexMappings.begin() : ZV_NULL;
}
