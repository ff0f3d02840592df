// The result store: the PCBA and whole-phone result arrays and the two
// 256-byte result files they mirror.
//
// File and array layout: 64 records of 4 bytes, record i at offset 4 * i:
// {kind (1 PCBA, 0 whole phone), case id, supported flag, result (0 not
// tested, 1 pass, 2 fail, 3 shown as not supported)}. Byte 255, the result
// byte of the unused record 63, is the overall verdict: 1 every supported
// case passed, 2 a supported case failed; otherwise it keeps its value.
#pragma once

#include <pthread.h>
#include <stdint.h>
#include <sys/types.h>

#define RESULT_FILE_SIZE 256
#define RESULT_RECORDS 64
#define RESULT_VERDICT_BYTE 255

#define PCBA_RESULT_FILE "/productinfo/PCBAtest.txt"
#define PHONE_RESULT_FILE "/productinfo/wholephonetest.txt"

// Mode of result files the program creates.
#define RESULT_FILE_MODE 0664

// 1: the PCBA array and file, 0: the whole-phone ones. Set by the menu loops
// and the series on the main thread before they run a test.
extern uint8_t pcba_phone;

// The two result arrays and the result mutex that guards them.
struct result_store_state {
  uint8_t phone_result[RESULT_FILE_SIZE];  // guarded by mutex
  uint8_t pcba_result[RESULT_FILE_SIZE];   // guarded by mutex
  pthread_mutex_t mutex;
};

extern result_store_state g_result_store;

// Stores verdict `r` (1 pass or 2 fail; anything else is ignored) for case
// `id` in the array pcba_phone selects; a spot-test id also lands in the PCBA
// array. Ids without a record of their own (63 and up) are ignored.
void save_result(uint8_t id, uint8_t r);

// Recomputes the verdict byte of the selected array and writes the array to
// `path` (a phone path; the file must exist). The caller pairs the path with
// pcba_phone. Returns 0, or -1 when the file cannot be opened or written.
int write_bin(const char* path);

// Writes both arrays to their files (whole phone, then PCBA), leaving
// pcba_phone as it was.
void write_both_bins(void);

// Reads both result files into the arrays. A file that is missing or shorter
// than 256 bytes leaves its array as it was.
void read_bin(void);

// The reading step of read_bin: `len` bytes of `bytes` as one read of a
// result file returned them (-1: the read failed). Exactly 256 fill `out`
// and give 0; anything else gives -1 with `out` untouched (read_bin logs
// it). The caller holds the result mutex when `out` is an array.
int result_file_take(const uint8_t* bytes, ssize_t len, uint8_t* out);

// The verdict rule alone: updates byte 255 of `records` as write_bin does.
void result_compute_verdict(uint8_t* records);

// The contents of a newly created result file of `kind` (1 PCBA, 0 whole
// phone): record i = {kind, i, support flag of case i, 0}; the PCBA file's
// record 0 (the display test) is unsupported; byte 255 is 0.
void result_file_initial(uint8_t kind, uint8_t* out);

// Creates the result file `path` of `kind` with its initial contents when it
// does not exist (mode RESULT_FILE_MODE). Returns 0 when the file exists
// afterwards, -1 otherwise.
int result_file_create(const char* path, uint8_t kind);

// Clears both arrays and sets pcba_phone to 0 (the whole phone).
void result_store_reset(void);

// Rebuilds the list of result page 15, 16 or 17 from the arrays: one row
// "-<title>:<verdict>" per supported case. With `rewrite` both files are
// written afterwards (whole phone first, then PCBA).
void updata_test_result(int menu_id, bool rewrite);
