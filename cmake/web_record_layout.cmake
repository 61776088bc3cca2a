# cmake -DHEADER=<score_record.h> -DOUT=<record_layout.js> -P web_record_layout.cmake
# Writes the record file's layout, as src/record/score_record.h declares it,
# for the page's scripts: the one place it is written down is that header.
file(STRINGS ${HEADER} lines REGEX "^constexpr int k[A-Za-z]+ = [0-9']+;")
foreach(line IN LISTS lines)
  string(REGEX REPLACE "^constexpr int (k[A-Za-z]+) = ([0-9']+);.*" "\\1;\\2" pair "${line}")
  list(GET pair 0 name)
  list(GET pair 1 value)
  string(REPLACE "'" "" value "${value}")
  set(${name} ${value})
endforeach()
foreach(name kRecordInts kBestIndex kPlayCountIndex kFirstPlaySlot)
  if(NOT DEFINED ${name})
    message(FATAL_ERROR "${HEADER} no longer declares ${name} as an integer")
  endif()
endforeach()
math(EXPR bytes "${kRecordInts} * 4")
math(EXPR best "${kBestIndex} * 4")
math(EXPR count "${kPlayCountIndex} * 4")
math(EXPR first "${kFirstPlaySlot} * 4")
file(WRITE ${OUT}.new "// Made by the build from src/record/score_record.h (cmake/web_record_layout.cmake):
// the record file's layout, little-endian 32-bit integers.
var RECORD_BYTES = ${bytes};
var RECORD_BEST_BYTE = ${best};  // the best score
var RECORD_COUNT_BYTE = ${count};  // the number of the last play that ended
var RECORD_FIRST_PLAY_BYTE = ${first};  // play n's score at RECORD_FIRST_PLAY_BYTE + 4 n
")
file(COPY_FILE ${OUT}.new ${OUT} ONLY_IF_DIFFERENT)
file(REMOVE ${OUT}.new)
