# Fails when one of the programs needs a desktop library (X11, fontconfig or
# SDL), directly or through another library: the record and the game's logic
# must build and run where there is no desktop.
#   cmake -P desktop_libraries_test.cmake PROGRAM...
set(first 0)
math(EXPR last "${CMAKE_ARGC} - 1")
foreach(i RANGE ${last})
  if(CMAKE_ARGV${i} STREQUAL "-P")
    math(EXPR first "${i} + 2")
  endif()
endforeach()
if(first EQUAL 0 OR first GREATER last)
  message(FATAL_ERROR "usage: cmake -P desktop_libraries_test.cmake PROGRAM...")
endif()

foreach(i RANGE ${first} ${last})
  set(program "${CMAKE_ARGV${i}}")
  execute_process(COMMAND ldd "${program}"
    RESULT_VARIABLE failed OUTPUT_VARIABLE libraries ERROR_VARIABLE errors)
  if(failed)
    message(FATAL_ERROR "ldd ${program} failed: ${errors}")
  endif()
  string(REGEX MATCHALL "lib(X11|fontconfig|SDL2)[^ \t\n]*" desktop "${libraries}")
  if(desktop)
    list(REMOVE_DUPLICATES desktop)
    list(JOIN desktop ", " desktop)
    message(SEND_ERROR "${program} needs ${desktop}")
  else()
    message(STATUS "${program}: no desktop library")
  endif()
endforeach()
