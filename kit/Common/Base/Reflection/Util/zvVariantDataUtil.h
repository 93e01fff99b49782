#pragma once

// Reads, writes, constructs, destroys and converts values in memory when
// only their reflected member type is known at run time.

#include <Common/Base/Container/Array/zvArray.h>
#include <Common/Base/Reflection/zvClassMember.h>

class zvClass;
class zvTypeInfoRegistry;
class zvVtableClassRegistry;
class zvClassNameRegistry;

namespace zvVariantDataUtil
{
    typedef zvClassMember::Type Type;

    /// A run of tuples for conversion.
    struct StridedArray
    {
        zvInt32 m_type;
        zvInt32 m_tupleSize;
        const void* m_data;
        zvInt32 m_size;
        zvInt32 m_stride;
    };

    /// Typed arrays handled here are zvArray headers whose elements are value slots.
    typedef zvArrayBase<char> ArrayHeader;

    int getNumReals(Type type, int count);

    zvReal getReal(Type type, const void* address);
    void setReal(Type type, void* address, zvReal value);
    void setHalf(Type type, void* address, zvInt16 half);
    zvInt64 getIntOfBasicType(Type type, const void* address);
    zvInt64 getInt(Type type, Type subtype, const void* address);
    void setIntOfBasicType(Type type, void* address, zvInt64 value);
    void setInt(Type type, Type subtype, void* address, zvInt64 value);
    const char* getString(Type type, const void* address);
    void setString(Type type, void* address, const char* text);

    /// The reals of a value slot; halves are expanded into scratch. Null when the type holds none.
    const zvReal* getReals(Type type, int count, const void* address, zvArray<char>& scratch);
    /// numReals < 0: all reals of the type.
    void setReals(Type type, int count, const zvReal* reals, void* address, int numReals = -1);

    int calcElementSize(Type type, const zvClass* klass);
    int calcMemberSize(Type type, Type subtype, const zvClass* klass, int count);

    zvVariant getObjectVariant(Type type, const zvClass* klass, const zvVtableClassRegistry* vtableRegistry,
                               const zvClassNameRegistry* classRegistry, const void* address);
    void setObject(const zvVariant& var, Type type, void* address);
    const zvClass* getClassOfObject(const void* object, const zvVtableClassRegistry* vtableRegistry,
                                    const zvClassNameRegistry* classRegistry);
    void setPointer(const zvClass& klass, void* newObject, void** slot, bool referenceCounted);
    void initObject(const zvClass& klass, void* address);
    bool needsConstruction(const zvTypeInfoRegistry& registry, const zvClassMember& member);

    void finishObject(const zvTypeInfoRegistry& registry, const zvClass& klass, void* object);
    void finishObjectNoTrack(const zvTypeInfoRegistry& registry, const zvClass& klass, void* object);
    void cleanupObject(const zvTypeInfoRegistry& registry, const zvClass& klass, void* object);
    void newStructs(const zvTypeInfoRegistry& registry, const zvClass& klass, void* address, int count, int stride);
    void finishStructs(const zvTypeInfoRegistry& registry, const zvClass& klass, void* address, int count, int stride);
    void cleanupStructs(const zvTypeInfoRegistry& registry, const zvClass& klass, void* address, int count, int stride);
    void newArray(const zvTypeInfoRegistry& registry, Type type, const zvClass* klass, void* address, int count,
                  int stride);
    void deleteArray(const zvTypeInfoRegistry& registry, Type type, const zvClass* klass, void* address, int count,
                     int stride);

    int getArraySize(const ArrayHeader& array);
    void* reserveArray(ArrayHeader& array, Type type, const zvClass* klass, int n);
    void clearArray(const zvTypeInfoRegistry& registry, ArrayHeader& array, Type type, const zvClass* klass);
    void* setArraySize(const zvTypeInfoRegistry& registry, ArrayHeader& array, Type type, const zvClass* klass, int n);

    void convertTypes(Type srcType, const void* src, Type dstType, void* dst, int count);
    void stridedCopy(const void* src, int srcStride, void* dst, int dstStride, int elemBytes, int count);
    void convertArray(const StridedArray& src, const StridedArray& dst);
} // namespace zvVariantDataUtil

/// The name data world arrays use for a run of plain basic values.
typedef zvVariantDataUtil::StridedArray zvStridedBasicArray;
