#pragma once

// The world of the data world contract: creates and finds its classes,
// objects and arrays and owns the type manager of their member types.

#include <Common/Serialize/Data/zvDataObject.h>

/// A world: owns its classes and objects and a type manager for their types.
class zvDataWorld : public zvReferencedObject
{
public:
    ZV_DECLARE_REFERENCED_CLASS_ALLOCATOR(zvDataWorld)

    enum DataWorldType
    {
        TYPE_NATIVE = 0,
        TYPE_DICTIONARY = 1
    };

    ~zvDataWorld() override {}

    virtual zvDataClassImpl* newClass(const zvDataClass::Cinfo& cinfo) = 0;
    virtual zvDataObjectImpl* newObject(const zvDataClass& cls, bool createdImplicitly) = 0;
    /// The array (or tuple storage) of an array- or tuple-typed member, stored in the object.
    virtual zvDataArrayImpl* newArray(zvDataObject& obj, zvDataObject::MemberHandle handle,
                                      const zvDataClass::MemberInfo& info) = 0;
    virtual DataWorldType getType() const = 0;
    virtual zvDataObject getContents() const = 0;
    /// Appends every class of the world.
    virtual void getAllClasses(zvArray<zvDataClassImpl*>& classesOut) const = 0;
    /// Null for a null name.
    virtual zvDataClassImpl* findClass(const char* name) const = 0;
    virtual zvDataObject findObject(const zvDataObject::Handle& handle) const = 0;
    virtual zvTypeManager& getTypeManager() = 0;

    // Schema edits for the version patches and the cloner; a world that
    // cannot edit its schema keeps these defaults.
    virtual void renameClass(zvDataClass& cls, const char* newName);
    /// ZV_FAILURE when the class could not be removed whole.
    virtual zvResult removeClass(zvDataClass& cls);
    virtual void setClassVersion(zvDataClass& cls, int newVersion);
    virtual void setClassParent(zvDataClass& cls, zvDataClass& parent);
    virtual void addClassMember(zvDataClass& cls, const char* name, zvTypeManager::Type* type, const void* valuePtr);
    virtual void setClassMemberDefault(zvDataClass& cls, const char* name, const void* valuePtr);
    virtual void renameClassMember(zvDataClass& cls, const char* oldName, const char* newName);
    virtual void removeClassMember(zvDataClass& cls, const char* name);
    /// The objects of the class and of all its subclasses.
    virtual void findObjectsByBaseClass(const char* className, zvArray<zvDataObjectImpl*>& objectsOut);
    virtual void findObjectsByExactClass(const char* className, zvArray<zvDataObjectImpl*>& objectsOut);
    /// Files an object under another class.
    virtual void castObject(zvDataObject& obj, const zvDataClass& newClass);
    /// Makes this world hold a class of the other world; null by default.
    virtual zvDataClassImpl* copyClassFromWorld(const char* className, const zvDataWorld& other);

    /// Adds a member whose type is given as an expression, followed by "C",
    /// the class name and ";" when a class name is given. A bad expression
    /// is reported and adds nothing.
    void addClassMemberByExpression(zvDataClass& cls, const char* name, const char* typeExpression,
                                    const char* className, const void* valuePtr);
};
