#include <Rigidsim/Collide/Shape/Compound/Collection/ExtendedMeshShape/zvpNamedMeshMaterial.h>

#include <Rigidsim/Collide/Shape/Reflection/zvpCollideClassRecords.h>

#include <Common/Base/Reflection/zvClass.h>
#include <Common/Base/Reflection/zvFinishInPlace.h>

// The reflected record, so that material classes set by callers compare equal.
const zvClass& zvpNamedMeshMaterial::staticClass()
{
    return zvpNamedMeshMaterialClass;
}

// A finished string keeps its loaded word, so the name stays borrowed from the
// loaded data; the filter word needs no fix-up either.
void zvpNamedMeshMaterial_finishCtor(void*, int) {}

void zvpNamedMeshMaterial_cleanup(void* object)
{
    zvCleanupInPlace<zvpNamedMeshMaterial>(object);
}
