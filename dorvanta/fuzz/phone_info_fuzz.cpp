// The phone's outside inputs of the information pages and the SIM and
// telephony tests: a selector byte, then the bytes of a phase-check record,
// an "AT+EUICC?" or "AT+CREG?" reply, a calibration text or a UID node's
// contents. Every text kept must stay terminated within its field.
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include <memory>
#include <string>

#include "fuzz_support.h"
#include "item_sim_tel.h"
#include "phase_check.h"
#include "phone_info.h"

namespace {

void terminated(const char* text, size_t size) {
  if (memchr(text, '\0', size) == NULL) abort();
}

void record(const std::string& bytes) {
  phase_check_record rec;
  phase_check_parse((const uint8_t*)bytes.data(), bytes.size(), &rec);
  terminated(rec.sn1, sizeof(rec.sn1));
  terminated(rec.sn2, sizeof(rec.sn2));
  if (rec.stations < 0 || rec.stations > PHASE_MAX_STATIONS) abort();
  for (const char* name : rec.names) terminated(name, PHASE_NAME_MAX + 1);
  char sn[PHASE_SN_MAX + 1];
  getSn1(&rec, sn, sizeof(sn));
  getSn2(&rec, sn, sizeof(sn));
  std::unique_ptr<info_list> list(new info_list);
  info_list_init(list.get());
  getTestsAndResult(&rec, list.get());
  if (list->count > PHASE_MAX_STATIONS) abort();
}

void cali(const std::string& text) {
  std::unique_ptr<info_list> list(new info_list);
  info_list_init(list.get());
  cali_segments(list.get(), text.c_str(), "calibrated", "cali");
  cali_segments(list.get(), text.c_str(), "BAND", "WCDMA BAND");
  for (int i = 0; i < list->count; i++)
    terminated(list->items[i].text, INFO_TEXT_SIZE);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz_quiet_logs();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzBytes in(data, size);
  uint8_t which = in.u8();
  std::string rest = in.rest();
  switch (which % 5) {
    case 0:
      record(rest);
      break;
    case 1: {
      std::string reply = rest.substr(0, SIM_REPLY_SIZE - 1);
      int state = sim_state_from_reply(&reply[0]);
      (void)state;
      break;
    }
    case 2: {
      std::string reply = rest.substr(0, SIM_REPLY_SIZE - 1);
      creg_registered(&reply[0]);
      break;
    }
    case 3:
      cali(rest.substr(0, 1023));
      break;
    default: {
      char uid[UID_READ_MAX + 1];
      uid_from_text(rest.data(), rest.size(), uid, sizeof(uid));
      terminated(uid, sizeof(uid));
      break;
    }
  }
  return 0;
}
