/*
 * Derives bounded integers, bytes, vectors, rotations and triangle points from a single 32-bit
 * state. Each function takes a set number of draws, so the order of calls decides every later
 * value. The signed, scaled, ranged and quaternion forms all build on the four draws of
 * nextVector01.
 */
#include <Common/Base/Algorithm/PseudoRandom/zvPseudoRandomGenerator.h>
#include <Common/Base/Math/Matrix/zvRotationf.h>
#include <Common/Base/Math/Quaternion/zvQuaternionf.h>

zvUint32 zvPseudoRandomGenerator::getRandChar(int x)
{
    ZV_ASSERT(0x777504AA, x > 0 && x <= 256, "x > 0 && x <= 256");
    // A bound of 1 avoids a modulo by zero; the result is then 0, and a draw is still consumed.
    if (x <= 0)
    {
        x = 1;
    }
    // The low bits of a generator modulo 2^32 repeat after few draws, so 13 of them are dropped
    // before the modulo.
    const zvUint32 temp = (getRand32() >> 13) % zvUint32(x);
    ZV_ASSERT(0x3443045A, temp < 256, "temp < 256");
    return temp;
}

zvUint32 zvPseudoRandomGenerator::getRandShort(int x)
{
    ZV_ASSERT(0x777504AB, x > 0 && x <= 65536, "x > 0 && x <= 65536");
    if (x <= 0)
    {
        x = 1;
    }
    const zvUint32 temp = (getRand32() >> 11) % zvUint32(x);
    ZV_ASSERT(0x3443045B, temp < 65536, "temp < 65536");
    return temp;
}

void zvPseudoRandomGenerator::getRandomBytes(void* buffer, int n)
{
    zvUint8* p = static_cast<zvUint8*>(buffer);
    for (int i = 0; i < n; ++i)
    {
        const zvUint32 temp = (getRand32() >> 13) & 0xFF;
        ZV_ASSERT(0x3443045A, temp < 256, "temp < 256");
        p[i] = zvUint8(temp);
    }
}

zvVector4f zvPseudoRandomGenerator::nextVector01()
{
    // Separate statements fix the lane order, since the evaluation order of constructor arguments
    // is unspecified.
    const zvReal x = nextReal01();
    const zvReal y = nextReal01();
    const zvReal z = nextReal01();
    const zvReal w = nextReal01();
    return zvVector4f(x, y, z, w);
}

zvVector4f zvPseudoRandomGenerator::nextVector11()
{
    zvVector4f v = nextVector01();
    v.mul(zvSimdReal(2.0f));
    v.sub(zvSimdReal(1.0f));
    return v;
}

zvVector4f zvPseudoRandomGenerator::nextVector11Scaled(zvSimdReal s)
{
    zvVector4f v = nextVector11();
    v.mul(s);
    return v;
}

zvVector4f zvPseudoRandomGenerator::nextVectorInRange(const zvVector4f& a, const zvVector4f& b)
{
    const zvVector4f r = nextVector01();
    zvVector4f d;
    d.setSub(b, a);
    zvVector4f v;
    v.setAddMul(a, d, r);
    return v;
}

void zvPseudoRandomGenerator::nextQuaternion(zvQuaternionf& q)
{
    q.m_vec = nextVector11();
    q.m_vec.normalize<4, ZV_ACCURACY_FAST, ZV_SQRT_RESULT_ZERO>();
}

void zvPseudoRandomGenerator::nextRotation(zvRotationf& r)
{
    zvQuaternionf q;
    nextQuaternion(q);
    r.setFromQuaternion(q);
}

zvVector4f zvPseudoRandomGenerator::nextPointInTriangle(const zvVector4f& p0, const zvVector4f& p1,
                                                        const zvVector4f& p2)
{
    zvReal u = nextReal01();
    zvReal v = nextReal01();
    // Folds the far half of the unit square back onto the triangle. For u = 0.75, v = 0.5 the
    // weight of p0 would be -0.25, outside the triangle; folded to 0.25 and 0.5 it is 0.25.
    if (u + v > 1.0f)
    {
        u = 1.0f - u;
        v = 1.0f - v;
    }
    zvVector4f r;
    r.setMul(p0, zvSimdReal(1.0f - u - v));
    r.addMul(p1, zvSimdReal(u));
    r.addMul(p2, zvSimdReal(v));
    return r;
}
