/*
 * Describes the 28-row-parameter word store and the polygon collection derived from it to the
 * reflection system, and supplies the hooks that finish, clean up and identify objects of both
 * types. The finish hooks hand the object and flag to zvFinishObject together with a per-type
 * callback, and there loaded contents are checked before use. The type infos at the end tie these
 * hooks to their types.
 */
#include <Geometry/Collide/DataStructures/Planar/Memory/zvcdPlanarGeometryPrimitivesCollectionReflection.h>

#include <Common/Base/Reflection/TypeInfo/zvBaseClassRegistration.h>
#include <Common/Base/Reflection/zvClassDeclaration.h>
#include <Common/Base/Reflection/zvFinishInPlace.h>
#include <Geometry/Collide/DataStructures/Planar/Memory/zvcdPlanarGeometryPolygonCollection.h>

#include <cstddef>

#pragma GCC diagnostic ignored "-Winvalid-offsetof"

namespace
{
    typedef zvcdPlanarGeometryPrimitives::Collection<28> Store;
    typedef zvcdPlanarGeometryPolygonCollection Polygons;

    // The free-list index is stored beside the words and not rebuilt on load, so the two must
    // agree. With N = 28 there are 26 row bitmaps and 26 * 32 = 832 list heads; another N changes
    // this layout.
    constexpr zvClassMember s_storeMembers[] = {
        ZV_MEMBER(Store, m_storage, ARRAY, INT32),
        ZV_MEMBER(Store, m_primaryBitmap, UINT32, VOID),
        ZV_MEMBER(Store, m_secondaryBitmaps, UINT32, VOID),
        ZV_MEMBER(Store, m_freeBlocks, UINT32, VOID),
    };

    // Addresses, flags, size copies and lists as loaded would let a free or
    // an allocation write anywhere: a store that fails its check is emptied.
    void finishStore(Store& s, int flag)
    {
        if (flag && s.validate() != ZV_SUCCESS)
        {
            // Leaves just the 8 sentinel words, so old addresses stop naming blocks: address 4
            // already fails 4 < 8 - 4.
            s.clear();
        }
    }
    // The flag is passed on even when zero; finishLoaded decides what to do with it.
    void finishPolygons(Polygons& p, int flag)
    {
        p.finishLoaded(flag);
    }
} // namespace

ZV_CLASS_RECORD_NAMED(zvcdPlanarGeometryPrimitivesCollection28Class, "zvcdPlanarGeometryPrimitivesCollection28", Store,
                      &zvReferencedObjectClass, 0, 0, ZV_NULL, s_storeMembers, ZV_NULL);
// Lists no members of its own; the stored ones come through the parent record.
ZV_CLASS_RECORD(zvcdPlanarGeometryPolygonCollection, Polygons, &zvcdPlanarGeometryPrimitivesCollection28Class, 0, 0,
                ZV_NULL, ZV_NULL, ZV_NULL);

const zvClass* zvcdPlanarGeometryPolygonCollection_staticClass()
{
    return &zvcdPlanarGeometryPolygonCollectionClass;
}

void zvcdPlanarGeometryPrimitivesCollection28_finishCtor(void* object, int finishFlag)
{
    zvFinishObject<Store>(object, finishFlag, finishStore);
}
void zvcdPlanarGeometryPrimitivesCollection28_cleanup(void* object)
{
    zvCleanupInPlace<Store>(object);
}
const void* zvcdPlanarGeometryPrimitivesCollection28_getVtable()
{
    // Looked up on the first call and kept for later ones.
    static const void* const s_vtable = zvVtableOf<Store>();
    return s_vtable;
}

void zvcdPlanarGeometryPolygonCollection_finishCtor(void* object, int finishFlag)
{
    zvFinishObject<Polygons>(object, finishFlag, finishPolygons);
}
void zvcdPlanarGeometryPolygonCollection_cleanup(void* object)
{
    zvCleanupInPlace<Polygons>(object);
}
const void* zvcdPlanarGeometryPolygonCollection_getVtable()
{
    static const void* const s_vtable = zvVtableOf<Polygons>();
    return s_vtable;
}

// The store's objects are counted under the name of its template instance.
ZV_TYPE_INFO_NESTED(zvcdPlanarGeometryPrimitivesCollection28, "!zvcdPlanarGeometryPrimitivesCollection28_typename",
                    Store, zvcdPlanarGeometryPrimitivesCollection28_finishCtor,
                    zvcdPlanarGeometryPrimitivesCollection28_cleanup);
ZV_TYPE_INFO(zvcdPlanarGeometryPolygonCollection, Polygons, zvcdPlanarGeometryPolygonCollection_finishCtor,
             zvcdPlanarGeometryPolygonCollection_cleanup);
