/*
 * Gives the patch functions their shared checks, reports and copy operations. The checks compare a
 * class's declared members with the kinds a patch needs and report the first mismatch, so that a
 * caller can return before it writes. The copy helpers run such checks first and then move
 * integers, references, strings or vectors between members of one object. addPatches is separate
 * from these and feeds a record table to the manager.
 */
#include <Common/Compat/Patches/zvPatchUtil.h>

#include <Common/Base/System/Error/zvError.h>

namespace
{
    // Tells whether a declared type can be used as the given kind. The count matters for the two
    // tuple kinds alone.
    bool typeHasKind(const zvTypeManager::Type* t, zvPatchUtil::Kind kind, int count)
    {
        if (!t)
        {
            return false;
        }
        switch (kind)
        {
        case zvPatchUtil::KIND_INT:
            return t->isByte() || t->isInt();
        case zvPatchUtil::KIND_REAL:
            return t->isReal();
        case zvPatchUtil::KIND_OBJECT:
            // An object may be embedded or pointed to; the struct kind below accepts the embedded
            // form only.
            return t->isClass() || t->isPointer();
        case zvPatchUtil::KIND_STRUCT:
            return t->isClass();
        case zvPatchUtil::KIND_ARRAY:
            // Fixed-size tuples pass as arrays too, so this kind does not promise that the member
            // can be resized.
            return t->isArray() || t->isTuple();
        case zvPatchUtil::KIND_REALS:
            // The size is a minimum: a tuple of 16 reals passes a request for 12.
            return t->isTuple() && t->getParent() && t->getParent()->isReal() && t->getTupleSize() >= count;
        case zvPatchUtil::KIND_INTS:
            return t->isTuple() && t->getParent() && (t->getParent()->isInt() || t->getParent()->isByte()) &&
                   t->getTupleSize() >= count;
        case zvPatchUtil::KIND_STRING:
            return t->isCstring();
        }
        // Reached only by a value outside the listed kinds.
        return false;
    }
} // namespace

// This only writes the report; stopping the patch is up to the caller.
void zvPatchUtil::reportBadValue(const char* function, const char* member, const char* problem)
{
    ZV_REPORT(0x6C0A1001, function << ": " << member << " " << problem << "; the object is left unpatched.");
}

// Goes through the needs in order and stops at the first that fails, so one call gives at most one
// report. It looks at declared types, not values: a member that passes may still hold a null
// reference or an empty array.
bool zvPatchUtil::check(const zvDataObject& obj, const char* function, std::initializer_list<Need> needs)
{
    if (obj.isNull())
    {
        reportBadValue(function, "the object", "is null");
        return false;
    }
    const zvDataClass cls = obj.getClass();
    for (const Need& need : needs)
    {
        const int index = cls.getMemberIndexByName(need.member);
        if (index < 0)
        {
            reportBadValue(function, need.member, "is missing");
            return false;
        }
        zvDataClass::MemberInfo info;
        cls.getMemberInfo(index, info);
        if (!typeHasKind(info.m_type, need.kind, need.count))
        {
            reportBadValue(function, need.member, "has the wrong type");
            return false;
        }
    }
    return true;
}

// Tests the element type of the array, not its elements, so an empty array is checked as well. A
// null array fails.
bool zvPatchUtil::checkElements(const zvDataArray& arr, const char* function, const char* member, Kind kind, int count)
{
    const zvTypeManager::Type* t = arr.isNull() ? ZV_NULL : arr.getType();
    if (!typeHasKind(t, kind, count))
    {
        reportBadValue(function, member, "has elements of the wrong type");
        return false;
    }
    return true;
}

bool zvPatchUtil::checkSize(zvInt64 size, const char* function, const char* member, zvInt64 limit)
{
    // The limit itself is allowed. The 64-bit size lets callers pass the sum of two int sizes
    // without overflow.
    if (size < 0 || size > limit)
    {
        reportBadValue(function, member, "would get a size out of range");
        return false;
    }
    return true;
}

void zvPatchUtil::byteToUFloat8(const zvDataObject& obj, const char* function, const char* from, const char* to)
{
    if (!check(obj, function, {{from, KIND_INT, 0}, {to, KIND_STRUCT, 0}}))
    {
        return;
    }
    const zvDataObject f = obj[to].asObject();
    if (!check(f, function, {{"value", KIND_INT, 0}}))
    {
        return;
    }
    // The integer is stored as the struct's value unchanged; no numeric conversion takes place.
    f["value"].setInt(zvInt32(obj[from].asInt()));
}

void zvPatchUtil::moveReference(const zvDataObject& obj, const char* function, const char* from, const char* to)
{
    if (!check(obj, function, {{from, KIND_OBJECT, 0}, {to, KIND_OBJECT, 0}}))
    {
        return;
    }
    const zvDataObject target = obj[from].asObject();
    // A null source keeps whatever the target member already holds. The source member is not
    // cleared here.
    if (!target.isNull())
    {
        obj[to].setObject(target);
    }
}

