/*
 * Turns a chain of nested bodies into a key path, outermost first, by walking up the parents and
 * writing the keys in reverse.
 */
#include <Rigidsim/Collide/Shape/Query/zvpRayHitCollector.h>

#include <Rigidsim/Collide/Agent/Collidable/zvpCdBody.h>
#include <Common/Base/System/Error/zvError.h>

int zvpRayHitCollector::shapeKeysFromCdBody(zvpShapeKey* keysOut, int maxKeys, const zvpCdBody& cdBody)
{
    if (maxKeys < 1)
        return 0;

    const zvpCdBody* chain[zvpShapeRayCastOutput::MAX_HIERARCHY_DEPTH];
    int depth = 0;
    for (const zvpCdBody* body = &cdBody; body->getParent(); body = body->getParent())
    {
        if (depth >= int(zvpShapeRayCastOutput::MAX_HIERARCHY_DEPTH))
        {
            ZV_ASSERT(0xAD765433, false,
                      "Local buffer overflown -- zvpCdBody heirarchy deeper than "
                      "zvpShapeRayCastOutput::MAX_HIERARCHY_DEPTH.");
            break;
        }
        chain[depth++] = body;
    }

    int written = 0;
    // One slot stays free for the end mark. Keys 3 then 7 give 3, 7, invalid and return 3; with
    // maxKeys 2 the inner key 7 is dropped.
    for (int i = depth - 1; i >= 0 && written < maxKeys - 1; --i)
        keysOut[written++] = chain[i]->getShapeKey();
    keysOut[written++] = ZV_INVALID_SHAPE_KEY;
    return written;
}
