// Stored planar objects as the front door loads them: any bytes go through
// loadFromBuffer with the module's records; a loaded CSG operand (with its
// solid, node storage, geometries, polygon stores and planes) is queried,
// united with a box and its result's boundary rebuilt. Seeds are a CSG
// result saved in every format. Damaged ids must be refused by the finish
// hooks, never followed.

#include "../zvFuzzTarget.h"

#include <Common/Serialize/Resource/zvResource.h>
#include <Common/Serialize/Util/zvBuiltinTypeRegistry.h>
#include <Geometry/Collide/DataStructures/Planar/CSG/zvcdPlanarCsgOperandReflection.h>
#include <Geometry/Collide/DataStructures/Planar/zvcdPlanarTestOperands.h>

namespace
{
    void run(const std::uint8_t* data, std::size_t size)
    {
        if (size > (1u << 20))
            return;
        zvTest::registerModuleForLoaders();
        zvSerializeUtil::ErrorDetails errors;
        zvResource* resource = zvSerializeUtil::loadFromBuffer(data, int(size), &errors);
        if (resource == ZV_NULL)
            return;
        zvcdPlanarCsgOperand* loaded = static_cast<zvcdPlanarCsgOperand*>(resource->getContentsPointer(
            "zvcdPlanarCsgOperand", zvBuiltinTypeRegistry::getInstance().getTypeInfoRegistry()));
        // Bounded work per input: large trees and plane sets are skipped.
        const bool small = loaded != ZV_NULL &&
                           (!loaded->getSolid() || loaded->getSolid()->getNodes()->getSize() < 4096) &&
                           (!loaded->getPlanesCollection() || loaded->getPlanesCollection()->getNumPlanes() < 1024);
        if (small)
        {
            zvTest::useLoadedOperand(loaded);
        }
        resource->removeReference();
    }

    void seeds(std::vector<zvFuzz::Bytes>& out)
    {
        zvTest::registerModuleForLoaders();
        zvcdPlanarCsgOperand* result = zvTest::makeCsgResult();
        if (result == ZV_NULL)
            return;
        for (int format = 0; format < 3; ++format)
        {
            out.push_back(zvTest::savePlanarObject(result, zvcdPlanarCsgOperandClass, format));
        }
        // Stored ids the hooks must refuse: a child past the nodes, a split plane past the planes.
        zvcdPlanarSolid::Node& root =
            result->getSolid()->getNodes()->m_storage[int(result->getSolid()->getRootNodeId())];
        const zvcdPlanarSolid::Node saved = root;
        root.m_left = 100000;
        out.push_back(zvTest::savePlanarObject(result, zvcdPlanarCsgOperandClass, 0));
        root = saved;
        root.m_planeId = 5000;
        out.push_back(zvTest::savePlanarObject(result, zvcdPlanarCsgOperandClass, 2));
        root = saved;
        result->removeReference();
    }
} // namespace

ZV_FUZZ_TARGET(planarObjects, run, seeds);
