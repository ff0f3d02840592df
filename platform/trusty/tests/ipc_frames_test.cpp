// The transport's frames: what encodes decodes back, and the decoders
// refuse every other packet a peer could send.
#include <gtest/gtest.h>
#include <string.h>
#include <sys/socket.h>
#include <unistd.h>

#include <vector>

#include "../ipc_frames.h"

namespace {

typedef std::vector<uint8_t> bytes;

bytes hello_bytes(uint8_t version, uint32_t bufs, uint32_t size) {
  ipc::hello_frame h = {};
  h.world = ipc::IPC_WORLD_SECURE;
  h.uuid = {0x01020304, 0x0506, 0x0708, {9, 10, 11, 12, 13, 14, 15, 16}};
  h.queue = {bufs, size};
  bytes out(ipc::HELLO_SIZE);
  ipc::encode_hello(h, out.data());
  out[1] = version;
  return out;
}

TEST(IpcFrames, HelloRoundTripsAndOnlyAWellFormedOneDecodes) {
  ipc::hello_frame got;
  bytes good = hello_bytes(ipc::WIRE_VERSION, 8, 4096);
  ASSERT_EQ(ipc::decode_hello(good.data(), good.size(), &got), 0);
  EXPECT_EQ(got.world, ipc::IPC_WORLD_SECURE);
  EXPECT_EQ(got.uuid.time_low, 0x01020304u);
  EXPECT_EQ(got.queue.bufs, 8u);
  EXPECT_EQ(got.queue.size, 4096u);

  struct bad_case {
    const char* what;
    bytes frame;
  };
  bytes short_one(good.begin(), good.end() - 1);
  bytes long_one = good;
  long_one.push_back(0);
  bytes wrong_type = good;
  wrong_type[0] = ipc::FRAME_DATA;
  const bad_case cases[] = {
      {"another version", hello_bytes(2, 8, 4096)},
      {"no receive buffers", hello_bytes(1, 0, 4096)},
      {"too many receive buffers", hello_bytes(1, ipc::MAX_RECV_BUFS + 1, 16)},
      {"empty buffers", hello_bytes(1, 8, 0)},
      {"buffers over the largest message",
       hello_bytes(1, 8, ipc::MAX_RECV_BUF_SIZE + 1)},
      {"one byte short", short_one},
      {"one byte long", long_one},
      {"another type", wrong_type},
  };
  for (const bad_case& c : cases)
    EXPECT_EQ(ipc::decode_hello(c.frame.data(), c.frame.size(), &got), -1)
        << c.what;
}

TEST(IpcFrames, AcceptRefuseCreditAndData) {
  uint8_t accept[ipc::ACCEPT_SIZE];
  ipc::encode_accept({4, 1024}, accept);
  ipc::queue_size q;
  ASSERT_EQ(ipc::decode_accept(accept, sizeof(accept), &q), 0);
  EXPECT_EQ(q.bufs, 4u);
  EXPECT_EQ(q.size, 1024u);
  ipc::encode_accept({0, 1024}, accept);
  EXPECT_EQ(ipc::decode_accept(accept, sizeof(accept), &q), -1);

  uint8_t refuse[ipc::REFUSE_SIZE];
  ipc::encode_refuse(ipc::ERR_ACCESS_DENIED, refuse);
  int32_t err = 0;
  ASSERT_EQ(ipc::decode_refuse(refuse, sizeof(refuse), &err), 0);
  EXPECT_EQ(err, ipc::ERR_ACCESS_DENIED);
  EXPECT_EQ(ipc::decode_accept(refuse, sizeof(refuse), &q), -1);
  EXPECT_EQ(ipc::decode_refuse(refuse, sizeof(refuse) - 1, &err), -1);

  const uint8_t credit = ipc::FRAME_CREDIT;
  EXPECT_TRUE(ipc::is_credit(&credit, 1));
  EXPECT_FALSE(ipc::is_credit(refuse, sizeof(refuse)));
  const uint8_t want = ipc::FRAME_WANT;
  EXPECT_TRUE(ipc::is_want(&want, 1));
  EXPECT_FALSE(ipc::is_want(&credit, 1));
  EXPECT_FALSE(ipc::is_credit(&want, 1));

  char a[] = "ab", b[] = "c";
  ipc::iovec_t iov[2] = {{a, 2}, {b, 1}};
  ipc::ipc_msg_t msg = {2, iov, 0, nullptr};
  uint8_t* frame = ipc::encode_data(&msg, 3);
  ASSERT_NE(frame, nullptr);
  const uint8_t* data;
  size_t len;
  ASSERT_EQ(ipc::decode_data(frame, 4, &data, &len), 0);
  EXPECT_EQ(len, 3u);
  EXPECT_EQ(memcmp(data, "abc", 3), 0);
  free(frame);
  EXPECT_EQ(ipc::decode_data(&credit, 1, &data, &len), -1);
}

}  // namespace

// A message and the credits sent with it arrive as separate frames, the
// message first; a batch receive takes them together, and the end of file
// ends the batch.
TEST(IpcFrames, CreditsTravelBehindAMessageAndArriveInOneBatch) {
  int sv[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_SEQPACKET, 0, sv), 0);
  const uint8_t data[] = {ipc::FRAME_DATA, 'h', 'i'};
  EXPECT_EQ(ipc::send_credits_and_frame(sv[0], 20, data, sizeof(data)), 21);
  EXPECT_EQ(ipc::send_credits_and_frame(sv[0], 2, nullptr, 0), 2);
  close(sv[0]);
  uint8_t storage[4][8];
  uint8_t* bufs[4] = {storage[0], storage[1], storage[2], storage[3]};
  size_t lens[4];
  ASSERT_EQ(ipc::recv_frames(sv[1], bufs, 8, lens, 4), 4);
  EXPECT_EQ(lens[0], sizeof(data));
  EXPECT_EQ(memcmp(storage[0], data, sizeof(data)), 0);
  for (int i = 1; i < 4; i++) EXPECT_TRUE(ipc::is_credit(storage[i], lens[i]));
  int credits = 3;
  bool ended = false;
  while (!ended) {
    int n = ipc::recv_frames(sv[1], bufs, 8, lens, 4);
    ASSERT_GT(n, 0);
    for (int i = 0; i < n; i++) {
      if (lens[i] == 0) {
        ended = true;  // the end of file closes the batch
        EXPECT_EQ(i, n - 1);
      } else {
        EXPECT_TRUE(ipc::is_credit(storage[i], lens[i]));
        credits++;
      }
    }
  }
  EXPECT_EQ(credits, 22);
  close(sv[1]);
}
