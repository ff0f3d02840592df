// The tables themselves: data only. Every row title is "- " and the case
// title (the power rows begin with "< ").
#include "case_tables.h"

#include <string.h>

#include "common/common_log.h"
#include "config_file.h"

// A title shared by several tables is written once here, so one edit changes it in each of them:
// T_LCD stands in the automatic, single-test and result tables. The combined vibration and
// backlight title T_VB_BL names a single menu row; the result table gives that test two rows with
// their own literal titles.
#define T_LCD "- 屏幕"
#define T_TP "- 触摸屏"
#define T_MULTI "- 多点触摸"
#define T_KEY "- 按键"
#define T_VB_BL "- 震动和背光"
#define T_FCAM "- 前置摄像头"
#define T_BCAM "- 后置摄像头"
#define T_MAINLOOP "- 回环主路测试"
#define T_ASSISLOOP "- 回环辅路测试"
#define T_RECEIVER "- 听筒"
#define T_HEADSET "- 耳机"
#define T_SDCARD "- 存储卡"
#define T_SIM "- SIM卡"
#define T_CHARGE "- 充电"
#define T_FM "- 收音机"
#define T_BT "- 蓝牙"
#define T_WIFI "- WIFI无线网络"
#define T_GPS "- GPS定位"
#define T_RTC "- 实时时钟"
#define T_OTG "- OTG测试"
#define T_TEL "- 电话测试"
#define T_NFC "- NFC测试"
#define T_ASENSOR "- 加速度传感器"
#define T_MSENSOR "- 磁传感器"
#define T_GSENSOR "- 陀螺仪传感器"
#define T_LSENSOR "- 光距离传感器"
#define T_PSENSOR "- 压力传感器"
#define T_FINGER "- 指纹传感器"
#define T_LED "- LED指示灯"
#define T_EMMC "- EMMC"
#define T_SOUNDTRIGGER "- 语音唤醒"
#define T_FLASHLIGHT "- 手电筒测试"
#define T_FACAM "- 前置辅摄像头"
#define T_ACAM "- 后置辅摄像头"
#define T_CALI_ACC "- 加速度传感器校准"
#define T_CALI_GYRO "- 陀螺仪校准"
#define T_CALI_MAG "- 磁传感器校准"
#define T_CALI_PROX_MANUAL "- 距离传感器手动校准"
#define T_CALI_PROX_AUTO "- 距离传感器自动校准"

// The ids here are 0 because these rows are told apart by their function. They must not go through
// filter_rows(), which would read 0 as the case id of the display test. The 11 rows fill the
// array, leaving no null row at the end, so a reader has to stop at MENU_ROOT_ROWS.
const menu_info menu_root[MENU_ROOT_ROWS] = {
    {0, "- PCBA自动测试", PCBA_auto_all_test},
    {0, "- 整机自动测试", auto_all_test},
    {0, "- PCBA单项测试", show_pcba_test_menu},
    {0, "- 整机单项测试", show_phone_test_menu},
    {0, "- 建议抽测项", show_suggestion_test_menu},
    {0, "- 手机信息", show_phone_info_menu},
    {0, "- PCBA测试结果", show_pcba_test_result},
    {0, "- 整机测试结果", show_phone_test_result},
    {0, "- 抽测项结果", show_suggestion_test_result},
    {0, "< 重启", phone_reboot},
    {0, "< 恢复出厂设置", phone_shutdown},
};

