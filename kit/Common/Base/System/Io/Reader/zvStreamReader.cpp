/*
 * Fallbacks for readers that only implement read: skip consumes bytes through read until it yields
 * nothing, and peek copies nothing.
 */
#include <Common/Base/System/Io/Reader/zvStreamReader.h>

int zvStreamReader::skip(int nbytes)
{
    char scratch[512] = {};
    int done = 0;
    while (done < nbytes)
    {
        const int want = zvMin2(nbytes - done, int(sizeof(scratch)));
        const int got = read(scratch, want);
        if (got <= 0)
        {
            break;
        }
        done += got;
    }
    return done;
}

int zvStreamReader::peek(void*, int)
{
    return 0;
}
