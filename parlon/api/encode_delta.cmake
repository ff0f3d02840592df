# Encodes a conversation delta from its text form:
#   cmake -DPROTOC=... -DROOT=<repository root> -DPROTOBUF_INCLUDE=...
#         -DTEXT=delta.txt -DOUT=delta.bin -P encode_delta.cmake
# as protoc --encode=parlon.api.ConversationDelta does from the shell.
get_filename_component(out_dir ${OUT} DIRECTORY)
file(MAKE_DIRECTORY ${out_dir})
execute_process(
  COMMAND ${PROTOC} --encode=parlon.api.ConversationDelta -I ${ROOT}
          -I ${PROTOBUF_INCLUDE} parlon/api/conversation.proto
  WORKING_DIRECTORY ${ROOT}
  INPUT_FILE ${TEXT} OUTPUT_FILE ${OUT} ERROR_VARIABLE err RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  file(REMOVE ${OUT})
  message(FATAL_ERROR "encoding ${TEXT} failed (${rc}): ${err}")
endif()
