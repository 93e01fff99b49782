/*
 * Turns a split tree into byte code in three walks: calcPrecision decides where to rescale,
 * calcBounds moves bounds up to ancestors that are tight enough, and the last walk writes.
 * Coordinates are integer units in the frame set by writeCodeInfo. A zvpTazuAssemblerNodeInfo
 * carries resolution, offsets and spans from parent to child, while decisions and code positions
 * stay in each node's m_assemblerData. Children are written before their parent, whose split needs
 * their positions. Without chunk info, assemble can be repeated on a growing tree; with it, a
 * complete tree is measured, cut and written chunk by chunk.
 */
#include <Rigidsim/Internal/Collide/Tazu/Builder/Assembler/zvpTazuDefaultAssembler.h>
#include <Rigidsim/Internal/Collide/Tazu/Builder/Assembler/zvpTazuCodeGenerator.h>
#include <Rigidsim/Internal/Collide/Tazu/Builder/Splitter/zvpTazuSplitter.h>
#include <Rigidsim/Internal/Collide/Tazu/Builder/Compiler/zvpTazuCompilerChunkInfo.h>
#include <Rigidsim/Internal/Collide/Tazu/Machine/zvpTazuCommands.h>

#include <Common/Base/System/Error/zvError.h>

#include <emmintrin.h>
#include <bit>
#include <cmath>
#include <climits>
#include <cstring>

namespace
{
    // 0 gives 0, 255 gives 8 and 256 gives 9.
    int significantBits(zvUint64 v)
    {
        return int(std::bit_width(v));
    }

    // Takes 64 bits so that callers can add margins or subtract offsets before clamping without
    // overflowing an int.
    int clampInt(zvInt64 v, int lo, int hi)
    {
        return int(v < lo ? lo : (v > hi ? hi : v));
    }

    /// floor((v - offset) x scale) in double precision for the lanes (v0, v1),
    /// kept inside the 32-bit range; NaN gives the low end. The bounds are
    /// integers, so clamping before the floor equals clamping after it, and
    /// max takes its second operand for NaN.
    __m128i toIntegerFloor2(zvReal v0, zvReal v1, zvReal offset, zvReal scale)
    {
        const __m128d x = _mm_mul_pd(_mm_sub_pd(_mm_set_pd(double(v1), double(v0)), _mm_set1_pd(double(offset))),
                                     _mm_set1_pd(double(scale)));
        const __m128d c = _mm_min_pd(_mm_max_pd(x, _mm_set1_pd(-2147483000.0)), _mm_set1_pd(2147483000.0));
        // The conversion truncates towards zero, which is one too high for negative fractions:
        // -2.5 becomes -2. The comparison finds those lanes and its all-ones mask, read as -1,
        // brings them down to -3.
        const __m128i t = _mm_cvttpd_epi32(c);
        const __m128d above = _mm_cmpgt_pd(_mm_cvtepi32_pd(t), c);
        // Each mask is 64 bits wide while the integers are 32, so the shuffle brings the low
        // halves of both masks to lanes 0 and 1. The upper two lanes hold nothing useful.
        return _mm_add_epi32(t, _mm_shuffle_epi32(_mm_castpd_si128(above), _MM_SHUFFLE(3, 3, 2, 0)));
    }

    zvInt32 toIntegerFloor(zvReal v, zvReal offset, zvReal scale)
    {
        return _mm_cvtsi128_si32(toIntegerFloor2(v, v, offset, scale));
    }

    struct DirectionRow
    {
        zvReal x, y, z, cost;
    };
    // The row number becomes m_directionIndex. It matches getDirectionNumber for the three axes,
    // but not for all diagonals: (1, 0, 1) is row 4 here and direction number 5 in the code.
    const DirectionRow s_directions[13] = {{1, 0, 0, 0.0f},   {0, 1, 0, 0.0f}, {0, 0, 1, 0.0f},   {0, 1, 1, 0.2f},
                                           {1, 0, 1, 0.2f},   {1, 1, 0, 0.2f}, {0, 1, -1, 0.25f}, {1, 0, -1, 0.25f},
                                           {1, -1, 0, 0.25f}, {1, 1, 1, 0.3f}, {1, 1, -1, 0.32f}, {1, -1, 1, 0.32f},
                                           {1, -1, -1, 0.34f}};
} // namespace

zvpTazuDefaultAssembler::zvpTazuDefaultAssembler(const zvpTazuAssemblerParams& params, zvpTazuCodeGenerator* code,
                                                 zvpTazuMediator* mediator)
    : m_mediator(mediator), m_nodeMgr(ZV_NULL), m_code(code), m_chunkInfo(ZV_NULL), m_emitDepthLimit(0),
      m_maxRescaleDepth(0), m_maxNodesPerCall(0), m_numEmittedNodes(0), m_params(params), m_failed(false),
      m_refused(false)
{
    m_codeInfo.m_offset.setZero();
    m_directions.setSize(13);
    // Refused its table, the assembler offers no directions and the build fails before it starts.
    if (m_directions.getSize() != 13)
    {
        m_directions.clearAndDeallocate();
        refuse();
    }
    for (int i = 0; i < m_directions.getSize(); ++i)
    {
        const DirectionRow& r = s_directions[i];
        const zvReal len2 = r.x * r.x + r.y * r.y + r.z * r.z;
        zvReal inv = 1.0f;
        // Axis directions keep the exact factor 1; (0, 1, 1) has len2 = 2 and gets about 0.7071.
        if (len2 != 1.0f)
        {
            // Reciprocal square root estimate refined by one Newton step.
            const zvReal est = _mm_cvtss_f32(_mm_rsqrt_ss(_mm_set_ss(len2)));
            inv = est * (1.5f - 0.5f * len2 * est * est);
        }
        m_directions[i].m_direction.set(r.x * inv, r.y * inv, r.z * inv, 0.0f);
        m_directions[i].m_cost = r.cost;
        m_directions[i].m_directionIndex = i;
    }
    ZV_ASSERT(0x165AFC34, m_params.m_absoluteFitToleranceOfTriangles > 0.0f,
              "m_absoluteFitToleranceOfTriangles must be greater 0");
    ZV_ASSERT(0x1ECE9117, m_params.m_absoluteFitToleranceOfInternalNodes > 0.0f,
              "m_absoluteFitToleranceOfInternalNodes must be > 0.0f");
    ZV_ASSERT(0x214FCD6B, m_params.m_relativeFitToleranceOfInternalNodes > 0.0f,
              "m_relativeFitToleranceOfInternalNodes must be within ]0.0f .. 1.0f ]");
    ZV_ASSERT(0x125D9FCC, m_params.m_relativeFitToleranceOfInternalNodes <= 1.0f,
              "m_relativeFitToleranceOfInternalNodes must be within ]0.0f .. 1.0f ]");
    // The step is a divisor in assemble and assembleSubtree and also the amount by which the depth
    // limit falls, so zero would divide by zero and leave the limit where it is.
    if (m_params.m_assemblyDepthStep < 1)
        m_params.m_assemblyDepthStep = 1;
}

zvpTazuDefaultAssembler::~zvpTazuDefaultAssembler() {}

