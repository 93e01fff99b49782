#pragma once

// Stored planar objects for the record tests and the loading fuzz target: a
// CSG result made by the booleans, saved in every format, and what a user of
// a loaded operand does with it.

#include <Geometry/Collide/DataStructures/Planar/CSG/zvcdPlanarGeometryBooleanUtil.h>
#include <Geometry/Collide/DataStructures/Planar/zvcdPlanarTestBodies.h>

#include <Common/Base/Reflection/Registration/zvStaticRegistration.h>
#include <Common/Base/System/Io/Writer/Array/zvArrayStreamWriter.h>
#include <Common/Base/System/zvBaseSystem.h>
#include <Common/Serialize/Util/zvBuiltinTypeRegistry.h>
#include <Common/Serialize/Util/zvSerializeUtil.h>

#include <array>
#include <cstdint>
#include <initializer_list>
#include <vector>

namespace zvTest
{
    /// The module's records in the registries the loaders read, as a program's start-up makes them (once).
    inline void registerModuleForLoaders()
    {
        if (zvBuiltinTypeRegistry::getInstancePtr() == ZV_NULL)
        {
            zvModuleRegistration::registerModule();
            zvBaseSystem::initSingletons();
            zvStaticRegistration::fillRegistrySingletons();
        }
    }

    /// Boxes on their own planes collection as an operand: boundary, solid
    /// and the boundary as its one source. The caller owns the operand.
    inline zvcdPlanarCsgOperand* makeBoxesOperand(PlanarBody& body, std::initializer_list<std::array<int, 6>> boxes)
    {
        for (const std::array<int, 6>& b : boxes)
        {
            const int lo[3] = {b[0], b[1], b[2]};
            const int hi[3] = {b[3], b[4], b[5]};
            body.addBox(lo, hi);
        }
        zvcdPlanarCsgOperand* op = new zvcdPlanarCsgOperand();
        zvcdPlanarSolid* solid = planarSolidOfBoundary(*body.m_geometry);
        op->setGeometry(body.m_geometry);
        op->setSolid(solid);
        op->addGeomSource(zvcdPlanarCsgOperand::GeomSource(*op, 1));
        solid->removeReference();
        return op;
    }

    /// An L-shaped union of two boxes minus a notch at the end of one arm,
    /// with its boundary rebuilt from the three boxes: every member of an
    /// operand is set but the regions (6640 units of volume). The caller owns it.
    inline zvcdPlanarCsgOperand* makeCsgResult()
    {
        typedef zvcdPlanarGeometryBooleanUtil Util;
        PlanarBody a, b, c;
        zvcdPlanarCsgOperand* opA = makeBoxesOperand(a, {{0, 0, 0, 40, 10, 10}});
        zvcdPlanarCsgOperand* opB = makeBoxesOperand(b, {{0, 0, 0, 10, 40, 10}});
        zvcdPlanarCsgOperand* opC = makeBoxesOperand(c, {{30, 2, 2, 50, 8, 8}});
        zvcdPlanarCsgOperand* both = ZV_NULL;
        zvcdPlanarCsgOperand* out = ZV_NULL;
        Util::compute(opA, Util::OP_UNION, opB, &both, ZV_NULL, false, false, ZV_NULL, ZV_NULL);
        if (both != ZV_NULL)
        {
            Util::compute(both, Util::OP_DIFFERENCE, opC, &out, ZV_NULL, false, false, ZV_NULL, ZV_NULL);
            both->removeReference();
        }
        if (out != ZV_NULL)
        {
            out->addGeomSource(zvcdPlanarCsgOperand::GeomSource(opA->getGeometry(), 1, false));
            out->addGeomSource(zvcdPlanarCsgOperand::GeomSource(opB->getGeometry(), 1, false));
            out->addGeomSource(zvcdPlanarCsgOperand::GeomSource(opC->getGeometry(), 1, true));
            out->buildGeometry(false, true);
        }
        opA->removeReference();
        opB->removeReference();
        opC->removeReference();
        return out;
    }

    /// The object saved as a binary tagfile (0), an XML tagfile (1) or a packfile (2).
    inline std::vector<std::uint8_t> savePlanarObject(const void* object, const zvClass& klass, int format)
    {
        zvArrayStreamWriter::ByteArray b;
        zvArrayStreamWriter* stream = new zvArrayStreamWriter(&b, zvArrayStreamWriter::ARRAY_BORROW);
        if (format == 2)
        {
            zvSerializeUtil::savePackfile(object, klass, stream, zvPackfileWriter::Options());
        }
        else
        {
            zvSerializeUtil::saveTagfile(object, klass, stream,
                                         zvSerializeUtil::SaveOptions(format == 1 ? zvSerializeUtil::SAVE_XML : 0));
        }
        stream->removeReference();
        return std::vector<std::uint8_t>(b.begin(), b.begin() + b.getSize());
    }

    /// What a user does with a loaded operand: queries its solid, unites it
    /// with a box and rebuilds the result's boundary. The volume of the union's solid, 0 without one.
    inline double useLoadedOperand(zvcdPlanarCsgOperand* loaded)
    {
        if (loaded == ZV_NULL)
        {
            return 0.0;
        }
        if (zvcdPlanarSolid* solid = loaded->getSolid())
        {
            solid->countLeaves();
            solid->computeMaxDepth();
        }
        if (loaded->getGeometry() != ZV_NULL)
        {
            zvArray<zvUint32> ids;
            loaded->getGeometry()->collectAllPolygons(ids);
        }
        zvcdPlanarGeometryPlanesCollection* planes = loaded->getPlanesCollection();
        if (planes == ZV_NULL || loaded->getSolid() == ZV_NULL)
        {
            return 0.0;
        }
        // The box on a copy of the loaded domain, so that the two grids merge.
        PlanarBody box;
        box.m_planes->setPositionOffset(planes->getPositionOffset());
        box.m_planes->setPositionScale(planes->getOffsetAndScale().getComponent<3>());
        zvcdPlanarCsgOperand* other = makeBoxesOperand(box, {{5, 5, 0, 20, 20, 20}});
        zvcdPlanarCsgOperand* out = ZV_NULL;
        zvcdPlanarGeometryBooleanUtil::compute(loaded, zvcdPlanarGeometryBooleanUtil::OP_UNION, other, &out, ZV_NULL,
                                               false, false, ZV_NULL, ZV_NULL);
        double volume = 0.0;
        if (out != ZV_NULL)
        {
            out->addGeomSource(zvcdPlanarCsgOperand::GeomSource(other->getGeometry(), 1, false));
            if (out->getGeometry() == ZV_NULL)
            {
                out->buildGeometry(false, true);
            }
            volume = planarSolidVolume(out->getSolid());
            out->removeReference();
        }
        other->removeReference();
        return volume;
    }
} // namespace zvTest
