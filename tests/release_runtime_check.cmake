# Fails when a module's link map shows a part of the run-time libraries that
# the module must do without:
# - the C++ library's streams or locales (iostreams, string streams, file
#   streams, the locale and its facets), of no use to a module and far larger
#   than all the rest;
# - the demangler and the verbose terminate handler, which a module's own
#   terminate handler stands in for (platform/module_runtime_win32.cpp);
# - the exception support: the library's throw functions and exception
#   classes, the personality routine, the exception allocator, whose
#   emergency arena is allocated at every load and never given back, and the
#   unwinder;
# - MinGW's printf formatter, which the demangler brought into the DLL and
#   the trace's addresses into the stand-ins, and which no module needs;
# - an unwind table, which also keeps in the link every function it names.
# The parts are told by the archive members the link took in and by the
# module's sections, not by its size.
# Usage: cmake -DMAP=.../tessaly_com.map -P release_runtime_check.cmake
if(NOT EXISTS "${MAP}")
  message(FATAL_ERROR "no link map at ${MAP}")
endif()
file(STRINGS "${MAP}" members REGEX "lib[^/ ]*\\.a\\([^)]+\\)")
if(NOT members MATCHES "libstdc\\+\\+\\.a\\(")
  message(FATAL_ERROR "${MAP} names no member of libstdc++.a: not the map of a static link")
endif()

# Patterns of archive members, "<library>.a(<member>)", each with what it is.
set(unwanted_parts
  "^libstdc\\+\\+\\.a\\(.*(locale|ios|stream|codecvt|ctype|facets|_members|globals_io|basic_file|io-inst)"
  "streams or locales"
  "^libstdc\\+\\+\\.a\\(cp-demangle\\.o\\)" "the demangler"
  "^libstdc\\+\\+\\.a\\(vterminate\\.o\\)" "the verbose terminate handler"
  "^libstdc\\+\\+\\.a\\((functexcept|.*stdexcept|bad_[a-z_]+)\\.o\\)"
  "the library's throw functions or exception classes"
  "^libstdc\\+\\+\\.a\\(eh_(personality|throw|catch)\\.o\\)" "the exception support"
  "^libstdc\\+\\+\\.a\\(eh_alloc\\.o\\)" "the exception allocator and its emergency arena"
  "^libgcc(_eh)?\\.a\\(unwind-" "the unwinder"
  "^libmingwex\\.a\\(.*_pformat\\.o\\)" "MinGW's printf formatter")

set(found)
foreach(line IN LISTS members)
  if(NOT line MATCHES "(libstdc\\+\\+|libgcc|libgcc_eh|libmingwex)\\.a\\(([^)]+)\\)")
    continue()
  endif()
  set(part "${CMAKE_MATCH_1}.a(${CMAKE_MATCH_2})")
  set(rest ${unwanted_parts})
  while(rest)
    list(POP_FRONT rest pattern what)
    if(part MATCHES "${pattern}")
      list(APPEND found "${what} (${part})")
    endif()
  endwhile()
endforeach()

# An output section of unwind tables with anything in it: its line in the map
# carries an address and a size.
file(STRINGS "${MAP}" unwind_sections REGEX "^\\.eh_frame[ \t]+0x[0-9a-f]+[ \t]+0x[0-9a-f]+")
foreach(line IN LISTS unwind_sections)
  if(NOT line MATCHES "0x0+$")
    list(APPEND found "an unwind table (${line})")
  endif()
endforeach()

list(REMOVE_DUPLICATES found)
if(found)
  list(JOIN found "; " found)
  message(FATAL_ERROR "${MAP}: the module takes in ${found}")
endif()
