// The 32-slot command table, the dispatcher of one request and the
// registration of the built-in handlers.
#pragma once

#include "brimvola_module_abi.h"

#define TEST_CMD_MAX 32
#define TEST_REQ_TYPE 0x38
#define TEST_HEADER_SIZE 8
#define TEST_REQ_MAX 2048       // the largest request read
#define TEST_RSP_CAPACITY 2048  // the reply area

// Stores `func` in slot `cmd` (a taken slot is overwritten, with a
// warning). 0, or -1 for a command outside the table.
int testRegisterFun(int cmd, brimvola_func func);

// Serves one request of `n` bytes (header, then data): the reply count.
// Header mismatches are only logged; a request shorter than its header, a
// command byte of 32 or more or an empty slot give -1.
int test_DoTest(unsigned char* req, int n, unsigned char* rsp, int rsp_size);

// Empties every slot.
void test_table_clear(void);

// Registers the built-in handlers, in the order the program always has.
void test_register_builtins(void);
