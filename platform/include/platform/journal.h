// The simulated phone's journal: one text file under the root
// ("<root>/host/journal") where everything the host build must never do for
// real is recorded instead, one line a record: "<kind>: <text>".
// Kinds: "command", "signal", "module-load", "module-unload", "mount",
// "umount", "reboot", "service".
#pragma once

// Appends one record; the line is written with a single append so records of
// parallel threads and processes never interleave. Newlines in the text are
// written as "\n". Returns 0, or -1 when the journal cannot be written.
int phone_journal(const char* kind, const char* fmt, ...)
    __attribute__((format(printf, 2, 3)));

// The journal's path under the root.
const char* phone_journal_path(void);
