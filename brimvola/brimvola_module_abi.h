/* The test-module interface of the auto-test server. A test module is a
 * shared object in "/vendor/lib/brimvola" that exports
 *     void register_this_module(struct brimvola_callback* reg);
 * which fills the record with the command it serves and its handler. The
 * server loads every module at start-up and calls the handlers of commands
 * 7 (GPIO) and 21 (sensors) in load order. */
#ifndef BRIMVOLA_MODULE_ABI_H
#define BRIMVOLA_MODULE_ABI_H

#ifdef __cplusplus
extern "C" {
#endif

/* A command handler: the request's data bytes and their number, the reply
 * area and its capacity (2048). Returns the reply count: more than 0 for
 * that many reply bytes, 0 for none, -1 for a failure. */
typedef int (*brimvola_func)(unsigned char* req, int len, unsigned char* rsp,
                             int rsp_size);

struct brimvola_callback {
  int id; /* the command number */
  brimvola_func func;
};

#define BRIMVOLA_REGISTER_SYMBOL "register_this_module"
typedef void (*brimvola_register_func)(struct brimvola_callback* reg);

#ifdef __cplusplus
}
#endif

#endif