namespace
{
    constexpr int NODE_PREFETCH_BYTES = 512;

    /// Asks for the second child's record while the first one's subtree is walked.
    inline void prefetchNode(const zvpTazuTreeNode* node)
    {
        if (node)
        {
            _mm_prefetch(reinterpret_cast<const char*>(node), _MM_HINT_T0);
            _mm_prefetch(reinterpret_cast<const char*>(node) + 64, _MM_HINT_T0);
        }
    }
} // namespace

void zvpTazuDefaultAssembler::writeCodeInfo(const zvpTazuTreeNode* root, zvpTazuCode::CodeInfo& infoOut) const
{
    zvReal E = 0.0f, maxAbs = 1.0f;
    for (int a = 0; a < 3; ++a)
    {
        E = zvMax2(E, root->m_extents[a][1] - root->m_extents[a][0]);
        maxAbs = zvMax2(maxAbs, std::fabs(root->m_extents[a][0]));
    }
    // All primitives at one point: a floor keeps the scale finite.
    E = zvMax2(E, 1e-4f * maxAbs);
    // The largest extent maps to 254 x 65536 units, so at the root's resolution of 16 bits a
    // coordinate is a step number from 0 to 254. With E = 127 the scale is 2 x 65536 = 131072
    // units per world unit.
    infoOut.m_offset.set(root->m_extents[0][0], root->m_extents[1][0], root->m_extents[2][0], 254.0f / E * 65536.0f);
}

// The root has no parent, so one is made up with the root's own spans, depth -1 and zero offsets.
// Equal spans mean that the root never picks a new terminal offset, and the depth makes
// deriveNodeInfo number the root 0.
void zvpTazuDefaultAssembler::makeRootParentInfo(const zvpTazuTreeNode* root, zvpTazuAssemblerNodeInfo& info) const
{
    zvpTazuAssemblerNodeInfo zero = {};
    zero.m_currentBitsResolution = 16;
    deriveNodeInfo(root, zero, info);
    info.m_depth = -1;
    info.m_currentBitsResolution = 16;
    info.m_accumOffset[0] = info.m_accumOffset[1] = info.m_accumOffset[2] = 0;
    info.m_terminalOffset = 0;
}

void zvpTazuDefaultAssembler::deriveNodeInfo(const zvpTazuTreeNode* node, const zvpTazuAssemblerNodeInfo& parent,
                                             zvpTazuAssemblerNodeInfo& info) const
{
    // The splitter hands out records in the order the passes walk them, so the ones a few records further up in
    // memory come next, most of a record in three lines. The address is formed as an integer: near the end of
    // the store it lies past the records, which a prefetch tolerates and pointer arithmetic does not.
    const zvUlong ahead = reinterpret_cast<zvUlong>(node) + NODE_PREFETCH_BYTES;
    for (int line = 0; line < 3; ++line)
        _mm_prefetch(reinterpret_cast<const char*>(ahead + 64 * line), _MM_HINT_T0);
    // Resolution, accumulated offset and terminal offset are inherited here. computeRescale and
    // chooseTerminalOffset may replace them afterwards, so a node's info must be derived before
    // either is called, and a child's only after both have run on the parent.
    info = parent;
    info.m_depth = parent.m_depth + 1;
    info.m_inChunk = false;
    info.m_idSpan = node->m_maxPrimitiveId - node->m_minPrimitiveId;
    info.m_numProperties = node->m_numProperties;
    // The minimum and maximum are read only when the node has properties; otherwise both value and
    // span count as 0.
    info.m_propertyMin = node->m_numProperties > 0 ? zvInt32(node->m_minPropertyValue) : 0;
    info.m_propertySpan = node->m_numProperties > 0 ? zvInt32(node->m_maxPropertyValue - node->m_minPropertyValue) : 0;
    // The units depend on the node and the code's frame only, which one build keeps.
    const zvpTazuAssemblerData& ad = node->m_assemblerData;
    // On a cache hit the inherited fields above are still set afresh, since they depend on the
    // path and not on the node alone.
    if (ad.m_hasUnits)
    {
        std::memcpy(info.m_extents, ad.m_unitExtents, sizeof(info.m_extents));
        info.m_bitsNeeded = ad.m_unitBitsNeeded;
        return;
    }
    const zvReal scale = m_codeInfo.m_offset.getComponent<3>();
    for (int a = 0; a < 3; ++a)
    {
        const zvReal off = m_codeInfo.m_offset.getComponent(a);
        const __m128i e = toIntegerFloor2(node->m_extents[a][0], node->m_extents[a][1], off, scale);
        info.m_extents[a][0] = _mm_cvtsi128_si32(e);
        // The upper end is one past the unit that holds the maximum, so even a flat node spans at
        // least one unit.
        info.m_extents[a][1] = _mm_cvtsi128_si32(_mm_shuffle_epi32(e, 1)) + 1;
    }
    info.m_bitsNeeded = calcBitsNeeded(info);
    std::memcpy(ad.m_unitExtents, info.m_extents, sizeof(info.m_extents));
    ad.m_unitBitsNeeded = info.m_bitsNeeded;
    ad.m_hasUnits = true;
}

// Tells by how many bits the parent's step can shrink while the node's extent still fits in 8
// bits. A parent resolution of 16 and 20 needed bits give 16 - 12 = 4. Zero or less means that no
// finer step is possible.
int zvpTazuDefaultAssembler::refinableBits(const zvpTazuAssemblerNodeInfo& parent,
                                           const zvpTazuAssemblerNodeInfo& info) const
{
    return parent.m_currentBitsResolution - zvMax2(info.m_bitsNeeded - 8, 0);
}

// Looks for the finest step, at most 4 bits below the parent's, in which the node still fits. The
// result depends only on the parent's frame and the node's extents, so the three walks arrive at
// the same command without storing it. If no shift fits, the node keeps the parent's frame and
// cmd.m_write stays false.
void zvpTazuDefaultAssembler::computeRescale(const zvpTazuAssemblerNodeInfo& parent, zvpTazuAssemblerNodeInfo& info,
                                             zvpTazuAssemblerRescaleCommand& cmd)
{
    cmd.m_write = false;
    cmd.m_shift = 0;
    cmd.m_operand[0] = cmd.m_operand[1] = cmd.m_operand[2] = 0;
    const int a = refinableBits(parent, info);
    info.m_currentBitsResolution = parent.m_currentBitsResolution;
    for (int i = 0; i < 3; ++i)
        info.m_accumOffset[i] = parent.m_accumOffset[i];
    if (a <= 0)
        return;
    const int pr = parent.m_currentBitsResolution;
    for (int s = zvMin2(a, 4); s >= 1; --s)
    {
        const int res = pr - s;
        ZV_ASSERT(0x6E6DA5C0, res >= 0, "info.m_currentBitsResolution >=0");
        if (res < 0)
            continue;
        int origin[3], e[3];
        bool inRange = true, fits = true;
        for (int i = 0; i < 3; ++i)
        {
            // The new origin lies on the parent's grid, so that one byte per axis can express it.
            // With pr = 16, no accumulated offset and an extent of 200000..400000, e is 3 and the
            // origin 196608. Shift 4 gives res = 12, and (400000 - 196608) >> 12 = 49 fits.
            e[i] = (info.m_extents[i][0] - parent.m_accumOffset[i]) >> pr;
            origin[i] = parent.m_accumOffset[i] + (e[i] << pr);
            inRange = inRange && e[i] >= 0 && e[i] < 0x100 && info.m_extents[i][0] >= origin[i];
            fits = fits && ((info.m_extents[i][1] - origin[i]) >> res) <= 254;
        }
        if (!fits)
            continue;
        // A node that starts outside the parent's 256 steps cannot be expressed in a byte, so the
        // whole assembly is marked as failed instead of writing a truncated operand.
        if (!inRange)
        {
            ZV_ASSERT(0x523D8EC0, false, "tazuOffset >= 0 && tazuOffset < 0x100");
            m_failed = true;
            return;
        }
        info.m_currentBitsResolution = res;
        for (int i = 0; i < 3; ++i)
        {
            info.m_accumOffset[i] = origin[i];
            cmd.m_operand[i] = e[i];
        }
        cmd.m_write = true;
        cmd.m_shift = s;
        return;
    }
}

