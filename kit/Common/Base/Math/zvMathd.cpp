/*
 * Computes double-precision sine, cosine and arc functions one scalar at a time. The public
 * functions read one double from the simd wrapper, run a kernel with ordinary branches and wrap
 * the result again. Both the sine and the cosine come out of one kernel, so asking for one costs
 * as much as asking for both.
 */
#include <Common/Base/Math/zvMathd.h>

#include <cmath>

namespace
{
    // Reduces |x| by an even number of quarter pis and picks polynomial and sign from the octant.
    // For x = 5: scaled = 6.37, j = 6 and z = 5 - 6 * pi/4 = 0.2876; bit 1 swaps, bit 2 negates
    // the sine, giving -cos(z) = -0.9589 and sin(z) = 0.2837.
    void sinCosKernel(zvDouble64 x, zvDouble64& s, zvDouble64& c)
    {
        const zvDouble64 xa = std::fabs(x);
        const zvDouble64 scaled = xa * 1.2732395447351628;
        // Beyond the integer range the reduction means nothing; keep j defined.
        zvInt64 j = scaled < 9.0e15 ? zvInt64(scaled) : 0;
        j = (j + 1) & ~zvInt64(1);
        const zvDouble64 y = zvDouble64(j);
        // The constants sum to pi/4 and are subtracted largest first. The bracket order matters:
        // adding the products together before subtracting would lose the low bits the split
        // preserves.
        const zvDouble64 z = ((xa - y * 0.7853981256484985) - y * 3.774894707930798e-8) - y * 2.6951514290790595e-15;
        const zvDouble64 zz = z * z;
        zvDouble64 ps = ((((((1.5896230157654656e-10 * zz - 2.5050747762857807e-8) * zz + 2.7557313621385722e-6) * zz -
                            1.984126982958954e-4) *
                               zz +
                           8.333333333322118e-3) *
                              zz -
                          1.666666666666663e-1) *
                         zz) *
                            z +
                        z;
        zvDouble64 pc = ((((((-1.1358536521387682e-11 * zz + 2.087570084197473e-9) * zz - 2.755731417929674e-7) * zz +
                            2.4801587288851704e-5) *
                               zz -
                           1.3888888888873056e-3) *
                              zz +
                          4.1666666666666595e-2) *
                         zz) *
                            zz -
                        0.5 * zz + 1.0;
        const bool swap = (j & 2) != 0;
        zvDouble64 sr = swap ? pc : ps;
        zvDouble64 cr = swap ? ps : pc;
        sr = std::fmin(sr, 1.0);
        cr = std::fmin(cr, 1.0);
        const bool sinNeg = ((j & 4) != 0) != std::signbit(x);
        // True for j = 2 and 4 modulo 8, the octants around pi/2 and pi where the reduced cosine
        // has to change sign. For j = 0, j - 2 is -2, whose bit 2 is set, so the cosine stays
        // positive.
        const bool cosNeg = (((j - 2) & 4) == 0);
        s = sinNeg ? -sr : sr;
        c = cosNeg ? -cr : cr;
    }

    zvDouble64 asinKernel(zvDouble64 x)
    {
        const zvDouble64 a = std::fmin(1.0, std::fabs(x));
        zvDouble64 r;
        if (a < 1e-8)
        {
            r = a;
        }
        else if (a > 0.625)
        {
            // Near 1 the slope of arc sine grows without bound, so this works from the distance z
            // to 1, where the angle is pi/2 - zz * (1 + p). For a = 0.8: z = 0.2, zz = 0.6325, p =
            // 0.0175 and r = 0.9273.
            const zvDouble64 z = 1.0 - a;
            const zvDouble64 zz = std::sqrt(2.0 * z);
            const zvDouble64 R =
                (((0.002967721961301243 * z - 0.5634242780008963) * z + 6.968710824104713) * z - 25.56901049652825) *
                    z +
                28.536655482610616;
            const zvDouble64 S =
                (((z - 21.947795316429207) * z + 147.0656354026815) * z - 383.8770957603691) * z + 342.43986579130785;
            const zvDouble64 p = z * R / S;
            const zvDouble64 pio4 = 0.78539816339744830962;
            // pi/2 enters as two quarters plus the tiny remainder that a double cannot hold, which
            // limits the rounding in the sum. At a = 1 both zz and p are 0 and r is pi/2.
            r = pio4 - zz - (zz * p - 6.123233995736766e-17) + pio4;
        }
        else
        {
            const zvDouble64 z = a * a;
            const zvDouble64 P =
                ((((0.004253011369004428 * z - 0.6019598008014124) * z + 5.444622390564711) * z - 16.262479672107002) *
                     z +
                 19.562619833175948) *
                    z -
                8.198089802484825;
            const zvDouble64 Q = ((((z - 14.740913729888538) * z + 70.49610280856842) * z - 147.1791292232726) * z +
                                  139.51056146574857) *
                                     z -
                                 49.18853881490881;
            // A rational correction to a. For small z the ratio P / Q tends to 8.198 / 49.189 =
            // 1/6, the cubic coefficient of the arc sine series.
            r = a + a * z * P / Q;
        }
        return std::signbit(x) ? -r : r;
    }
} // namespace

void zvMath::sinCos(zvSimdDouble64 x, zvSimdDouble64& sinOut, zvSimdDouble64& cosOut)
{
    zvDouble64 s, c;
    sinCosKernel(x.getReal(), s, c);
    sinOut = zvSimdDouble64(s);
    cosOut = zvSimdDouble64(c);
}

zvSimdDouble64 zvMath::sin(zvSimdDouble64 x)
{
    zvSimdDouble64 s, c;
    sinCos(x, s, c);
    return s;
}

zvSimdDouble64 zvMath::cos(zvSimdDouble64 x)
{
    zvSimdDouble64 s, c;
    sinCos(x, s, c);
    return c;
}

zvSimdDouble64 zvMath::asin(zvSimdDouble64 x)
{
    return zvSimdDouble64(asinKernel(x.getReal()));
}

zvSimdDouble64 zvMath::acos(zvSimdDouble64 x)
{
    // Maps the arc sine range [-pi/2, pi/2] onto [0, pi]: x = 0.5 gives 1.5708 - 0.5236 = 1.0472.
    return zvSimdDouble64(1.5707963267948966 - asinKernel(x.getReal()));
}
