// The debug-file mirror of the program's log: while it is on (command 0
// switches it), every log message is appended to "/data/brimvla.log" with a
// one-letter level prefix. Reached from every thread; one lock keeps the
// messages whole.
#pragma once

#define DBG_MSG_DIR "/data"
#define DBG_MSG_NAME "brimvla.log"
#define DBG_MSG_MAX_SIZE 0x80000  // a larger file is emptied when opened

// Switches the mirror on (non-zero) or off; off is the start state.
void dbgMsg2FileEnable(int on);
int dbgMsg2FileEnabled(void);

// Opens the debug file `path` (a phone path) for appending, emptying it
// when it holds more than DBG_MSG_MAX_SIZE bytes. 0, or -1 when it cannot
// be opened.
int dbgMsg2FileOpen(const char* path);

// Appends one message (printf style, at most 4090 characters, a line end
// added when it has none) while the mirror is on, opening the file first
// when none is open.
void dbgMsg2File(const char* fmt, ...) __attribute__((format(printf, 1, 2)));

// Back to the start state: off, no file open (tests).
void dbg_mirror_reset(void);
