// Commands 10 (audio in: the loops, the capture the daemon reads back in
// pieces) and 11 (audio out: the judged speaker, playback). Each step is a
// key=value text written into the audio HAL's control pipe.
#include <errno.h>
#include <fcntl.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>
#include <unistd.h>

#include "audio_commands.h"
#include "audio_test_cmd.h"
#include "common/key_queue.h"
#include "handlers.h"
#include "key_input.h"
#include "platform/phone_root.h"
#include "platform/wait_time.h"
#include "sleeper.h"
#include "verdicts.h"

#include "brim_log.h"

namespace {

// Turns daemon requests into key=value texts for the audio HAL and answers with a status, a
// verdict byte or recorded bytes. testAudioIN chooses its handler by request length and then by
// the first byte, testAudioOUT by the first two bytes. The texts all go through send_cmd, which
// bounds and logs them. A recording runs as route, open, piece 0, further pieces and close, with
// its descriptor and bytes held in s_audio between commands. The judged tests start a sound path,
// wait for the operator's key and stop the path again.
enum { IN_LOOP = 0x10, IN_JUDGED = 0x20, OUT_JUDGED = 0x20 };
enum { IN_ROUTE = 1, IN_OPEN = 2, IN_PIECE = 3, IN_CLOSE = 4 };
enum { OUT_OWN_PCM = 1, OUT_SAMPLES = 2, OUT_STOP = 3 };
enum { IN_STOP_LEN = 2, IN_LOOP_LEN = 4, OUT_HEADER = 4 };
const long kSettleMs = 400;
const long kReadPauseMs = 10;

const unsigned int kOutRoutes[] = {2, 1, 8};
const unsigned int kInRoutes[] = {0x80000004u, 0x80000010u, 0x80000080u};

// The capture outlives a single command: piece 0 fills it and later pieces are copied out of it
// without touching the file.
struct audio_state {
  int capture_fd;  // the capture file, kept open between commands
  unsigned char capture[AUDIO_CAPTURE_SIZE];
  int verdict;  // of the judged microphone loop
};

// The descriptor starts at -1 because 0 is a valid descriptor; open_capture and close_capture both
// test for a negative value.
audio_state s_audio = {-1, {}, VERDICT_RETRY};

// The monotonic clock keeps the deadline in read_capture right when the wall clock is set during a
// recording.
long long now_ms(void) {
  struct timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return (long long)ts.tv_sec * 1000 + ts.tv_nsec / 1000000;
}

// Formats a command into a buffer of `cap` bytes and sends it (logged
// "write:" under `who`). A text that does not fit is not sent: -1.
__attribute__((format(printf, 3, 4))) int send_cmd(const char* who, int cap,
                                                   const char* fmt, ...) {
  char* text = (char*)malloc((size_t)cap);
  if (text == nullptr) return -1;
  va_list ap;
  va_start(ap, fmt);
  int n = vsnprintf(text, (size_t)cap, fmt, ap);
  va_end(ap);
  // vsnprintf returns the length the full text needs, so n equal to cap already means a cut text:
  // with cap 100, 99 characters fit and 100 do not.
  if (n < 0 || n >= cap) {
    BLOGE_AS(who, "command of %d characters does not fit in %d, not sent", n,
             cap - 1);
    free(text);
    return -1;
  }
  BLOGD_AS(who, "write:%s", text);
  // The length leaves out the terminating zero, so the pipe gets just the characters of the text.
  SendAudioTestCmd((const unsigned char*)text, n);
  free(text);
  return 0;
}

// One wait of a judged test: the key, or -1.
int judged_key(void) {
  // The pause comes before the queue is cleared, so a key pressed while the sound path was
  // starting is dropped and cannot count as the verdict.
  brim_sleep_ms(kSettleMs);
  ui_clear_key_queue();
  return ui_wait_key_simp();
}

// Reuses an open descriptor, so a further recording reads on from the current file position.
// Non-blocking mode keeps a read on a pipe from hanging past the deadline in read_capture.
int open_capture(void) {
  if (s_audio.capture_fd < 0)
    s_audio.capture_fd =
        open(phone_path(AUDIO_CAPTURE_FILE), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  return s_audio.capture_fd;
}

// Resetting the descriptor to -1 makes a second call harmless and lets the next open_capture open
// the file anew.
void close_capture(void) {
  if (s_audio.capture_fd >= 0) close(s_audio.capture_fd);
  s_audio.capture_fd = -1;
}

// Reads a whole capture into the capture buffer. The HAL fills the file as
// it records; the wait is bounded like an operator's key wait: -1 when the
// bytes do not come in time.
int read_capture(void) {
  // One deadline covers the whole capture; a read that brings some bytes does not extend it.
  const long long deadline = now_ms() + phone_wait_ms(KEY_WAIT_SIMP_MS);
  int got = 0;
  while (got < AUDIO_CAPTURE_SIZE) {
    ssize_t n = read(s_audio.capture_fd, s_audio.capture + got,
                     (size_t)(AUDIO_CAPTURE_SIZE - got));
    // Both 0 (no more bytes yet) and -1 count as "not yet": the loop logs them, pauses and tries
    // again until the deadline ends it.
    if (n > 0) {
      got += (int)n;
      // Leaving before the deadline check means a capture completed by a late read still succeeds.
      if (got == AUDIO_CAPTURE_SIZE) break;
      BLOGD_AS("testAudioIN", "testAudioIN to_read:%d",
               AUDIO_CAPTURE_SIZE - got);
    } else {
      brim_log(ANDROID_LOG_WARN, BRIM_LOG_TAG, "W ",
               "testAudioIN(): testAudioIN read:0x%x err:%s", (unsigned)n,
               strerror(errno));
    }
    if (now_ms() >= deadline) {
      BLOGE_AS("testAudioIN", "testAudioIN capture incomplete: %d of %d bytes",
               got, AUDIO_CAPTURE_SIZE);
      return -1;
    }
    brim_sleep_ms(kReadPauseMs);
  }
  return 0;
}

// Piece 0 makes a new recording and every other index copies from the buffer, so the daemon has to
// ask for piece 0 first. An index past the last whole piece returns 0, which tells the daemon that
// the data has ended.
int capture_piece(int piece, unsigned char* rsp, int rsp_size) {
  BLOGD_AS("testAudioIN", "index = %d", piece);
  if (s_audio.capture_fd < 0) {
    BLOGD_AS("testAudioIN", "testAudioIN begin open");
    open_capture();
    BLOGD_AS("testAudioIN", "testAudioIN begin end");
  }
  // Opening is tried here as well, so a piece request works without the separate open step.
  if (s_audio.capture_fd < 0) {
    BLOGE_AS("testAudioIN", "testAudioIN open failed");
    return -1;
  }
  // The result of the send is not checked: if the HAL never starts, no bytes arrive and
  // read_capture ends at its deadline with -1.
  if (piece == 0) {
    send_cmd("testAudioIN", AUDIO_IN_CMD_SIZE,
             "endpoint_test=1;endpoint_teststep=2;pcm_datasize=%d",
             AUDIO_CAPTURE_SIZE);
    brim_sleep_ms(kReadPauseMs);
    if (read_capture() != 0) return -1;
  }
  int ret = 0;
  if (piece < AUDIO_CAPTURE_SIZE / AUDIO_PIECE_SIZE) {
    // memcpy writes a full piece, so a smaller reply buffer is refused rather than partly filled.
    if (rsp_size < AUDIO_PIECE_SIZE) return -1;
    memcpy(rsp, s_audio.capture + piece * AUDIO_PIECE_SIZE, AUDIO_PIECE_SIZE);
    ret = AUDIO_PIECE_SIZE;
  }
  BLOGD_AS("testAudioIN", "ret = %d", ret);
  return ret;
}

int judged_loop(const unsigned char* req, unsigned char* rsp) {
  send_cmd("testAudioIN", AUDIO_IN_CMD_SIZE,
           "audio_loop_test=1;test_in_stream_route=0x%x;test_stream_route=%d;"
           "samplerate=%d;channels=%d",
           audio_in_route(req[1]), (int)audio_out_route(req[2]), 48000, 2);
  int key = judged_key();
  BLOGD_AS("testAudioIN", "testAudioIN test, key = %d", key);
  int v = verdict_of_key(key);
  // A wait without a verdict key leaves the stored verdict alone, so the reply then repeats the
  // result of the previous judged loop, or VERDICT_RETRY if there was none.
  if (v >= 0) s_audio.verdict = v;
  rsp[0] = (unsigned char)s_audio.verdict;
  // The loop is switched off after the wait whatever the key was, so the sound does not run on
  // into the next command.
  send_cmd("testAudioIN", AUDIO_IN_CMD_SIZE, "audio_loop_test=0");
  return 1;
}

// The first byte is the input index and the second the step. The route is sent in step 1 alone;
// the later steps rely on the HAL having received it.
int endpoint_in(const unsigned char* req, unsigned char* rsp, int rsp_size) {
  unsigned int route = audio_in_route(req[0]);
  switch (req[1]) {
    case IN_ROUTE:
      send_cmd("testAudioIN", AUDIO_IN_CMD_SIZE,
               "endpoint_test=1;endpoint_teststep=1;test_in_stream_route=0x%x;"
               "pcm_rate=16000;pcm_channels=1",
               route);
      return 0;
    case IN_OPEN:
      if (s_audio.capture_fd < 0) {
        BLOGD_AS("testAudioIN", "testAudioIN start open");
        open_capture();
      }
      if (s_audio.capture_fd >= 0) return 0;
      BLOGE_AS("testAudioIN", "testAudioIN open failed");
      return -1;
    case IN_PIECE:
      return capture_piece(req[2], rsp, rsp_size);
    case IN_CLOSE:
      send_cmd("testAudioIN", AUDIO_IN_CMD_SIZE,
               "endpoint_test=1;endpoint_teststep=0;");
      // The recording is stopped before the file is closed. The buffer keeps its bytes until the
      // next piece 0 or a reset.
      close_capture();
      return 0;
    default:
      return -1;
  }
}

int judged_speaker(const unsigned char* req, unsigned char* rsp) {
  send_cmd("testAudioOUT", AUDIO_OUT_CMD_SIZE,
           "out_devices_test=1;test_stream_route=%d;samplerate=%d;channels=%d",
           (int)audio_out_route(req[1]), 44100, 2);
  int key = judged_key();
  BLOGD_AS("testAudioOUT", "testAudioOUT test, key = %d", key);
  // A wait that ends without a verdict key reads "not tested".
  int v = verdict_of_key(key);
  // Unlike the microphone loop, nothing is remembered here, so an earlier result cannot show up in
  // this reply.
  rsp[0] = (unsigned char)(v >= 0 ? v : VERDICT_RETRY);
  send_cmd("testAudioOUT", AUDIO_OUT_CMD_SIZE, "out_devices_test=0");
  return 1;
}

// The daemon's samples as lower-case hex, sent for playback.
int play_samples(const unsigned char* samples, int n, int route, int channels) {
  // Two digits for each byte and one for the terminator: 3 samples need 7 bytes. calloc has
  // already zeroed the last one, so the loop need not end the string.
  char* hex = (char*)calloc((size_t)(2 * n + 1), 1);
  if (hex == nullptr) return -1;
  static const char kDigits[] = "0123456789abcdef";
  for (int i = 0; i < n; i++) {
    // The high half goes first, so the byte 0x3c becomes "3c".
    hex[2 * i] = kDigits[samples[i] >> 4];
    hex[2 * i + 1] = kDigits[samples[i] & 0xf];
  }
  printf("testAudioOUT :%d start\n", route);
  // The hex text has to fit in AUDIO_OUT_CMD_SIZE together with the keys. A longer one is not
  // sent, and the -1 goes back to the daemon.
  int ret =
      send_cmd("testAudioOUT", AUDIO_OUT_CMD_SIZE,
               "endpoint_test=2;endpoint_teststep=1;test_stream_route=%d;"
               "pcm_rate=44100;pcm_channels=%d;pcm_datasize=%d;pcm_data=%s",
               route, channels, n, hex);
  free(hex);
  return ret;
}

}  // namespace

// Index 0, 1 or 2 gives route 2, 1 or 8. Any other index gives 0 and the command is still sent
// with it.
unsigned int audio_out_route(int index) {
  return index >= 0 && index < 3 ? kOutRoutes[index] : 0;
}

unsigned int audio_in_route(int index) {
  return index >= 0 && index < 3 ? kInRoutes[index] : 0;
}

int audio_verdict(void) {
  return s_audio.verdict;
}

void audio_cmd_reset(void) {
  close_capture();
  memset(s_audio.capture, 0, sizeof s_audio.capture);
  s_audio.verdict = VERDICT_RETRY;
}

int testAudioLoop(int mic, int spk) {
  BLOGW("testAudioLoop mic:0x%02x spk:0x%02x", mic, spk);
  // The input route is printed as a signed number here, so index 0 goes out as -2147483644, while
  // the judged loop writes the same value as 0x80000004.
  send_cmd(__func__, AUDIO_OUT_CMD_SIZE,
           "test_stream_route=%d;test_in_stream_route=%d;skd_test=3",
           (int)audio_out_route(spk), (int)audio_in_route(mic));
  return 0;
}

int testAudioLoopStop(void) {
  send_cmd(__func__, AUDIO_OUT_CMD_SIZE, "skd_test=0");
  return 0;
}

int testAudioIN(unsigned char* req, int len, unsigned char* rsp, int rsp_size) {
  if (rsp_size < 1) return -1;
  // Length is tested before content: a two-byte request means stop whatever it holds. Requests
  // that match none of the three forms fall through to the endpoint steps.
  if (len == IN_STOP_LEN) return testAudioLoopStop();
  if (len == IN_LOOP_LEN && req[0] == IN_LOOP)
    return testAudioLoop(req[1], req[2]);
  if (len == IN_LOOP_LEN && req[0] == IN_JUDGED) return judged_loop(req, rsp);
  return endpoint_in(req, rsp, rsp_size);
}

int testAudioOUT(unsigned char* req, int len, unsigned char* rsp,
                 int rsp_size) {
  if (rsp_size < 1) return -1;
  if (req[0] == OUT_JUDGED) return judged_speaker(req, rsp);
  int route = (int)audio_out_route(req[0]);
  // The byte holds the channel count less one: 0 plays mono, 1 plays stereo.
  int channels = req[2] + 1;
  switch (req[1]) {
    case OUT_STOP:
      printf("testAudioOUT :%d stop\n", route);
      send_cmd(__func__, AUDIO_OUT_CMD_SIZE,
               "endpoint_test=2;endpoint_teststep=0;");
      return 0;
    case OUT_SAMPLES:
      // Three header bytes and the samples; shorter holds no samples.
      if (len < OUT_HEADER) return -1;
      return play_samples(req + 3, len - OUT_HEADER, route, channels);
    case OUT_OWN_PCM:
      printf("testAudioOUT use interpcm :%d start\n", route);
      send_cmd(__func__, AUDIO_OUT_CMD_SIZE,
               "endpoint_test=2;endpoint_teststep=1;test_stream_route=%d;"
               "pcm_rate=44100;pcm_channels=%d;",
               route, channels);
      return 0;
    default:
      return -1;
  }
}
