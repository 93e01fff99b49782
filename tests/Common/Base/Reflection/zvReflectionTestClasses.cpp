/*
 * Builds the zvClass descriptions of the test types by hand. Each function keeps its records in
 * local statics, which are built on the first call and stay valid for the references handed out. A
 * description gets its parent or member class by calling that class's function, so circleClass
 * builds shapeClass first, and whichever is asked for first, the order comes out right.
 */
#include "zvReflectionTestClasses.h"

#pragma GCC diagnostic ignored "-Winvalid-offsetof"

namespace zvReflTest
{
    namespace
    {
        typedef zvClassMember M;
        zvClassMember m(const char* name, int type, int subtype, int offset, const zvClass* k = ZV_NULL)
        {
            zvClassMember r = {};
            r.m_name = name;
            r.m_type = zvUint8(type);
            r.m_subtype = zvUint8(subtype);
            r.m_offset = zvUint16(offset);
            r.m_class = k;
            return r;
        }
    } // namespace

    const zvClass& pointClass()
    {
        // Static because the class record points to this table. The count passed below must match
        // its length, here 2.
        static const zvClassMember ms[] = {m("x", M::TYPE_INT32, 0, offsetof(Point, m_x)),
                                           m("y", M::TYPE_REAL, 0, offsetof(Point, m_y))};
        static const zvClass k("zvReflTestPoint", ZV_NULL, sizeof(Point), ZV_NULL, 0, ZV_NULL, 0, ms, 2, ZV_NULL,
                               ZV_NULL, 0, 0);
        return k;
    }

    const zvClass& referencedClass()
    {
        static const zvClass k("zvReferencedObject", ZV_NULL, sizeof(zvReferencedObject), ZV_NULL, 1, ZV_NULL, 0,
                               ZV_NULL, 0, ZV_NULL, ZV_NULL, 0, 0);
        return k;
    }

    const zvClass& shapeClass()
    {
        static const zvClassMember ms[] = {m("id", M::TYPE_INT32, 0, offsetof(Shape, m_id)),
                                           m("origin", M::TYPE_STRUCT, 0, offsetof(Shape, m_origin), &pointClass())};
        static const zvClass k("zvReflTestShape", &referencedClass(), sizeof(Shape), ZV_NULL, 0, ZV_NULL, 0, ms, 2,
                               ZV_NULL, ZV_NULL, 0, 0);
        return k;
    }

    const zvClass& circleClass()
    {
        // Lists only what Circle adds; "id" and "origin" are found through the parent description.
        static const zvClassMember ms[] = {m("radius", M::TYPE_REAL, 0, offsetof(Circle, m_radius))};
        static const zvClass k("zvReflTestCircle", &shapeClass(), sizeof(Circle), ZV_NULL, 0, ZV_NULL, 0, ms, 1,
                               ZV_NULL, ZV_NULL, 0, 0);
        return k;
    }
} // namespace zvReflTest
