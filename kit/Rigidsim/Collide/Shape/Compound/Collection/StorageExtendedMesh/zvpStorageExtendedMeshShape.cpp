#include <Rigidsim/Collide/Shape/Compound/Collection/StorageExtendedMesh/zvpStorageExtendedMeshShape.h>

#include <Rigidsim/Collide/Shape/Convex/Triangle/zvpTriangleShape.h>
#include <Rigidsim/Collide/Shape/Reflection/zvpCollideClassRecords.h>
#include <Common/Base/Reflection/zvClass.h>
#include <Common/Base/System/Error/zvError.h>

#include <cstring>

namespace
{
    bool isWarningEnabled(int id)
    {
        zvError* handler = zvError::getInstancePtr();
        return handler == ZV_NULL || handler->isEnabled(id);
    }

    void disableWarning(int id)
    {
        if (zvError* handler = zvError::getInstancePtr())
            handler->setEnabled(id, false);
    }

    template <typename T>
    void copyIndices(const void* base, int stridingBytes, int numTriangles, int newStride, zvArray<T>& out)
    {
        const int count = newStride == 1 ? numTriangles + 2 : newStride == 2 ? 2 * numTriangles + 1 : 4 * numTriangles;
        out.setSize(count);
        if (out.getSize() != count)
            return;
        for (T& e : out)
            e = 0;
        for (int i = 0; i < numTriangles; ++i)
        {
            const char* p = static_cast<const char*>(base) + size_t(i) * size_t(stridingBytes);
            T v[3];
            std::memcpy(v, p, sizeof(v));
            for (int k = 0; k < 3; ++k)
                out[i * newStride + k] = v[k];
        }
    }
} // namespace

const zvClass& zvpStorageExtendedMeshShape::Material::staticClass()
{
    return zvpStorageExtendedMeshShapeMaterialClass;
}

zvpStorageExtendedMeshShape::zvpStorageExtendedMeshShape(zvReal triangleRadius, int numBitsForSubpartIndex)
    : zvpExtendedMeshShape(triangleRadius, numBitsForSubpartIndex)
{
}

zvpStorageExtendedMeshShape::zvpStorageExtendedMeshShape(const zvpExtendedMeshShape& source)
    : zvpExtendedMeshShape(source.m_triangleRadius, source.m_numBitsForSubpartIndex)
{
    m_userData = source.m_userData;
    m_disableWelding = source.m_disableWelding;
    // Children without a material must report the same filter word in the copy.
    m_defaultCollisionFilterInfo = source.m_defaultCollisionFilterInfo;
    for (int i = 0; i < source.getNumTrianglesSubparts(); ++i)
        addTrianglesSubpart(source.getTrianglesSubpartAt(i));
    for (int i = 0; i < source.getNumShapesSubparts(); ++i)
        addShapesSubpart(source.getShapesSubpartAt(i));
    m_weldingInfo = source.m_weldingInfo;
    m_weldingType = source.m_weldingType;

    zvpShapeKey kthis = getFirstKey();
    for (zvpShapeKey korig = source.getFirstKey(); korig != ZV_INVALID_SHAPE_KEY;
         korig = source.getNextKey(korig), kthis = getNextKey(kthis))
    {
        ZV_ASSERT(0x3D1E4A01, korig == kthis, "korig == kthis");
        if (korig != kthis)
            break;
        if (korig & 0x80000000u)
            continue;
        zvpShapeBufferStorage bufOrig, bufThis;
        const zvpShape* sOrig = source.getChildShape(korig, bufOrig);
        const zvpShape* sThis = getChildShape(kthis, bufThis);
        if (!sOrig || !sThis || sOrig->getType() != zvcdShapeType::TRIANGLE ||
            sThis->getType() != zvcdShapeType::TRIANGLE)
            continue;
        const zvpTriangleShape* torig = static_cast<const zvpTriangleShape*>(sOrig);
        const zvpTriangleShape* tthis = static_cast<const zvpTriangleShape*>(sThis);
        for (int j = 0; j < 3; ++j)
        {
            const zvVector4f& v = torig->getVertex(j);
            const bool allSame =
                v.getComponent<0>() == v.getComponent<1>() && v.getComponent<1>() == v.getComponent<2>();
            if (!allSame)
            {
                ZV_ASSERT(0x3D1E4A02, torig->getVertex(j).allExactlyEqual<3>(tthis->getVertex(j)),
                          "torig->getVertex(j).allExactlyEqual<3>( tthis->getVertex(j) )");
            }
        }
    }
    recalcAabbExtents();
}

