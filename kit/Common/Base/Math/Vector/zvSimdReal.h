/*
 * Gives scalar maths the same register form as vectors, so a length or scale factor can feed
 * lane-wise instructions without a trip through a plain float. Values enter by broadcasting a
 * float, by wrapping a ready register or from the constant table; arithmetic then runs on all four
 * lanes and getReal hands lane 0 back. Comparisons come in two families: the operators and forms
 * such as less return a lane mask that setSelect can consume, while the is... tests return a bool
 * from lane 0. The families can answer differently for NaN, so they are not interchangeable.
 */
#pragma once

// One float replicated into all four lanes of a SIMD register. Every scalar
// of the vector layer (dot products, lengths, angles, epsilons) is one.

#include <Common/Base/Math/Vector/zvVector4fComparison.h>
#include <Common/Base/Math/Vector/Sse/zvSseMathUtil.h>

// The four lanes must hold the same value. Lane-wise arithmetic on equal lanes gives equal lanes
// again, so the property survives a chain of operations as long as it held at the start; the
// operators never re-broadcast lane 0 to restore it. Operands are passed by value, so a result may
// overwrite one of its own inputs, as in x.setSub(y, x).
class zvSimdReal
{
public:
    // Leaves m_real uninitialised, so a variable declared this way must be set before it is read.
    zvSimdReal() = default;
    // Not explicit, so a plain float can stand as the right operand: x * 2.0f broadcasts 2 and
    // multiplies. The operators here are members, so they do not convert a float on the left.
    ZV_FORCE_INLINE zvSimdReal(zvReal f) : m_real(_mm_set1_ps(f)) {}
    // Takes the register as it is, without broadcasting lane 0, so the caller must supply equal
    // lanes. A register (3, 0, 0, 0) would read as 3 through getReal yet multiply the y, z and w
    // of a vector by 0. Being explicit, it keeps a raw four-lane value from becoming a scalar by
    // silent conversion.
    ZV_FORCE_INLINE explicit zvSimdReal(__m128 q) : m_real(q) {}

    ZV_FORCE_INLINE static zvSimdReal fromFloat(zvReal f) { return zvSimdReal(_mm_set1_ps(f)); }
    ZV_FORCE_INLINE static zvSimdReal convert(__m128 q) { return zvSimdReal(q); }
    ZV_FORCE_INLINE void setFromFloat(zvReal f) { m_real = _mm_set1_ps(f); }
    ZV_FORCE_INLINE void setZero() { m_real = _mm_setzero_ps(); }
    /// Lane 0 as a float.
    ZV_FORCE_INLINE zvReal getReal() const { return _mm_cvtss_f32(m_real); }

    /// Entry k of the constant table; only entries with four equal lanes may be read this way.
    template <int K> ZV_FORCE_INLINE static zvSimdReal getConstant();
    // For an index known only at run time; the equal-lane condition on the entry applies here too.
    static zvSimdReal getConstant(int k);

    // Arithmetic
    ZV_FORCE_INLINE zvSimdReal operator+(zvSimdReal b) const { return zvSimdReal(_mm_add_ps(m_real, b.m_real)); }
    ZV_FORCE_INLINE zvSimdReal operator-(zvSimdReal b) const { return zvSimdReal(_mm_sub_ps(m_real, b.m_real)); }
    ZV_FORCE_INLINE zvSimdReal operator*(zvSimdReal b) const { return zvSimdReal(_mm_mul_ps(m_real, b.m_real)); }
    /// Full-accuracy divide.
    ZV_FORCE_INLINE zvSimdReal operator/(zvSimdReal b) const { return zvSimdReal(_mm_div_ps(m_real, b.m_real)); }
    // Flips the sign bit instead of computing 0 - x, so 0 becomes -0, where 0 - 0 would give +0.
    ZV_FORCE_INLINE zvSimdReal operator-() const { return zvSimdReal(_mm_xor_ps(m_real, zvSseMath::signMask())); }
    ZV_FORCE_INLINE void operator+=(zvSimdReal b) { m_real = _mm_add_ps(m_real, b.m_real); }
    ZV_FORCE_INLINE void operator-=(zvSimdReal b) { m_real = _mm_sub_ps(m_real, b.m_real); }
    ZV_FORCE_INLINE void operator*=(zvSimdReal b) { m_real = _mm_mul_ps(m_real, b.m_real); }
    // A plain divide like operator/, so 1 / 0 gives infinity and 0 / 0 gives NaN. div and setDiv
    // default to the fast accuracy and the zero-result mode instead, so replacing one form by the
    // other can change results.
    ZV_FORCE_INLINE void operator/=(zvSimdReal b) { m_real = _mm_div_ps(m_real, b.m_real); }

