// The engineering channel: routes command strings to the engineering
// modules by prefix and lets modules call back into the program.
#pragma once

#include "eng_module_abi.h"
#include "list_head.h"

// Modules pass any number here: the fixed type makes every value a valid
// one for chnl_send to refuse.
typedef enum : int {
  CHNL_DIAG = 0,
  CHNL_AT = 1,
} CHNL_TYPE;

// A command module: one registered record.
struct eng_modules {
  struct list_head node;
  struct eng_callback callback;
};

// A callback module: a description and the module's register_fw_function.
struct eng_callback_modules {
  struct list_head node;
  struct eng_callback_func callback;
};

// The two lists the channel owns.
struct eng_list_heads {
  struct list_head modules;    // command modules, in load order
  struct list_head callbacks;  // callback modules, in load order
};

// The folder the modules are loaded from (a phone path).
#define ENG_MODULE_DIR "/vendor/lib/npidevice"

// Loads every module of the module folder into the channel's lists.
// Returns 0.
int chnl_init(void);

// The channel's list heads.
struct eng_list_heads* chnl_get_call_list_head(void);

// Type CHNL_AT goes to chnl_at_send, CHNL_DIAG does nothing (0); any other
// type gives -1.
int chnl_send(CHNL_TYPE type, char* command, int length, char* response,
              int response_len);

// Hands the command to the first command module whose non-empty at_cmd is
// a prefix of it. The module writes into a private zeroed buffer; at most
// response_len - 1 bytes of it are copied back, terminated. No match leaves
// `response` as it was. Returns 0.
int chnl_at_send(char* command, int length, char* response, int response_len);

// Calls the register_fw_function of the first callback module whose
// non-empty description is a prefix of `desc`, with a record holding
// chnl_select_callback. Returns 0, or -1 for a NULL desc.
int chnl_callback(char* desc);

// When `desc` is a prefix of "send at command\r" (the empty text too),
// stores sendATCmd in *out and returns 0; otherwise -1.
int chnl_select_callback(char* desc, void** out);

// 1 when a command module's at_cmd or a callback module's description is a
// non-empty prefix of `command`, else 0.
int chnl_is_support(char* command);

// Test hook: frees every node of `heads` and empties both lists (the
// libraries stay loaded).
void eng_modules_forget(struct eng_list_heads* heads);

// Loads the modules of the phone folder `dir` into `heads` (both lists are
// emptied first). Returns 0.
int eng_modules_load(struct eng_list_heads* heads, const char* dir);

// The load-time registration function: keeps `desc` (at most 99 bytes) as
// the pending description. Returns 0, or -1 for a NULL desc.
int eng_callback_test(char* desc, void** out);

// A new command-module node holding a copy of `p`; NULL when `type` is not
// -1 and differs from p's type, or when memory runs out.
struct eng_modules* get_eng_modules(struct eng_callback p, int type);

// A new callback-module node holding a copy of `p`, or NULL.
struct eng_callback_modules* get_eng_callbacks(struct eng_callback_func p,
                                               int type);
