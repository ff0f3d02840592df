// What the factory test program knows about the modem: its family, its SIM
// count and the texts the start-up thread reads from it once.
#pragma once

#include <pthread.h>
#include <stddef.h>

enum modem_family {
  MODEM_LTE = 0,
  MODEM_W = 1,
};

#define MODEM_TEXT_SIZE 1024
#define MODEM_IMEI_SIZE 128

struct modem_state {
  // Written by initModemType before any command goes out; read by the
  // channel functions to pick their table.
  int type;  // modem_family
  int sim_count;
  // Filled by modem_init_func, then only read. Readers check
  // modem_is_ready() first: the texts are complete only once it returns 1.
  char version[MODEM_TEXT_SIZE];
  char cali_info[3][MODEM_TEXT_SIZE];
  char imei1[MODEM_IMEI_SIZE];
  char imei2[MODEM_IMEI_SIZE];
  // Held by modem_init_func for its whole sequence and by the telephony
  // test around its set-up commands.
  pthread_mutex_t mutex;
  // 1 once modem_init_func finished its sequence; written with release,
  // read with acquire (modem_is_ready).
  unsigned char ready;
};

extern modem_state g_modem;

// Filled by modem_init_func like the texts: the third number of the
// capability reply (LTE).
extern int s_modem_conf;

// 1 once modem_init_func finished its sequence (acquire: the texts written
// before are visible), 0 before or when it failed.
int modem_is_ready(void);

// Reads the modem family and SIM count from the properties and waits until
// every SIM's telephony channel opens. Returns 0, or -1 for a SIM count
// other than 1 or 2 (nothing is opened then).
int initModemType(void);

// The start-up thread body: queries versions, calibration information and
// IMEIs, switches the SIMs on, then marks the modem ready. Returns NULL.
void* modem_init_func(void* arg);

// What the start-up sequence keeps of each reply: `reply` holds `len` bytes
// as sendATCmd collected them (the line ends already removed; it need not be
// terminated). Each returns 0, or -1 when the reply does not fit its text
// (nothing is kept then) or the index is out of range.
// The version text (MODEM_TEXT_SIZE) from "AT+CGMR".
int modem_take_version(const char* reply, size_t len);
// Calibration text `index` (0 to 2) from "AT+SGMR=1,0,3,..", "BIT" appended.
int modem_take_cali(int index, const char* reply, size_t len);
// IMEI `sim` (0 or 1) from "AT+CGSN".
int modem_take_imei(int sim, const char* reply, size_t len);
// The capability reply of "AT+ZQCAPABILITY=51,0" (its first 511 bytes):
// after "ZQCAPABILITY" and its ':', the numbers 51 and 0 set s_modem_conf to
// the third. A reply without them is no failure and changes nothing.
int modem_take_lte_conf(const char* reply, size_t len);

// The third number of the modem's capability reply (LTE), or 0.
int test_modem_getlteconf(void);
// The modem version text ("" until the start-up thread read it).
char* test_modem_get_ver(void);

// Forgets everything read so far: LTE, no SIMs, ready 0, texts empty,
// s_modem_conf 0.
void modem_state_reset(void);