// Source of both automatic series (PCBA: rows 1-29, whole phone: 0-29).
const menu_info menu_auto_test[MENU_AUTO_TEST_ROWS] = {
    {0, T_LCD, test_lcd_start},
    {1, T_TP, test_tp_start},
    {2, T_MULTI, test_multi_touch_start},
    {5, T_VB_BL, test_vb_bl_start},
    {44, T_LED, test_led_start},
    {3, T_KEY, test_key_start},
    {6, T_FCAM, test_fcamera_start},
    {49, T_FACAM, test_facamera_start},
    {7, T_BCAM, test_bcamera_start},
    {50, T_ACAM, test_acamera_start},
    {9, T_MAINLOOP, test_mainloopback_start},
    {10, T_ASSISLOOP, test_assisloopback_start},
    {12, T_RECEIVER, test_receiver_start},
    {16, T_CHARGE, test_charge_start},
    {14, T_SDCARD, test_sdcard_start},
    {15, T_SIM, test_sim_start},
    {13, T_HEADSET, test_headset_start},
    {18, T_FM, test_fm_start},
    {52, T_CALI_GYRO, cali_gsensor_start},
    {51, T_CALI_ACC, cali_asensor_start},
    {54, T_CALI_PROX_AUTO, cali_auto_prosensor_start},
    {35, T_LSENSOR, test_lsensor_start},
    {34, T_GSENSOR, test_gsensor_start},
    {31, T_ASENSOR, test_asensor_start},
    {32, T_MSENSOR, test_msensor_start},
    {36, T_PSENSOR, test_psensor_start},
    {21, T_BT, test_bt_start},
    {22, T_WIFI, test_wifi_start},
    {23, T_GPS, test_gps_start},
    {47, T_FLASHLIGHT, test_flashlight_start},
};

// Source of both single-test menus (PCBA: rows 1-29, whole phone: 0-29).
const menu_info menu_phone_test[MENU_PHONE_TEST_ROWS] = {
    {0, T_LCD, test_lcd_start},
    {1, T_TP, test_tp_start},
    {2, T_MULTI, test_multi_touch_start},
    {4, T_VB_BL, test_vb_bl_start},
    {44, T_LED, test_led_start},
    {3, T_KEY, test_key_start},
    {6, T_FCAM, test_fcamera_start},
    {49, T_FACAM, test_facamera_start},
    {7, T_BCAM, test_bcamera_start},
    {50, T_ACAM, test_acamera_start},
    {9, T_MAINLOOP, test_mainloopback_start},
    {10, T_ASSISLOOP, test_assisloopback_start},
    {12, T_RECEIVER, test_receiver_start},
    {16, T_CHARGE, test_charge_start},
    {14, T_SDCARD, test_sdcard_start},
    {45, T_EMMC, test_emmc_start},
    {15, T_SIM, test_sim_start},
    {24, T_RTC, test_rtc_start},
    {13, T_HEADSET, test_headset_start},
    {18, T_FM, test_fm_start},
    {35, T_LSENSOR, test_lsensor_start},
    {34, T_GSENSOR, test_gsensor_start},
    {31, T_ASENSOR, test_asensor_start},
    {32, T_MSENSOR, test_msensor_start},
    {36, T_PSENSOR, test_psensor_start},
    {21, T_BT, test_bt_start},
    {22, T_WIFI, test_wifi_start},
    {23, T_GPS, test_gps_start},
    {47, T_FLASHLIGHT, test_flashlight_start},
    {46, T_SOUNDTRIGGER, test_soundtrigger_start},
};

// The spot tests: never run by a series. Id 54 stands twice.
const menu_info menu_not_auto_test[MENU_NOT_AUTO_TEST_ROWS] = {
    {26, T_TEL, test_tel_start},
    {25, T_OTG, test_otg_start},
    {27, T_NFC, test_nfc_start},
    {51, T_CALI_ACC, cali_asensor_start},
    {52, T_CALI_GYRO, cali_gsensor_start},
    {53, T_CALI_MAG, cali_msensor_start},
    {54, T_CALI_PROX_MANUAL, cali_prosensor_start},
    {54, T_CALI_PROX_AUTO, cali_auto_prosensor_start},
    {41, T_FINGER, test_fingersor_start},
};

// As in menu_root, the zero ids are placeholders and not case ids, and the three rows leave no
// null terminator.
const menu_info menu_phone_info_testmenu[MENU_PHONE_INFO_ROWS] = {
    {0, "- RF CALI测试", test_cali_info},
    {0, "- 软件版本信息", test_version_show},
    {0, "- 手机信息测试", test_phone_info_show},
};

// The pretests that judge these ids at the end of a series.
const menu_info multi_test_item[MULTI_TEST_ROWS] = {
    {14, T_SDCARD, test_sdcard_pretest}, {15, T_SIM, test_sim_pretest},
    {22, T_WIFI, test_wifi_pretest},     {21, T_BT, test_bt_pretest},
    {23, T_GPS, test_gps_pretest},
};