zvpStorageExtendedMeshShape::~zvpStorageExtendedMeshShape()
{
    for (MeshSubpartStorage* s : m_meshstorage)
        s->removeReference();
    m_shapesSubparts.clearAndDeallocate();
    for (ShapeSubpartStorage* s : m_shapestorage)
        s->removeReference();
    m_meshstorage.clearAndDeallocate();
    m_shapestorage.clearAndDeallocate();
}

bool zvpStorageExtendedMeshShape::copyMaterials(const Subpart& source, int numChildren, zvArray<zvUint8>& indices8,
                                                zvArray<zvUint16>& indices16, zvArray<Material>& materials,
                                                zvArray<zvpNamedMeshMaterial>* namedMaterials, int warningId,
                                                Subpart& target)
{
    target.m_materialIndexBase = ZV_NULL;
    target.m_materialIndexStriding = 0;
    target.m_materialBase = ZV_NULL;
    target.m_materialStriding = 0;
    if (!source.m_materialIndexBase)
        return false;
    if (!source.m_materialBase)
    {
        ZV_ASSERT(0x3D1E4A10, false, "Materials not defined for a zvpMeshShape::SubPart.");
        return false;
    }
    // Without record striding the children report the default filter word:
    // stored indices would point them at a material once loaded.
    if (source.m_materialStriding <= 0)
        return false;

    const MaterialIndexStridingType type = source.getMaterialIndexStridingType();
    const bool eightBit = type == MATERIAL_INDICES_INT8;
    if (!eightBit && type != MATERIAL_INDICES_INT16)
        ZV_ASSERT(0x3D1E4A11, false, "zvpMeshShape::m_materialIndexType not properly specified.");
    const int numIndices = source.m_materialIndexStriding != 0 ? numChildren : 1;
    for (int i = 0; i < numIndices; ++i)
    {
        const char* p =
            static_cast<const char*>(source.m_materialIndexBase) + size_t(i) * source.m_materialIndexStriding;
        if (eightBit)
            indices8.pushBack(*reinterpret_cast<const zvUint8*>(p));
        else
        {
            zvUint16 v;
            std::memcpy(&v, p, sizeof(v));
            indices16.pushBack(v);
        }
    }
    target.m_materialIndexBase = eightBit ? static_cast<const void*>(indices8.begin()) : indices16.begin();
    target.m_materialIndexStriding = source.m_materialIndexStriding != 0 ? (eightBit ? 1 : 2) : 0;

    const int numMaterials = source.getNumMaterials();
    const char* records = static_cast<const char*>(source.m_materialBase);
    if (namedMaterials && m_materialClass == &zvpNamedMeshMaterial::staticClass())
    {
        namedMaterials->reserve(numMaterials);
        for (int k = 0; k < numMaterials; ++k)
        {
            const zvpNamedMeshMaterial& m =
                *reinterpret_cast<const zvpNamedMeshMaterial*>(records + size_t(k) * source.m_materialStriding);
            namedMaterials->pushBack(zvpNamedMeshMaterial(m.m_filterInfo, m.m_name.cString()));
        }
        target.m_materialBase = namedMaterials->begin();
        target.m_materialStriding = zvInt16(sizeof(zvpNamedMeshMaterial));
    }
    else
    {
        const bool full = m_materialClass == &Material::staticClass();
        if (!full && numMaterials > 0 && isWarningEnabled(warningId))
        {
            ZV_WARN(warningId, "Only the m_filterInfo member is copied from the mesh material.");
            disableWarning(warningId);
        }
        materials.reserve(numMaterials);
        for (int k = 0; k < numMaterials; ++k)
        {
            const char* r = records + size_t(k) * source.m_materialStriding;
            Material m;
            if (full)
                std::memcpy(static_cast<void*>(&m), r, sizeof(Material));
            else
            {
                std::memcpy(&m.m_filterInfo, r, sizeof(m.m_filterInfo));
                m.m_restitution.setReal(0.0f);
                m.m_friction.setReal(1.0f);
                m.m_userData = 0;
            }
            materials.pushBack(m);
        }
        target.m_materialBase = materials.begin();
        target.m_materialStriding = zvInt16(sizeof(Material));
    }
    target.setNumMaterials(numMaterials);
    return true;
}

