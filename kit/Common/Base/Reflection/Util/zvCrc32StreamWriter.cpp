#include <Common/Base/Reflection/Util/zvCrc32StreamWriter.h>

zvUint32 zvCrc32::compute(const void* data, int nbytes, zvUint32 startCrc)
{
    zvCrc32StreamWriter w(startCrc);
    w.write(data, nbytes);
    return w.getCrc();
}