// Builds a row whose zero word is 0 and whose 64-byte text is entirely zero until a result is
// formatted into it. One start function may stand behind two rows, since one run can judge two
// cases: test_vb_bl_start has ids 4 and 5, test_bcamera_start has ids 7 and 8. A result therefore
// has to be matched by id, not by function.
#define RROW(id, title, fn) \
  { {id, title, fn}, 0, "" }

// Rows 0-31: PCBA page (0-30) and whole-phone page (0-31); 32-40 spot page.
result_row result_rows[RESULT_ROWS] = {
    RROW(0, T_LCD, test_lcd_start),
    RROW(1, T_TP, test_tp_start),
    RROW(2, T_MULTI, test_multi_touch_start),
    RROW(4, "- 震动", test_vb_bl_start),
    RROW(5, "- 背光", test_vb_bl_start),
    RROW(47, T_FLASHLIGHT, test_flashlight_start),
    RROW(44, T_LED, test_led_start),
    RROW(3, T_KEY, test_key_start),
    RROW(6, T_FCAM, test_fcamera_start),
    RROW(49, T_FACAM, test_facamera_start),
    RROW(7, T_BCAM, test_bcamera_start),
    RROW(50, T_ACAM, test_acamera_start),
    RROW(8, "- 闪光灯", test_bcamera_start),
    RROW(9, T_MAINLOOP, test_mainloopback_start),
    RROW(10, T_ASSISLOOP, test_assisloopback_start),
    RROW(12, T_RECEIVER, test_receiver_start),
    RROW(16, T_CHARGE, test_charge_start),
    RROW(14, T_SDCARD, test_sdcard_start),
    RROW(45, T_EMMC, test_emmc_start),
    RROW(15, T_SIM, test_sim_start),
    RROW(24, T_RTC, test_rtc_start),
    RROW(13, T_HEADSET, test_headset_start),
    RROW(18, T_FM, test_fm_start),
    RROW(35, T_LSENSOR, test_lsensor_start),
    RROW(34, T_GSENSOR, test_gsensor_start),
    RROW(31, T_ASENSOR, test_asensor_start),
    RROW(32, T_MSENSOR, test_msensor_start),
    RROW(36, T_PSENSOR, test_psensor_start),
    RROW(21, T_BT, test_bt_start),
    RROW(22, T_WIFI, test_wifi_start),
    RROW(23, T_GPS, test_gps_start),
    RROW(46, T_SOUNDTRIGGER, test_soundtrigger_start),
    RROW(41, T_FINGER, test_fingersor_start),
    RROW(26, T_TEL, test_tel_start),
    RROW(25, T_OTG, test_otg_start),
    RROW(27, T_NFC, test_nfc_start),
    RROW(51, T_CALI_ACC, cali_asensor_start),
    RROW(52, T_CALI_GYRO, cali_gsensor_start),
    RROW(53, T_CALI_MAG, cali_msensor_start),
    RROW(54, T_CALI_PROX_MANUAL, cali_prosensor_start),
    RROW(54, T_CALI_PROX_AUTO, cali_auto_prosensor_start),
};

// Static storage starts out zeroed, so each list already reads as empty before anything is built.
menu_lists_state g_menu_lists;

namespace {

// Appends the supported rows of `src[first..last]` to `out`, logging each.
void filter_rows(const menu_info* src, int first, int last, menu_info* out,
                 const char* what) {
  // Writing starts at out[0] and no terminator is added after the last row. The caller must clear
  // `out` first, so that the untouched rows behind the copied ones serve as the end mark.
  int n = 0;
  // The second condition keeps writes inside the 64-row destination. The longest source has 30
  // rows, so at least 34 null rows stay behind the copied ones.
  for (int i = first; i <= last && n < MENU_LIST_MAX; i++) {
    // An unsupported row leaves no gap: if id 1 is off and ids 0 and 2 are on, the row of id 2
    // lands in out[1]. A position in a filtered list is therefore neither a source index nor a
    // case id.
    if (test_case_support(src[i].id & 0xff) == 0) continue;
    // The copy shares the title pointer with the source table, whose titles are string literals,
    // so the lists own no memory and can be cleared with memset.
    out[n] = src[i];
    // The number logged is the position in the new list, so this has to come before n is advanced.
    LOGD_AS("config_supported_item", "%s test supported: [%d]:%s\n", what, n,
            out[n].title);
    n++;
  }
}

}  // namespace

