// The audio HAL's test-control pipe: one command of key=value pairs per
// write, used by the factory program's audio items and the auto-test server.
#pragma once

#define AUDIO_CTRL_PIPE "/dev/pipe/mmi.audio.ctrl"
#define AUDIO_CTRL_PIPE_FALLBACK "/data/local/media/mmi.audio.ctrl"

// How long a write waits in all for a full pipe to drain (scaled).
#define AUDIO_CTRL_FULL_WAIT_MS 2000

// Opens the pipe (else its fallback) write-only and non-blocking and writes
// all `data_len` bytes. A full pipe is waited on (poll for room, at most
// AUDIO_CTRL_FULL_WAIT_MS in all), an interrupted write is repeated at once.
// Returns the bytes written, or the last write's result when none were; -1
// for NULL data or when neither pipe opens (no reader gives ENXIO).
int SendAudioTestCmd(const unsigned char* data, int data_len);
