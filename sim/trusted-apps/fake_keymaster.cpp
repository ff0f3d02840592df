// Fake keymaster secure port: keeps a Soter attestation key, a device id and
// whether a keybox was written, and answers each request with its word | 1.
// The keybox itself is not kept: only its length goes to the journal.
#include <string.h>

#include "fake_peer.h"

namespace {

constexpr size_t kPublicKeySize = 270;
constexpr size_t kMaxDeviceId = 32;

struct keymaster_state {
  bool attk;
  bytes device_id;
  bool keybox;
} g_km;

bytes public_key() {
  bytes key(kPublicKeySize);
  for (size_t i = 0; i < key.size(); i++) key[i] = (uint8_t)(0x30 + i % 64);
  return key;
}

void answer(const bytes& req, fake_answer* out) {
  uint32_t cmd = get_word(req, 0);
  bytes payload(req.begin() + (req.size() >= 4 ? 4 : req.size()), req.end());
  put_word(&out->msg, cmd | 1);
  switch (cmd) {
    case 2:
      g_km.attk = true;
      put_word(&out->msg, 0);
      break;
    case 4:
      put_word(&out->msg, g_km.attk ? 0 : 1);
      break;
    case 6:
      if (g_km.attk) {
        bytes key = public_key();
        out->msg.insert(out->msg.end(), key.begin(), key.end());
      }
      break;
    case 8:
      out->msg.insert(out->msg.end(), g_km.device_id.begin(),
                      g_km.device_id.end());
      break;
    case 10:
      g_km.keybox = !payload.empty();
      fake_journal("keymaster", "keybox written, %zu bytes", payload.size());
      put_word(&out->msg, payload.empty() ? (uint32_t)-1 : 0);
      break;
    case 12:
      if (payload.size() > kMaxDeviceId) {
        put_word(&out->msg, (uint32_t)-1);
        break;
      }
      g_km.device_id = payload;
      put_word(&out->msg, 0);
      break;
    case 14:
      put_word(&out->msg, g_km.keybox ? 0 : 1);
      break;
    default:
      put_word(&out->msg, (uint32_t)-27);
  }
  fake_journal("keymaster", "cmd %u", cmd);
}

const fake_peer kKeymaster = {
    "keymaster",
    "com.android.trusty.keymaster.secure",
    4,
    4096,
    {0x5f902ace,
     0x5e5c,
     0x4cd8,
     {0xae, 0x54, 0x87, 0xb8, 0x8c, 0x22, 0xdd, 0xaf}},
    answer};

}  // namespace

int main() {
  return fake_peer_main(&kKeymaster);
}
