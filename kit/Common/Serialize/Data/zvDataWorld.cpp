/*
 * Supplies the fallback behaviour of a world that cannot edit its schema, plus one helper built on
 * top of it. The schema edits and object searches here report an assertion and change nothing, so
 * a world that supports them must override them. The helper turns a textual type into a type of
 * this world's own manager, then goes through the virtual member edit.
 */
#include <Common/Serialize/Data/zvDataWorld.h>

#include <Common/Base/System/Error/zvError.h>
#include <Common/Base/System/Io/OStream/zvOStream.h>

#define ZV_DATA_WORLD_UNSUPPORTED() ZV_ASSERT(0x2B7C1E50, false, "0")

void zvDataWorld::renameClass(zvDataClass&, const char*)
{
    ZV_DATA_WORLD_UNSUPPORTED();
}
zvResult zvDataWorld::removeClass(zvDataClass&)
{
    ZV_DATA_WORLD_UNSUPPORTED();
    return ZV_FAILURE;
}
void zvDataWorld::setClassVersion(zvDataClass&, int)
{
    ZV_DATA_WORLD_UNSUPPORTED();
}
void zvDataWorld::setClassParent(zvDataClass&, zvDataClass&)
{
    ZV_DATA_WORLD_UNSUPPORTED();
}
void zvDataWorld::addClassMember(zvDataClass&, const char*, zvTypeManager::Type*, const void*)
{
    ZV_DATA_WORLD_UNSUPPORTED();
}
void zvDataWorld::setClassMemberDefault(zvDataClass&, const char*, const void*)
{
    ZV_DATA_WORLD_UNSUPPORTED();
}
void zvDataWorld::renameClassMember(zvDataClass&, const char*, const char*)
{
    ZV_DATA_WORLD_UNSUPPORTED();
}
void zvDataWorld::removeClassMember(zvDataClass&, const char*)
{
    ZV_DATA_WORLD_UNSUPPORTED();
}
// The output array is left as it was, so entries already in it remain.
void zvDataWorld::findObjectsByBaseClass(const char*, zvArray<zvDataObjectImpl*>&)
{
    ZV_DATA_WORLD_UNSUPPORTED();
}
void zvDataWorld::findObjectsByExactClass(const char*, zvArray<zvDataObjectImpl*>&)
{
    ZV_DATA_WORLD_UNSUPPORTED();
}
void zvDataWorld::castObject(zvDataObject&, const zvDataClass&)
{
    ZV_DATA_WORLD_UNSUPPORTED();
}

#undef ZV_DATA_WORLD_UNSUPPORTED

// Unlike the edits above, this gives null without an assertion, so the caller has to test the
// result.
zvDataClassImpl* zvDataWorld::copyClassFromWorld(const char*, const zvDataWorld&)
{
    return ZV_NULL;
}

void zvDataWorld::addClassMemberByExpression(zvDataClass& cls, const char* name, const char* typeExpression,
                                             const char* className, const void* valuePtr)
{
    zvTypeManager::Type* type = ZV_NULL;
    // With "*" and "Node" the parsed text is "*CNode;". A class name without an expression is
    // ignored.
    if (className && typeExpression)
    {
        // Must outlive the parse below, which reads its characters in place.
        zvArray<char> text;
        {
            zvOstream os(text);
            os.writeText(typeExpression).writeChar('C').writeText(className).writeChar(';');
        }
        type = getTypeManager().getTypeFromExpression(text.begin());
    }
    else
    {
        type = getTypeManager().getTypeFromExpression(typeExpression);
    }
    if (!type)
    {
        ZV_ASSERT(0x2B7C1E60, false, "type");
        return;
    }
    // Virtual: a world without its own override asserts here even when the type parsed.
    addClassMember(cls, name, type, valuePtr);
}
