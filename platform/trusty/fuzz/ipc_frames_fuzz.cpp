// Feeds one packet, as a peer could send it, to every frame decoder; a
// frame that decodes must encode back to the same bytes.
#include <stdlib.h>
#include <string.h>

#include "../ipc_frames.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  ipc::hello_frame hello;
  if (ipc::decode_hello(data, size, &hello) == 0) {
    uint8_t again[ipc::HELLO_SIZE];
    ipc::encode_hello(hello, again);
    if (memcmp(again, data, sizeof(again)) != 0) abort();
  }
  ipc::queue_size queue;
  if (ipc::decode_accept(data, size, &queue) == 0) {
    uint8_t again[ipc::ACCEPT_SIZE];
    ipc::encode_accept(queue, again);
    if (memcmp(again, data, sizeof(again)) != 0) abort();
  }
  int32_t err;
  if (ipc::decode_refuse(data, size, &err) == 0) {
    uint8_t again[ipc::REFUSE_SIZE];
    ipc::encode_refuse(err, again);
    if (memcmp(again, data, sizeof(again)) != 0) abort();
  }
  const uint8_t* body;
  size_t len;
  if (ipc::decode_data(data, size, &body, &len) == 0 &&
      (body != data + 1 || len != size - 1))
    abort();
  if (ipc::is_credit(data, size) && ipc::is_want(data, size)) abort();
  return 0;
}
