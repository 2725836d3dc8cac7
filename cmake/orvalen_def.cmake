# Writes the module-definition file of Orvalen.dll: the names of the full
# export list (frame/Orvalen.def) whose model type exists, that is whose
# KZ_MODEL_EXPORTS(PREFIX, CLASS) stands in one of the sources, each at its
# ordinal in the full list. Run as a script:
#   cmake -DFULL_DEF=... -DSOURCES=a.cpp|b.cpp -DOUT=... -P orvalen_def.cmake
# The output is rewritten only when it changes, so the DLL relinks only then.

cmake_minimum_required(VERSION 3.25)

string(REPLACE "|" ";" sources "${SOURCES}")
set(prefixes "")
foreach(source IN LISTS sources)
  file(STRINGS ${source} uses REGEX "^[ \t]*KZ_MODEL_EXPORTS[ \t]*\\([ \t]*[A-Z0-9_]*[ \t]*,")
  foreach(use IN LISTS uses)
    string(REGEX REPLACE "^[ \t]*KZ_MODEL_EXPORTS[ \t]*\\([ \t]*([A-Z0-9_]*)[ \t]*,.*" "<\\1>" prefix "${use}")
    list(APPEND prefixes "${prefix}")
  endforeach()
endforeach()

# Only the LIBRARY and export lines are read: a comment's semicolons would
# split the lines as a list.
file(STRINGS ${FULL_DEF} library REGEX "^LIBRARY ")
file(STRINGS ${FULL_DEF} exports REGEX "^[ \t]+[A-Za-z0-9_]+ @[0-9]+")
set(text "; Generated from frame/Orvalen.def for the model types that exist.\n${library}\nEXPORTS\n")
foreach(line IN LISTS exports)
  string(REGEX MATCH "[A-Za-z0-9_]+" name "${line}")
  if(name MATCHES "^_(Compatibility|JacData)(.*)$")
    set(prefix "<${CMAKE_MATCH_2}>")
  elseif(name MATCHES "^(.*)(Factory|PropertyInfo)$")
    set(prefix "<${CMAKE_MATCH_1}>")
  else()
    message(FATAL_ERROR "${FULL_DEF}: ${name} is no model type export")
  endif()
  if(prefix IN_LIST prefixes)
    string(APPEND text "${line}\n")
  endif()
endforeach()

set(old "")
if(EXISTS ${OUT})
  file(READ ${OUT} old)
endif()
if(NOT old STREQUAL text)
  file(WRITE ${OUT} "${text}")
endif()
