# Generates the Java classes of the schema for the Java side of merosa: the
# schema files are copied into OUT/proto with the Java package and outer
# class names of the two messages the Java side binds to added (the schema
# itself sets no Java option), run through protoc --java_out into OUT/src
# and compiled against protobuf-java into CLASSES.
#   -DPROTOC= -DINCLUDE= (protobuf's own .proto files) -DROOT= (schema root)
#   -DFILES= (schema files, '|' separated) -DOUT= -DCLASSES= -DJAVAC=
#   -DCLASSPATH=
string(REPLACE "|" ";" files "${FILES}")
file(REMOVE_RECURSE ${OUT}/proto ${OUT}/src)
file(MAKE_DIRECTORY ${OUT}/src ${CLASSES})

set(outer_parlon/api/conversation.proto ParlonConversation)
set(outer_parlon/api/client_op.proto ParlonClientOp)
foreach(proto ${files})
  file(READ ${ROOT}/${proto} text)
  if(DEFINED outer_${proto})
    string(REGEX REPLACE "\npackage parlon\\.api;\n"
      "\npackage parlon.api;\noption java_package = \"com.velmor.parlon.api.proto\";\noption java_outer_classname = \"${outer_${proto}}\";\n"
      patched "${text}")
    if(patched STREQUAL text)
      message(FATAL_ERROR "${proto}: no 'package parlon.api;' line to add the Java options to")
    endif()
    set(text "${patched}")
  endif()
  file(WRITE ${OUT}/proto/${proto} "${text}")
endforeach()

execute_process(
  COMMAND ${PROTOC} -I${OUT}/proto -I${INCLUDE} --java_out=${OUT}/src ${files}
  WORKING_DIRECTORY ${OUT}/proto
  RESULT_VARIABLE status ERROR_VARIABLE errors)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "protoc --java_out failed:\n${errors}")
endif()

file(GLOB_RECURSE sources ${OUT}/src/*.java)
string(REPLACE ";" "\n" source_list "${sources}")
file(WRITE ${OUT}/sources.txt "${source_list}\n")
execute_process(
  COMMAND ${JAVAC} -nowarn -encoding UTF-8 -d ${CLASSES} -cp ${CLASSPATH} @${OUT}/sources.txt
  RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "javac of the generated schema classes failed")
endif()
