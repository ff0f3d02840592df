// Fake IFAA application: stores key blobs ({2; blob} answered {2; 0}). Only
// each blob's length is journalled; the blob itself is not kept.
#include "fake_peer.h"

namespace {

void answer(const bytes& req, fake_answer* out) {
  uint32_t cmd = get_word(req, 0);
  put_word(&out->msg, cmd);
  if (cmd == 2) {
    fake_journal("ifaa", "blob %zu bytes", req.size() - 4);
    put_word(&out->msg, 0);
  } else {
    fake_journal("ifaa", "cmd %u refused", cmd);
    put_word(&out->msg, 1);
  }
}

const fake_peer kIfaa = {"ifaa",
                         "com.zelq.trusty.ifaa.secure",
                         4,
                         4096,
                         {0x2a7c4b71,
                          0x9e3d,
                          0x4f06,
                          {0x8a, 0x51, 0x0c, 0x6e, 0x33, 0x1d, 0x70, 0x42}},
                         answer};

}  // namespace

int main() {
  return fake_peer_main(&kIfaa);
}
