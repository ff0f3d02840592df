// The test modules: every regular file of "/vendor/lib/brimvola" is loaded
// once at start-up and stays loaded; each registers one handler for one
// command, consulted by commands 7 and 21 in load order.
#pragma once

#include <string>
#include <vector>

#include "brimvola_module_abi.h"

#define BRIMVOLA_MODULE_DIR "/vendor/lib/brimvola"

// One loaded module's registration.
struct brimvola_module {
  int id;
  brimvola_func func;
};

// The modules in load order (filled on the main thread at start-up).
struct brimvola_module_list {
  std::vector<brimvola_module> nodes;
};

extern brimvola_module_list brimvola_modules;

// The names of the regular files of the folder `dir` (a phone path), in
// listing order: their number, or -1 when the folder does not open.
int readFileList(const char* dir, std::vector<std::string>* names);

// Empties `list` and loads every module of BRIMVOLA_MODULE_DIR into it,
// skipping (with a log line) files that do not load or register. 0.
int brimvola_modules_load(brimvola_module_list* list);

// Appends a node for (id, func): the node, or NULL when memory runs out.
brimvola_module* get_brimvola_modules(brimvola_module_list* list, int id,
                                      brimvola_func func);

// Calls, in load order, every module of `list` registered for `cmd`; the
// last one's count goes to `count`. Returns how many were called.
int brimvola_modules_call(const brimvola_module_list* list, int cmd,
                          unsigned char* req, int len, unsigned char* rsp,
                          int rsp_size, int* count);
