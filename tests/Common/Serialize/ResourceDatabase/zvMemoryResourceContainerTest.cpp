/*
 * Exercises the in-memory resource container: creating, finding, moving and removing children and
 * handles, and resolving the external links stored on handles. The fixture supplies an empty root,
 * two targets and a linker object, and the tests hang these into trees of their own. Two small
 * helpers turn the order of entries and links into a string, so one comparison shows both content
 * and order. Link tests go through a map built over the whole tree, which supplies the object and
 * class for an external id.
 */
#include <Common/Serialize/ResourceDatabase/zvMemoryResourceContainer.h>

#include <Common/Base/Container/String/zvStringBuf.h>
#include <Common/Serialize/ResourceDatabase/zvContainerResourceMap.h>

#include <Support/zvTestSupport.h>

#include "zvResourceTestClasses.h"

#include <string>

using namespace zvRdbTest;

namespace
{
    class ContainerTest : public RegisteredTest
    {
    protected:
        void SetUp() override
        {
            RegisteredTest::SetUp();
            m_root = new zvMemoryResourceContainer("root");
            m_a = new Target();
            m_b = new Target();
            m_linker = new Linker();
        }
        void TearDown() override
        {
            m_root->removeReference();
            m_a->removeReference();
            m_b->removeReference();
            m_linker->removeReference();
            RegisteredTest::TearDown();
        }

        // Lists the child containers first and then the handles, each name followed by a space.
        // Null for name and class matches everything, and the previous result moves the search on.
        // A container without a name would give a null string here, so the tests call this on
        // trees with named children.
        static std::string names(const zvResourceContainer& c)
        {
            std::string out;
            zvStringBuf buffer;
            for (const zvResourceContainer* k = c.findContainerByName(ZV_NULL, ZV_NULL); k != ZV_NULL;
                 k = c.findContainerByName(ZV_NULL, k))
            {
                out += std::string(k->getName(buffer)) + " ";
            }
            for (const zvResourceHandle* h = c.findResourceByName(ZV_NULL, ZV_NULL, ZV_NULL); h != ZV_NULL;
                 h = c.findResourceByName(ZV_NULL, ZV_NULL, h))
            {
                out += std::string(h->getName(buffer)) + " ";
            }
            return out;
        }

        zvMemoryResourceContainer* m_root = ZV_NULL;
        Target* m_a = ZV_NULL;
        Target* m_b = ZV_NULL;
        Linker* m_linker = ZV_NULL;
    };
} // namespace

TEST_F(ContainerTest, ChildrenAndHandlesAreCreatedOnceAndRemovedInTheirOrders)
{
    zvResourceContainer* first = m_root->createContainer("c1");
    // Asking for an existing name returns the container already there and adds no second entry.
    EXPECT_EQ(first, m_root->createContainer("c1"));
    EXPECT_EQ(m_root, first->getParent());
    m_root->createContainer("c2");
    m_root->createContainer("c3");
    m_root->createResource("h1", m_a, &zvRdbTargetClass);
    zvResourceHandle* h2 = m_root->createResource("h2", m_a, &zvRdbTargetClass);
    m_root->createResource("h3", m_b, &zvRdbTargetClass);
    EXPECT_EQ("c1 c2 c3 h1 h2 h3 ", names(*m_root));
    // One reference from the fixture and one each from h1 and h2, as two handles may share an
    // object.
    EXPECT_EQ(3, m_a->getReferenceCount());

    // Handles keep their order, children take the last one into the hole.
    m_root->destroyResource(m_root->findResourceByName("h1", ZV_NULL, ZV_NULL));
    // Removing c1 from c1 c2 c3 moves c3 into the first place and gives c3 c2, while taking h1 out
    // of the handles leaves h2 h3 in order.
    m_root->destroyContainer(first);
    EXPECT_EQ("c3 c2 h2 h3 ", names(*m_root));
    EXPECT_EQ(2, m_a->getReferenceCount());

    // Entries of another container are left alone.
    zvMemoryResourceContainer* other = new zvMemoryResourceContainer("other");
    // Only a container's own entries are removed, so h2 stays valid and listed in m_root after
    // this call.
    other->destroyResource(h2);
    other->destroyContainer(m_root->findContainerByName("c2", ZV_NULL));
    EXPECT_EQ("c3 c2 h2 h3 ", names(*m_root));
    other->removeReference();

    zvStringBuf buffer;
    zvResourceHandle* unnamed = m_root->createResource(ZV_NULL, ZV_NULL, ZV_NULL);
    // A handle without a name reports the text "null", unlike a container, which reports a null
    // pointer.
    EXPECT_STREQ("null", unnamed->getName(buffer));
    EXPECT_EQ(ZV_NULL, unnamed->getObject());
    EXPECT_EQ(ZV_NULL, unnamed->getClass());
    // An unnamed container has no name, and is never found by one.
    zvMemoryResourceContainer* bare = new zvMemoryResourceContainer();
    EXPECT_EQ(ZV_NULL, bare->getName(buffer));
    zvResourceContainer* unnamedChild = bare->createContainer(ZV_NULL);
    EXPECT_EQ(ZV_NULL, unnamedChild->getName(buffer));
    EXPECT_EQ(ZV_NULL, bare->findContainerByName("null", ZV_NULL));
    // As a search argument null means any name, so the unnamed child turns up here though no
    // string finds it.
    EXPECT_EQ(unnamedChild, bare->findContainerByName(ZV_NULL, ZV_NULL));
    bare->removeReference();
}

