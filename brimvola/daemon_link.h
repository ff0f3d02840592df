// The connection to the engineering daemon: the program is the client of
// the daemon's abstract socket "eng_brimvla_sck". It says hello
// ("ImBrimvola"), then serves one request at a time on this thread: one
// read of at most 2048 bytes is the request, the handler's count goes back
// as 4 little-endian bytes, then, when above 0, that many reply bytes.
#pragma once

#define DAEMON_SOCKET_NAME "eng_brimvla_sck"
#define DAEMON_HELLO "ImBrimvola"
#define DAEMON_HELLO_LEN 10
#define DAEMON_BUFFER_SIZE 4096  // request 0..2047, reply area 2048..4095

// The real waits of the link, in milliseconds.
#define DAEMON_REQUEST_POLL_MS 30000
#define DAEMON_COUNT_WRITE_MS 3000
#define DAEMON_PAYLOAD_WRITE_MS 4000
#define DAEMON_RETRY_MS 1000

struct daemon_link_config {
  char socket_name[108];  // as given to socket_local_client (prefixed)
  long request_poll_ms;   // one wait for a request
  long count_write_ms;    // the wait to write a reply's count
  long payload_write_ms;  // the wait to write a reply's bytes
  long retry_ms;          // between failed connection attempts
  int stop_fd;            // readable: the loop returns (tests); -1: never
};

// The program's link: the platform's socket name and the real waits,
// scaled by phone_wait_ms; no stop.
void daemon_link_config_init(struct daemon_link_config* config);

// Connects, says hello and serves requests for ever; reconnects at once
// after a socket error or the peer's end, every retry_ms while connecting
// or the hello fails. Returns 0 when stop_fd becomes readable, -1 when the
// transfer buffer cannot be had.
int daemon_link_run(const struct daemon_link_config* config);

// Writes `len` bytes within `timeout_ms`, as far as the socket takes them:
// the number written (len when whole).
int asynWrite(int fd, const unsigned char* buf, int len, long timeout_ms);