// Gives the number that is added to the split opcode. Components of the unit directions are 0 or
// at least about 0.577 in size, so 0.1 separates zero from nonzero despite rounding. The x
// component of a direction is never negative, and whatever is left at the end is the z axis.
int zvpTazuDefaultAssembler::getDirectionNumber(const zvVector4f& v)
{
    const zvReal x = v.getComponent<0>(), y = v.getComponent<1>(), z = v.getComponent<2>();
    if (x > 0.1f)
    {
        if (z > 0.1f)
            return y > 0.1f ? 9 : (y < -0.1f ? 11 : 5);
        if (z < -0.1f)
            return y > 0.1f ? 10 : (y < -0.1f ? 12 : 6);
        return y > 0.1f ? 7 : (y < -0.1f ? 8 : 0);
    }
    if (y > 0.1f)
        return z > 0.1f ? 3 : (z < -0.1f ? 4 : 1);
    return 2;
}

// Expresses both plane positions as steps in the node's frame. b1 is one past the step holding the
// left position, b2 the step holding the right position. Both must be computed after any rescale,
// since they use the node's own resolution and offset.
void zvpTazuDefaultAssembler::calcPlaneBytes(const zvpTazuTreeInternalNode* node, const zvpTazuAssemblerNodeInfo& info,
                                             int& b1Out, int& b2Out) const
{
    const zvVector4f& dir = node->m_plane->m_direction;
    const zvReal G = node->m_planeRightPosition, L = node->m_planeLeftPosition;
    const double scale = m_codeInfo.m_offset.getComponent<3>();
    const int res = info.m_currentBitsResolution;
    int k = 0, m = 0, axis = 0;
    double comp = 1.0;
    for (int i = 0; i < 3; ++i)
    {
        const zvReal c = dir.getComponent(i);
        if (std::fabs(c) > 0.1f)
        {
            ++k;
            axis = i;
            comp = std::fabs(double(c));
            if (c < 0.0f)
                ++m;
        }
    }
    zvInt64 g, f;
    // For an axis the same floor as for the extents is used, so plane and extents agree exactly
    // and need no margin.
    if (k == 1)
    {
        const zvReal off = m_codeInfo.m_offset.getComponent(axis);
        g = (zvInt64(toIntegerFloor(G, off, zvReal(scale))) - info.m_accumOffset[axis]) >> res;
        f = (zvInt64(toIntegerFloor(L, off, zvReal(scale))) - info.m_accumOffset[axis]) >> res;
    }
    else
    {
        // The stored unit vector is the integer direction times comp, so a
        // projection p on it is p / comp on the integer direction. Worked in
        // double with a small margin for the primitives' own float rounding.
        const double U = double(1 << res);
        // od is the projection of the node's origin on the integer direction; magnitude bounds the
        // sizes involved and scales the rounding margin.
        double od = 0.0, magnitude = 0.0;
        for (int i = 0; i < 3; ++i)
        {
            const double o = double(m_codeInfo.m_offset.getComponent(i)) + double(info.m_accumOffset[i]) / scale;
            const zvReal c = dir.getComponent(i);
            if (std::fabs(c) > 0.1f)
                od += c > 0.0f ? o : -o;
            magnitude += std::fabs(o) + double(node->m_extents[i][1] - node->m_extents[i][0]);
        }
        const double toUnits = scale / U;
        const double margin =
            (magnitude + std::fabs(double(G)) / comp + std::fabs(double(L)) / comp) * 1e-6 * toUnits + 1e-3;
        // A negative component lowers the sum by up to 255, so 255 is added for each of the m
        // negative ones and the total is divided by k, which brings the range back to a byte. For
        // (0, 1, -1) with y = 100 and z = 40 this gives (100 - 40 + 255) / 2 = 157.5.
        const double xg = ((double(G) / comp - od) * toUnits + double(m) * 255.0) / double(k);
        const double xf = ((double(L) / comp - od) * toUnits + double(m) * 255.0) / double(k);
        // The margin moves the right position down and the left one up, so rounding can only widen
        // the two sides, not cut off a primitive that touches the plane.
        g = zvInt64(std::floor(xg - margin));
        f = zvInt64(std::floor(xf + margin));
    }
    b1Out = clampInt(f + 1, 0, 255);
    b2Out = clampInt(g, 0, 255);
}

// Freezes the rescale and bound choices of a node and its ancestors, because bytes below them are
// coded relative to those choices. A locked node has locked ancestors, so the climb stops at the
// first one found.
void zvpTazuDefaultAssembler::lockPath(zvpTazuTreeNode* node)
{
    for (zvpTazuTreeNode* n = node; n && !n->m_assemblerData.m_locked; n = n->m_parent)
        n->m_assemblerData.m_locked = true;
}