TEST_F(ContainerTest, FindingByNameChecksTheClassAndIteratesAfterThePrevious)
{
    DerivedTarget* derived = new DerivedTarget();
    zvResourceHandle* linker = m_root->createResource("x", m_linker, &zvRdbLinkerClass);
    zvResourceHandle* x1 = m_root->createResource("x", m_a, &zvRdbTargetClass);
    zvResourceHandle* y = m_root->createResource("y", m_b, &zvRdbTargetClass);
    zvResourceHandle* x2 = m_root->createResource("x", derived, &zvRdbDerivedTargetClass);
    // The handle x2 keeps the object alive from here on.
    derived->removeReference();

    {
        // With a name the first handle of that name decides.
        zvTest::MessageCapture cap;
        // The first "x" holds a Linker. The search reports the mismatch and returns null instead
        // of going on to x1, which would fit.
        EXPECT_EQ(ZV_NULL, m_root->findResourceByName("x", &zvRdbTargetClass, ZV_NULL));
        EXPECT_EQ(1, cap.countId(0xF034ED22));
        EXPECT_TRUE(cap.contains("Class mismatch, cannot resolve link: zvRdbTarget != zvRdbLinker"));
    }
    {
        // Without one, handles of other classes are passed over silently; derived classes match.
        zvTest::MessageCapture cap;
        EXPECT_EQ(x1, m_root->findResourceByName(ZV_NULL, &zvRdbTargetClass, ZV_NULL));
        EXPECT_EQ(y, m_root->findResourceByName(ZV_NULL, &zvRdbTargetClass, x1));
        EXPECT_EQ(x2, m_root->findResourceByName(ZV_NULL, &zvRdbTargetClass, y));
        // x2 is the last entry, so nothing is left behind it although its own class would match.
        EXPECT_EQ(ZV_NULL, m_root->findResourceByName(ZV_NULL, &zvRdbDerivedTargetClass, x2));
        EXPECT_EQ(0, cap.countId(0xF034ED22));
    }
    zvArray<zvResourceHandle*> visited;
    // With a null class no check is made: the loop meets all three handles called "x" whatever
    // their classes, and passes over y.
    for (zvResourceHandle* h = m_root->findResourceByName("x", ZV_NULL, ZV_NULL); h != ZV_NULL;
         h = m_root->findResourceByName("x", ZV_NULL, h))
    {
        visited.pushBack(h);
    }
    ASSERT_EQ(3, visited.getSize());
    EXPECT_EQ(linker, visited[0]);
    EXPECT_EQ(x1, visited[1]);
    EXPECT_EQ(x2, visited[2]);

    // A previous handle that is not an entry ends the search.
    zvMemoryResourceContainer* other = new zvMemoryResourceContainer("other");
    // Same name and class as x1, so only its absence from m_root's list can end the search.
    zvResourceHandle* foreign = other->createResource("x", m_a, &zvRdbTargetClass);
    EXPECT_EQ(ZV_NULL, m_root->findResourceByName("x", ZV_NULL, foreign));
    other->removeReference();
}

