// The quaternion packing of zvDisplaySerializeOStream::packTransform, one
// transform a lane, written once for every lane width: included inside a
// namespace that defines, under ZV_PACK_TARGET, the lanes V (the _mmBITS_
// intrinsics' type for ZV_PACK_BITS), WIDTH of them, and their masks M, gt,
// lt (ordered comparisons), andNot (~a & b), maskOr, maskNot, pick (a where the
// mask holds, else b), keep (a where the mask holds, else +0), loadRotations
// (transform j in lane j, defined after the inclusion). Every operation is
// correctly rounded and taken in the order the quaternion's own code takes
// it, so every width packs the same bits.

#define ZV_PACK_OP2(bits, name) _mm##bits##_##name
#define ZV_PACK_OP1(bits, name) ZV_PACK_OP2(bits, name)
#define ZV_PACK_OP(name) ZV_PACK_OP1(ZV_PACK_BITS, name)

ZV_PACK_TARGET ZV_FORCE_INLINE V set1(float f)
{
    return ZV_PACK_OP(set1_ps)(f);
}
/// out aligned to the lanes' size.
ZV_PACK_TARGET ZV_FORCE_INLINE void store(zvFloat32* out, V a)
{
    ZV_PACK_OP(store_ps)(out, a);
}
ZV_PACK_TARGET ZV_FORCE_INLINE V add(V a, V b)
{
    return ZV_PACK_OP(add_ps)(a, b);
}
ZV_PACK_TARGET ZV_FORCE_INLINE V sub(V a, V b)
{
    return ZV_PACK_OP(sub_ps)(a, b);
}
ZV_PACK_TARGET ZV_FORCE_INLINE V mul(V a, V b)
{
    return ZV_PACK_OP(mul_ps)(a, b);
}
ZV_PACK_TARGET ZV_FORCE_INLINE V vdiv(V a, V b)
{
    return ZV_PACK_OP(div_ps)(a, b);
}
ZV_PACK_TARGET ZV_FORCE_INLINE V vsqrt(V a)
{
    return ZV_PACK_OP(sqrt_ps)(a);
}

/// Transposes four rows of four in each 128-bit part.
ZV_PACK_TARGET ZV_FORCE_INLINE void transpose(V& r0, V& r1, V& r2, V& r3)
{
    const V t0 = ZV_PACK_OP(unpacklo_ps)(r0, r1), t1 = ZV_PACK_OP(unpacklo_ps)(r2, r3);
    const V t2 = ZV_PACK_OP(unpackhi_ps)(r0, r1), t3 = ZV_PACK_OP(unpackhi_ps)(r2, r3);
    r0 = ZV_PACK_OP(shuffle_ps)(t0, t1, _MM_SHUFFLE(1, 0, 1, 0));
    r1 = ZV_PACK_OP(shuffle_ps)(t0, t1, _MM_SHUFFLE(3, 2, 3, 2));
    r2 = ZV_PACK_OP(shuffle_ps)(t2, t3, _MM_SHUFFLE(1, 0, 1, 0));
    r3 = ZV_PACK_OP(shuffle_ps)(t2, t3, _MM_SHUFFLE(3, 2, 3, 2));
}

ZV_PACK_TARGET ZV_FORCE_INLINE void loadRotations(const zvTransformf* t, V (&m)[3][3]);

/// Transform 4 l + k's quaternion in the four lanes from 4 l of q[k].
ZV_PACK_TARGET ZV_FORCE_INLINE void transposeQuaternions(V* q)
{
    transpose(q[0], q[1], q[2], q[3]);
}