// Returns how many bits an enclosing extent may need before its steps become too coarse for this
// subtree; a small result asks for a rescale further up. The walk sets m_rescale and, for
// terminals, the bound kinds: 1 for byte bounds, 2 for 24-bit bounds. Locked nodes keep their
// earlier choices, and written subtrees are not entered.
int zvpTazuDefaultAssembler::calcPrecision(zvpTazuTreeNode* node, const zvpTazuAssemblerNodeInfo& parent,
                                           zvpTazuAssemblerNodeInfo& info)
{
    zvpTazuAssemblerData& ad = node->m_assemblerData;
    const zvReal scale = m_codeInfo.m_offset.getComponent<3>();
    if (ad.m_emitted)
        return info.m_bitsNeeded;
    if (node->m_isTerminal)
    {
        if (!ad.m_locked)
            ad.m_boundKind[0] = ad.m_boundKind[1] = ad.m_boundKind[2] = 1;
        zvReal tol = m_params.m_absoluteFitToleranceOfTriangles;
        for (int i = 0; i < 3; ++i)
        {
            const zvReal t = m_params.m_absoluteFitToleranceOfThinAxes.getComponent(i);
            if (t > node->m_extents[i][1] - node->m_extents[i][0] && tol > t)
            {
                // A thin axis tightens the tolerance only if the node's extent is small enough for
                // that; otherwise this axis gets 24-bit bounds. With scale 131072 and t = 0.05,
                // 6553 x 128 = 838784, which is enough for 19 needed bits (524288) but not for 20
                // (1048576).
                if (zvInt64(t * scale) * 128 >= (zvInt64(1) << info.m_bitsNeeded))
                    tol = t;
                else if (!ad.m_locked)
                    ad.m_boundKind[i] = 2;
            }
        }
        const zvReal q = scale * 0.9f * tol;
        // The cap keeps the conversion from float within the integer's range. With scale 131072
        // and a tolerance of 1, q is 117964, which has 17 bits, so the terminal returns at least
        // 23.
        const zvUint64 qi = q > 0.0f ? (q < 1e18f ? zvUint64(q) : zvUint64(1) << 60) : 0;
        return zvMax2(info.m_bitsNeeded, significantBits(qi) + 6);
    }

    zvpTazuTreeInternalNode* in = static_cast<zvpTazuTreeInternalNode*>(node);
    // Near the top, a gain of more than 2 bits is taken whether or not the terminals ask for it.
    if (!ad.m_locked && info.m_depth < m_maxRescaleDepth && refinableBits(parent, info) > 2)
        ad.m_rescale = true;
    if (ad.m_rescale)
    {
        // Only the updated info is needed here, since the children derive theirs from it; the
        // command itself is computed again when the node is written.
        zvpTazuAssemblerRescaleCommand cmd;
        computeRescale(parent, info, cmd);
    }
    zvpTazuTreeNode* children[2] = {in->m_rightBranch, in->m_leftBranch};
    prefetchNode(children[1]);
    int results[2] = {info.m_bitsNeeded, info.m_bitsNeeded};
    int m = info.m_bitsNeeded;
    for (int c = 0; c < 2; ++c)
    {
        if (!children[c])
            continue;
        zvpTazuAssemblerNodeInfo ci;
        deriveNodeInfo(children[c], info, ci);
        results[c] = calcPrecision(children[c], info, ci);
        m = zvMin2(m, ci.m_bitsNeeded);
    }
    int result = zvMin2(m, info.m_bitsNeeded) + 2;
    // The left child comes first, and since it may lower result, the order affects the comparison
    // made for the right one.
    for (int c = 1; c >= 0; --c)
    {
        zvpTazuTreeNode* child = children[c];
        if (!child || child->m_assemblerData.m_emitted)
            continue;
        const int b = results[c];
        zvpTazuAssemblerData& cd = child->m_assemblerData;
        // A locked node can no longer change its own frame, so a finer demand has to be met by a
        // rescale at a child that is still unlocked.
        if (ad.m_locked)
        {
            if (!cd.m_locked && b < result)
                cd.m_rescale = true;
        }
        else if (b < info.m_bitsNeeded)
            cd.m_rescale = true;
        // A child that rescales meets its demand itself; one that does not passes it up through
        // the lower result.
        if (!cd.m_rescale && b <= result)
            result = b;
    }
    return result;
}

// Gives every unwritten node a range in which a bound may lie and still be tight enough for what
// is below. When the node's extent lies in a child's range, the child's bound is dropped and the
// node takes it over, so one bound can serve several descendants. It relies on the m_rescale flags
// from calcPrecision.
void zvpTazuDefaultAssembler::calcBounds(zvpTazuTreeNode* node, const zvpTazuAssemblerNodeInfo& parent,
                                         zvpTazuAssemblerNodeInfo& info)
{
    zvpTazuAssemblerData& ad = node->m_assemblerData;
    if (ad.m_emitted)
        return;
    const zvReal scale = m_codeInfo.m_offset.getComponent<3>();
    if (node->m_isTerminal)
    {
        const int r = info.m_currentBitsResolution;
        for (int i = 0; i < 3; ++i)
        {
            // The range is built around the extent as byte bounds would show it, rounded outwards
            // to whole steps. With r = 8, a low end of 1100 becomes 1024; a margin of 300 then
            // allows an ancestor's low bound down to 724.
            const int lo = (info.m_extents[i][0] >> r) << r;
            const int hi = ((info.m_extents[i][1] >> r) + 1) << r;
            zvReal u = zvMax2(zvReal(1 << r) / scale, m_params.m_absoluteFitToleranceOfTriangles);
            const zvReal t = m_params.m_absoluteFitToleranceOfThinAxes.getComponent(i);
            if (t > node->m_extents[i][1] - node->m_extents[i][0])
                u = zvMin2(u, t);
            const zvReal mf = scale * u;
            // Capped before the conversion, so that a huge tolerance cannot overflow.
            const zvInt64 margin = mf < 1e9f ? zvInt64(mf) : zvInt64(1000000000);
            ad.m_allowedLow[i] = clampInt(zvInt64(lo) - margin, INT_MIN + 1, INT_MAX);
            ad.m_allowedHigh[i] = clampInt(zvInt64(hi) + margin + 1, INT_MIN + 1, INT_MAX);
        }
        return;
    }

    zvpTazuTreeInternalNode* in = static_cast<zvpTazuTreeInternalNode*>(node);
    if (ad.m_rescale)
    {
        zvpTazuAssemblerRescaleCommand cmd;
        computeRescale(parent, info, cmd);
    }
    const int r = info.m_currentBitsResolution;
    int snapLo[3], snapHi[3];
    for (int i = 0; i < 3; ++i)
    {
        snapLo[i] = (info.m_extents[i][0] >> r) << r;
        snapHi[i] = ((info.m_extents[i][1] >> r) + 1) << r;
        // The widest range: nothing below has asked for anything yet.
        ad.m_allowedLow[i] = 0;
        ad.m_allowedHigh[i] = INT_MAX;
    }
    const int d = in->m_plane ? in->m_plane->m_directionIndex : -1;
    zvpTazuTreeNode* children[2] = {in->m_rightBranch, in->m_leftBranch};
    prefetchNode(children[1]);
    for (int c = 0; c < 2; ++c)
    {
        zvpTazuTreeNode* child = children[c];
        if (!child || child->m_assemblerData.m_emitted)
            continue;
        zvpTazuAssemblerNodeInfo ci;
        deriveNodeInfo(child, info, ci);
        calcBounds(child, info, ci);
        zvpTazuAssemblerData& cd = child->m_assemblerData;
        // The right child's low side and the left child's high side along a split axis are already
        // limited by the split, so a bound for them may be as loose as it likes. Diagonal splits
        // give no such relief.
        if (d >= 0 && d < 3)
        {
            if (c == 0)
                cd.m_allowedLow[d] = 0;
            else
                cd.m_allowedHigh[d] = INT_MAX;
        }
        for (int j = 0; j < 3; ++j)
        {
            // Byte bounds are compared with the snapped extent, since that is what the node would
            // write. In the example of a child allowing 724, a node snapped to 768 takes over the
            // bound, while one at 512 leaves it with the child.
            if (cd.m_boundKind[j] == 1 && snapLo[j] >= cd.m_allowedLow[j] && snapHi[j] <= cd.m_allowedHigh[j])
            {
                ad.m_boundKind[j] = zvMax2(ad.m_boundKind[j], zvUint8(1));
                cd.m_boundKind[j] = 0;
            }
            else if (cd.m_boundKind[j] == 2 && info.m_extents[j][0] >= cd.m_allowedLow[j] &&
                     info.m_extents[j][1] <= cd.m_allowedHigh[j])
            {
                ad.m_boundKind[j] = 2;
                cd.m_boundKind[j] = 0;
            }
            // Where the child writes no bound of its own, its range still has to hold for
            // whichever ancestor ends up with it. A child that keeps its bound asks nothing of its
            // ancestors.
            if (cd.m_boundKind[j] == 0)
            {
                ad.m_allowedLow[j] = zvMax2(ad.m_allowedLow[j], cd.m_allowedLow[j]);
                ad.m_allowedHigh[j] = zvMin2(ad.m_allowedHigh[j], cd.m_allowedHigh[j]);
            }
        }
    }
}