TEST_F(ContainerTest, ParentingRefusesCyclesAndMovesTheContainer)
{
    zvResourceContainer* a = m_root->createContainer("a");
    zvResourceContainer* a1 = a->createContainer("a1");
    zvResourceContainer* b = m_root->createContainer("b");
    m_root->createContainer("c");
    // Tries the container itself and then its own child; either would make a its own ancestor.
    for (zvResourceContainer* target : {a, a1})
    {
        zvTest::MessageCapture cap;
        EXPECT_EQ(ZV_FAILURE, a->parentTo(target));
        EXPECT_TRUE(cap.hasId(0xABBA4554));
        const std::string expected = "Cannot parent 'a' to '" + std::string(target == a ? "a" : "a1") +
                                     "' as this would create a circular dependency ";
        EXPECT_TRUE(cap.contains(expected)) << cap.text();
    }
    // A refused move must leave the tree as it was: a keeps both its place in the list and its
    // parent.
    EXPECT_EQ("a b c ", names(*m_root));
    EXPECT_EQ(m_root, a->getParent());

    // The old parent's reference is given up and the new parent's is taken, so the count has to be
    // the same after the move. The container must also stay alive between the two steps.
    const int count = a->getReferenceCount();
    EXPECT_EQ(ZV_SUCCESS, a->parentTo(b));
    EXPECT_EQ("b c ", names(*m_root));
    EXPECT_EQ("a ", names(*b));
    EXPECT_EQ(b, a->getParent());
    // The subtree moves along untouched: a1 still hangs under a.
    EXPECT_EQ(a, a1->getParent());
    EXPECT_EQ(count, a->getReferenceCount());

    // A container without a parent is only appended.
    zvMemoryResourceContainer* loose = new zvMemoryResourceContainer("loose");
    EXPECT_EQ(ZV_SUCCESS, loose->parentTo(b));
    EXPECT_EQ("a loose ", names(*b));
    EXPECT_EQ(b, loose->getParent());
    // One reference from the creator and one from b; the release below leaves it to b alone.
    EXPECT_EQ(2, loose->getReferenceCount());
    loose->removeReference();

    // A detached child kept alive elsewhere does not point to its old parent.
    a1->addReference();
    a->destroyContainer(a1);
    EXPECT_EQ(ZV_NULL, a1->getParent());
    a1->removeReference();
}

TEST_F(ContainerTest, TheMapPrefersTheHandleNearerTheRoot)
{
    zvResourceContainer* child = m_root->createContainer("child");
    // The name "shared" exists twice, with m_b two levels down and m_a in the root, so the object
    // found tells which handle won.
    child->createContainer("grandchild")->createResource("shared", m_b, &zvRdbTargetClass);
    child->createResource("deep", m_b, &zvRdbTargetClass);
    m_root->createResource("shared", m_a, &zvRdbTargetClass);

    zvArray<zvResourceHandle*> handles;
    m_root->getAllResourcesRecursively(handles);
    zvStringBuf buffer;
    ASSERT_EQ(3, handles.getSize());
    // Handles are listed from the deepest container upwards: grandchild, child, root. Containers
    // come in the opposite order, the root first.
    EXPECT_STREQ("shared", handles[0]->getName(buffer));
    EXPECT_STREQ("deep", handles[1]->getName(buffer));
    EXPECT_EQ(m_a, handles[2]->getObject());
    zvArray<zvResourceContainer*> containers;
    m_root->getAllContainersRecursively(containers);
    ASSERT_EQ(3, containers.getSize());
    EXPECT_EQ(m_root, containers[0]);
    EXPECT_EQ(child, containers[1]);

    zvContainerResourceMap map(m_root);
    // The class argument is written by the search and does not filter it: it starts as the Linker
    // class, yet a Target is found and its class is stored. A failed search sets it to null.
    const zvClass* klass = &zvRdbLinkerClass;
    EXPECT_EQ(m_a, map.findObjectByName("shared", &klass));
    EXPECT_EQ(&zvRdbTargetClass, klass);
    EXPECT_EQ(m_b, map.findObjectByName("deep", &klass));
    EXPECT_EQ(ZV_NULL, map.findObjectByName("absent", &klass));
    EXPECT_EQ(ZV_NULL, klass);
}

