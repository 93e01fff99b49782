#pragma once

// Checks that hold for any well-formed static class record, whatever its
// class: members inside the object, after the parent's data, aligned and
// not overlapping; referenced classes and enums present; enum items named
// once; the record's queries answer without a report.

#include <initializer_list>
#include <string>

class zvClass;
class zvTypeInfo;

namespace zvTest
{
    /// Adds test failures naming the record and member for every broken rule.
    /// Members of TYPE_ENUM listed in undescribedEnums (space-separated names)
    /// may have a null enum.
    void expectSoundClassRecord(const zvClass& record, const char* undescribedEnums = "");

    /// The declared members' names in order, space-separated.
    std::string declaredMemberNames(const zvClass& record);

    /// One expected row of a library's record list.
    struct RecordRow
    {
        const zvClass* m_record;
        const char* m_name;
        const char* m_parent; // null: no parent
        int m_version;
        int m_size;
        const char* m_members; // declared member names, space-separated
    };

    /// Fails unless list (null-terminated) holds exactly the rows' records in
    /// order, each with the row's name, parent, version, size and members.
    void expectRecordList(const zvClass* const* list, const RecordRow* rows, int numRows);
    /// The same over the rows' own records, each also checked to be sound.
    void expectRecordRows(const RecordRow* rows, int numRows);
    /// Registers the module, then fails unless its static class list holds
    /// every row's record, found by name, with the rows of a library that
    /// have a type info, and those that have none, each in the rows' order;
    /// typeInfoNames (space-separated) names the rows that have a type info.
    void expectRecordsInStaticLists(const RecordRow* rows, int numRows, const char* typeInfoNames);
    /// Registers the module and answers its static type-info list.
    const zvTypeInfo* const* moduleTypeInfos();
    /// Registers the module and fills fresh registries from its static lists;
    /// fails unless each of hooked is found by name with a type info of its
    /// object size whose virtual table maps back to its class, and each of
    /// plain is found by name.
    void expectRegistriesFind(std::initializer_list<const char*> hooked, std::initializer_list<const char*> plain);
} // namespace zvTest
