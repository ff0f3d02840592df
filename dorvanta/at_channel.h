// The modem's tty AT channels: channel tables, the synchronous command
// exchange and the line reader it stands on.
#pragma once

#include <stddef.h>

#define AT_CHANNEL_PHONES 4
#define AT_CHANNEL_PATH_MAX 32

// Channel paths indexed by phone id (0 to 3), one table per modem family.
extern const char s_lte_normal_at_channel[AT_CHANNEL_PHONES]
                                         [AT_CHANNEL_PATH_MAX];
extern const char s_w_normal_at_channel[AT_CHANNEL_PHONES][AT_CHANNEL_PATH_MAX];
extern const char s_lte_tel_at_channel[AT_CHANNEL_PHONES][AT_CHANNEL_PATH_MAX];
extern const char s_w_tel_at_channel[AT_CHANNEL_PHONES][AT_CHANNEL_PATH_MAX];

// Sends `cmd` on the normal AT channel of `phoneId` (0 to 3, of the current
// modem family) and collects the reply lines into `rsp` (may be NULL). The
// channel is opened and closed around the exchange. Returns the number of
// reply bytes collected (rsp is terminated there), or -1 on any failure.
// A timeout below 1 means 5 s.
int sendATCmd(int phoneId, char* cmd, char* rsp, size_t rsplen, int timeout);

// The same on the telephony channel of `phoneId`.
int telSendAt(int phoneId, char* cmd, char* rsp, size_t rsplen, int timeout);

// The exchange on an open channel: writes cmd and "\r", waits up to
// `timeout` s (below 1: 5 s) for the reply and reads lines until one holds
// "OK" (returns the bytes collected) or "ERROR" (-1). Other lines are
// appended to rsp without their line ends; at most rsplen - 1 bytes are
// collected (more gives -1) and rsp is always terminated at the count.
// Every later read waits at most the time-out too.
int modem_send_at(int fd, char* cmd, char* rsp, size_t rsplen, int timeout);
// Same as modem_send_at with the telephony channel's log texts.
int tel_send_at(int fd, char* cmd, char* rsp, size_t rsplen, int timeout);

#define AT_LINE_BUFFER_SIZE 2048

// One exchange's line buffer. Each exchange owns one, so parallel callers
// never see each other's bytes and no line survives into the next exchange.
struct at_line_reader {
  char buf[AT_LINE_BUFFER_SIZE];
  size_t len;          // bytes held
  size_t pos;          // first unconsumed byte
  char prompt[3];      // the prompt line "> " handed out
  int prompt_pending;  // a prompt followed the line handed out last
};

// Empties the reader.
void at_reader_init(struct at_line_reader* r);

// The next line read from fd: line ends (CR, LF) before a line are skipped,
// the line's end is replaced by a terminator, and "> " at the end of the
// data (a prompt) is a line of its own. A buffer full of data without a line
// end is dropped. Each wait for more data lasts at most `wait_ms` (< 0: no
// limit). Returns NULL on a read error, end of data or time-out. The line
// stays valid until the next call on the same reader.
char* at_reader_next(struct at_line_reader* r, int fd, long wait_ms);

// The two halves of at_reader_next, for a reader fed from memory:
// at_reader_take hands out the next buffered line (or prompt) as
// at_reader_next would, or returns NULL once none is complete, after moving
// the incomplete rest to the front (a full buffer without a line end is
// dropped); at_reader_feed appends what fits of `data` as one read would and
// returns the bytes taken (after a NULL from at_reader_take at least one).
char* at_reader_take(struct at_line_reader* r);
size_t at_reader_feed(struct at_line_reader* r, const char* data, size_t len);

// The line reader without a time limit, on a buffer private to the calling
// thread. Returns the next line or NULL.
char* eng_readline(int fd);