    ZV_FORCE_INLINE void setAdd(zvSimdReal a, zvSimdReal b) { m_real = _mm_add_ps(a.m_real, b.m_real); }
    ZV_FORCE_INLINE void setSub(zvSimdReal a, zvSimdReal b) { m_real = _mm_sub_ps(a.m_real, b.m_real); }
    ZV_FORCE_INLINE void setMul(zvSimdReal a, zvSimdReal b) { m_real = _mm_mul_ps(a.m_real, b.m_real); }
    /// a + b*c
    ZV_FORCE_INLINE void setAddMul(zvSimdReal a, zvSimdReal b, zvSimdReal c) { m_real = _mm_add_ps(a.m_real, _mm_mul_ps(b.m_real, c.m_real)); }
    /// a - b*c
    ZV_FORCE_INLINE void setSubMul(zvSimdReal a, zvSimdReal b, zvSimdReal c) { m_real = _mm_sub_ps(a.m_real, _mm_mul_ps(b.m_real, c.m_real)); }
    ZV_FORCE_INLINE void add(zvSimdReal b) { m_real = _mm_add_ps(m_real, b.m_real); }
    ZV_FORCE_INLINE void sub(zvSimdReal b) { m_real = _mm_sub_ps(m_real, b.m_real); }
    ZV_FORCE_INLINE void mul(zvSimdReal b) { m_real = _mm_mul_ps(m_real, b.m_real); }
    ZV_FORCE_INLINE void addMul(zvSimdReal b, zvSimdReal c) { m_real = _mm_add_ps(m_real, _mm_mul_ps(b.m_real, c.m_real)); }
    // Subtracts the product from the current value: starting at 10, b = 2 and c = 3 leave 4.
    ZV_FORCE_INLINE void subMul(zvSimdReal b, zvSimdReal c) { m_real = _mm_sub_ps(m_real, _mm_mul_ps(b.m_real, c.m_real)); }

    // _mm_min_ps returns its second operand when either one is NaN, so argument order matters:
    // setMin(NaN, 1) gives 1 but setMin(1, NaN) gives NaN. setMax follows the same rule.
    ZV_FORCE_INLINE void setMin(zvSimdReal a, zvSimdReal b) { m_real = _mm_min_ps(a.m_real, b.m_real); }
    ZV_FORCE_INLINE void setMax(zvSimdReal a, zvSimdReal b) { m_real = _mm_max_ps(a.m_real, b.m_real); }
    // The upper bound is applied first and the lower bound last, so lo wins if the bounds are
    // crossed: a = 5, lo = 2, hi = 1 gives min 1, then max 2. A NaN in a is replaced by hi in the
    // inner min, so with ordered bounds it comes out as hi; swapping the min operands would let
    // the NaN through.
    ZV_FORCE_INLINE void setClamped(zvSimdReal a, zvSimdReal lo, zvSimdReal hi) { m_real = _mm_max_ps(lo.m_real, _mm_min_ps(a.m_real, hi.m_real)); }
    ZV_FORCE_INLINE void setAbs(zvSimdReal a) { m_real = zvSseMath::quadAbs(a.m_real); }
    ZV_FORCE_INLINE void setNeg(zvSimdReal a) { m_real = _mm_xor_ps(a.m_real, zvSseMath::signMask()); }
    /// a with its sign bit exclusive-or'ed with that of s.
    ZV_FORCE_INLINE void setFlipSign(zvSimdReal a, zvSimdReal s) { m_real = _mm_xor_ps(a.m_real, _mm_and_ps(s.m_real, zvSseMath::signMask())); }
    ZV_FORCE_INLINE void setFloor(zvSimdReal a) { m_real = zvSseMath::quadFloor(a.m_real); }
    /// a + (b - a) * t
    ZV_FORCE_INLINE void setInterpolate(zvSimdReal a, zvSimdReal b, zvSimdReal t)
    {
        // t is not clamped, so values outside 0..1 extrapolate. With a = 2, b = 6 and t = 0.25 the
        // step is 4 * 0.25 = 1 and the result 3. At t = 1 the result is a + (b - a), which
        // rounding can leave slightly off b.
        m_real = _mm_add_ps(a.m_real, _mm_mul_ps(_mm_sub_ps(b.m_real, a.m_real), t.m_real));
    }