// Starts a new id base where the subtree's ids fall into a shorter terminal encoding than the
// parent's. For ids 500..520 below a parent with 0..999 and offset 0, c is 520 and the span 20, so
// the offset becomes 500 and terminals shrink from three bytes to one.
void zvpTazuDefaultAssembler::chooseTerminalOffset(const zvpTazuTreeNode* node, const zvpTazuAssemblerNodeInfo& parent,
                                                   zvpTazuAssemblerNodeInfo& info) const
{
    info.m_terminalOffset = parent.m_terminalOffset;
    const zvUint32 span = info.m_idSpan, pspan = parent.m_idSpan;
    const zvUint32 c = span + node->m_minPrimitiveId - parent.m_terminalOffset;
    const bool shorter = (span < 32 && pspan > 31) || (span < 256 && pspan > 255) || (span < 0x10000 && pspan > 0xFFFF);
    // c is the largest id still to be written relative to the inherited offset. Below 32 it
    // already fits the one-byte form, and with a span of 2 or less a new offset is considered only
    // from 256 on.
    if (c >= 32 && (span > 2 || c >= 256) && shorter)
        info.m_terminalOffset = node->m_minPrimitiveId;
}

// Writes the shortest jump to a position, which is counted from the end of the code. Since code
// grows to the front, the distance is the number of bytes now lying before the target: size 300
// and position 100 give a JUMP8 of 200. At distance zero execution simply runs on, and nothing is
// written.
void zvpTazuDefaultAssembler::writeJump(int position)
{
    const int distance = m_code->getSize() - position;
    if (distance < 0)
    {
        ZV_ASSERT(0x63E65D78, false, "jump >= 0\nNegative jump calculated, should always be positive" << position);
        m_failed = true;
        return;
    }
    if (distance == 0)
        return;
    if (distance <= 254)
        m_code->pushOpcodeParam8(ZV_TAZU_JUMP8, distance);
    else if (distance <= 0xFFFE)
        m_code->pushOpcodeParam16(ZV_TAZU_JUMP16, distance);
    else if (distance <= 0xFFFFFE)
        m_code->pushOpcodeParam24(ZV_TAZU_JUMP24, distance);
    else
        m_code->pushOpcodeParam32(ZV_TAZU_JUMP32, zvUint32(distance));
}

// From 500 to 620 the short form holds the difference 120. Going down, from 600 to 100, has no
// short form and takes the 32-bit one with the value 100.
void zvpTazuDefaultAssembler::writeReoffset(zvUint32 parentOffset, zvUint32 nodeOffset)
{
    if (nodeOffset >= parentOffset)
    {
        const zvUint32 v = nodeOffset - parentOffset;
        if (v < 256)
        {
            m_code->pushOpcodeParam8(ZV_TAZU_TERM_REOFFSET8, int(v));
            return;
        }
        if (v <= 0xFFFF)
        {
            m_code->pushOpcodeParam16(ZV_TAZU_TERM_REOFFSET16, int(v));
            return;
        }
    }
    // The readers take this operand as the new offset, not as a difference.
    m_code->pushOpcodeParam32(ZV_TAZU_TERM_REOFFSET32, nodeOffset);
}

void zvpTazuDefaultAssembler::writeProperty(int index, zvUint32 value)
{
    if (zvInt32(value) < 0 || value > 0xFFFF)
        m_code->pushOpcodeParam32(ZV_TAZU_PROPERTY32 + index, value);
    else if (value < 256)
        m_code->pushOpcodeParam8(ZV_TAZU_PROPERTY8 + index, int(value));
    else
        m_code->pushOpcodeParam16(ZV_TAZU_PROPERTY16 + index, int(value));
}

// Must be given the info after any rescale, because byte bounds are steps in the node's own frame.
// The high end is pushed first, so the code reads opcode, low, high.
void zvpTazuDefaultAssembler::writeBounds(const zvpTazuTreeNode* node, const zvpTazuAssemblerNodeInfo& info)
{
    const int r = info.m_currentBitsResolution;
    for (int j = 0; j < 3; ++j)
    {
        const int kind = node->m_assemblerData.m_boundKind[j];
        if (kind == 1)
        {
            const int lo = clampInt((zvInt64(info.m_extents[j][0]) - info.m_accumOffset[j]) >> r, 0, 255);
            const int hi = clampInt(((zvInt64(info.m_extents[j][1]) - info.m_accumOffset[j]) >> r) + 1, 0, 255);
            m_code->pushByte(hi);
            m_code->pushByte(lo);
            m_code->pushByte(ZV_TAZU_BOUNDS8 + j);
        }
        else if (kind == 2)
        {
            // These are absolute units, independent of resolution and accumulated offset. Three
            // bytes are enough, as the root spans 254 x 65536 = 16646144 units, below 0x1000000.
            m_code->pushParam24(clampInt(zvInt64(info.m_extents[j][1]) + 1, 0, 0xFFFFFF));
            m_code->pushOpcodeParam24(ZV_TAZU_BOUNDS24 + j, clampInt(info.m_extents[j][0], 0, 0xFFFFFF));
        }
    }
}

