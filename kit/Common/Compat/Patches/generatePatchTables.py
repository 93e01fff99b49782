#!/usr/bin/env python3
"""Turns the patch tables (*.patches) beside this script into the C++ records
their units include (*.inl). Run it after editing a table:

    python3 kit/Common/Compat/Patches/generatePatchTables.py

One line of a table is one patch record, its components in order:

    <class> <old> <new> [<new class name>] | <component>; <component>; ...
    <class> added <new> | ...           (creates the class)
    <class> <old> removed | ...         (deletes the class)

Components:

    add <member> <type> [= <default>]
    remove <member> <type>
    rename <old member> <new member>
    default <member> <type> = <value>
    function <patch function>
    depends <class> <version>
    parent <old parent or none> <new parent or none>

Types: byte, int, real, vec4, vec8, vec12, vec16, string, pointer[:<class>],
struct[:<class>]; array:<type> for an array, <type>[n] for a tuple of n.
Defaults: an integer (byte and int), a real, (a,b,...) for real tuples, a
quoted string, or null for a pointer (a stored null pointer: the member still
starts out null).
"""

import os
import re
import sys

BASIC = {"void": 0, "byte": 1, "int": 2, "real": 3, "vec4": 4, "vec8": 5, "vec12": 6, "vec16": 7,
         "pointer": 8, "struct": 9, "string": 10}
REAL_COUNT = {3: 1, 4: 4, 5: 8, 6: 12, 7: 16}
KIND = {"add": "PATCH_MEMBER_ADDED", "remove": "PATCH_MEMBER_REMOVED", "rename": "PATCH_MEMBER_RENAMED",
        "default": "PATCH_MEMBER_DEFAULT_CHANGED", "function": "PATCH_FUNCTION", "depends": "PATCH_DEPENDS",
        "parent": "PATCH_SET_PARENT"}
IDENT = re.compile(r"^[A-Za-z_]\w*$")


class TableError(Exception):
    pass


def parse_type(text):
    """(legacy code, class name or None, tuple count)"""
    flags = 0
    if text.startswith("array:"):
        flags |= 0x10
        text = text[len("array:"):]
    tuples = 0
    m = re.match(r"^(.*)\[(\d+)\]$", text)
    if m:
        flags |= 0x20
        text, tuples = m.group(1), int(m.group(2))
        if tuples <= 0:
            raise TableError("tuple size must be positive")
    name, _, cls = text.partition(":")
    if name not in BASIC:
        raise TableError("unknown type '%s'" % name)
    if cls and (BASIC[name] not in (8, 9) or not IDENT.match(cls)):
        raise TableError("bad class in type '%s'" % text)
    return BASIC[name] | flags, cls or None, tuples


def default_data(code, tuples, value):
    """(C++ type, initialiser) of the default's constant data."""
    basic = code & 0x0F
    if basic == 8 and not code & 0x30 and value == "null":
        return "void* const", "ZV_NULL"
    if code & 0x10 or basic in (0, 8, 9):
        raise TableError("members of this type take no default")
    if basic in (1, 2):
        if code & 0x20 or not re.match(r"^-?\d+$", value):
            raise TableError("byte and int defaults are one integer")
        v = int(value)
        return "zvInt64", ("(-0x7FFFFFFFFFFFFFFFLL - 1)" if v == -(1 << 63) else "%dLL" % v)
    if basic == 10:
        if code & 0x20 or not (value.startswith('"') and value.endswith('"')):
            raise TableError("string defaults are quoted")
        return "char", value
    count = REAL_COUNT[basic] * (tuples if code & 0x20 else 1)
    parts = value[1:-1].split(",") if value.startswith("(") and value.endswith(")") else [value]
    if len(parts) != count:
        raise TableError("the default needs %d reals" % count)
    reals = []
    for p in parts:
        float(p)
        p = p.strip()
        reals.append(p + ("f" if re.search(r"[.eE]", p) else ".0f"))
    return "zvReal", "{" + ", ".join(reals) + "}"


def c_str(name):
    return "ZV_NULL" if name is None else '"%s"' % name


def parse_line(line):
    head, _, rest = line.partition("|")
    words = head.split()
    if len(words) == 3 and words[1] == "added":
        old, new, vold, vnew = None, words[0], -1, int(words[2])
    elif len(words) == 3 and words[2] == "removed":
        old, new, vold, vnew = words[0], None, int(words[1]), -1
    elif len(words) in (3, 4):
        old, vold, vnew = words[0], int(words[1]), int(words[2])
        new = words[3] if len(words) == 4 else old
    else:
        raise TableError("the head is '<class> <old> <new> [<new name>]'")
    for n in (old, new):
        if n is not None and not IDENT.match(n):
            raise TableError("bad class name '%s'" % n)
    comps = []
    for c in [c.strip() for c in rest.split(";")] if rest.strip() else []:
        value = None
        if "=" in c:
            c, _, value = c.partition("=")
            c, value = c.strip(), value.strip()
        w = c.split()
        if not w or w[0] not in KIND:
            raise TableError("unknown component '%s'" % c)
        k = w[0]
        arity = {"add": 3, "remove": 3, "rename": 3, "default": 3, "function": 2, "depends": 3, "parent": 3}[k]
        if len(w) != arity or (value is not None and k not in ("add", "default")) or (k == "default" and value is None):
            raise TableError("malformed component '%s'" % c)
        for ident in w[1:]:
            if not IDENT.match(ident) and not (k in ("add", "remove", "default") and ident is w[2]) and \
                    not (k == "depends" and ident is w[2]):
                raise TableError("bad name '%s'" % ident)
        comps.append((k, w[1:], value))
    return old, new, vold, vnew, comps


