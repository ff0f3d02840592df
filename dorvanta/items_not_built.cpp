// Rows whose items are not built yet: each shows that on screen and returns
// 0 without storing a verdict. A row's line goes when its item is built.
#include "items_not_built.h"
#include "test_items.h"

#define NOT_BUILT(fn, title)      \
  int fn(void) {                  \
    return item_not_built(title); \
  }

NOT_BUILT(test_lcd_start, "- 屏幕")
NOT_BUILT(test_tp_start, "- 触摸屏")
NOT_BUILT(test_multi_touch_start, "- 多点触摸")
NOT_BUILT(test_key_start, "- 按键")
NOT_BUILT(test_vb_bl_start, "- 震动和背光")
NOT_BUILT(test_fcamera_start, "- 前置摄像头")
NOT_BUILT(test_bcamera_start, "- 后置摄像头")
NOT_BUILT(test_mainloopback_start, "- 回环主路测试")
NOT_BUILT(test_assisloopback_start, "- 回环辅路测试")
NOT_BUILT(test_receiver_start, "- 听筒")
NOT_BUILT(test_headset_start, "- 耳机")
NOT_BUILT(test_sdcard_start, "- 存储卡")
NOT_BUILT(test_sim_start, "- SIM卡")
NOT_BUILT(test_charge_start, "- 充电")
NOT_BUILT(test_fm_start, "- 收音机")
NOT_BUILT(test_rtc_start, "- 实时时钟")
NOT_BUILT(test_otg_start, "- OTG测试")
NOT_BUILT(test_tel_start, "- 电话测试")
NOT_BUILT(test_nfc_start, "- NFC测试")
NOT_BUILT(test_asensor_start, "- 加速度传感器")
NOT_BUILT(test_msensor_start, "- 磁传感器")
NOT_BUILT(test_gsensor_start, "- 陀螺仪传感器")
NOT_BUILT(test_lsensor_start, "- 光距离传感器")
NOT_BUILT(test_psensor_start, "- 压力传感器")
NOT_BUILT(test_fingersor_start, "- 指纹传感器")
NOT_BUILT(test_led_start, "- LED指示灯")
NOT_BUILT(test_emmc_start, "- EMMC")
NOT_BUILT(test_soundtrigger_start, "- 语音唤醒")
NOT_BUILT(test_flashlight_start, "- 手电筒测试")
NOT_BUILT(test_facamera_start, "- 前置辅摄像头")
NOT_BUILT(test_acamera_start, "- 后置辅摄像头")
NOT_BUILT(cali_asensor_start, "- 加速度传感器校准")
NOT_BUILT(cali_gsensor_start, "- 陀螺仪校准")
NOT_BUILT(cali_msensor_start, "- 磁传感器校准")
NOT_BUILT(cali_prosensor_start, "- 距离传感器手动校准")
NOT_BUILT(cali_auto_prosensor_start, "- 距离传感器自动校准")

NOT_BUILT(test_sdcard_pretest, "- 存储卡")
NOT_BUILT(test_sim_pretest, "- SIM卡")

NOT_BUILT(test_cali_info, "- RF CALI测试")
NOT_BUILT(test_version_show, "- 软件版本信息")
NOT_BUILT(test_phone_info_show, "- 手机信息测试")

NOT_BUILT(PCBA_auto_all_test, "- PCBA自动测试")
NOT_BUILT(auto_all_test, "- 整机自动测试")