void zvpStorageExtendedMeshShape::addTrianglesSubpart(const TrianglesSubpart& part)
{
    if (!validateTrianglesSubpart(part))
        return;
    MeshSubpartStorage* storage = new MeshSubpartStorage;
    TrianglesSubpart copy = part;

    storage->m_vertices.setSize(part.m_numVertices);
    for (int i = 0; i < storage->m_vertices.getSize(); ++i)
    {
        zvFloat32 f[3];
        std::memcpy(f, reinterpret_cast<const char*>(part.m_vertexBase) + size_t(i) * part.m_vertexStriding, sizeof(f));
        storage->m_vertices[i].set(f[0], f[1], f[2], 0.0f);
    }
    copy.m_vertexBase = reinterpret_cast<const zvFloat32*>(storage->m_vertices.begin());
    copy.m_vertexStriding = zvUint16(sizeof(zvVector4f));

    const int s = part.m_indexStriding;
    const int n = part.m_numTriangleShapes;
    switch (part.m_stridingType)
    {
    case INDICES_INT8:
    {
        const int stride = s < 3 ? s : 4;
        copyIndices(part.m_indexBase, s, n, stride, storage->m_indices8);
        copy.m_indexBase = storage->m_indices8.begin();
        copy.m_indexStriding = zvUint16(stride);
        break;
    }
    case INDICES_INT16:
    {
        const int stride = s < 6 ? s / 2 : 4;
        copyIndices(part.m_indexBase, s, n, stride, storage->m_indices16);
        copy.m_indexBase = storage->m_indices16.begin();
        copy.m_indexStriding = zvUint16(stride * 2);
        break;
    }
    default:
    {
        const int stride = s < 12 ? s / 4 : 4;
        copyIndices(part.m_indexBase, s, n, stride, storage->m_indices32);
        copy.m_indexBase = storage->m_indices32.begin();
        copy.m_indexStriding = zvUint16(stride * 4);
        break;
    }
    }

    copyMaterials(part, n, storage->m_materialIndices, storage->m_materialIndices16, storage->m_materials,
                  &storage->m_namedMaterials, int(0x75971A9C), copy);

    const int before = getNumTrianglesSubparts();
    zvpExtendedMeshShape::addTrianglesSubpart(copy);
    if (getNumTrianglesSubparts() == before)
    {
        storage->removeReference();
        return;
    }
    m_meshstorage.pushBack(storage);
}

int zvpStorageExtendedMeshShape::addShapesSubpart(const ShapesSubpart& part)
{
    if (!validateShapesSubpart(part))
        return -1;
    ShapeSubpartStorage* storage = new ShapeSubpartStorage;
    ShapesSubpart copy = part;
    copyMaterials(part, part.m_childShapes.getSize(), storage->m_materialIndices, storage->m_materialIndices16,
                  storage->m_materials, ZV_NULL, int(0x75971A9B), copy);
    const int index = zvpExtendedMeshShape::addShapesSubpart(copy);
    if (index < 0)
    {
        storage->removeReference();
        return index;
    }
    m_shapestorage.pushBack(storage);
    return index;
}

