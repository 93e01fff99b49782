// Tazu codes from outside: the validator, then every machine over each code
// it accepts. The machines must stay inside the code's data.

#include "../zvFuzzTarget.h"

#include <Rigidsim/Collide/Shape/Compound/Tree/Tazu/zvpTazuUtility.h>
#include <Rigidsim/Collide/Shape/Query/zvpCdPointCollector.h>
#include <Rigidsim/Collide/Shape/Query/zvpShapeRayBundleCastInput.h>
#include <Rigidsim/Internal/Collide/Tazu/Machine/zvpTazuAabbCastVirtualMachine.h>
#include <Rigidsim/Internal/Collide/Tazu/Machine/zvpTazuCodeValidator.h>
#include <Rigidsim/Internal/Collide/Tazu/Machine/zvpTazuEarlyExitObbVirtualMachine.h>
#include <Rigidsim/Internal/Collide/Tazu/Machine/zvpTazuFindAllVirtualMachine.h>
#include <Rigidsim/Internal/Collide/Tazu/Machine/zvpTazuIntAabbVirtualMachine.h>
#include <Rigidsim/Internal/Collide/Tazu/Machine/zvpTazuKDopGeometriesVirtualMachine.h>
#include <Rigidsim/Internal/Collide/Tazu/Machine/zvpTazuLongRayVirtualMachine.h>
#include <Rigidsim/Internal/Collide/Tazu/Machine/zvpTazuMachine.h>
#include <Rigidsim/Internal/Collide/Tazu/Machine/zvpTazuModifyVirtualMachine.h>
#include <Rigidsim/Internal/Collide/Tazu/Machine/zvpTazuRayBundleVirtualMachine.h>
#include <Rigidsim/Internal/Collide/Tazu/Machine/zvpTazuSphereVirtualMachine.h>
#include <Rigidsim/Internal/Collide/Tazu/zvpTazuCode.h>
#include <Common/Base/Math/Matrix/zvTransformf.h>

#include <Rigidsim/Internal/Collide/Tazu/Builder/zvpTazuBuildScenes.h>
#include <Rigidsim/Internal/Collide/Tazu/zvpTazuCastHarness.h>
#include <Rigidsim/Internal/Collide/Tazu/zvpTazuTestShapes.h>

namespace
{
    // Number of children in the shared scene, and also the bound for the key searched in the k-DOP
    // query.
    constexpr int NUM_CHILDREN = 48;

    // Built on first use and kept for the life of the process, so inputs do not pay for a rebuild.
    // The arguments are fixed, so every process starts from the same call.
    const zvTazuBuildTest::Scene& scene()
    {
        static const zvTazuBuildTest::Scene* s_scene = []
        {
            auto* s = new zvTazuBuildTest::Scene();
            zvTazuBuildTest::fill(*s, NUM_CHILDREN, 7, 0.3, 200.0f, 20.0f);
            return s;
        }();
        return *s_scene;
    }

    // Removes terminals with an odd key and keeps the even ones, so one modify query meets both
    // answers.
    class KeepHalf : public zvpTazuModifier
    {
    public:
        bool isTerminalRemoved(zvUint32 key, const zvUint32*) override { return key & 1; }
        void reportEmptySubtree(int) override {}
    };

    // Components are whole numbers from 0 to 255, never NaN or infinite. The fourth one is filled
    // too, because the sphere queries take the whole vector.
    zvVector4f point(zvFuzz::Input& in)
    {
        return zvVector4f(zvReal(in.u8()), zvReal(in.u8()), zvReal(in.u8()), zvReal(in.u8()));
    }

