// Fake image-version service: answers a 16-byte request {cmd, 0, 0, result}
// with result 0 for the init command (6), 4 for any other.
#include "fake_peer.h"

namespace {

void answer(const bytes& req, fake_answer* out) {
  uint32_t cmd = get_word(req, 0);
  put_word(&out->msg, cmd);
  put_word(&out->msg, 0);
  put_word(&out->msg, 0);
  bool init = cmd == 6 && req.size() == 16;
  put_word(&out->msg, init ? 0 : 4);
  if (init)
    fake_journal("imgversion", "init");
  else
    fake_journal("imgversion", "cmd %u unhandled", cmd);
}

const fake_peer kImgVersion = {
    "imgversion",
    "com.zelqora.zelqimgversion",
    4,
    64,
    {0x6c1f5e20,
     0x4a17,
     0x41b9,
     {0x9d, 0x02, 0x5b, 0xe4, 0x71, 0x0a, 0x38, 0xc6}},
    answer};

}  // namespace

int main() {
  return fake_peer_main(&kImgVersion);
}
