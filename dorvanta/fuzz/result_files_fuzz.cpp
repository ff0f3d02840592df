// The result files as read_bin takes them, then everything that reads the
// arrays: the three result pages' rows, the verdict rule and a verdict
// saved on top. The input: 8 bytes of support flags (a bit per case id),
// the selector, then each file's length (one byte, 255 meaning a whole
// record set) and bytes.
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include <string>

#include "case_tables.h"
#include "config_file.h"
#include "fuzz_support.h"
#include "menu_record.h"
#include "result_store.h"

namespace {

// A configuration with the cases of the bitmap supported.
void configure(FuzzBytes& in) {
  std::string conf;
  std::string bits = in.bytes(8);
  bits.resize(8, '\0');
  for (int id = 0; id < 64; id++)
    conf += std::to_string(id) + "\t" +
            std::to_string((bits[id / 8] >> (id % 8)) & 1) + "\t\n";
  parse_config_text(conf.data(), conf.size());
}

void take_file(FuzzBytes& in, uint8_t* array) {
  uint8_t len = in.u8();
  std::string bytes = in.bytes(len == 255 ? RESULT_FILE_SIZE : len);
  result_file_take((const uint8_t*)bytes.data(), (ssize_t)bytes.size(), array);
}

void check_page(const menu_info* list) {
  for (int i = 0; i < MENU_LIST_MAX && list[i].func != NULL; i++)
    if (list[i].title == NULL || memchr(list[i].title, '\0', 64) == NULL)
      abort();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz_quiet_logs();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzBytes in(data, size);
  configure(in);
  result_store_reset();
  pcba_phone = in.u8() & 1;
  pthread_mutex_lock(&g_result_store.mutex);
  take_file(in, g_result_store.phone_result);
  take_file(in, g_result_store.pcba_result);
  pthread_mutex_unlock(&g_result_store.mutex);
  for (int page : {PCBA_RESULT_MENU, PHONE_RESULT_MENU, SUGGEST_RESULT_MENU})
    updata_test_result(page, false);
  check_page(g_menu_lists.pcba_result_list);
  check_page(g_menu_lists.phone_result_list);
  check_page(g_menu_lists.suggest_result_list);
  for (uint8_t* array :
       {g_result_store.phone_result, g_result_store.pcba_result}) {
    uint8_t before = array[RESULT_VERDICT_BYTE];
    result_compute_verdict(array);
    uint8_t after = array[RESULT_VERDICT_BYTE];
    if (after != before && after != 1 && after != 2) abort();
  }
  save_result(in.u8(), in.u8());
  return 0;
}