    /// a where the comparison is set, else b; the lanes of the comparison must agree.
    ZV_FORCE_INLINE void setSelect(zvVector4fComparison c, zvSimdReal a, zvSimdReal b);
    /// Asserts that the four lanes of a scalar comparison agree.
    ZV_FORCE_INLINE static void assertCompareMask(zvVector4fComparison c, int id = 0x0C78F08E);

    // A and D are resolved at compile time and handed on to zvSseMath. The defaults are repeated
    // on reciprocal(), so both spellings agree; change them together.
    template <zvMathAccuracyMode A = ZV_ACCURACY_FAST, zvMathDivByZeroMode D = ZV_DIV_RESULT_ZERO>
    ZV_FORCE_INLINE void setReciprocal(zvSimdReal a) { m_real = zvSseMath::quadReciprocal<A, D>(a.m_real); }
    template <zvMathAccuracyMode A = ZV_ACCURACY_FAST, zvMathDivByZeroMode D = ZV_DIV_RESULT_ZERO>
    ZV_FORCE_INLINE void setDiv(zvSimdReal a, zvSimdReal b) { m_real = zvSseMath::quadDiv<A, D>(a.m_real, b.m_real); }
    template <zvMathAccuracyMode A = ZV_ACCURACY_FAST, zvMathDivByZeroMode D = ZV_DIV_RESULT_ZERO>
    ZV_FORCE_INLINE void div(zvSimdReal b) { m_real = zvSseMath::quadDiv<A, D>(m_real, b.m_real); }
    // The accuracy and S defaults match those of sqrt(), and setSqrtInverse pairs with
    // sqrtInverse() in the same way. Altering one default alone would make two spellings of the
    // same operation differ.
    template <zvMathAccuracyMode A = ZV_ACCURACY_FAST, zvMathNegSqrtMode S = ZV_SQRT_RESULT_ZERO>
    ZV_FORCE_INLINE void setSqrt(zvSimdReal a) { m_real = zvSseMath::quadSqrt<A, S>(a.m_real); }
    template <zvMathAccuracyMode A = ZV_ACCURACY_FAST, zvMathNegSqrtMode S = ZV_SQRT_RESULT_ZERO>
    ZV_FORCE_INLINE void setSqrtInverse(zvSimdReal a) { m_real = zvSseMath::quadSqrtInverse<A, S>(a.m_real); }
    template <zvMathAccuracyMode A = ZV_ACCURACY_FAST, zvMathDivByZeroMode D = ZV_DIV_RESULT_ZERO>
    ZV_FORCE_INLINE zvSimdReal reciprocal() const { return zvSimdReal(zvSseMath::quadReciprocal<A, D>(m_real)); }
    template <zvMathAccuracyMode A = ZV_ACCURACY_FAST, zvMathNegSqrtMode S = ZV_SQRT_RESULT_ZERO>
    ZV_FORCE_INLINE zvSimdReal sqrt() const { return zvSimdReal(zvSseMath::quadSqrt<A, S>(m_real)); }
    template <zvMathAccuracyMode A = ZV_ACCURACY_FAST, zvMathNegSqrtMode S = ZV_SQRT_RESULT_ZERO>
    ZV_FORCE_INLINE zvSimdReal sqrtInverse() const { return zvSimdReal(zvSseMath::quadSqrtInverse<A, S>(m_real)); }

