// Stand-ins for the parts of the program that are not built yet. Each one
// logs that it is not built; a command answers -1 (FF FF FF FF on the
// wire). Building a part means deleting its line here and adding its file.
#include "not_built.h"
#include "handlers.h"

#include <atomic>

#include "brim_log.h"

#define NOT_BUILT_COMMAND(name)                         \
  int name(unsigned char*, int, unsigned char*, int) {  \
    brim_log(ANDROID_LOG_ERROR, BRIM_TAG_TEST, "E ",    \
             "%s(): command handler not built", #name); \
    return -1;                                          \
  }

#define NOT_BUILT_CALL(type, name, params, result)                      \
  type name params {                                                    \
    brim_log(ANDROID_LOG_ERROR, BRIM_TAG_TEST, "E ", "%s(): not built", \
             #name);                                                    \
    return result;                                                      \
  }

NOT_BUILT_COMMAND(testKPD)
NOT_BUILT_COMMAND(testLCD)
NOT_BUILT_COMMAND(testmipiCamParal)
NOT_BUILT_COMMAND(testTCard)
NOT_BUILT_COMMAND(testSIM)
NOT_BUILT_COMMAND(testAudioIN)
NOT_BUILT_COMMAND(testAudioOUT)
NOT_BUILT_COMMAND(testCharger)

NOT_BUILT_CALL(int, lightOpen, (void), -1)
NOT_BUILT_CALL(int, lightSetLCD, (int), -1)
