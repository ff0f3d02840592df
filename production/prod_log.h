// Log lines of the trusted application: "<tag>: <source line>: <text>".
// Each source file defines LOG_TAG before including this header.
#pragma once

// Writes one line to standard error (or to the sink a test installed).
void prod_log(const char* tag, int line, const char* fmt, ...)
    __attribute__((format(printf, 3, 4)));

#define TLOG(fmt, ...) prod_log(LOG_TAG, __LINE__, fmt, ##__VA_ARGS__)

// "func:<calling function>,line:<source line>,result:<result>".
#define TLOG_RESULT(result) \
  TLOG("func:%s,line:%d,result:%d", __func__, __LINE__, (int)(result))

// A text that begins with a command handler's name and a space, logged by
// a helper the handler called: the logs show the handler, not the helper.
#define TLOG_AS(name, fmt, ...) TLOG("%s " fmt, name, ##__VA_ARGS__)

// Test seam: every formatted line (without the newline) goes to `sink`
// instead of standard error; NULL restores standard error.
typedef void (*prod_log_sink_fn)(const char* line);
void prod_log_set_sink(prod_log_sink_fn sink);
