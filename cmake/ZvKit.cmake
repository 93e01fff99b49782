# zv_kit_library(<target> <library dir relative to kit/>)
#
# One static library per kit group. Sources are collected from the group's
# folder. Source paths in reports are relative to the group's folder, so the
# group's prefix is stripped from __FILE__ for every target that includes it.
function(zv_kit_library target reldir)
  set(dir ${ZV_KIT_DIR}/${reldir})
  file(GLOB_RECURSE srcs CONFIGURE_DEPENDS ${dir}/*.cpp)
  file(GLOB_RECURSE hdrs CONFIGURE_DEPENDS ${dir}/*.h ${dir}/*.inl)
  if(NOT srcs)
    # A group whose code is all inline still needs an archive to link.
    set(srcs ${CMAKE_CURRENT_BINARY_DIR}/${target}Empty.cpp)
    file(WRITE ${srcs} "")
  endif()
  add_library(${target} STATIC ${srcs} ${hdrs})
  target_include_directories(${target} PUBLIC ${ZV_KIT_DIR})
  target_compile_options(${target} PUBLIC -fmacro-prefix-map=${dir}/=)
endfunction()
