#include <Rigidsim/Collide/Shape/Compound/Collection/ExtendedMeshShape/zvpNamedMeshMaterial.h>

#include <Common/Base/Reflection/zvClass.h>

namespace
{
    constinit const zvClass s_namedMeshMaterialClass("zvpNamedMeshMaterial", ZV_NULL, int(sizeof(zvpNamedMeshMaterial)),
                                                     ZV_NULL, 0, ZV_NULL, 0, ZV_NULL, 0, ZV_NULL, ZV_NULL, 0, 1);
}

const zvClass& zvpNamedMeshMaterial::staticClass()
{
    return s_namedMeshMaterialClass;
}