def generate(table):
    """The C++ text of one table."""
    base = os.path.splitext(os.path.basename(table))[0]
    records, lines, functions = [], [], []
    with open(table) as f:
        rows = [l.rstrip("\n") for l in f]
    for number, line in enumerate(rows, 1):
        if not line.strip() or line.lstrip().startswith("#"):
            continue
        try:
            old, new, vold, vnew, comps = parse_line(line)
            entries = []
            for ci, (k, args, value) in enumerate(comps):
                rec = "c%d_%d" % (len(records), ci)
                if k in ("add", "remove", "default"):
                    code, cls, tuples = parse_type(args[1])
                    dflt = "ZV_NULL"
                    if value is not None:
                        ctype, init = default_data(code, tuples, value)
                        scalar = ctype in ("zvInt64", "void* const")
                        lines.append("static const %s %sd%s = %s;" % (ctype, rec, "" if scalar else "[]", init))
                        dflt = ("&%sd" if scalar else "%sd") % rec
                    if k == "add":
                        lines.append("static const zvVersionPatchManager::MemberAddedPatch %s = {\"%s\", 0x%02X, %s, %d, %s};"
                                     % (rec, args[0], code, c_str(cls), tuples, dflt))
                    elif k == "remove":
                        lines.append("static const zvVersionPatchManager::MemberRemovedPatch %s = {\"%s\", 0x%02X, %s, %d};"
                                     % (rec, args[0], code, c_str(cls), tuples))
                    else:
                        lines.append("static const zvVersionPatchManager::DefaultChangedPatch %s = {\"%s\", %s};"
                                     % (rec, args[0], dflt))
                elif k == "rename":
                    lines.append("static const zvVersionPatchManager::MemberRenamedPatch %s = {\"%s\", \"%s\"};"
                                 % (rec, args[0], args[1]))
                elif k == "function":
                    if args[0] not in functions:
                        functions.append(args[0])
                    lines.append("static const zvVersionPatchManager::FunctionPatch %s = {\"%s\", %s};"
                                 % (rec, args[0], args[0]))
                elif k == "depends":
                    version = int(args[1])
                    if version < 0:
                        raise TableError("a dependency names a version")
                    lines.append("static const zvVersionPatchManager::DependsPatch %s = {\"%s\", %d};"
                                 % (rec, args[0], version))
                else:
                    lines.append("static const zvVersionPatchManager::SetParentPatch %s = {%s, %s};"
                                 % (rec, c_str(None if args[0] == "none" else args[0]),
                                    c_str(None if args[1] == "none" else args[1])))
                entries.append("{zvVersionPatchManager::%s, &%s}" % (KIND[k], rec))
            comp_name = "ZV_NULL"
            if entries:
                comp_name = "c%d" % len(records)
                lines.append("static const zvVersionPatchManager::PatchInfo::Component %s[] = {%s};"
                             % (comp_name, ", ".join(entries)))
            records.append("{%s, %s, %d, %d, %s, %d}" % (c_str(old), c_str(new), vold, vnew, comp_name, len(entries)))
        except (TableError, ValueError) as e:
            raise SystemExit("%s:%d: %s" % (table, number, e))
    text = ["// Generated by generatePatchTables.py from %s.patches: edit the table and run the script." % base,
            "// clang-format off", ""]
    text += ["void %s(zvDataObject& obj);" % f for f in functions]
    text += ["", "namespace %sRecords" % base, "{"]
    text += lines
    text += ["", "static const zvVersionPatchManager::PatchInfo patches[] = {"]
    text += ["    %s," % r for r in records]
    text += ["};", "} // namespace %sRecords" % base, "// clang-format on", ""]
    return "\n".join(text)


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    check = "--check" in sys.argv[1:]
    stale = []
    for root, _, files in os.walk(here):
        for name in sorted(files):
            if name.endswith(".patches"):
                table = os.path.join(root, name)
                out = table[: -len(".patches")] + ".inl"
                data = generate(table)
                before = open(out).read() if os.path.exists(out) else None
                if data == before:
                    continue
                if check:
                    stale.append(os.path.relpath(out, here))
                else:
                    with open(out, "w") as f:
                        f.write(data)
                    print("wrote", os.path.relpath(out, here))
    if stale:
        raise SystemExit("out of date: " + ", ".join(stale))


if __name__ == "__main__":
    main()