    // Requires a code that the validator accepted. The results are not checked: the point is that
    // each machine runs over the code's data. All queries draw on one input in a fixed order, so a
    // query added in the middle shifts the bytes of those after it.
    void runMachines(const zvpTazuCode* code, zvFuzz::Input& in)
    {
        const zvpShapeContainer* container = &scene();
        zvVector4f a = point(in), b = point(in);
        zvAabb box;
        // Taking the minimum and maximum of both points keeps the box from being inverted,
        // whichever point is larger.
        box.m_min.setMin(a, b);
        box.m_max.setMax(a, b);
        zvArray<zvpTazuPrimitiveInfo> out, inside;
        zvpTazuIntAabbVirtualMachine_queryAabb(code, box, out);
        zvpTazuSphereVirtualMachine_querySphere(code, a, out);
        zvpTazuFindAllVirtualMachine_getAllKeys(code, out);
        KeepHalf modifier;
        zvpTazuModifyVirtualMachine_queryAabb(code, box, &modifier);

        zvTransformf t;
        t.setIdentity();
        t.setTranslation(a);
        // Each half extent is a whole number from 1 to 64, so the box always has volume.
        const zvVector4f half(zvReal(1 + in.u8() % 64), zvReal(1 + in.u8() % 64), zvReal(1 + in.u8() % 64));
        zvpTazuObbVirtualMachine_queryObb(code, t, half, 0.0f, out);
        zvpTazuEarlyExitObbVirtualMachine_queryObb(code, t, half, 0.0f);

        zvpShapeRayCastInput ray;
        ray.m_from = a;
        ray.m_to = b;
        zvpShapeRayCastOutput rayOut;
        zvpTazuLongRayVirtualMachine longRay;
        longRay.castRay(container, code, ray, rayOut);

        zvpShapeRayBundleCastInput bundle;
        // The four rays are a to b, a to a, b to a, and b to a fresh point. The second has zero
        // length, which exercises a ray without a direction.
        bundle.m_from.set(a, a, b, b);
        bundle.m_to.set(b, a, a, point(in));
        zvpShapeRayBundleCastOutput bundleOut;
        zvVector4fComparison all;
        // Sets all four lanes, so every ray of the bundle takes part.
        all.set(0xF);
        zvpTazuRayBundleVirtualMachine rays;
        rays.castRayBundle(container, code, bundle, &bundleOut, all);

        zvTransformf identity;
        identity.setIdentity();
        zvpShapeBufferStorage buffer;
        // The storage is declared beside the shape and in the same scope as the cast, so it
        // outlives every use of castShape.
        const zvpShape* castShape = container->getChildShape(0, buffer);
        zvpCdBody castBody(castShape, &identity);
        // This body has no shape, only the identity transform. The cast gets the tree through
        // m_code and the children through m_container.
        zvpCdBody tazuBody(static_cast<const zvpShape*>(ZV_NULL), &identity);
        zvTazuTest::CastHarness dispatch;
        zvpTazuAabbCastVirtualMachine::zvpAabbCastInput cast;
        cast.m_start = a;
        cast.m_end = b;
        cast.m_halfExtents = half;
        cast.m_collisionInput = &dispatch.m_input;
        cast.m_castBody = &castBody;
        cast.m_tazuBody = &tazuBody;
        cast.m_code = code;
        cast.m_container = container;
        zvTazuTest::NoPoints collector;
        zvpTazuAabbCastVirtualMachine caster;
        caster.aabbCast(cast, collector, ZV_NULL);

        // The normals have unit length, 0.6 and 0.8 included, since 0.36 + 0.64 = 1. Only the
        // plane offsets come from the input.
        const zvVector4f planes[3] = {zvVector4f(1, 0, 0, -zvReal(in.u8())), zvVector4f(0, -1, 0, zvReal(in.u8())),
                                      zvVector4f(0.6f, 0.8f, 0, -zvReal(in.u8()))};
        // Uses the first one, two or three planes of the array.
        const zvpTazuPlanesQueryInput planeInput = {1 + in.u8() % 3, planes};
        zvpTazuMachine_queryPlanesRanges(code, planeInput, out, inside);
        zvpTazuMachine_querySphere(code, a, out, inside);

        zvpTazuKDopQuery q;
        // Runs from -1 to 4: byte 0 gives -1 and byte 5 gives 4.
        q.m_depthLimit = int(in.u8() % 6) - 1;
        q.m_search = in.u8() & 1;
        q.m_searchedKey = in.u8() % NUM_CHILDREN;
        zvpTazuInfo records[64];
        // The last argument must match the length of records, which is all the room the query has
        // for its results.
        zvpTazuKDopGeometriesVirtualMachine_queryKDops(code, q, records, 64);
    }

