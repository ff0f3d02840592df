// The handlers of the command table (brimvola_func shape): the number, then
// the handler. Those that are not built yet answer -1 (not_built.cpp).
#pragma once

#include "brimvola_module_abi.h"

#define HANDLER(name) \
  int name(unsigned char* req, int len, unsigned char* rsp, int rsp_size)

HANDLER(testReserved);      // 0: version text, debug-file mirror
HANDLER(testKPD);           // 1: keypad
HANDLER(testLCD);           // 2: LCD colours, judged LCD
HANDLER(skd_test_result);   // 3: the verdict store
HANDLER(testmipiCamParal);  // 5, 6: cameras
HANDLER(testGpio);          // 7: GPIO, answered by test modules
HANDLER(testTCard);         // 8: memory card
HANDLER(testSIM);           // 9: SIM
HANDLER(testAudioIN);       // 10: audio in
HANDLER(testAudioOUT);      // 11: audio out
HANDLER(testLKBV);          // 12: lights, vibrator, flash, OTG, ...
HANDLER(testFM);            // 13: FM radio
HANDLER(testBT);            // 15: Bluetooth
HANDLER(testWIFI);          // 16: Wi-Fi
HANDLER(testIIC);           // 17: I2C register read
HANDLER(testCharger);       // 18: charger
HANDLER(testSensor);        // 21: sensors (test modules first)
HANDLER(testGps);           // 22: GPS
HANDLER(testRTC);           // 23: real-time clock

// Command 21's own checks, after the test modules did not answer.
HANDLER(sensor_own_checks);

#undef HANDLER
