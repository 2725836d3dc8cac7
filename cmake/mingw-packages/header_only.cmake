# A header-only package of the build machine for the Windows build: its
# headers are seen through a directory of their own, so that the rest of the
# build machine's /usr/include stays out of the Windows compiles.
function(orvalen_header_only_package target header_dir)
  if(TARGET ${target})
    return()
  endif()
  if(NOT EXISTS /usr/include/${header_dir})
    message(FATAL_ERROR "/usr/include/${header_dir} is missing: install the Debian package that provides ${target}")
  endif()
  set(root ${CMAKE_BINARY_DIR}/build-machine-headers)
  file(MAKE_DIRECTORY ${root})
  if(NOT EXISTS ${root}/${header_dir})
    file(CREATE_LINK /usr/include/${header_dir} ${root}/${header_dir} SYMBOLIC)
  endif()
  add_library(${target} INTERFACE IMPORTED)
  set_target_properties(${target} PROPERTIES INTERFACE_INCLUDE_DIRECTORIES ${root})
endfunction()
