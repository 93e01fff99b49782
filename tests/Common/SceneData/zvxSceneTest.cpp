/*
 * Builds small node trees by hand and checks what the scene and node searches, paths, world
 * transforms and object replacement give back. The helpers hang a named node under a parent and
 * make matrices that shift along x, so a world transform can be checked as a plain sum. The second
 * test follows reference counts, so its order of calls matters.
 */
#include <Common/SceneData/Graph/zvxScene.h>

#include <Support/zvTestSupport.h>

#include <gtest/gtest.h>

namespace
{
    zvxNode* child(zvxNode& parent, const char* name)
    {
        zvxNode* n = new zvxNode();
        n->m_name = name;
        parent.m_children.pushBack(n);
        return n;
    }

    // The first three columns are read back from the matrix, so setIdentity has to run first; x
    // then goes into the fourth column.
    zvMatrix4f translation(float x)
    {
        zvMatrix4f m;
        m.setIdentity();
        m.setColumns(m.getColumn<0>(), m.getColumn<1>(), m.getColumn<2>(), zvVector4f(x, 0.0f, 0.0f, 1.0f));
        return m;
    }
} // namespace

TEST(zvxScene, NodeSearchesPathsAndWorldTransforms)
{
    zvxScene scene;
    scene.m_rootNode = new zvxNode();
    scene.m_rootNode->m_name = "Root";
    zvxNode* arm = child(*scene.m_rootNode, "Arm");
    child(*scene.m_rootNode, "Leg");
    zvxNode* hand = child(*arm, "Hand");
    // A child with a null name still counts as a descendant, yet findNode(nullptr) below must not
    // return it.
    child(*scene.m_rootNode, nullptr);

    EXPECT_EQ(scene.findNode("hand"), hand);
    EXPECT_EQ(scene.findNode("ROOT"), scene.m_rootNode);
    EXPECT_EQ(scene.findNode(nullptr), nullptr);
    // The scene finds Hand by this name, but findChild on the root does not reach a grandchild.
    EXPECT_EQ(scene.m_rootNode->findChild("hand"), nullptr);
    EXPECT_EQ(scene.m_rootNode->countDescendants(), 4);

    zvArray<const zvxNode*> path;
    ASSERT_EQ(scene.findPathToNode(hand, path), ZV_SUCCESS);
    ASSERT_EQ(path.getSize(), 3);
    EXPECT_EQ(path[0], scene.m_rootNode);
    EXPECT_EQ(path[1], arm);
    EXPECT_EQ(path[2], hand);
    zvxNode stranger;
    path.clear();
    EXPECT_EQ(scene.findPathToNode(&stranger, path), ZV_FAILURE);
    EXPECT_EQ(path.getSize(), 0);

    // Key 5 where Arm has two keys uses its last; the root without keys contributes the identity.
    arm->m_keyFrames.pushBack(translation(1.0f));
    arm->m_keyFrames.pushBack(translation(2.0f));
    hand->m_keyFrames.pushBack(translation(10.0f));
    zvMatrix4f world;
    ASSERT_EQ(scene.computeNodeWorldTransform(hand, world, 5), ZV_SUCCESS);
    EXPECT_EQ(world.getColumn<3>().getComponent<0>(), 12.0f);
    // A key below zero uses the first one: 1 from Arm plus 10 from Hand gives 11.
    ASSERT_EQ(scene.computeNodeWorldTransform(hand, world, -3), ZV_SUCCESS);
    EXPECT_EQ(world.getColumn<3>().getComponent<0>(), 11.0f);
    zvMatrix4f untouched = translation(7.0f);
    EXPECT_EQ(scene.computeNodeWorldTransform(&stranger, untouched, 0), ZV_FAILURE);
    EXPECT_EQ(untouched.getColumn<3>().getComponent<0>(), 7.0f);
}

TEST(zvxNode, ObjectsAreFoundAndReplacedThroughTheTree)
{
    zvxNode root;
    zvxNode* a = child(root, "a");
    zvxNode* b = child(*a, "b");
    zvxNode* oldObject = new zvxNode();
    zvxNode* newObject = new zvxNode();
    zvxSetReference(b->m_object, static_cast<zvReferencedObject*>(oldObject));
    zvReferencedObject* found = root.findObject(oldObject);
    EXPECT_EQ(found, oldObject);
    // One reference from creation, one held by b and one added by findObject, which the caller
    // must drop.
    EXPECT_EQ(oldObject->getReferenceCount(), 3);
    found->removeReference();
    root.replaceObject(oldObject, newObject);
    EXPECT_EQ(b->m_object, newObject);
    EXPECT_EQ(oldObject->getReferenceCount(), 1);
    EXPECT_EQ(newObject->getReferenceCount(), 2);
    oldObject->removeReference();
    newObject->removeReference();
}
