#pragma once

// A library's registered records against a golden text. The golden lists the
// library's class records in link order, then its tracker layouts scope by
// scope; offsets and sizes are left out (they are the compiler's).
//
// Record block: a header line, then optional indented rows.
//   name[ : parent][ version N][ not serializable][ no type info | not listed]
//       [ scoped !Outer::Inner][ attributes a,b]
//     enum Name: ITEM=value, ...
//     member TYPE SUBTYPE class|enum:Name|- cArraySize flags[ attrs a(field=value),b]
//     defaults entry ...          (-1 none, -2 zero bytes, =0x... the value)
//     fix-up member from Class::Enum
//     fix-up member from Enum: ITEM=value, ...  (an enum declared by no class)
//     attrs member a(field=value),b  (one member's attributes, without its other rows)
// A header alone checks the header. Given enum rows must equal the record's
// enum rows, given member rows its member and defaults rows; fix-up and attrs
// rows are checked one by one (the member's enum record is that enum of that
// class; the member's attributes read as written).
//
// Layout block:
//   layouts SCOPE
//     TypeName[ plain| scan][ : Parent][ base]
//       DeclaredType m_name       (optional member rows, compared when given)
//
// Present rows must match in order. Golden rows the library does not register
// are answered as not built; a registered record or layout the golden lacks
// fails the test.

#include <set>
#include <string>
#include <vector>

class zvClass;

namespace zvTest
{
    /// The golden rows of one record (header, enums, members, defaults).
    std::string describeRecord(const zvClass& record);
    /// The golden text of a record list (null-terminated), one block per record.
    std::string describeRecords(const zvClass* const* records);
    /// The golden text of the layouts registered under scope, in registration order.
    std::string describeLayouts(const char* scope);

    /// Registers the module, then adds a test failure for every difference
    /// between records (null-terminated, link order), the layouts of the
    /// scopes the golden names, and golden. Answers the golden's rows that
    /// are not built, as "record NAME" and "layout SCOPE NAME".
    std::vector<std::string> expectRecordsMatchGolden(const zvClass* const* records, const char* golden);

    /// The type names of a golden's layout blocks, over all its scopes.
    std::set<std::string> goldenLayoutNames(const char* golden);
    /// Adds a failure for every captured line that is not a tracker's "Layout not found for type: T" report, and for
    /// every such report whose T (without pointer marks) is one of listed.
    void expectNoMissingLayoutOf(const std::vector<std::string>& capturedLines, const std::set<std::string>& listed);
} // namespace zvTest
