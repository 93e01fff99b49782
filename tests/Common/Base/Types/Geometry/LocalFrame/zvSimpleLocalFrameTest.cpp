/*
 * Builds small trees of translated frames and checks positions, descendants and nearby-frame
 * searches against sums that can be done by hand. Further tests follow the reference count of a
 * shared group and make two frames each other's parent, which must be reported and must still end.
 * Frames are reference counted, so each test drops the references it got from new.
 */
#include <Common/Base/Types/Geometry/LocalFrame/zvLocalFrameCollector.h>
#include <Common/Base/Types/Geometry/LocalFrame/zvLocalFrameGroup.h>
#include <Common/Base/Types/Geometry/LocalFrame/zvSimpleLocalFrame.h>

#include <Support/zvTestSupport.h>

#include <gtest/gtest.h>

#include <utility>
#include <vector>

namespace
{
    // Keeps the order in which frames are reported, so the tests can check order as well as
    // distance. The stored pointers hold no reference.
    struct Collector : public zvLocalFrameCollector
    {
        std::vector<std::pair<const zvLocalFrame*, zvReal>> found;
        void addFrame(const zvLocalFrame* frame, zvReal distance) override { found.emplace_back(frame, distance); }
    };

    // The frame comes back with the one reference from new, which the caller must drop. Its
    // transform is a pure translation, so positions along a chain simply add up.
    zvSimpleLocalFrame* makeFrame(const char* name, zvReal x, zvReal y, zvReal z)
    {
        zvSimpleLocalFrame* f = new zvSimpleLocalFrame();
        f->m_name = name;
        zvTransformf t;
        t.setIdentity();
        zvVector4f p;
        p.set(x, y, z, 0);
        t.setTranslation(p);
        f->setLocalTransform(t);
        return f;
    }
} // namespace

TEST(zvSimpleLocalFrame, TreeQueries)
{
    zvSimpleLocalFrame* root = makeFrame("root", 10, 0, 0);
    zvSimpleLocalFrame* child = makeFrame("child", 0, 1, 0);
    zvSimpleLocalFrame* grandchild = makeFrame("grandchild", 0, 0, 1);
    root->addChildFrame(child);
    child->addChildFrame(grandchild);
    // The parent keeps its child alive from here on, so the test gives up its own references, and
    // the last release of the root ends the whole tree.
    child->removeReference();
    grandchild->removeReference();

    zvVector4f pos;
    // The offsets add up along the chain: (0,0,1) + (0,1,0) + (10,0,0) = (10,1,1).
    grandchild->getPositionInRoot(pos);
    EXPECT_EQ(pos.getComponent<0>(), 10.0f);
    EXPECT_EQ(pos.getComponent<1>(), 1.0f);
    EXPECT_EQ(pos.getComponent<2>(), 1.0f);
    zvTransformf toRoot;
    grandchild->getTransformToRoot(toRoot);
    EXPECT_EQ(toRoot.getTranslation().getComponent<0>(), 10.0f);
    EXPECT_EQ(toRoot.getTranslation().getComponent<2>(), 1.0f);

    zvArray<const zvLocalFrame*> all;
    // The frame asked is not in its own list, and a parent comes before its child.
    root->getDescendants(all, zvArray<const zvLocalFrame*>::getAllocator());
    ASSERT_EQ(all.getSize(), 2);
    EXPECT_EQ(all[0], child);
    EXPECT_EQ(all[1], grandchild);
    zvArray<const zvLocalFrame*> none;
    grandchild->getDescendants(none, zvArray<const zvLocalFrame*>::getAllocator());
    EXPECT_EQ(none.getSize(), 0);

    // Query point in the root's parent space: at the root's origin the root is at 0, child 1 away.
    Collector c;
    zvVector4f q;
    // The grandchild at (10,1,1) is about 1.41 away and left out. The child lies exactly at the
    // radius of 1 and is included.
    q.set(10, 0, 0, 0);
    root->getNearbyFrames(q, 1.0f, c);
    ASSERT_EQ(c.found.size(), 2u);
    EXPECT_EQ(c.found[0].first, root);
    EXPECT_EQ(c.found[0].second, 0.0f);
    EXPECT_EQ(c.found[1].first, child);
    EXPECT_NEAR(c.found[1].second, 1.0f, 1e-6f);

    // Too far for the root, still searched below it.
    Collector far;
    // From here the root is about 1.8 away, the child 1.5 and the grandchild 0.5, so only the last
    // is within 0.6. The search must not stop at a frame that is itself too far.
    q.set(10, 1, 1.5f, 0);
    root->getNearbyFrames(q, 0.6f, far);
    ASSERT_EQ(far.found.size(), 1u);
    EXPECT_EQ(far.found[0].first, grandchild);

    root->removeReference();
}

TEST(zvSimpleLocalFrame, GroupsAreCounted)
{
    zvSimpleLocalFrame* f = makeFrame("f", 0, 0, 0);
    zvLocalFrameGroup* g = new zvLocalFrameGroup("group");
    f->setGroup(g);
    // One reference belongs to the test and one to the frame.
    EXPECT_EQ(g->getReferenceCount(), 2);
    f->setGroup(g);
    EXPECT_EQ(g->getReferenceCount(), 2) << "the same group stays alive";
    f->removeReference();
    EXPECT_EQ(g->getReferenceCount(), 1);
    EXPECT_STREQ(g->getName(), "group");
    g->removeReference();
}

TEST(zvSimpleLocalFrame, CyclicParentsAreReported)
{
    zvSimpleLocalFrame* a = makeFrame("a", 1, 0, 0);
    zvSimpleLocalFrame* b = makeFrame("b", 0, 2, 0);
    a->setParentFrame(b);
    // Closes the loop: a walk towards the root from either frame would never reach a frame without
    // a parent.
    b->setParentFrame(a);
    zvTest::MessageCapture cap;
    zvVector4f pos;
    a->getPositionInRoot(pos);
    EXPECT_TRUE(cap.contains("form a cycle"));
    // The frame's own offset is counted once, however often the loop could be followed.
    EXPECT_EQ(pos.getComponent<0>(), 1.0f);
    cap.clear();
    zvTransformf t;
    b->getTransformToRoot(t);
    EXPECT_TRUE(cap.hasId(0x5C1D0F3A));
    EXPECT_EQ(t.getTranslation().getComponent<1>(), 2.0f);
    a->removeReference();
    b->removeReference();
}
