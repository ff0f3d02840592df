// Start-up steps of the factory test program, in the order main() runs
// them (see main.cpp), and the two power actions of the root menu.
#pragma once

#include <stddef.h>

#include <atomic>

// Reads the kernel command line ("/proc/cmdline") and copies the value of
// "modem=" (up to the next blank, the line end or the end) into `value` (always
// terminated, cut to len - 1). Returns 0 when found, -1 otherwise
// (value "").
int factrory_parse_cmdline(char* value, size_t len);

// The parse step of factrory_parse_cmdline on a command-line text (a
// terminated text, as read from the file): the same result and log.
int cmdline_modem_value(const char* cmdline, char* value, size_t len);

// 1 when the kernel restarts the modem ("modem=shutdown"): start-up must
// then wait for the modem control daemon.
int startup_modem_restarting(void);

// Scanner for "Modem Alive" in a byte stream read in pieces: the last
// bytes of each piece are kept so a text split across two reads is found.
struct modem_alive_scan {
  char tail[16];
  size_t tail_len;
};
void modem_alive_scan_init(struct modem_alive_scan* s);
// 1 when the text has appeared, counting the kept bytes of earlier pieces.
int modem_alive_scan_feed(struct modem_alive_scan* s, const char* data,
                          size_t len);

// Connects to the modem control daemon ("control_modem"), every 10 ms until
// a trusted peer answers, and reads until it sends "Modem Alive"; a read
// error or the peer closing makes it connect again. Returns 0 then, or -1
// once `cancel` (may be NULL) is set.
int modem_control_wait(const std::atomic<int>* cancel);

// Waits for the modem without a time limit (modem_control_wait(NULL)).
void detect_modem_control(void);

// Log capture thread body: rotates dorvanta.log to last_dorvanta.log in the
// log folder and starts the system logger into dorvanta.log. Returns NULL.
void* test_printlog_thread(void* arg);

// The log folder: "/cache/dorvanta_log" on an encrypted phone, otherwise
// "/data/vorlog/dorvanta_log".
const char* log_capture_folder(void);

// Opens the two telephony feedback ports of the modem family and starts a
// detached reader on each.
void test_tel_init(void);
// Reader thread body: drains the port whose descriptor `arg` points at, for
// ever. The descriptor array lives for the whole process.
void* test_channel_init(void* arg);
// The two feedback port descriptors (-1 when the open failed).
extern int tel_autofeedback_fd[2];

// Creates each missing result file with its initial contents; a failure on
// the PCBA file skips the whole-phone file. Nothing is created when the
// product-information folder is missing.
void test_result_mkdir(void);

// Called when a reboot request returned instead of rebooting: only the host
// stand-in of the reboot service does that, and main() uses it to end the
// root loop so a simulated run ends by itself. NULL: nothing.
extern void (*power_request_returned)(void);

// Modes of the files and folders the start-up and the power actions create.
#define RECOVERY_DIR_MODE 0770
#define RECOVERY_COMMAND_MODE 0600
#define LOG_DIR_MODE 0755
#define LOG_FILE_MODE 0644