TEST_F(ContainerTest, WalksOfADamagedTreeEnd)
{
    // A loaded tree may name one child twice and hold a cycle.
    zvMemoryResourceContainer* a = static_cast<zvMemoryResourceContainer*>(m_root->createContainer("a"));
    a->createResource("h", m_a, &zvRdbTargetClass);
    // The root now lists a twice, and a lists the root as its child. The handle h is doubled as
    // well, so a walk without a memory of visited nodes would repeat entries or never end.
    m_root->m_children.pushBack(a);
    a->m_children.pushBack(m_root);
    zvMemoryResourceHandle* h = a->m_resourceHandles[0];
    a->m_resourceHandles.pushBack(h);
    zvArray<zvResourceHandle*> handles;
    m_root->getAllResourcesRecursively(handles);
    // The doubled handle is reported once, and below the containers are just the root and a.
    EXPECT_EQ(1, handles.getSize());
    zvArray<zvResourceContainer*> containers;
    m_root->getAllContainersRecursively(containers);
    EXPECT_EQ(2, containers.getSize());
    // Closes the loop upwards too: the parent of a is the root and the parent of the root is a.
    // The climb that looks for a circular dependency has to stop and refuse the move.
    m_root->m_parent = a;
    zvTest::MessageCapture cap;
    zvMemoryResourceContainer* loose = new zvMemoryResourceContainer("loose");
    EXPECT_EQ(ZV_FAILURE, loose->parentTo(a));
    loose->removeReference();
    // The damage is undone by hand so that TearDown releases an ordinary tree, with each entry
    // listed once.
    m_root->m_parent = ZV_NULL;
    m_root->m_children.popBack();
    a->m_children.popBack();
    a->m_resourceHandles.popBack();
}

namespace
{
    // Writes each stored link as member>id and a space, in list order, so that a moved entry shows
    // in the comparison.
    std::string linkNames(const zvMemoryResourceHandle& h)
    {
        std::string out;
        for (int i = 0; i < h.m_references.getSize(); ++i)
        {
            out += std::string(h.m_references[i].m_memberName.cString()) + ">" +
                   h.m_references[i].m_externalId.cString() + " ";
        }
        return out;
    }
} // namespace

TEST_F(ContainerTest, LinksAreFoundThroughStructMembersAndReportedOtherwise)
{
    zvMemoryResourceHandle* h =
        static_cast<zvMemoryResourceHandle*>(m_root->createResource("linker", m_linker, &zvRdbLinkerClass));
    zvArray<zvResourceHandle::Link> links;

    // One link that resolves and four that fail: a step through a plain integer, an unknown
    // member, an unknown member inside a struct, and a path whose first part is 600 characters
    // long.
    h->addExternalLink("slot.target", "a");
    h->addExternalLink("count.x", "a");
    h->addExternalLink("absent", "a");
    h->addExternalLink("slot.absent", "a");
    h->addExternalLink((std::string(600, 'q') + ".target").c_str(), "a");
    zvTest::MessageCapture cap;
    // Collects the usable links and reports the others; the stored list is not changed by it.
    h->getExternalLinks(links);
    ASSERT_EQ(1, links.getSize());
    // The path is followed to its end, so the link carries just the last name, and its accessor
    // points into the live linker object.
    EXPECT_STREQ("target", links[0].m_memberName);
    EXPECT_STREQ("a", links[0].m_externalId);
    EXPECT_EQ(static_cast<void*>(&m_linker->m_slot.m_target),
              static_cast<void*>(&links[0].m_memberAccessor.asPointer()));
    EXPECT_EQ(1, cap.countId(0xF032EDFE));
    EXPECT_TRUE(cap.contains("Member is not of type struct : count"));
    // One report for the last name of each failing link: x, absent twice, and target behind the
    // long part. The integer step adds its own message, so count.x is reported in both ways.
    EXPECT_EQ(4, cap.countId(0xF032EDF1));
    EXPECT_TRUE(cap.contains("Cannot find member : x"));
    EXPECT_TRUE(cap.contains("Cannot find member : absent"));
    EXPECT_TRUE(cap.contains("Cannot find member : target"));

    // The reported links stay stored; removal takes the first of a name, the last moving in.
    h->removeExternalLink("absent");
    h->removeExternalLink("nothing");
    EXPECT_EQ("slot.target>a count.x>a " + std::string(600, 'q') + ".target>a slot.absent>a ", linkNames(*h));
    h->clearExternalLinks();
    EXPECT_EQ(0, h->m_references.getSize());

    // A handle without an object has no members to link.
    cap.clear();
    zvMemoryResourceHandle* empty = static_cast<zvMemoryResourceHandle*>(m_root->createResource("e", ZV_NULL, ZV_NULL));
    empty->addExternalLink("target", "a");
    // The array still holds the link found earlier, so a size of 0 also shows that the call
    // empties it first.
    empty->getExternalLinks(links);
    EXPECT_EQ(0, links.getSize());
    EXPECT_EQ(1, cap.countId(0xF032EDF1));
}

