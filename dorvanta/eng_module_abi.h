// The engineering-module interface: the records a module fills and the
// entry points the program looks up in it. Modules are built from this
// header, so host and phone modules agree on the layout.
#pragma once

#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

#define ENG_AT_CMD_SIZE 32
#define ENG_DESC_SIZE 128
#define ENG_MODULE_EXT_MAX 32

// One command a module serves.
struct eng_callback {
  unsigned int diag_ap_cmd;  // diagnostic command number (logged as data_cmd)
  unsigned char type;
  unsigned char subtype;
  char at_cmd[ENG_AT_CMD_SIZE];  // command prefix served, NUL-terminated
  int (*eng_diag_func)(char* buf, int len, char* rsp,
                       int rsplen);                    // never called here
  int (*eng_set_writeinterface_func)(void* write_fn);  // never called here
  int (*eng_linuxcmd_func)(char* req, char* rsp);
};

// The record handed to a module's register_fw_function: the module calls
// `eng_cb` with its description and a place for a result.
struct eng_callback_register {
  int (*eng_cb)(char* desc, void** out);
};

typedef int (*eng_register_fw_fn)(struct eng_callback_register* reg);

// A callback module as the program keeps it.
struct eng_callback_func {
  char desc[ENG_DESC_SIZE];
  eng_register_fw_fn register_fw_function;
};

// Entry points a module may export (looked up by these names).
typedef void (*eng_register_this_module_fn)(struct eng_callback* reg);
typedef void (*eng_register_this_module_ext_fn)(struct eng_callback* reg,
                                                int* num);

#define ENG_SYM_REGISTER "register_this_module"
#define ENG_SYM_REGISTER_EXT "register_this_module_ext"
#define ENG_SYM_REGISTER_FW "register_fw_function"

// The text a module passes to get the AT command sender back.
#define ENG_DESC_SEND_AT "send at command\r"

// What the AT command sender handed out looks like.
typedef int (*eng_send_at_fn)(int phoneId, char* cmd, char* rsp, size_t rsplen,
                              int timeout);

#if defined(__arm__) && !defined(__aarch64__)
#ifdef __cplusplus
static_assert(sizeof(struct eng_callback) == 52, "module record layout");
#else
_Static_assert(sizeof(struct eng_callback) == 52, "module record layout");
#endif
#endif

#ifdef __cplusplus
}
#endif