void zvpStorageExtendedMeshShape::finishLoadedData()
{
    zvpExtendedMeshShape::finishLoadedData();
    for (int i = 0; i < getNumTrianglesSubparts() && i < m_meshstorage.getSize(); ++i)
    {
        TrianglesSubpart& part = getTrianglesSubpartAt(i);
        MeshSubpartStorage& s = *m_meshstorage[i];
        part.m_vertexBase = reinterpret_cast<const zvFloat32*>(s.m_vertices.begin());
        switch (part.m_stridingType)
        {
        case INDICES_INT8:
            part.m_indexBase = s.m_indices8.begin();
            break;
        case INDICES_INT16:
            part.m_indexBase = s.m_indices16.begin();
            break;
        case INDICES_INT32:
            part.m_indexBase = s.m_indices32.begin();
            break;
        default:
            ZV_ASSERT(0x3D1E4A20, false, "Subpart index type is not set or out of range (8, 16, or 32 bit only).");
            part.m_indexBase = s.m_indices32.begin();
            break;
        }
        part.m_materialIndexBase = part.getMaterialIndexStridingType() == MATERIAL_INDICES_INT8
                                       ? static_cast<const void*>(s.m_materialIndices.begin())
                                       : s.m_materialIndices16.begin();
        if (!s.m_namedMaterials.isEmpty())
        {
            part.m_materialBase = s.m_namedMaterials.begin();
            part.m_materialStriding = zvInt16(sizeof(zvpNamedMeshMaterial));
        }
        else
        {
            part.m_materialBase = s.m_materials.begin();
            part.m_materialStriding = zvInt16(sizeof(Material));
        }
    }
    for (int i = 0; i < getNumShapesSubparts() && i < m_shapestorage.getSize(); ++i)
    {
        ShapesSubpart& part = m_shapesSubparts[i];
        ShapeSubpartStorage& s = *m_shapestorage[i];
        part.m_materialIndexBase = part.getMaterialIndexStridingType() == MATERIAL_INDICES_INT8
                                       ? static_cast<const void*>(s.m_materialIndices.begin())
                                       : s.m_materialIndices16.begin();
        part.m_materialBase = s.m_materials.begin();
        part.m_materialStriding = zvInt16(sizeof(Material));
    }
}

bool zvpStorageExtendedMeshShape::validateLoadedData()
{
    bool ok = m_meshstorage.getSize() == getNumTrianglesSubparts() && m_shapestorage.getSize() == getNumShapesSubparts();
    for (int i = 0; ok && i < m_meshstorage.getSize(); ++i)
    {
        const MeshSubpartStorage* s = m_meshstorage[i];
        const TrianglesSubpart& part = getTrianglesSubpartAt(i);
        if (s == ZV_NULL)
        {
            ok = false;
            break;
        }
        int elementSize = 4;
        int numIndices = s->m_indices32.getSize();
        if (part.m_stridingType == INDICES_INT8)
        {
            elementSize = 1;
            numIndices = s->m_indices8.getSize();
        }
        else if (part.m_stridingType == INDICES_INT16)
        {
            elementSize = 2;
            numIndices = s->m_indices16.getSize();
        }
        // Triangle t starts at byte t * m_indexStriding and reads three indices.
        const zvInt64 needed = part.m_numTriangleShapes <= 0
                                   ? 0
                                   : (zvInt64(part.m_numTriangleShapes - 1) * part.m_indexStriding) / elementSize + 3;
        ok = part.m_numVertices >= 0 && part.m_numVertices <= s->m_vertices.getSize() &&
             part.m_vertexStriding == sizeof(zvVector4f) && part.m_numTriangleShapes >= 0 &&
             needed <= numIndices && part.m_indexStriding % elementSize == 0 &&
             // Without a forward striding the count would escape the check above.
             (part.m_numTriangleShapes <= 1 || part.m_indexStriding > 0);
    }
    if (!ok)
    {
        ZV_ASSERT(0x3A7C1E12, false, "Loaded storage extended mesh shape has counts past its storage arrays.");
        clearLoadedSubparts();
    }
    return ok;
}
