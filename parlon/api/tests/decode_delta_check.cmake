# Checks the README's way of reading a captured delta: the sample the build
# encoded from captured_delta.txt must decode back to the same text with
#   protoc --decode=parlon.api.ConversationDelta -I <root> -I <protobuf include>
#          parlon/api/conversation.proto < delta.bin
# Run with -DPROTOC=... -DROOT=... -DPROTOBUF_INCLUDE=... -DTEXT=... -DBIN=...
set(schema parlon/api/conversation.proto)

execute_process(
  COMMAND ${PROTOC} --decode=parlon.api.ConversationDelta -I ${ROOT} -I ${PROTOBUF_INCLUDE} ${schema}
  WORKING_DIRECTORY ${ROOT}
  INPUT_FILE ${BIN} OUTPUT_VARIABLE decoded ERROR_VARIABLE err RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "decoding ${BIN} failed (${rc}): ${err}")
endif()

file(READ ${TEXT} expected)
if(NOT decoded STREQUAL expected)
  message(FATAL_ERROR "decoded text differs:\n${decoded}\nexpected:\n${expected}")
endif()
