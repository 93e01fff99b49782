#pragma once

// Gives an existing shape object the virtual tables registered for its type.
// Writing a raw table pointer into an object is not something C++ allows, so
// each type registers the function that rebuilds an object's tables in place
// (a class's finishing constructor run over the object, as loading in place
// does), and patching calls it.

#include <Geometry/Internal/Types/zvcdShape.h>

class zvcdShapeVirtualTableUtil
{
public:
    /// Rebuilds the tables of the object at object; finishFlag is 0 when patching.
    typedef void (*RebuildFunction)(void* object, int finishFlag);

    enum
    {
        NUM_TYPES = zvcdShapeType::MAX_SPU_SHAPE_TYPE
    };

    /// Written at set-up time only; patches read it without a lock. Types of NUM_TYPES or more are
    /// reported and ignored.
    static void registerRebuildFunction(zvcdShapeType::ShapeTypeEnum type, RebuildFunction function);
    static RebuildFunction getRebuildFunction(int type);

    /// Rebuilds the shape's tables with the function registered for its type byte. A type of NUM_TYPES or
    /// more (reported) or without a function changes nothing; returns whether the shape was patched.
    static bool patchVirtualTable(zvcdShape* shape);
};