// Writes the split in front of its children. The left child is reached by running on past the
// instruction, the right one by a distance counted from the instruction's end. Where a child is
// not in reach, a wide split or a jump placed directly behind the split bridges the gap.
void zvpTazuDefaultAssembler::writeSplit(int d, int b1, int b2, int leftPosition, int rightPosition)
{
    const int S = m_code->getSize();
    const int l = S - leftPosition;
    const int r = S - rightPosition;
    // The wide form exists for the axes only and holds both distances in 16 bits, so it needs no
    // jumps; it replaces a short split with jumps when the left child does not follow directly or
    // the right one is far away.
    if (d < 3 && (l > 0 || r > 248) && l < 0x10000 && r < 0x10000)
    {
        m_code->pushByte(r & 0xFF);
        m_code->pushByte(r >> 8);
        m_code->pushByte(l & 0xFF);
        m_code->pushByte(l >> 8);
        m_code->pushByte(b2);
        m_code->pushByte(b1);
        m_code->pushByte(ZV_TAZU_SPLIT16 + d);
        return;
    }
    // Mirrors the size choice in writeJump; the two must change together, or the reach test below
    // is wrong.
    auto jumpSize = [](int distance) {
        return distance <= 0 ? 0 : distance <= 254 ? 2 : distance <= 0xFFFE ? 3 : distance <= 0xFFFFFE ? 4 : 5;
    };
    int rightTarget = rightPosition;
    // The jump to the left child will lie between the split and the right target, so its size
    // counts towards the byte-sized distance. Diagonal example with l = 0 and r = 300: a 3-byte
    // jump to the right child is written, then a 2-byte jump of 3 over it to the left child, and
    // the split's distance becomes 2.
    if (r > 251 || (l > 0 && r + jumpSize(l) > 251))
    {
        writeJump(rightPosition);
        rightTarget = m_code->getSize();
    }
    // Compared with the current size and not with l, because a jump to the right child may just
    // have been put in front of the left one.
    if (leftPosition != m_code->getSize())
        writeJump(leftPosition);
    const int distance = clampInt(m_code->getSize() - rightTarget, 0, 255);
    // When both sides meet in the same step, b1 is b2 + 1 and is left out, which saves a byte.
    if (d < 3 && b1 - b2 == 1)
    {
        m_code->pushByte(distance);
        m_code->pushByte(b2);
        m_code->pushByte(ZV_TAZU_SPLIT_PLANE + d);
    }
    else
    {
        m_code->pushByte(distance);
        m_code->pushByte(b2);
        m_code->pushByte(b1);
        m_code->pushByte(ZV_TAZU_SPLIT + d);
    }
}

int zvpTazuDefaultAssembler::writeTerminalBytes(zvpTazuTreeTerminal* node, const zvpTazuAssemblerNodeInfo& parent,
                                                const zvpTazuAssemblerNodeInfo& info)
{
    const int before = m_code->getSize();
    const zvUint32 v = node->m_primitive->m_primitiveId - info.m_terminalOffset;
    if (v < 32)
        m_code->pushOpcodeParam5(ZV_TAZU_TERM_SHORT, int(v));
    else if (v < 256)
        m_code->pushOpcodeParam8(ZV_TAZU_TERM8, int(v));
    else if (v <= 0xFFFF)
        m_code->pushOpcodeParam16(ZV_TAZU_TERM16, int(v));
    else if (v <= 0xFFFFFF)
        m_code->pushOpcodeParam24(ZV_TAZU_TERM24, int(v));
    else
        m_code->pushOpcodeParam32(ZV_TAZU_TERM32, v);
    // A parent with property span 0 has one value for all its primitives, handled at that node or
    // above it, so the terminal repeats nothing.
    if (node->m_numProperties > 0 && node->m_minPropertyValue != 0 && parent.m_propertySpan != 0)
        writeProperty(0, node->m_minPropertyValue);
    writeBounds(node, info);
    return m_code->getSize() - before;
}

// The position is taken after the last push, so it names the terminal's first byte in reading
// order, which is what a split or jump must reach.
int zvpTazuDefaultAssembler::writeTerminal(zvpTazuTreeTerminal* node, const zvpTazuAssemblerNodeInfo& parent,
                                           const zvpTazuAssemblerNodeInfo& info)
{
    lockPath(node);
    ++m_numEmittedNodes;
    const int bytes = writeTerminalBytes(node, parent, info);
    node->m_assemblerData.m_codePosition = m_code->getSize();
    node->m_assemblerData.m_emitted = true;
    return bytes;
}

// Code is read in the reverse of the order pushed here: rescale, bounds, property, new terminal
// offset, split. The rescale has to come first, because the bounds and split bytes are steps in
// the new frame. With mark false neither the lock nor the position nor m_emitted is touched, which
// lets measureChunks use it for a trial.
int zvpTazuDefaultAssembler::writeInternalNode(zvpTazuTreeInternalNode* node, const zvpTazuAssemblerNodeInfo& parent,
                                               const zvpTazuAssemblerNodeInfo& info,
                                               const zvpTazuAssemblerRescaleCommand& cmd, int leftPosition,
                                               int rightPosition, bool mark)
{
    if (mark)
        lockPath(node);
    const int before = m_code->getSize();
    const int d = getDirectionNumber(node->m_plane->m_direction);
    int b1, b2;
    calcPlaneBytes(node, info, b1, b2);
    writeSplit(d, b1, b2, leftPosition, rightPosition);
    if (info.m_terminalOffset != parent.m_terminalOffset)
        writeReoffset(parent.m_terminalOffset, info.m_terminalOffset);
    // A value shared by the whole subtree is written at the topmost node where the span becomes 0.
    // The root has no parent to compare with and writes it only if it is nonzero.
    if (info.m_numProperties > 0 && info.m_propertySpan == 0)
    {
        const bool isRoot = node->m_parent == ZV_NULL;
        if ((isRoot && info.m_propertyMin != 0) || (!isRoot && parent.m_propertySpan != 0))
            writeProperty(0, zvUint32(info.m_propertyMin));
    }
    writeBounds(node, info);
    if (cmd.m_write)
    {
        m_code->pushByte(cmd.m_operand[2]);
        m_code->pushByte(cmd.m_operand[1]);
        m_code->pushByte(cmd.m_operand[0]);
        // The shift of 1 to 4 is part of the opcode.
        m_code->pushByte(ZV_TAZU_RESCALE1 + cmd.m_shift - 1);
    }
    if (mark)
    {
        node->m_assemblerData.m_codePosition = m_code->getSize();
        node->m_assemblerData.m_emitted = true;
    }
    return m_code->getSize() - before;
}