// The answer comes straight from g_config at the time of the call, so the configuration has to be
// loaded before the lists are built from it.
uint8_t test_case_support(unsigned id) {
  // The parameter is unsigned, so a negative number passed in turns into a very large one and is
  // refused by this same test.
  if (id >= CASE_SUPPORT_ENTRIES) return 0;
  return g_config.case_support_table[id].flag;
}

// The table itself is searched, so a new row in menu_not_auto_test is recognised with no change
// here. Ids 51, 52 and 54 also have rows in menu_auto_test, so a 1 does not mean that the id is
// absent from the automatic table. `id` is compared unmasked and must already be the low byte.
int is_spot_test_id(unsigned id) {
  for (int i = 0; i < MENU_NOT_AUTO_TEST_ROWS; i++)
    if ((menu_not_auto_test[i].id & 0xff) == id) return 1;
  return 0;
}

// The lists are a snapshot of the support table; after a change to g_config this has to run again.
// With every case supported they hold 30, 29 and 9 rows. The three result lists are left as they
// are.
void config_supported_item(void) {
  LOGD("%s: config supported test items\n", __func__);
  // Without clearing, a shorter list would keep the tail of the previous one: going from 30 rows
  // to 28 would leave old rows 28 and 29 in place, and they would still be counted and shown.
  memset(g_menu_lists.phone_test_list, 0, sizeof(g_menu_lists.phone_test_list));
  memset(g_menu_lists.pcba_test_list, 0, sizeof(g_menu_lists.pcba_test_list));
  memset(g_menu_lists.suggest_test_list, 0,
         sizeof(g_menu_lists.suggest_test_list));
  filter_rows(menu_phone_test, 0, MENU_PHONE_TEST_ROWS - 1,
              g_menu_lists.phone_test_list, "phone");
  // The display test is not offered for the PCBA.
  filter_rows(menu_phone_test, 1, MENU_PHONE_TEST_ROWS - 1,
              g_menu_lists.pcba_test_list, "PCBA");
  filter_rows(menu_not_auto_test, 0, MENU_NOT_AUTO_TEST_ROWS - 1,
              g_menu_lists.suggest_test_list, "suggest");
}

// Lists and texts are cleared together because the result lists' titles point into
// result_rows[].text; clearing the texts alone would leave rows with blank titles. The id, title
// and function of the result rows are kept.
void menu_lists_reset(void) {
  memset(&g_menu_lists, 0, sizeof(g_menu_lists));
  for (result_row& row : result_rows) memset(row.text, 0, sizeof(row.text));
}

// The bound is tested before the row is read, so a table without a null row is handled too:
// menu_root with a `max` of 11 gives 11.
int menu_list_count(const menu_info* rows, int max) {
  int n = 0;
  while (n < max && rows[n].func != nullptr) n++;
  return n;
}

// Several tables may start the same function, and the search order then decides. test_vb_bl_start
// is found in the automatic table, giving T_VB_BL; the separate vibration and backlight titles are
// never returned because result_rows is not searched. The returned text is a literal and must not
// be freed.
const char* case_title_of(test_start_fn fn) {
  struct table {
    const menu_info* rows;
    int count;
  };
  // The tables differ in length and have no end row, so each pointer is paired with its row count.
  // A new table has to be added here to be searched.
  static const table tables[] = {
      {menu_root, MENU_ROOT_ROWS},
      {menu_auto_test, MENU_AUTO_TEST_ROWS},
      {menu_phone_test, MENU_PHONE_TEST_ROWS},
      {menu_not_auto_test, MENU_NOT_AUTO_TEST_ROWS},
      {menu_phone_info_testmenu, MENU_PHONE_INFO_ROWS},
      {multi_test_item, MULTI_TEST_ROWS},
  };
  for (const table& t : tables)
    for (int i = 0; i < t.count; i++)
      if (t.rows[i].func == fn) return t.rows[i].title;
  return "";
}