    /// Input: flags (bit 0 the code's frame from the input, bit 1 chunked build
    /// type, bits 2-3 the reader's opcode set), 40 query bytes, the frame when
    /// asked (four floats), then the code bytes.
    void run(const std::uint8_t* data, std::size_t size)
    {
        zvFuzz::Input in(data, size);
        const zvUint8 flags = in.u8();
        std::size_t n;
        // Taken ahead of the code, so that the code can be everything that remains. One pass of
        // runMachines draws 22 bytes, which leaves room for more queries.
        const std::uint8_t* queryBytes = in.take(40, n);
        zvpTazuCode* code = new zvpTazuCode();
        // The frame used when the input brings none: a zero offset with the scale in the fourth
        // component.
        code->m_info.m_offset.set(0.0f, 0.0f, 0.0f, 65536.0f);
        if (flags & 1)
        {
            // These floats come straight from the input, so the validator has to judge the frame
            // as well as the code bytes.
            const float x = in.f32(), y = in.f32(), z = in.f32(), scale = in.f32();
            code->m_info.m_offset.set(x, y, z, scale);
        }
        code->m_buildType =
            (flags & 2) ? zvpTazuCode::BUILT_WITH_CHUNK_SUBDIVISION : zvpTazuCode::BUILT_WITHOUT_CHUNK_SUBDIVISION;
        std::size_t len;
        const std::uint8_t* bytes = in.rest(len);
        // With no bytes left the data stays empty, and the empty code still goes to the validator.
        if (len > 0)
        {
            // Exactly the bytes given: any read past them is outside the block.
            code->m_data.reserveExactly(int(len));
            code->m_data.setSize(int(len));
            std::memcpy(code->m_data.begin(), bytes, len);
        }
        // Value 1 of the two-bit field selects the wide set, and the other three read everything.
        // Flags of 4 give index 1.
        const int readFlags[4] = {ZV_TAZU_READ_ALL, ZV_TAZU_READ_WIDE, ZV_TAZU_READ_ALL, ZV_TAZU_READ_ALL};
        if (zvpTazuCodeValidator::validate(*code, readFlags[flags >> 2 & 3]).isSuccess())
        {
            // The queries have an input of their own, so they do not change when the code bytes
            // grow or shrink.
            zvFuzz::Input queries(queryBytes, n);
            runMachines(code, queries);
        }
        // Gives up the creating reference whether or not the code was accepted.
        code->removeReference();
    }

    // Builds real codes for scenes of 8, 28, 48 and 68 children and writes each in the layout that
    // run reads. Variant 2 allows primitive splits and variant 3 asks for chunk subdivision.
    void seeds(std::vector<zvFuzz::Bytes>& out)
    {
        for (int variant = 0; variant < 4; ++variant)
        {
            zvTazuBuildTest::Scene s;
            zvTazuBuildTest::fill(s, 8 + 20 * variant, 11u + unsigned(variant), 0.3, 200.0f, 20.0f);
            zvpTazuCompilerInput input;
            input.m_enableChunkSubdivision = variant == 3;
            input.m_allowPrimitiveSplits = variant == 2;
            zvpTazuCode* code = zvpTazuUtility::buildTazuCode(&s, input);
            if (!code)
                continue;
            zvFuzz::SeedWriter w;
            // Bit 0 is always set because the frame is always written below. Bits 2 and 3 stay
            // zero, which selects the full opcode set.
            w.u8(zvUint8(1 | (code->m_buildType == zvpTazuCode::BUILT_WITH_CHUNK_SUBDIVISION ? 2 : 0)));
            for (int i = 0; i < 40; ++i)
                w.u8(zvUint8(20 + i * 37 % 200));
            // The alignment is there for the four-component vector store. The fourth float is the
            // scale, as run expects.
            alignas(16) float frame[4];
            code->m_info.m_offset.store<4>(frame);
            w.bytes(frame, sizeof(frame));
            w.bytes(code->m_data.begin(), std::size_t(code->m_data.getSize()));
            out.push_back(w.m_bytes);
            code->removeReference();
        }
    }
} // namespace

ZV_FUZZ_TARGET(tazu, run, seeds);
