/*
 * Gives tasks a default name, skipping null or zero-sized buffers.
 */
#include <Common/Base/Thread/Task/zvTask.h>

#include <cstdio>

void zvTask::getName(char* name, int nameSize, char* detail, int detailSize) const
{
    if (name != ZV_NULL && nameSize > 0)
    {
        // Cuts to fit, terminator included: size 4 gives "Unn".
        std::snprintf(name, zv_size_t(nameSize), "%s", "Unnamed");
    }
    if (detail != ZV_NULL && detailSize > 0)
    {
        detail[0] = 0;
    }
}
