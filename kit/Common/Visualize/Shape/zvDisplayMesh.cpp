/*
 * Wraps a mesh body so the debug display can place it and send it. The constructor holds a
 * reference on the body and takes a starting transform from it, and saveMeshBody turns the body
 * into tagfile bytes kept in m_meshAsTagfile. Both class lookups go through the built-in type
 * registry, so that registry must exist and know the body's class before buildFromMeshBody or
 * saveMeshBody can succeed.
 */
#include <Common/Visualize/Shape/zvDisplayMesh.h>

#include <Common/Base/Math/Matrix/zvMatrix4Util.h>
#include <Common/Base/Reflection/Registry/zvDynamicClassNameRegistry.h>
#include <Common/Base/Reflection/Registry/zvVtableClassRegistry.h>
#include <Common/Base/Reflection/zvClass.h>
#include <Common/Base/System/Io/Writer/Array/zvArrayStreamWriter.h>
#include <Common/GeometryUtilities/Mesh/zvMeshBody.h>
#include <Common/Serialize/Data/Native/zvDataWorldNative.h>
#include <Common/Serialize/Tagfile/Binary/zvBinaryTagfileWriter.h>
#include <Common/Serialize/Util/zvBuiltinTypeRegistry.h>

#include <cstring>

namespace
{
    const zvVtableClassRegistry* vtableRegistry()
    {
        zvBuiltinTypeRegistry* builtin = zvBuiltinTypeRegistry::getInstancePtr();
        return builtin != ZV_NULL ? builtin->getVtableClassRegistry() : ZV_NULL;
    }
} // namespace

zvDisplayMesh::zvDisplayMesh(zvMeshBody* mesh) : zvDisplayGeometry(ZV_DISPLAY_MESH), m_mesh(mesh)
{
    // A null body is allowed: the transform stays the identity set by the base constructor, and
    // the destructor has no reference to drop.
    if (m_mesh == ZV_NULL)
        return;
    m_mesh->addReference();
    zvMatrix4f matrix;
    m_mesh->getTransform(matrix);
    zvMatrix4Util::Decomposition d;
    zvMatrix4Util::decompose(matrix, d);
    zvTransformf t;
    t.getRotation().setFromQuaternion(d.m_rotation);
    t.setTranslation(d.m_translation);
    setTransform(t);
}

zvDisplayMesh::~zvDisplayMesh()
{
    m_meshAsTagfile.clearAndDeallocate();
    if (m_mesh != ZV_NULL)
        m_mesh->removeReference();
}

void zvDisplayMesh::buildFromMeshBody(const zvReferencedObject* object, zvArray<zvDisplayGeometry*>& geometries)
{
    const zvVtableClassRegistry* registry = vtableRegistry();
    const zvClass* klass =
        (object != ZV_NULL && registry != ZV_NULL) ? registry->getClassFromVirtualInstance(object) : ZV_NULL;
    zvBuiltinTypeRegistry* builtin = zvBuiltinTypeRegistry::getInstancePtr();
    const zvClass* meshBodyClass =
        builtin != ZV_NULL ? builtin->getClassNameRegistry()->getClassByName("zvMeshBody") : ZV_NULL;
    // This test must come before the static_cast below, since until then object is known only as a
    // zvReferencedObject. A null object, an absent registry or an unregistered class leaves
    // geometries unchanged.
    if (klass == ZV_NULL || meshBodyClass == ZV_NULL || !meshBodyClass->isSuperClass(*klass))
        return;
    geometries.pushBack(new zvDisplayMesh(const_cast<zvMeshBody*>(static_cast<const zvMeshBody*>(object))));
}

bool zvDisplayMesh::saveMeshBody() const
{
    // Emptied before anything can fail, so that an early return never leaves the bytes of a
    // previous save.
    m_meshAsTagfile.clear();
    const zvVtableClassRegistry* registry = vtableRegistry();
    const zvClass* meshClass =
        (m_mesh != ZV_NULL && registry != ZV_NULL) ? registry->getClassFromVirtualInstance(m_mesh) : ZV_NULL;
    ZV_ASSERT(0x5AF2D041, meshClass != ZV_NULL, "meshClass != ZV_NULL");
    if (meshClass == ZV_NULL)
        return false;
    zvDataWorldNative world;
    world.setContents(m_mesh, *meshClass);
    zvArrayStreamWriter::ByteArray bytes;
    zvArrayStreamWriter* writer = new zvArrayStreamWriter(&bytes, zvArrayStreamWriter::ARRAY_BORROW);
    zvBinaryTagfileWriter tagfile;
    const zvResult saved = tagfile.save(world.getContents(), writer, ZV_NULL, zvTagfileWriter::Options());
    // The writer only borrows bytes, so the saved data outlives it and can be copied below.
    writer->removeReference();
    if (saved.isSuccess() && bytes.getSize() > 0)
    {
        m_meshAsTagfile.setSize(bytes.getSize());
        std::memcpy(m_meshAsTagfile.begin(), bytes.begin(), size_t(bytes.getSize()));
    }
    bytes.clearAndDeallocate();
    return !m_meshAsTagfile.isEmpty();
}