TEST_F(ContainerTest, ResolvingWritesMatchingObjectsAndKeepsTheRest)
{
    m_root->createResource("a", m_a, &zvRdbTargetClass);
    zvResourceContainer* sub = m_root->createContainer("sub");
    // The linker sits in a child container and its target in the root, so resolving has to descend
    // into children and look names up across the whole tree.
    zvMemoryResourceHandle* h =
        static_cast<zvMemoryResourceHandle*>(sub->createResource("linker", m_linker, &zvRdbLinkerClass));

    // Resolved from the last link to the first.
    h->addExternalLink("self", "linker");
    h->addExternalLink("target", "a");
    h->addExternalLink("slot.target", "a");
    h->addExternalLink("self", "a");
    h->addExternalLink("self", "missing");
    zvTest::MessageCapture cap;
    zvContainerResourceMap map(m_root);
    m_root->tryToResolveLinks(map);

    // The whole pointer is written, not its low half, and no reference is taken.
    EXPECT_EQ(m_a, m_linker->m_target);
    EXPECT_EQ(m_a, m_linker->m_slot.m_target);
    // Three links aim at self and none is written: missing is unknown, a has the wrong class, and
    // linker is the object itself.
    EXPECT_EQ(ZV_NULL, m_linker->m_self);
    // The count of 2 comes from the fixture and the handle "a", although two members now point to
    // the object.
    EXPECT_EQ(2, m_a->getReferenceCount());
    EXPECT_EQ(1, cap.countId(0xF034ED21));
    EXPECT_TRUE(cap.contains("Class mismatch, cannot resolve link: zvRdbTarget != zvRdbLinker"));
    EXPECT_EQ(1, cap.countId(0xAF12E113));
    EXPECT_TRUE(cap.contains("Circular dependency in linked object!"));
    // The resolved "target" link went, the last link taking its place; the
    // path link stays, as only its final name is compared on removal.
    EXPECT_EQ("self>linker self>missing slot.target>a self>a ", linkNames(*h));

    // The link to the handle's own object stops the walk: links before it are left.
    h->clearExternalLinks();
    // The same two kinds of link in the other order: self is now last in the list, so it is met
    // first and slot.target is never reached.
    h->addExternalLink("slot.target", "a");
    h->addExternalLink("self", "linker");
    // Cleared because the first pass filled it; otherwise a skipped write could not be told from a
    // repeated one.
    m_linker->m_slot.m_target = ZV_NULL;
    cap.clear();
    m_root->tryToResolveLinks(map);
    EXPECT_EQ(ZV_NULL, m_linker->m_slot.m_target);
    EXPECT_EQ(1, cap.countId(0xAF12E113));

    // An array of pointers of the matching class is not a slot to write an address into.
    h->clearExternalLinks();
    h->addExternalLink("targets", "a");
    cap.clear();
    m_root->tryToResolveLinks(map);
    EXPECT_EQ(1, cap.countId(0xF034ED21));
    EXPECT_EQ(0, m_linker->m_targets.getSize());
    // A null start shows that the address of m_a was not stored over the array's own data pointer.
    EXPECT_EQ(ZV_NULL, m_linker->m_targets.begin());
    EXPECT_EQ("targets>a ", linkNames(*h));
}
