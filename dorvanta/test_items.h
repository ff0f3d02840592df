// Start functions of the factory test program's rows. Each takes no
// arguments, draws its own screen, stores its verdict with save_result() and
// returns the ui_handle_button() result that ended it: 1 pass, 2 fail,
// 0 nothing decided; 4 (middle button) or 5 (volume-up) stop a series.
#pragma once

typedef int (*test_start_fn)(void);

// Test items.
int test_lcd_start(void);
int test_tp_start(void);
int test_multi_touch_start(void);
int test_key_start(void);
int test_vb_bl_start(void);
int test_fcamera_start(void);
int test_bcamera_start(void);
int test_mainloopback_start(void);
int test_assisloopback_start(void);
int test_receiver_start(void);
int test_headset_start(void);
int test_sdcard_start(void);
int test_sim_start(void);
int test_charge_start(void);
int test_fm_start(void);
int test_bt_start(void);
int test_wifi_start(void);
int test_gps_start(void);
int test_rtc_start(void);
int test_otg_start(void);
int test_tel_start(void);
int test_nfc_start(void);
int test_asensor_start(void);
int test_msensor_start(void);
int test_gsensor_start(void);
int test_lsensor_start(void);
int test_psensor_start(void);
int test_fingersor_start(void);
int test_led_start(void);
int test_emmc_start(void);
int test_soundtrigger_start(void);
int test_flashlight_start(void);
int test_facamera_start(void);
int test_acamera_start(void);
int cali_asensor_start(void);
int cali_gsensor_start(void);
int cali_msensor_start(void);
int cali_prosensor_start(void);
int cali_auto_prosensor_start(void);

// Pretests of an automatic series: 1 pass, anything else fail.
int test_sdcard_pretest(void);
int test_sim_pretest(void);
int test_wifi_pretest(void);
int test_bt_pretest(void);
int test_gps_pretest(void);

// Phone-information pages.
int test_cali_info(void);
int test_version_show(void);
int test_phone_info_show(void);

// Root rows: the two automatic series, the sub-menu loops and the two power
// actions.
int PCBA_auto_all_test(void);
int auto_all_test(void);
int show_pcba_test_menu(void);
int show_phone_test_menu(void);
int show_suggestion_test_menu(void);
int show_phone_info_menu(void);
int show_pcba_test_result(void);
int show_phone_test_result(void);
int show_suggestion_test_result(void);
int phone_reboot(void);
int phone_shutdown(void);