// Writes what is complete below a node and returns its byte count, or -1 while something is left
// to do. Nodes are written in bands of m_assemblyDepthStep levels, deepest first. A subtree
// written earlier is not entered again; its non-negative result merely tells the parent that it is
// done.
int zvpTazuDefaultAssembler::assembleSubtree(zvpTazuTreeNode* node, const zvpTazuAssemblerNodeInfo& parent,
                                             zvpTazuAssemblerNodeInfo& info)
{
    zvpTazuAssemblerData& ad = node->m_assemblerData;
    if (ad.m_emitted)
        return 3;
    const int step = m_params.m_assemblyDepthStep;
    // The first node of a band repeats the walk over its subtree. m_inLoop lets the recursive call
    // on the same node pass this test instead of starting another loop.
    if (m_emitDepthLimit >= info.m_depth && info.m_depth % step == 0 && !ad.m_inLoop)
    {
        ad.m_inLoop = true;
        const int savedLimit = m_emitDepthLimit;
        int result = -1;
        for (;;)
        {
            // Each round needs a fresh copy, since the walk changes the info through the rescale
            // and the terminal offset.
            zvpTazuAssemblerNodeInfo copy = info;
            const int before = m_numEmittedNodes;
            result = assembleSubtree(node, parent, copy);
            if (m_numEmittedNodes > m_maxNodesPerCall || ad.m_emitted || m_failed)
                break;
            // A round that wrote nothing lowers the limit by one band, so shallower nodes may
            // follow. Once the limit is negative every depth may be written, and another idle
            // round means that the subtree is still unfinished.
            if (m_numEmittedNodes == before)
            {
                if (m_emitDepthLimit < 0)
                    break;
                m_emitDepthLimit -= step;
            }
        }
        // Siblings must start with the limit that held before this subtree lowered it.
        m_emitDepthLimit = savedLimit;
        ad.m_inLoop = false;
        return result;
    }

    // Subtrees of fewer than 22 primitives are written at once, whatever their depth.
    const bool mayWrite = node->m_numPrimitives < 22 || info.m_depth > m_emitDepthLimit;
    if (node->m_isTerminal)
    {
        // Locks the path even if the terminal has to wait for a later round.
        lockPath(node);
        return mayWrite ? writeTerminal(static_cast<zvpTazuTreeTerminal*>(node), parent, info) : -1;
    }

    zvpTazuTreeInternalNode* in = static_cast<zvpTazuTreeInternalNode*>(node);
    zvpTazuAssemblerRescaleCommand cmd = {false, 0, {0, 0, 0}};
    if (ad.m_rescale)
        computeRescale(parent, info, cmd);
    chooseTerminalOffset(node, parent, info);

    int sizes[2] = {-1, -1};
    zvpTazuTreeNode* children[2] = {in->m_rightBranch, in->m_leftBranch};
    prefetchNode(children[1]);
    for (int c = 0; c < 2; ++c)
    {
        zvpTazuTreeNode* child = children[c];
        if (!child)
            continue;
        zvpTazuAssemblerNodeInfo ci;
        deriveNodeInfo(child, info, ci);
        sizes[c] = assembleSubtree(child, info, ci);
        // Only the written child's own children are released. The child itself stays, because its
        // parent still needs its code position, and later walks still see its extents.
        if (sizes[c] >= 0 && m_params.m_releaseEmittedNodes && m_nodeMgr && !child->m_isTerminal)
        {
            zvpTazuTreeInternalNode* ci2 = static_cast<zvpTazuTreeInternalNode*>(child);
            m_nodeMgr->releaseNode(ci2->m_leftBranch);
            m_nodeMgr->releaseNode(ci2->m_rightBranch);
            ci2->m_leftBranch = ci2->m_rightBranch = ZV_NULL;
        }
    }
    // A missing branch leaves its size at -1, so a node whose split is not finished waits for a
    // later call.
    if (sizes[0] < 0 || sizes[1] < 0 || !mayWrite || m_failed)
        return -1;
    ++m_numEmittedNodes;
    return writeInternalNode(in, parent, info, cmd, in->m_leftBranch->m_assemblerData.m_codePosition,
                             in->m_rightBranch->m_assemblerData.m_codePosition, true) +
           sizes[0] + sizes[1];
}

// Each walk starts from newly derived root info, since the previous one has changed N. The order
// matters: the bounds depend on the rescale flags, and the writing on both. After a failure
// further calls do nothing.
void zvpTazuDefaultAssembler::assemble(zvpTazuTreeNode* root, zvpTazuNodeMgr* nodeMgr, int nodeBudget)
{
    m_nodeMgr = nodeMgr;
    m_maxNodesPerCall = nodeBudget;
    m_numEmittedNodes = 0;
    if (!root || m_failed)
        return;
    writeCodeInfo(root, m_codeInfo);
    const int B = significantBits(root->m_maxPrimitiveId);
    const int step = m_params.m_assemblyDepthStep;
    m_maxRescaleDepth = B / 2;
    // For a largest id of 999, B is 10; with a step of 5 the limit starts at 5 x 4 - 1 = 19 and
    // falls through 14, 9 and 4 to -1, and m_maxRescaleDepth is 5. The -1 puts every limit at the
    // last level of a band.
    m_emitDepthLimit = step * (B / step + 2) - 1;

    zvpTazuAssemblerNodeInfo P, N;
    makeRootParentInfo(root, P);
    deriveNodeInfo(root, P, N);
    calcPrecision(root, P, N);
    deriveNodeInfo(root, P, N);
    calcBounds(root, P, N);
    if (!m_chunkInfo)
    {
        deriveNodeInfo(root, P, N);
        assembleSubtree(root, P, N);
    }
    else
        assembleChunked(root, P);
}

// Cuts the larger child first, the right one on a tie, until the total is below the threshold or
// both are cut. A cut child costs the 5 bytes of its chunk jump. With own 10, left 300, right 200
// and threshold 400, cutting the left one gives 10 + 5 + 200 = 215.
int zvpTazuDefaultAssembler::cutChildren(int ownBytes, int leftBytes, int rightBytes, int threshold, bool& cutLeft,
                                         bool& cutRight)
{
    cutLeft = cutRight = false;
    int total = ownBytes + leftBytes + rightBytes;
    while (total >= threshold)
    {
        if (!cutRight && (cutLeft || rightBytes >= leftBytes))
            cutRight = true;
        else if (!cutLeft)
            cutLeft = true;
        else
            break;
        total = ownBytes + (cutLeft ? 5 : leftBytes) + (cutRight ? 5 : rightBytes);
    }
    return total;
}

int zvpTazuDefaultAssembler::estimateChunkSize(int subtreeBytes) const
{
    return (m_chunkInfo ? m_chunkInfo->m_chunkSizeAllowance : 20) + subtreeBytes + 5;
}

// Finds by trial how many bytes a subtree adds to the chunk it lies in, after cutting children
// that are too large. Everything written is popped again, so the generator ends at the size it
// started with. Every internal node needs both branches here, so the tree must be complete.
int zvpTazuDefaultAssembler::measureChunks(zvpTazuTreeNode* node, const zvpTazuAssemblerNodeInfo& parent,
                                           zvpTazuAssemblerNodeInfo& info)
{
    if (node->m_isTerminal)
    {
        const int bytes = writeTerminalBytes(static_cast<zvpTazuTreeTerminal*>(node), parent, info);
        m_code->popBytes(bytes);
        ZV_ASSERT(0x65434567, bytes <= m_chunkInfo->m_maxChunkSize - 5, "Chunk size too small for terminal");
        return bytes;
    }
    zvpTazuTreeInternalNode* in = static_cast<zvpTazuTreeInternalNode*>(node);
    zvpTazuAssemblerRescaleCommand cmd = {false, 0, {0, 0, 0}};
    if (in->m_assemblerData.m_rescale)
        computeRescale(parent, info, cmd);
    // Chunks keep their parent's terminal offset, so measured and written sizes agree.
    info.m_terminalOffset = parent.m_terminalOffset;
    zvpTazuAssemblerNodeInfo ri, li;
    deriveNodeInfo(in->m_rightBranch, info, ri);
    const int rs = measureChunks(in->m_rightBranch, info, ri);
    deriveNodeInfo(in->m_leftBranch, info, li);
    const int ls = measureChunks(in->m_leftBranch, info, li);

    // The node's own bytes with its children laid out behind it.
    const int s0 = m_code->getSize();
    // Padding of the children's sizes puts them at realistic distances, since the size of the
    // split and its jumps depends on these. The right child comes first, as in the real walk.
    m_code->pushPadding(rs);
    const int rp = m_code->getSize();
    m_code->pushPadding(ls);
    const int lp = m_code->getSize();
    const int own = writeInternalNode(in, parent, info, cmd, lp, rp, false);
    m_code->popBytes(m_code->getSize() - s0);

    const int M = m_chunkInfo->m_maxChunkSize;
    bool cutLeft, cutRight;
    const int total = cutChildren(own, ls, rs, M - m_chunkInfo->m_chunkSizeAllowance, cutLeft, cutRight);
    zvpTazuTreeNode* cut[2] = {cutRight ? in->m_rightBranch : ZV_NULL, cutLeft ? in->m_leftBranch : ZV_NULL};
    const int sizes[2] = {rs, ls};
    for (int c = 0; c < 2; ++c)
    {
        if (!cut[c])
            continue;
        zvpTazuCompilerChunkInfo::Chunk chunk = {ZV_NULL, estimateChunkSize(sizes[c])};
        // The index is at least 1, because assembleChunked has reserved entry 0 for the root. The
        // size stored here is an estimate that later serves as the new generator's capacity.
        const int index = m_chunkInfo->m_chunks.getSize();
        m_chunkInfo->m_chunks.pushBack(chunk);
        // A chunk the list could not take is not cut: the build fails instead.
        if (m_chunkInfo->m_chunks.getSize() == index)
        {
            refuse();
            continue;
        }
        cut[c]->m_assemblerData.m_chunkId = index;
    }
    return total;
}

