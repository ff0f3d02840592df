// The command table and the dispatcher.
#include "command_table.h"

#include "brim_log.h"
#include "handlers.h"

namespace {

// Filled on the main thread before the first request; read only after.
struct command_table {
  // Indexed by the request's command byte; a null entry means no handler.
  brimvola_func slots[TEST_CMD_MAX];
};

command_table s_table;

// The source lines of the two header checks, as the system's logs have
// always shown them.
const int kLengthCheckLine = 567, kTypeCheckLine = 568;

struct builtin {
  int cmd;
  brimvola_func func;
};

// Numbers not listed, such as 4 and 14, have an empty slot unless testRegisterFun fills it
// separately.
const builtin kBuiltins[] = {
    {0, testReserved},     {1, testKPD},          {2, testLCD},
    {5, testmipiCamParal}, {6, testmipiCamParal}, {7, testGpio},
    {8, testTCard},        {9, testSIM},          {10, testAudioIN},
    {11, testAudioOUT},    {12, testLKBV},        {13, testFM},
    {15, testBT},          {16, testWIFI},        {17, testIIC},
    {18, testCharger},     {21, testSensor},      {22, testGps},
    {3, skd_test_result},  {23, testRTC},
};

}  // namespace

int testRegisterFun(int cmd, brimvola_func func) {
  if (cmd < 0 || cmd >= TEST_CMD_MAX) {
    BASSERT();
    BLOGE("Invalid: cmd = %d, max = %d", cmd, TEST_CMD_MAX);
    return -1;
  }
  if (s_table.slots[cmd] != nullptr) BLOGW("cmd(%d) already register!", cmd);
  s_table.slots[cmd] = func;
  return 0;
}

int test_DoTest(unsigned char* req, int n, unsigned char* rsp, int rsp_size) {
  BTRACE_IN();
  if (n < TEST_HEADER_SIZE) {
    BLOGE("request of %d bytes is shorter than its header", n);
    return -1;
  }
  // The length is little-endian: bytes 0x0C, 0x01 give 268. It serves only the log and the check
  // below; the received size n is what counts.
  int len = req[4] | req[5] << 8, type = req[6], cmd = req[7];
  BLOGD("test_DoTest dh->len=%d,req_len=%d", len, n);
  if (len > n) BASSERT_AT(kLengthCheckLine);
  if (type != TEST_REQ_TYPE) BASSERT_AT(kTypeCheckLine);
  // Guards the slot index. The command comes from an unsigned byte, so it cannot be negative.
  if (cmd >= TEST_CMD_MAX) {
    BLOGE("invalid sub cmd: 0x%x", cmd);
    return -1;
  }
  BLOGD("test_DoTest cmd is %d,su_cmd=%d", type, cmd);
  brimvola_func func = s_table.slots[cmd];
  if (func == nullptr) {
    BLOGE("cmd %d has no handler", cmd);
    return -1;
  }
  // Handlers see only the data after the header, so their req[0] is the sub-command. They read it
  // without testing the length, relying on serve_requests clearing the buffer: a bare 8-byte
  // header reads as sub-command 0.
  int count = func(req + TEST_HEADER_SIZE, n - TEST_HEADER_SIZE, rsp, rsp_size);
  BTRACE_OUT();
  return count;
}

void test_table_clear(void) {
  s_table = command_table{};
}

void test_register_builtins(void) {
  for (const builtin& b : kBuiltins) testRegisterFun(b.cmd, b.func);
}
