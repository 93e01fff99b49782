#include <Common/Serialize/Tagfile/Binary/zvBinaryTagfile.h>

int zvBinaryTagfile::encodeVarint(zvInt64 v, zvUint8* out)
{
    // The magnitude in 64 unsigned bits also holds the most negative value.
    const zvUint64 sign = v < 0 ? 1 : 0;
    zvUint64 mag = sign ? zvUint64(0) - zvUint64(v) : zvUint64(v);
    int n = 0;
    zvUint8 b = zvUint8(sign | ((mag & 0x3F) << 1));
    mag >>= 6;
    while (mag != 0)
    {
        out[n++] = zvUint8(b | 0x80);
        b = zvUint8(mag & 0x7F);
        mag >>= 7;
    }
    out[n++] = b;
    return n;
}
