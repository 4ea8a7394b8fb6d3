# Fails when the DLL's link map shows a part of the C++ run time's streams or
# locales (iostreams, string streams, file streams, the locale and its
# facets) among the archive members the link took in.
# Usage: cmake -DMAP=.../tessaly_com.map -P release_runtime_check.cmake
if(NOT EXISTS "${MAP}")
  message(FATAL_ERROR "no link map at ${MAP}")
endif()
file(STRINGS "${MAP}" members REGEX "libstdc\\+\\+\\.a\\([^)]+\\)")
set(unwanted)
foreach(line IN LISTS members)
  string(REGEX MATCH "libstdc\\+\\+\\.a\\(([^)]+)\\)" member "${line}")
  set(member "${CMAKE_MATCH_1}")
  if(member MATCHES "locale|ios|stream|codecvt|ctype|facets|_members|globals_io|basic_file|io-inst")
    list(APPEND unwanted ${member})
  endif()
endforeach()
if(NOT members)
  message(FATAL_ERROR "${MAP} names no member of libstdc++.a: not the map of a static link")
endif()
list(REMOVE_DUPLICATES unwanted)
if(unwanted)
  list(JOIN unwanted ", " unwanted)
  message(FATAL_ERROR "the DLL takes in streams or locales of the C++ run time: ${unwanted}")
endif()
