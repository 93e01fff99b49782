#include <Rigidsim/Internal/Collide/Tazu/Machine/zvpTazuIntAabbVirtualMachine.h>
#include <Rigidsim/Internal/Collide/Tazu/Machine/zvpTazuLongRayVirtualMachine.h>
#include <Common/Base/Math/Matrix/zvTransformf.h>

#include "../zvpTazuCorruptCodes.h"
#include "../zvpTazuTestShapes.h"
#include <Support/zvTestSupport.h>

#include <gtest/gtest.h>

#include <string>

using namespace zvTazuTest;

namespace
{
    /// The report lines, which carry their identifier, from the identifier on: the file and line in front of it
    /// depend on where the tree was built and on the compiler (the line of a report spanning lines), and the
    /// stack traces that follow an assert on the build.
    void addReports(WordHash& h, const zvTest::MessageCapture& cap)
    {
        for (const std::string& line : cap.lines())
        {
            const size_t id = line.find("[0x");
            if (id == std::string::npos)
            {
                continue;
            }
            for (size_t k = id; k < line.size(); ++k)
            {
                h.add(zvUint8(line[k]));
            }
            h.add(0xFFFFFFFEu);
        }
        h.add(0xFFFFFFFFu);
    }

    void addKeys(WordHash& h, const zvArray<zvpTazuPrimitiveInfo>& keys)
    {
        for (int i = 0; i < keys.getSize(); ++i)
        {
            h.add(keys[i]);
        }
        h.add(0xFFFFFFFFu);
    }
} // namespace

// How far a walk of a damaged code gets before it ends: the keys it delivers, the children a ray casts, its hit
// and the report lines, pinned per code. Codes with shared children run out of steps across nested walks, so the
// step budget and depth that a walk hands to its nested walk and takes back are pinned too.
TEST(TazuDamagedWalks, KeysChildrenHitsAndReportsArePinned)
{
    std::vector<CorruptCode> codes = corruptCodes();
    for (const int depth : {33, 70})
    {
        std::vector<zvUint8> dag;
        for (int i = 0; i < depth; ++i)
        {
            append(dag, {0x10, 0xFF, 0x00, 0x00});
        }
        append(dag, {0x35});
        codes.push_back({"shared children " + std::to_string(depth), dag, true});
    }
    const zvUint64 expected[] = {
        9928810188257942128ull,  1144088659833338921ull,  13960924928281189934ull, 16455570705529409161ull,
        17556300608853384409ull, 11423571107026891913ull, 4831987316987275001ull,  16917738558401779808ull,
        17398159667694433305ull, 16003178809742371209ull, 15132006968052852617ull, 12863742535655001817ull,
        11885307588158231814ull, 17807394683810549666ull, 13751411261176818086ull, 7822450054147915082ull,
    };
    ASSERT_EQ(codes.size(), ZV_COUNT_OF(expected));

    std::vector<Triangle> walls;
    for (int i = 0; i < 8; ++i)
    {
        walls.push_back(wallX(20.0 + 30.0 * i));
    }
    zvTransformf obb;
    obb.setIdentity();
    obb.setTranslation(zvVector4f(128, 128, 128));
    std::string actual;
    for (size_t i = 0; i < codes.size(); ++i)
    {
        const CorruptCode& c = codes[i];
        Code code(c.m_bytes, 65536.0f, c.m_pad);
        WordHash h;
        zvTest::MessageCapture cap;
        zvArray<zvpTazuPrimitiveInfo> keys;
        zvpTazuIntAabbVirtualMachine_queryAabb(code, everything(), keys);
        addKeys(h, keys);
        keys.clear();
        zvpTazuObbVirtualMachine_queryObb(code, obb, zvVector4f(127, 127, 127), 0.0f, keys);
        addKeys(h, keys);
        // Forwards and backwards: the far sides a ray leaves differ with its direction.
        for (int backwards = 0; backwards < 2; ++backwards)
        {
            TestContainer container(walls);
            zvpShapeRayCastInput in;
            in.m_from = backwards ? zvVector4f(255.5f, 200.5f, 100.5f) : zvVector4f(0.5f, 0.5f, 0.5f);
            in.m_to = backwards ? zvVector4f(0.5f, 10.5f, 250.5f) : zvVector4f(255.5f, 255.5f, 255.5f);
            zvpShapeRayCastOutput out;
            zvpTazuLongRayVirtualMachine m;
            h.add(m.castRay(&container, code, in, out) ? 1u : 0u);
            h.addFloat(out.m_hitFraction);
            h.add(zvUint32(out.m_shapeKeys[0]));
            for (zvpShapeKey k : container.m_built)
            {
                h.add(k);
            }
            h.add(0xFFFFFFFFu);
        }
        addReports(h, cap);
        EXPECT_EQ(h.m_h, expected[i]) << c.m_name;
        actual += std::to_string(h.m_h) + "ull, ";
    }
    EXPECT_FALSE(HasFailure()) << actual;
}