// Resets m_emitted and the positions before the real walk. Both branches must exist at every
// internal node.
void zvpTazuDefaultAssembler::clearWritten(zvpTazuTreeNode* node)
{
    node->m_assemblerData.m_emitted = false;
    node->m_assemblerData.m_codePosition = -1;
    if (!node->m_isTerminal)
    {
        zvpTazuTreeInternalNode* in = static_cast<zvpTazuTreeInternalNode*>(node);
        clearWritten(in->m_rightBranch);
        clearWritten(in->m_leftBranch);
    }
}

// Writes a subtree into the current generator, or, where a cut was made, into a generator of its
// own with a chunk jump left in its place. The frame and terminal offset carry over into the new
// chunk unchanged.
void zvpTazuDefaultAssembler::assembleChunk(zvpTazuTreeNode* node, const zvpTazuAssemblerNodeInfo& parent,
                                            zvpTazuAssemblerNodeInfo& info)
{
    zvpTazuAssemblerData& ad = node->m_assemblerData;
    if (ad.m_chunkId >= 1 && !info.m_inChunk)
    {
        const int index = ad.m_chunkId;
        zvpTazuCodeGenerator* chunk = new zvpTazuCodeGenerator(m_chunkInfo->m_chunks[index].m_codeSize + 16);
        if (chunk)
        {
            zvpTazuCodeGenerator* outer = m_code;
            m_code = chunk;
            zvpTazuAssemblerNodeInfo inner = info;
            // Marks the second visit of the same node, which then writes its content instead of
            // opening the chunk again. deriveNodeInfo clears the flag for the children, so chunks
            // can nest.
            inner.m_inChunk = true;
            assembleChunk(node, parent, inner);
            m_code = outer;
            m_chunkInfo->m_chunks[index].m_code = chunk;
            m_chunkInfo->m_chunks[index].m_codeSize = chunk->getSize();
            // The 3 accounts for the bytes that getCode appends.
            if (chunk->getSize() + 3 > m_chunkInfo->m_maxChunkSize)
            {
                ZV_ASSERT(0x6E543E43, false, "Chunk Overflow");
                m_failed = true;
            }
        }
        else
            refuse();
        m_code->pushOpcodeParam32(ZV_TAZU_JUMP_CHUNK32, zvUint32(index));
        zvpTazuCodeGenerator::JumpCommandInfo jc = {m_code->getSize(), index};
        const int numJumps = m_code->m_jumpCommands.getSize();
        m_code->m_jumpCommands.pushBack(jc);
        // An unlisted jump would keep its chunk index for an offset.
        if (m_code->m_jumpCommands.getSize() == numJumps)
            refuse();
        // Replaces the position set inside the chunk, which counts in another buffer. The parent's
        // split must lead to the chunk jump in this one.
        ad.m_codePosition = m_code->getSize();
        ad.m_emitted = true;
        return;
    }
    if (node->m_isTerminal)
    {
        writeTerminal(static_cast<zvpTazuTreeTerminal*>(node), parent, info);
        return;
    }
    zvpTazuTreeInternalNode* in = static_cast<zvpTazuTreeInternalNode*>(node);
    zvpTazuAssemblerRescaleCommand cmd = {false, 0, {0, 0, 0}};
    if (ad.m_rescale)
        computeRescale(parent, info, cmd);
    info.m_terminalOffset = parent.m_terminalOffset;
    zvpTazuAssemblerNodeInfo ri, li;
    deriveNodeInfo(in->m_rightBranch, info, ri);
    assembleChunk(in->m_rightBranch, info, ri);
    deriveNodeInfo(in->m_leftBranch, info, li);
    assembleChunk(in->m_leftBranch, info, li);
    ++m_numEmittedNodes;
    writeInternalNode(in, parent, info, cmd, in->m_leftBranch->m_assemblerData.m_codePosition,
                      in->m_rightBranch->m_assemblerData.m_codePosition, true);
}

// Measures the whole tree first, which also decides the cuts, and then writes it. Both walks use
// temporary generators in place of m_code, which is put back after each.
void zvpTazuDefaultAssembler::assembleChunked(zvpTazuTreeNode* root, const zvpTazuAssemblerNodeInfo& parent)
{
    // Entry 0 must exist before measuring, since a chunk id of 0 marks the root and cut subtrees
    // are recognised by ids from 1 up.
    if (m_chunkInfo->m_chunks.getSize() == 0)
    {
        zvpTazuCompilerChunkInfo::Chunk chunk0 = {ZV_NULL, 0};
        m_chunkInfo->m_chunks.pushBack(chunk0);
        if (m_chunkInfo->m_chunks.getSize() == 0)
        {
            refuse();
            return;
        }
    }
    root->m_assemblerData.m_chunkId = 0;

    zvpTazuCodeGenerator* outer = m_code;
    {
        // The measuring generator lives only in this block, and its bytes are discarded; only the
        // sizes and chunk ids remain.
        zvpTazuCodeGenerator measuring(1 << 20);
        m_code = &measuring;
        zvpTazuAssemblerNodeInfo N;
        deriveNodeInfo(root, parent, N);
        m_chunkInfo->m_chunks[0].m_codeSize = measureChunks(root, parent, N);
    }
    m_code = outer;
    if (m_failed)
        return;
    clearWritten(root);

    zvpTazuCodeGenerator* rootChunk = new zvpTazuCodeGenerator(zvMax2(m_chunkInfo->m_chunks[0].m_codeSize + 16, 64));
    if (!rootChunk)
    {
        refuse();
        return;
    }
    m_code = rootChunk;
    zvpTazuAssemblerNodeInfo N;
    deriveNodeInfo(root, parent, N);
    assembleChunk(root, parent, N);
    m_code = outer;
    m_chunkInfo->m_chunks[0].m_code = rootChunk;
    m_chunkInfo->m_chunks[0].m_codeSize = rootChunk->getSize();
    if (rootChunk->getSize() + 3 > m_chunkInfo->m_maxChunkSize)
    {
        ZV_ASSERT(0x6E543E43, false, "Chunk Overflow");
        m_failed = true;
    }
}
