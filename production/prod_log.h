// Log lines of the trusted application: "<tag>: <source line>: <text>".
// Each source file defines LOG_TAG before including this header.
#pragma once

// Writes one line to standard error (or to the sink a test installed).
void prod_log(const char* tag, int line, const char* fmt, ...)
    __attribute__((format(printf, 3, 4)));

#define TLOG(fmt, ...) prod_log(LOG_TAG, __LINE__, fmt, ##__VA_ARGS__)

// Test seam: every formatted line (without the newline) goes to `sink`
// instead of standard error; NULL restores standard error.
typedef void (*prod_log_sink_fn)(const char* line);
void prod_log_set_sink(prod_log_sink_fn sink);
