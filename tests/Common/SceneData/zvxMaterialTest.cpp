/*
 * Builds small materials by hand and checks how zvxMaterial stores properties, compares itself
 * with another material and sorts its texture stages. addStage gives each stage its own counted
 * reference to a texture, so a test that creates textures still has to drop its creation
 * references at the end.
 */
#include <Common/SceneData/Material/zvxMaterial.h>
#include <Common/SceneData/Material/zvxTexture.h>

#include <Support/zvTestSupport.h>

#include <gtest/gtest.h>

#include <cmath>

namespace
{
    void addStage(zvxMaterial& m, zvReferencedObject* texture, int hint, int channel)
    {
        m.m_stages.pushBack(zvxMaterial::TextureStage());
        // Adds a reference for the stage and leaves the caller's own in place.
        zvxSetReference(m.m_stages.back().m_texture, texture);
        m.m_stages.back().m_usageHint = hint;
        m.m_stages.back().m_tcoordChannel = channel;
    }
} // namespace

TEST(zvxMaterial, PropertiesKeepTheirFirstValueAndCompareInAnyOrder)
{
    zvxMaterial a, b;
    a.insertProperty(256, 1);
    // The key is already present, so this neither adds an entry nor replaces the 1.
    a.insertProperty(256, 2);
    ASSERT_EQ(a.m_properties.getSize(), 1);
    EXPECT_EQ(a.lookupProperty(256), 1u);
    a.insertProperty(1, 7);
    b.insertProperty(1, 7);
    b.insertProperty(256, 1);
    EXPECT_TRUE(a.sameAs(b));
    zvTest::MessageCapture capture;
    // A missing key answers 0xFFFFFFFF and reports a message, so the capture must already exist
    // here.
    EXPECT_EQ(a.lookupProperty(300), 0xFFFFFFFFu);
    EXPECT_TRUE(capture.hasId(0x6E6765D5));
}

TEST(zvxMaterial, ColoursCompareWithinOneEpsilonAndStagesByPosition)
{
    zvxMaterial a, b;
    a.m_diffuseColor.set(0.0f, 0.0f, 0.5f, 1.0f);
    // The next float above 0.5 is only about 0.00000006 away and still counts as equal; 0.50001
    // does not.
    b.m_diffuseColor.set(0.0f, 0.0f, std::nextafter(0.5f, 1.0f), 1.0f);
    EXPECT_TRUE(a.sameAs(b));
    b.m_diffuseColor.set(0.0f, 0.0f, 0.50001f, 1.0f);
    EXPECT_FALSE(a.sameAs(b));
    b.m_diffuseColor = a.m_diffuseColor;

    zvxTextureFile* t1 = new zvxTextureFile();
    zvxTextureFile* t2 = new zvxTextureFile();
    addStage(a, t1, 1, 0);
    addStage(a, t2, 2, 0);
    addStage(b, t2, 2, 0);
    addStage(b, t1, 1, 0);
    EXPECT_FALSE(a.sameAs(b));
    b.orderTextureStages();
    EXPECT_TRUE(a.sameAs(b));
    b.m_name = "named";
    EXPECT_FALSE(a.sameAs(b));
    t1->removeReference();
    t2->removeReference();
}

TEST(zvxMaterial, StageOrderIsStableByHintThenChannelAndKeepsReferences)
{
    zvxMaterial m;
    zvxTextureFile* t[3] = {new zvxTextureFile(), new zvxTextureFile(), new zvxTextureFile()};
    addStage(m, t[0], 1, 2);
    addStage(m, t[1], 3, 0);
    addStage(m, t[2], 1, 0);
    m.orderTextureStages();
    // The (hint, channel) pairs (1,2), (3,0), (1,0) sort to (1,0), (1,2), (3,0), hence t[2], t[0],
    // t[1].
    EXPECT_EQ(m.m_stages[0].m_texture, t[2]);
    EXPECT_EQ(m.m_stages[1].m_texture, t[0]);
    EXPECT_EQ(m.m_stages[2].m_texture, t[1]);
    for (zvxTextureFile* x : t)
    {
        // One reference from creation and one from the stage: sorting may neither add nor lose
        // any.
        EXPECT_EQ(x->getReferenceCount(), 2);
        x->removeReference();
    }
}
