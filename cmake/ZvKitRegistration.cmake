# Start-up registration of a program built on the kit; used in the kit's own
# tree and installed beside the package config for outside programs.
#
# Registration survives static linking without self-registering objects:
#   - every kit library carries a generated function
#     zvRegisterLibrary_<library>(int phase), which calls the library's
#     ZV_REGISTRATION_UNIT(<name>, <order>) units in ascending order (phase 0:
#     order below 900, phase 1: the tail units);
#   - every executable gets a generated unit that runs the executable's own
#     ZV_REGISTRATION_UNIT units first, then lists its kit libraries in link
#     order, defines the module's static class and type-info lists from the
#     libraries' <library>StaticLists.h tables and defines
#     zvModuleRegistration::registerModule(), which the program calls before
#     zvBaseSystem::init.
#
# zv_kit_module(<target>)
#   Writes and adds the unit of one target, from the kit libraries it links at
#   the time of the call; a second call does nothing. Every executable of the
#   project that links a kit library gets it at the end of configuration
#   without a call.

set(ZV_KIT_TAIL_ORDER 900)

# zv_kit_registration_units(<out> <sources...>): the ZV_REGISTRATION_UNIT units
# of the sources as "<order padded to 8 digits>:<name>", sorted by order.
function(zv_kit_registration_units out)
  set(units)
  foreach(src IN LISTS ARGN)
    if(NOT EXISTS "${src}")
      continue()
    endif()
    file(STRINGS "${src}" lines REGEX "^ZV_REGISTRATION_UNIT\\(")
    foreach(line IN LISTS lines)
      if(line MATCHES "^ZV_REGISTRATION_UNIT\\(([A-Za-z0-9_]+), *([0-9]+)\\)")
        # Zero-padded order first so that a plain sort orders the units.
        string(LENGTH "${CMAKE_MATCH_2}" len)
        math(EXPR pad "8 - ${len}")
        string(REPEAT "0" ${pad} zeros)
        list(APPEND units "${zeros}${CMAKE_MATCH_2}:${CMAKE_MATCH_1}")
      endif()
    endforeach()
  endforeach()
  list(SORT units)
  set(${out} ${units} PARENT_SCOPE)
endfunction()

if(CMAKE_SCRIPT_MODE_FILE)
  return()
endif()

# Kit libraries reached from target, each after the libraries it links
# (dependencies first: the base library leads), each once. A kit library is a
# target with ZV_KIT_LIBRARY (its own name, also on the installed targets);
# aliases are followed to their target.
# Libraries that link each other in a cycle name one of them as the cycle's
# entry (ZV_KIT_LINK_ENTRY): the walk goes in through it whichever member a
# program names first, so every program lists the cycle in one order.
function(zv_kit_visit target)
  get_target_property(aliased ${target} ALIASED_TARGET)
  if(aliased)
    set(target ${aliased})
  endif()
  get_property(visited GLOBAL PROPERTY ZV_KIT_VISITED)
  if(target IN_LIST visited)
    return()
  endif()
  get_target_property(entry ${target} ZV_KIT_LINK_ENTRY)
  if(entry)
    # Installed targets carry the library name; their target is ZvKit::<name without zv>.
    if(NOT TARGET ${entry})
      string(REGEX REPLACE "^zv" "ZvKit::" entry "${entry}")
    endif()
    if(TARGET ${entry})
      zv_kit_visit(${entry})
      get_property(visited GLOBAL PROPERTY ZV_KIT_VISITED)
      if(target IN_LIST visited)
        return()
      endif()
    endif()
  endif()
  set_property(GLOBAL APPEND PROPERTY ZV_KIT_VISITED ${target})
  get_target_property(is_kit ${target} ZV_KIT_LIBRARY)
  get_target_property(imported ${target} IMPORTED)
  if(imported AND NOT is_kit)
    return()
  endif()
  set(deps)
  if(NOT imported)
    get_target_property(deps ${target} LINK_LIBRARIES)
  endif()
  get_target_property(ideps ${target} INTERFACE_LINK_LIBRARIES)
  foreach(dep IN LISTS deps ideps)
    string(REGEX REPLACE "^\\$<LINK_ONLY:(.*)>$" "\\1" dep "${dep}")
    if(TARGET ${dep})
      zv_kit_visit(${dep})
    endif()
  endforeach()
  if(is_kit)
    set_property(GLOBAL APPEND PROPERTY ZV_KIT_ORDER ${target})
  endif()
endfunction()

function(zv_kit_collect_executables dir out)
  get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
  set(found)
  foreach(t IN LISTS targets)
    get_target_property(type ${t} TYPE)
    if(type STREQUAL "EXECUTABLE")
      list(APPEND found ${t})
    endif()
  endforeach()
  get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
  foreach(sub IN LISTS subdirs)
    zv_kit_collect_executables(${sub} sub_found)
    list(APPEND found ${sub_found})
  endforeach()
  set(${out} ${found} PARENT_SCOPE)
endfunction()

