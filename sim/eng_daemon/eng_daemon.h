// A scripted engineering daemon: it listens on the phone's abstract socket
// "eng_brimvla_sck" (named through phone_socket_name), accepts the
// auto-test server's connections, reads the hello of each, and plays
// requests one at a time: one whole request written at once, then the
// 4-byte little-endian count and, when above 0, that many reply bytes.
// It can close, half-close or stop reading, to try reconnects and time-outs.
#pragma once

#include <stdint.h>

#include <string>

#define ENG_SOCKET_NAME "eng_brimvla_sck"
#define ENG_HELLO "ImBrimvola"
#define ENG_REQ_TYPE 0x38
#define ENG_REQ_MAX 2048

// One reply: the count, and the bytes that followed it (none when the
// count is 0 or less).
struct EngReply {
  int32_t count = 0;
  std::string payload;
};

// A request as the daemon writes it: sequence (u32 LE), length (u16 LE,
// 8 + data unless `length` is given), type, command, data.
std::string eng_request(uint32_t seq, uint8_t cmd, const std::string& data,
                        uint8_t type = ENG_REQ_TYPE, int length = -1);

class EngDaemon {
 public:
  EngDaemon() = default;
  ~EngDaemon();
  EngDaemon(const EngDaemon&) = delete;
  EngDaemon& operator=(const EngDaemon&) = delete;

  // Listens on the platform socket `name` (prefixed for this phone).
  // False, with the reason, when it cannot.
  bool listen(const std::string& name, std::string* why);

  // Waits up to `timeout_ms` for the next connection of a trusted peer
  // and reads its 10-byte hello into `hello`; it becomes the connection
  // the calls below use (an earlier one is closed). False on time-out or
  // when the peer said nothing whole.
  bool accept(int timeout_ms, std::string* hello);

  // Writes `bytes` with one write (a request, or anything a test wants).
  bool send_raw(const std::string& bytes);
  // Writes eng_request(next sequence, cmd, data).
  bool send_request(uint8_t cmd, const std::string& data);

  // Reads one reply within `timeout_ms`; false on time-out or when the
  // connection ends first.
  bool read_reply(int timeout_ms, EngReply* reply);

  // send_request, then read_reply.
  bool request(uint8_t cmd, const std::string& data, int timeout_ms,
               EngReply* reply);

  // Reads whatever arrives within `timeout_ms` (until the peer is quiet for
  // that long, or ends): for a test that stopped reading for a while.
  std::string drain(int timeout_ms);

  // True when the peer closed the connection within `timeout_ms`.
  bool wait_closed(int timeout_ms);

  // Shuts the sending side down (the peer reads end of stream), or closes
  // the connection.
  void half_close();
  void close_connection();

  int connection_fd() const { return conn_fd_; }

 private:
  bool read_exact(void* buf, size_t len, long deadline_ms);

  int listen_fd_ = -1;
  int conn_fd_ = -1;
  uint32_t seq_ = 0;
};
