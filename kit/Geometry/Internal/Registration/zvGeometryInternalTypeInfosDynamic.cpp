// Start-up part of the dynamic and SIMD tree type infos: the virtual tables,
// which cannot be constant. Every other field of the records is constant.

#include <Geometry/Internal/DataStructures/DynamicTree/zvcdDynamicTreeRecords.h>

#include <Common/Base/Reflection/Registration/zvStaticRegistration.h>

ZV_REGISTRATION_UNIT(zvGeometryInternalTypeInfosDynamic, 100)
{
    zvcdSimdTreeTypeInfo.m_vtable = zvcdSimdTree_getVtable();
    zvcdDynamicAabbTreeTypeInfo.m_vtable = zvcdDynamicAabbTree_getVtable();
}
