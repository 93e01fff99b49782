/*
 * Walks and tears down a tree in which each node holds counted references to its children and to
 * the object it carries. The methods recurse from the node they are called on through m_children
 * and skip null entries; the searches end at the first match, depth first. Nothing marks visited
 * nodes, so the graph must be free of cycles, and countDescendants counts a node twice when two
 * parents list it.
 */
#include <Common/SceneData/Graph/zvxNode.h>

zvxNode::~zvxNode()
{
    m_userProperties = static_cast<const char*>(ZV_NULL);
    m_linearKeyFrameHints.clearAndDeallocate();
    m_annotations.clearAndDeallocate();
    zvxReleaseAll(m_children);
    m_keyFrames.clearAndDeallocate();
    zvxSetReference(m_object, static_cast<zvReferencedObject*>(ZV_NULL));
    m_name = static_cast<const char*>(ZV_NULL);
}

int zvxNode::countDescendants() const
{
    int n = 0;
    for (int i = 0; i < m_children.getSize(); ++i)
    {
        if (m_children[i] != ZV_NULL)
            n += 1 + m_children[i]->countDescendants();
    }
    return n;
}

zvxNode* zvxNode::findChild(const char* name) const
{
    for (int i = 0; i < m_children.getSize(); ++i)
    {
        if (m_children[i] != ZV_NULL && zvxNamesMatch(m_children[i]->m_name.cString(), name))
            return m_children[i];
    }
    return ZV_NULL;
}

zvxNode* zvxNode::findDescendant(const char* name) const
{
    if (name == ZV_NULL)
        return ZV_NULL;
    for (int i = 0; i < m_children.getSize(); ++i)
    {
        zvxNode* c = m_children[i];
        if (c == ZV_NULL)
            continue;
        if (zvxNamesMatch(c->m_name.cString(), name))
            return c;
        if (zvxNode* d = c->findDescendant(name))
            return d;
    }
    return ZV_NULL;
}

zvResult zvxNode::appendPathTo(const zvxNode* target, zvArray<const zvxNode*>& path) const
{
    // The node goes on before its children are tried and comes off when none of them leads to the
    // target. With a root holding A and B, a search for B pushes the root and A, pops A, then ends
    // as root, B.
    path.pushBack(this);
    if (this == target)
        return ZV_SUCCESS;
    for (int i = 0; i < m_children.getSize(); ++i)
    {
        if (m_children[i] != ZV_NULL && m_children[i]->appendPathTo(target, path) == ZV_SUCCESS)
            return ZV_SUCCESS;
    }
    path.popBack();
    return ZV_FAILURE;
}

zvReferencedObject* zvxNode::findObject(const zvReferencedObject* object) const
{
    if (object != ZV_NULL && m_object == object)
    {
        // The caller gets a reference of its own and must remove it when done.
        m_object->addReference();
        return m_object;
    }
    for (int i = 0; i < m_children.getSize(); ++i)
    {
        if (m_children[i] != ZV_NULL)
        {
            if (zvReferencedObject* found = m_children[i]->findObject(object))
                return found;
        }
    }
    return ZV_NULL;
}

void zvxNode::replaceObject(zvReferencedObject* oldObject, zvReferencedObject* newObject)
{
    // A null oldObject matches the nodes that carry nothing, so such a call puts newObject on each
    // of them.
    if (m_object == oldObject && newObject != oldObject)
    {
        zvxSetReference(m_object, newObject);
    }
    for (int i = 0; i < m_children.getSize(); ++i)
    {
        if (m_children[i] != ZV_NULL)
            m_children[i]->replaceObject(oldObject, newObject);
    }
}