    // Comparisons whose four lanes agree
    ZV_FORCE_INLINE zvVector4fComparison operator<(zvSimdReal b) const { return zvVector4fComparison(_mm_cmplt_ps(m_real, b.m_real)); }
    // An ordered comparison: a NaN operand clears the mask. isLessEqual returns true for the same
    // operands, so replacing a mask test by a bool test changes the path NaN takes.
    ZV_FORCE_INLINE zvVector4fComparison operator<=(zvSimdReal b) const { return zvVector4fComparison(_mm_cmple_ps(m_real, b.m_real)); }
    ZV_FORCE_INLINE zvVector4fComparison operator>(zvSimdReal b) const { return zvVector4fComparison(_mm_cmpgt_ps(m_real, b.m_real)); }
    ZV_FORCE_INLINE zvVector4fComparison operator>=(zvSimdReal b) const { return zvVector4fComparison(_mm_cmpge_ps(m_real, b.m_real)); }
    ZV_FORCE_INLINE zvVector4fComparison less(zvSimdReal b) const { return *this < b; }
    ZV_FORCE_INLINE zvVector4fComparison lessEqual(zvSimdReal b) const { return *this <= b; }
    ZV_FORCE_INLINE zvVector4fComparison greater(zvSimdReal b) const { return *this > b; }
    ZV_FORCE_INLINE zvVector4fComparison greaterEqual(zvSimdReal b) const { return *this >= b; }
    // Compares values, not bits: 0 and -0 are equal, and NaN is unequal even to itself. isEqual,
    // in contrast, returns true when an operand is NaN.
    ZV_FORCE_INLINE zvVector4fComparison equal(zvSimdReal b) const { return zvVector4fComparison(_mm_cmpeq_ps(m_real, b.m_real)); }
    // Numeric test, so -0 is not less than zero here although isSignBitSet reports it.
    ZV_FORCE_INLINE zvVector4fComparison lessZero() const { return zvVector4fComparison(_mm_cmplt_ps(m_real, _mm_setzero_ps())); }
    ZV_FORCE_INLINE zvVector4fComparison greaterZero() const { return zvVector4fComparison(_mm_cmpgt_ps(m_real, _mm_setzero_ps())); }
    ZV_FORCE_INLINE zvVector4fComparison equalZero() const { return zvVector4fComparison(_mm_cmpeq_ps(m_real, _mm_setzero_ps())); }

    // Boolean tests on lane 0. The comi intrinsics answer NaN differently from one
    // compiler to the next, so these spell out the answers the kit relies on: less,
    // less-equal and equal hold when an operand is NaN, greater and greater-equal do not.
    ZV_FORCE_INLINE static bool lane0(__m128 mask) { return (_mm_movemask_ps(mask) & 1) != 0; }
    // Built as "not greater-equal" to get the NaN answer described above: NaN >= 1 is false, and
    // its negation is true. For ordinary numbers this is the same as less-than. _mm_cmplt_ss would
    // turn the NaN case to false.
    ZV_FORCE_INLINE bool isLess(zvSimdReal b) const { return lane0(_mm_cmpnge_ss(m_real, b.m_real)); }
    ZV_FORCE_INLINE bool isLessEqual(zvSimdReal b) const { return lane0(_mm_cmpngt_ss(m_real, b.m_real)); }
    // The exact complement of isLessEqual for all inputs, NaN included, just as isGreaterEqual is
    // the complement of isLess. Code may therefore negate one to get the other, which does not
    // hold for the mask comparisons.
    ZV_FORCE_INLINE bool isGreater(zvSimdReal b) const { return lane0(_mm_cmpgt_ss(m_real, b.m_real)); }
    ZV_FORCE_INLINE bool isGreaterEqual(zvSimdReal b) const { return lane0(_mm_cmpge_ss(m_real, b.m_real)); }
    ZV_FORCE_INLINE bool isEqual(zvSimdReal b) const
    {
        // An equality compare alone is false for NaN, so the unordered mask is or'ed in to make
        // that case true.
        return lane0(_mm_or_ps(_mm_cmpeq_ss(m_real, b.m_real), _mm_cmpunord_ss(m_real, b.m_real)));
    }
    ZV_FORCE_INLINE bool isLessZero() const { return isLess(zvSimdReal(_mm_setzero_ps())); }
    ZV_FORCE_INLINE bool isLessEqualZero() const { return isLessEqual(zvSimdReal(_mm_setzero_ps())); }
    ZV_FORCE_INLINE bool isGreaterZero() const { return isGreater(zvSimdReal(_mm_setzero_ps())); }
    // True for -0, since the compare is numeric, and false for NaN; it is therefore not the
    // negation of isSignBitSet.
    ZV_FORCE_INLINE bool isGreaterEqualZero() const { return isGreaterEqual(zvSimdReal(_mm_setzero_ps())); }
    ZV_FORCE_INLINE bool isEqualZero() const { return isEqual(zvSimdReal(_mm_setzero_ps())); }
    // False for NaN, because isEqualZero is true for it. A branch guarded by this test is skipped
    // for NaN as well as for zero; use isOk to tell the two apart.
    ZV_FORCE_INLINE bool isNotEqualZero() const { return !isEqualZero(); }
    /// Sign bit set (true for -0).
    ZV_FORCE_INLINE bool isSignBitSet() const { return (_mm_movemask_ps(m_real) & 1) != 0; }
    /// abs(this - b) <= eps
    ZV_FORCE_INLINE bool approxEqual(zvSimdReal b, zvSimdReal eps) const
    {
        // _mm_sub_ss subtracts lane 0 only and copies the upper lanes from this, so the temporary
        // breaks the equal-lane rule; that is harmless because isLessEqual reads lane 0 alone. A
        // NaN difference counts as within eps, which includes infinity minus infinity.
        return zvSimdReal(zvSseMath::quadAbs(_mm_sub_ss(m_real, b.m_real))).isLessEqual(eps);
    }
    /// Not NaN.
    ZV_FORCE_INLINE bool isOk() const { return lane0(_mm_cmpord_ss(m_real, m_real)); }