function(zv_kit_module target)
  get_target_property(done ${target} ZV_KIT_MODULE_UNIT)
  if(done)
    return()
  endif()
  set_property(GLOBAL PROPERTY ZV_KIT_VISITED "")
  set_property(GLOBAL PROPERTY ZV_KIT_ORDER "")
  zv_kit_visit(${target})
  get_property(libs GLOBAL PROPERTY ZV_KIT_ORDER)
  if(NOT libs)
    return()
  endif()

  set(decls "")
  set(includes "")
  set(names "")
  set(calls "")
  set(tail_calls "")

  # The module's own registration units run first, in their order.
  get_target_property(own_srcs ${target} SOURCES)
  get_target_property(src_dir ${target} SOURCE_DIR)
  set(own_files)
  foreach(src IN LISTS own_srcs)
    if(NOT IS_ABSOLUTE "${src}")
      set(src "${src_dir}/${src}")
    endif()
    if(src MATCHES "\\.cpp$" AND EXISTS "${src}")
      file(STRINGS "${src}" lines REGEX "^ZV_REGISTRATION_UNIT\\(")
      if(lines)
        set_property(DIRECTORY ${CMAKE_SOURCE_DIR} APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${src}")
        list(APPEND own_files "${src}")
      endif()
    endif()
  endforeach()
  zv_kit_registration_units(own_units ${own_files})
  foreach(unit IN LISTS own_units)
    string(REGEX REPLACE "^[0-9]+:" "" unit_name "${unit}")
    string(APPEND decls "void zvRegistrationUnit_${unit_name}();\n")
    string(APPEND calls "    zvRegistrationUnit_${unit_name}();\n")
  endforeach()
  foreach(lib IN LISTS libs)
    get_target_property(name ${lib} ZV_KIT_LIBRARY)
    string(APPEND decls "void zvRegisterLibrary_${name}(int phase);\n")
    string(APPEND names "    \"${name}\",\n")
    string(APPEND calls "    zvRegisterLibrary_${name}(zvStaticRegistration::PHASE_LIBRARY);\n")
    string(APPEND tail_calls "    zvRegisterLibrary_${name}(zvStaticRegistration::PHASE_TAIL);\n")
    get_target_property(list_include ${lib} ZV_KIT_STATIC_LISTS)
    if(list_include)
      string(APPEND includes "#include <${list_include}>\n")
    endif()
  endforeach()

  set(text "// Generated by ZvKitRegistration.cmake for ${target}: its kit libraries in link order.\n\n")
  string(APPEND text "#include <Common/Base/Reflection/Registration/zvStaticRegistration.h>\n")
  string(APPEND text "#include <Common/Base/Reflection/zvClass.h>\n#include <Common/Base/Reflection/zvTypeInfo.h>\n\n")
  # First inclusion: the tables' declarations only (no entry macro defined yet).
  string(APPEND text "${includes}\n${decls}\nnamespace\n{\n")
  string(APPEND text "    const char* const s_libraries[] = {\n${names}    ZV_NULL};\n\n")
  # Both lists from the same tables: type infos with a virtual table, then
  # constant ones; the classes in the same order, then those without a type info.
  string(APPEND text "#define ZV_STATIC_LIST_ENTRY(GROUP, CLASS, TYPE_INFO) ZV_PICK_##GROUP(CLASS, TYPE_INFO)\n")
  set(passes "TYPE_INFO VTABLE;TYPE_INFO CONSTANT;CLASS VTABLE;CLASS CONSTANT;CLASS NONE")
  set(current_list "")
  foreach(pass IN LISTS passes)
    string(REPLACE " " ";" pass "${pass}")
    list(GET pass 0 what)
    list(GET pass 1 group)
    if(NOT what STREQUAL current_list)
      if(current_list)
        string(APPEND text "        ZV_NULL};\n")
      endif()
      if(what STREQUAL "TYPE_INFO")
        string(APPEND text "    const zvTypeInfo* const s_typeInfoList[] = {\n")
      else()
        string(APPEND text "    const zvClass* const s_classList[] = {\n")
      endif()
      set(current_list ${what})
    endif()
    foreach(g VTABLE CONSTANT NONE)
      if(g STREQUAL group)
        string(APPEND text "#define ZV_PICK_${g}(CLASS, TYPE_INFO) &${what},\n")
      else()
        string(APPEND text "#define ZV_PICK_${g}(CLASS, TYPE_INFO)\n")
      endif()
    endforeach()
    string(APPEND text "${includes}")
    string(APPEND text "#undef ZV_PICK_VTABLE\n#undef ZV_PICK_CONSTANT\n#undef ZV_PICK_NONE\n")
  endforeach()
  string(APPEND text "        ZV_NULL};\n#undef ZV_STATIC_LIST_ENTRY\n} // namespace\n\n")
  string(APPEND text "void zvModuleRegistration::registerModule()\n{\n")
  string(APPEND text "    zvStaticRegistration::setStaticLists(s_classList, s_typeInfoList);\n")
  string(APPEND text "${calls}${tail_calls}}\n\n")
  string(APPEND text "const char* const* zvModuleRegistration::getLibraryNames()\n{\n    return s_libraries;\n}\n")

  get_target_property(bin ${target} BINARY_DIR)
  set(out ${bin}/${target}ModuleRegistration.cpp)
  file(WRITE ${out}.tmp "${text}")
  file(COPY_FILE ${out}.tmp ${out} ONLY_IF_DIFFERENT)
  file(REMOVE ${out}.tmp)
  target_sources(${target} PRIVATE ${out})
  set_property(TARGET ${target} PROPERTY ZV_KIT_MODULE_UNIT ${out})
endfunction()

function(zv_kit_generate_modules)
  zv_kit_collect_executables(${CMAKE_SOURCE_DIR} exes)
  foreach(exe IN LISTS exes)
    zv_kit_module(${exe})
  endforeach()
endfunction()

# Every executable of the project gets its unit once all targets are known;
# scheduled once however often this file is included.
get_property(zv_kit_deferred GLOBAL PROPERTY ZV_KIT_MODULES_DEFERRED)
if(NOT zv_kit_deferred)
  set_property(GLOBAL PROPERTY ZV_KIT_MODULES_DEFERRED ON)
  cmake_language(DEFER DIRECTORY ${CMAKE_SOURCE_DIR} CALL zv_kit_generate_modules)
endif()