/// setFromRotationNoCheck lane by lane: the same operations in the same order, the branches as masks.
ZV_PACK_TARGET ZV_FORCE_INLINE void quaternions(const V (&m)[3][3], V* q)
{
    const V one = set1(1.0f), half = set1(0.5f), zero = set1(0.0f);
    const V r00 = m[0][0], r11 = m[1][1], r22 = m[2][2];
    const V trace = add(add(r00, r11), r22);
    const M positive = gt(trace, zero);
    const M m1 = lt(r00, r11);
    const M m2 = gt(r22, pick(m1, r11, r00));
    const M i2 = m2, i1 = andNot(m2, m1), i0 = maskNot(maskOr(m1, m2));
    V arg = add(trace, one);
    arg = pick(andNot(positive, i0), add(sub(r00, add(r22, r11)), one), arg);
    arg = pick(andNot(positive, i1), add(sub(r11, add(r00, r22)), one), arg);
    arg = pick(andNot(positive, i2), add(sub(r22, add(r11, r00)), one), arg);
    const V sq = vsqrt(arg);
    const V f = vdiv(half, sq);
    const V h = mul(half, sq);
    const V a = mul(sub(m[2][1], m[1][2]), f);
    const V b = mul(sub(m[0][2], m[2][0]), f);
    const V c = mul(sub(m[1][0], m[0][1]), f);
    const V p01 = mul(add(m[1][0], m[0][1]), f);
    const V p02 = mul(add(m[2][0], m[0][2]), f);
    const V p12 = mul(add(m[2][1], m[1][2]), f);
    // Positive trace: (a, b, c, h); else by the largest diagonal element i.
    q[0] = pick(positive, a, pick(i0, h, pick(i1, p01, p02)));
    q[1] = pick(positive, b, pick(i0, p01, pick(i1, h, p12)));
    q[2] = pick(positive, c, pick(i0, p02, pick(i1, p12, h)));
    q[3] = pick(positive, h, pick(i0, a, pick(i1, b, c)));
}

/// packTransform's quaternion for a lane's worth of transforms, laid out as transposeQuaternions lays them.
ZV_PACK_TARGET ZV_FORCE_INLINE void packQuaternions(const zvTransformf* t, V* q)
{
    V m[3][3];
    loadRotations(t, m);
    quaternions(m, q);
    // normalize<4, ZV_ACCURACY_FULL, ZV_SQRT_RESULT_ZERO>: (x x + y y) + (z z + w w).
    const V d = add(add(mul(q[0], q[0]), mul(q[1], q[1])), add(mul(q[2], q[2]), mul(q[3], q[3])));
    const V inv = keep(gt(d, set1(0.0f)), vdiv(set1(1.0f), vsqrt(d)));
    const V x = mul(q[0], inv), y = mul(q[1], inv), z = mul(q[2], inv), w = mul(q[3], inv);
    // The rotation of the unit quaternion, as zvRotationf::setFromQuaternion builds it.
    const V one = set1(1.0f), two = set1(2.0f);
    const V xx = mul(x, x), yy = mul(y, y), zz = mul(z, z);
    const V xy = mul(x, y), xz = mul(x, z), yz = mul(y, z);
    const V xw = mul(x, w), yw = mul(y, w), zw = mul(z, w);
    m[0][0] = sub(one, mul(two, add(yy, zz)));
    m[1][0] = mul(two, add(xy, zw));
    m[2][0] = mul(two, sub(xz, yw));
    m[0][1] = mul(two, sub(xy, zw));
    m[1][1] = sub(one, mul(two, add(xx, zz)));
    m[2][1] = mul(two, add(yz, xw));
    m[0][2] = mul(two, add(xz, yw));
    m[1][2] = mul(two, sub(yz, xw));
    m[2][2] = sub(one, mul(two, add(xx, yy)));
    quaternions(m, q);
    transposeQuaternions(q);
}

/// The passes over t, as many whole ones as count holds; returns the transforms done.
ZV_PACK_TARGET int packTransforms(const zvTransformf* t, int count, zvFloat32* out)
{
    int i = 0;
    for (; i + WIDTH <= count; i += WIDTH, out += 7 * WIDTH)
    {
        if (allIdentityRotations(t + i, WIDTH))
        {
            packIdentities(t + i, WIDTH, out);
            continue;
        }
        V q[4];
        packQuaternions(t + i, q);
        alignas(64) zvFloat32 lanes[4 * WIDTH];
        for (int k = 0; k < 4; ++k)
            store(lanes + WIDTH * k, q[k]);
        for (int j = 0; j < WIDTH; ++j)
        {
            const zvVector4f& p = t[i + j].getTranslation();
            out[7 * j + 0] = p.getComponent<0>();
            out[7 * j + 1] = p.getComponent<1>();
            out[7 * j + 2] = p.getComponent<2>();
            std::memcpy(out + 7 * j + 3, lanes + WIDTH * (j & 3) + 4 * (j >> 2), 16);
        }
    }
    return i;
}

#undef ZV_PACK_OP
#undef ZV_PACK_OP1
#undef ZV_PACK_OP2