    // Loads and stores of one float
    template <int N, zvMathIoMode IO = ZV_IO_ELEMENT_ALIGNED> ZV_FORCE_INLINE void load(const zvFloat32* p);
    template <int N, zvMathIoMode IO = ZV_IO_ELEMENT_ALIGNED> ZV_FORCE_INLINE void store(zvFloat32* p) const;

    // Public, so vector code can use the register directly. Anyone writing to it must keep the
    // four lanes equal: getReal and the bool tests look at lane 0 only and will not reveal a
    // mismatch.
    __m128 m_real;
};
// Pins the type to exactly one aligned register; an added member or virtual function would fail
// here.
static_assert(sizeof(zvSimdReal) == 16 && alignof(zvSimdReal) == 16);

// Another name for the same type, so functions cannot be overloaded on the two names.
typedef zvSimdReal zvSimdFloat32;

// Named scalar constants: entries of the constant table read as simd reals.
#define zvSimdReal_Minus1 zvSimdReal::getConstant<ZV_QUADREAL_MINUS1>()
// Each macro expands to a getConstant call at the place of use rather than naming a stored object,
// so its address cannot be taken. The index must be a valid template argument, and its table entry
// must have four equal lanes.
#define zvSimdReal_0 zvSimdReal::getConstant<ZV_QUADREAL_0>()
#define zvSimdReal_1 zvSimdReal::getConstant<ZV_QUADREAL_1>()
#define zvSimdReal_2 zvSimdReal::getConstant<ZV_QUADREAL_2>()
#define zvSimdReal_3 zvSimdReal::getConstant<ZV_QUADREAL_3>()
#define zvSimdReal_4 zvSimdReal::getConstant<ZV_QUADREAL_4>()
#define zvSimdReal_5 zvSimdReal::getConstant<ZV_QUADREAL_5>()
#define zvSimdReal_6 zvSimdReal::getConstant<ZV_QUADREAL_6>()
#define zvSimdReal_7 zvSimdReal::getConstant<ZV_QUADREAL_7>()
#define zvSimdReal_8 zvSimdReal::getConstant<ZV_QUADREAL_8>()
#define zvSimdReal_15 zvSimdReal::getConstant<ZV_QUADREAL_15>()
#define zvSimdReal_16 zvSimdReal::getConstant<ZV_QUADREAL_16>()
#define zvSimdReal_255 zvSimdReal::getConstant<ZV_QUADREAL_255>()
#define zvSimdReal_256 zvSimdReal::getConstant<ZV_QUADREAL_256>()
#define zvSimdReal_2_Pow_23 zvSimdReal::getConstant<ZV_QUADREAL_2_POW_23>()
#define zvSimdReal_Inv_0 zvSimdReal::getConstant<ZV_QUADREAL_INV_0>()
#define zvSimdReal_Inv_1 zvSimdReal::getConstant<ZV_QUADREAL_INV_1>()
#define zvSimdReal_Inv_2 zvSimdReal::getConstant<ZV_QUADREAL_INV_2>()
// Reads the same entry as zvSimdReal_Inv_2, so the two names cannot drift apart.
#define zvSimdReal_Half zvSimdReal::getConstant<ZV_QUADREAL_INV_2>()
#define zvSimdReal_Inv_3 zvSimdReal::getConstant<ZV_QUADREAL_INV_3>()
#define zvSimdReal_Inv_4 zvSimdReal::getConstant<ZV_QUADREAL_INV_4>()
#define zvSimdReal_Inv_5 zvSimdReal::getConstant<ZV_QUADREAL_INV_5>()
#define zvSimdReal_Inv_6 zvSimdReal::getConstant<ZV_QUADREAL_INV_6>()
#define zvSimdReal_Inv_7 zvSimdReal::getConstant<ZV_QUADREAL_INV_7>()
#define zvSimdReal_Inv_8 zvSimdReal::getConstant<ZV_QUADREAL_INV_8>()
#define zvSimdReal_Inv_15 zvSimdReal::getConstant<ZV_QUADREAL_INV_15>()
#define zvSimdReal_Inv_127 zvSimdReal::getConstant<ZV_QUADREAL_INV_127>()
#define zvSimdReal_Inv_226 zvSimdReal::getConstant<ZV_QUADREAL_INV_226>()
#define zvSimdReal_Inv_255 zvSimdReal::getConstant<ZV_QUADREAL_INV_255>()
#define zvSimdReal_Max zvSimdReal::getConstant<ZV_QUADREAL_MAX>()
#define zvSimdReal_RootMax zvSimdReal::getConstant<ZV_QUADREAL_ROOT_MAX>()
#define zvSimdReal_Eps zvSimdReal::getConstant<ZV_QUADREAL_EPS>()
#define zvSimdReal_EpsSqrd zvSimdReal::getConstant<ZV_QUADREAL_EPS_SQRD>()
#define zvSimdReal_Min zvSimdReal::getConstant<ZV_QUADREAL_MIN>()
#define zvSimdReal_MinusMax zvSimdReal::getConstant<ZV_QUADREAL_MINUS_MAX>()
#define zvSimdReal_MinusMin zvSimdReal::getConstant<ZV_QUADREAL_MINUS_MIN>()
#define zvSimdReal_257_Over_256 zvSimdReal::getConstant<ZV_QUADREAL_257_OVER_256>()
#define zvSimdReal_30000_Shift16 zvSimdReal::getConstant<ZV_QUADREAL_30000_SHIFT16>()
#define zvSimdReal_Inv_30000_Shift16 zvSimdReal::getConstant<ZV_QUADREAL_INV_30000_SHIFT16>()
#define zvSimdReal_Pi zvSimdReal::getConstant<ZV_QUADREAL_PI>()
#define zvSimdReal_PiHalf zvSimdReal::getConstant<ZV_QUADREAL_PI_HALF>()
#define zvSimdReal_PiQuarter zvSimdReal::getConstant<ZV_QUADREAL_PI_QUARTER>()
#define zvSimdReal_FourPiThird zvSimdReal::getConstant<ZV_QUADREAL_FOUR_PI_THIRD>()
#define zvSimdReal_TwoPi zvSimdReal::getConstant<ZV_QUADREAL_TWO_PI>()
#define zvSimdReal_FourPi zvSimdReal::getConstant<ZV_QUADREAL_FOUR_PI>()
#define zvSimdReal_Deg2Rad zvSimdReal::getConstant<ZV_QUADREAL_DEG2RAD>()
#define zvSimdReal_Rad2Deg zvSimdReal::getConstant<ZV_QUADREAL_RAD2DEG>()

#include <Common/Base/Math/Vector/Sse/zvSseSimdReal.inl>
