#pragma once

// A set of named text variables that travels with scene data, and its
// one-line text form: name=value pairs separated by semicolons, names and
// values in double quotes when they hold blanks or separators.

#include <Common/Base/Container/Array/zvArray.h>
#include <Common/Base/Container/String/zvStringPtr.h>
#include <Common/Base/Object/zvReferencedObject.h>
#include <Common/Base/Reflection/zvFinishInPlace.h>

class zvStringBuf;

class zvxEnvironment : public zvReferencedObject
{
public:
    ZV_DECLARE_REFERENCED_CLASS_ALLOCATOR(zvxEnvironment)

    struct Variable
    {
        ZV_DECLARE_CLASS_ALLOCATOR(zvxEnvironment::Variable)
        Variable() {}
        explicit Variable(zvFinishFlag) {}
        zvStringPtr m_name;
        zvStringPtr m_value;
    };

    zvxEnvironment() {}
    explicit zvxEnvironment(zvFinishFlag) {}
    zvxEnvironment(const zvxEnvironment&) = delete;
    zvxEnvironment& operator=(const zvxEnvironment&) = delete;
    ~zvxEnvironment() override;
    const zvClass* getReflectedClass() const override;

    int getNumVariables() const { return m_variables.getSize(); }
    const char* getNameAt(int index) const { return m_variables[index].m_name; }
    const char* getValueAt(int index) const { return m_variables[index].m_value; }

    /// Index of the first variable of that name (ASCII case-insensitive), or -1.
    int indexOf(const char* name) const;
    /// The value, or null when there is no such variable.
    const char* getValue(const char* name) const;
    /// A null value removes the variable (ZV_FAILURE when absent, unreported);
    /// replacing a value keeps the stored name.
    zvResult setValue(const char* name, const char* value);
    /// Frees every name and value; the storage stays allocated.
    void clear();

    /// Applies an environment string; on a syntax error warns and answers
    /// ZV_FAILURE, keeping what was set before the error.
    zvResult parse(const char* text);
    /// Writes every variable in array order. A name or value holding a double
    /// quote cannot be read back and is reported (it is still written).
    void toText(zvStringBuf& out) const;

    zvArray<Variable> m_variables;
};