void zvPatchUtil::moveObjectArray(const zvDataObject& obj, const char* function, const char* from, const char* to)
{
    if (!check(obj, function, {{from, KIND_ARRAY, 0}, {to, KIND_ARRAY, 0}}))
    {
        return;
    }
    const zvDataArray src = obj[from].asArray();
    const zvDataArray dst = obj[to].asArray();
    if (!checkElements(src, function, from, KIND_OBJECT) || !checkElements(dst, function, to, KIND_OBJECT))
    {
        return;
    }
    // A pointer array cannot keep the rows of a struct array: a row lives in
    // its array, which the table's next component removes.
    if (!dst.getType()->isClass() && src.getType()->isClass())
    {
        reportBadValue(function, from, "holds structs where objects are needed");
        return;
    }
    // A struct array takes only objects of its own class; anything else
    // would be dropped member by member, so it is reported instead.
    const zvDataClassImpl* structClass = dst.getType()->isClass() ? dst.getClass().getImplementation() : ZV_NULL;
    const int n = src.getSize();
    // For an array of pointers structClass is null and the loop is skipped, so elements of
    // differing classes are accepted there.
    for (int i = 0; structClass && i < n; i++)
    {
        const zvDataObject element = src[i].asObject();
        if (!element.isNull() && element.getClass().getImplementation() != structClass)
        {
            reportBadValue(function, from, "holds an element of another class");
            return;
        }
    }
    // Resized only after all the checks, so a rejected array leaves the target untouched.
    dst.setSize(n);
    for (int i = 0; i < n; i++)
    {
        const zvDataObject element = src[i].asObject();
        // Null elements are skipped but keep their place: a source of A, null, B gives size 3,
        // with B still at index 2.
        if (!element.isNull())
        {
            dst[i].setObject(element);
        }
    }
}

void zvPatchUtil::copyObjectStrings(const zvDataObject& obj, const char* function, const char* from, const char* to,
                                    const char* name)
{
    if (!check(obj, function, {{from, KIND_ARRAY, 0}, {to, KIND_ARRAY, 0}}))
    {
        return;
    }
    const zvDataArray src = obj[from].asArray();
    const zvDataArray dst = obj[to].asArray();
    if (!checkElements(src, function, from, KIND_OBJECT) || !checkElements(dst, function, to, KIND_STRING))
    {
        return;
    }
    const int n = src.getSize();
    // Elements may be of different classes, so each one is checked for the string member, and this
    // happens before the target is resized.
    for (int i = 0; i < n; i++)
    {
        const zvDataObject element = src[i].asObject();
        if (!element.isNull() && !check(element, function, {{name, KIND_STRING, 0}}))
        {
            return;
        }
    }
    dst.setSize(n);
    for (int i = 0; i < n; i++)
    {
        const zvDataObject element = src[i].asObject();
        // A null element leaves its string as setSize made it, which keeps the indices of both
        // arrays in step.
        if (!element.isNull())
        {
            dst[i].setString(element[name].asString());
        }
    }
}

void zvPatchUtil::copyIntoStruct(const zvDataObject& obj, const char* function, const char* structMember,
                                 std::initializer_list<Copy> copies)
{
    if (!check(obj, function, {{structMember, KIND_STRUCT, 0}}))
    {
        return;
    }
    const zvDataObject dst = obj[structMember].asObject();
    // The first pass checks all the pairs and the second copies them, so a mismatch in the last
    // pair cannot leave the struct half filled.
    for (const Copy& c : copies)
    {
        // Both ends must have the same kind and count, since the copy below reads and writes them
        // with a single accessor pair.
        if (!check(obj, function, {{c.from, c.kind, c.count}}) || !check(dst, function, {{c.to, c.kind, c.count}}))
        {
            return;
        }
    }
    for (const Copy& c : copies)
    {
        switch (c.kind)
        {
        case KIND_INT:
            dst[c.to].setInt(zvInt32(obj[c.from].asInt()));
            break;
        case KIND_REAL:
            dst[c.to].setReal(obj[c.from].asReal());
            break;
        // Every kind other than a single integer or real takes this path, so it suits tuples of
        // reals.
        default:
        {
            zvReal values[16] = {};
            // The count is capped at the buffer's 16 reals. If the source gives no values, n zeros
            // are written.
            const int n = c.count < 16 ? c.count : 16;
            const zvReal* v = obj[c.from].asVec(n);
            for (int i = 0; v && i < n; i++)
            {
                values[i] = v[i];
            }
            dst[c.to].setVec(values, n);
            break;
        }
        }
    }
}

void zvPatchUtil::addPatches(zvVersionPatchManager& man, const zvVersionPatchManager::PatchInfo* patches, int count)
{
    // Adds the records in index order and passes the address of each table entry; a count of zero
    // adds nothing.
    for (int i = 0; i < count; i++)
    {
        man.addPatch(&patches[i]);
    }
}
