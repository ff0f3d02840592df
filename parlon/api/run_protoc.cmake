# Runs protoc over the schema files for the build rule of CMakeLists.txt.
# protoc's warnings (the unused imports of the given import lists) are kept
# in LOG and printed unless SHOW is off; an error stops the build with all
# of protoc's output.
# Run with -DPROTOC= -DROOT= -DINCLUDE= -DOUT= -DLOG= -DSHOW= -DFILES=a|b|...
string(REPLACE "|" ";" files "${FILES}")
file(MAKE_DIRECTORY ${OUT})
execute_process(
  COMMAND ${PROTOC} --proto_path=${ROOT} --proto_path=${INCLUDE}
          --cpp_out=${OUT} ${files}
  WORKING_DIRECTORY ${ROOT}
  ERROR_VARIABLE diagnostics RESULT_VARIABLE rc)
file(WRITE ${LOG} "${diagnostics}")
string(STRIP "${diagnostics}" diagnostics)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "protoc failed (${rc}):\n${diagnostics}")
endif()
if(SHOW AND NOT diagnostics STREQUAL "")
  message("${diagnostics}")
endif()
