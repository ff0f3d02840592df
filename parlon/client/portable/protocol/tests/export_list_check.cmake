# Fails unless the library LIB defines exactly the dynamic symbols listed in
# GOLDEN (one "name@@version" a line), and nothing else. The version
# definitions themselves (nm's "A" entries) are not symbols.
#   -DNM= -DLIB= -DGOLDEN=
execute_process(
  COMMAND ${NM} -D --defined-only --with-symbol-versions ${LIB}
  OUTPUT_VARIABLE listing RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "${NM} failed on ${LIB}")
endif()
string(REPLACE "\n" ";" lines "${listing}")
set(actual "")
foreach(line ${lines})
  if(line MATCHES "^[0-9a-fA-F]* +([A-Za-z]) +(.+)$")
    if(NOT CMAKE_MATCH_1 STREQUAL "A")
      list(APPEND actual "${CMAKE_MATCH_2}")
    endif()
  endif()
endforeach()
file(STRINGS ${GOLDEN} expected)
list(SORT actual)
list(SORT expected)
set(missing ${expected})
list(REMOVE_ITEM missing ${actual})
set(extra ${actual})
list(REMOVE_ITEM extra ${expected})
if(missing OR extra)
  string(REPLACE ";" "\n  " missing "${missing}")
  string(REPLACE ";" "\n  " extra "${extra}")
  message(FATAL_ERROR "exports of ${LIB} differ from ${GOLDEN}\nmissing:\n  ${missing}\nnot expected:\n  ${extra}")
endif()
list(LENGTH actual count)
message(STATUS "${count} exports, as listed")
