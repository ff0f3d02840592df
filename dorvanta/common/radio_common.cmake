# The radio pieces both test programs build in: the Bluetooth stack's OS
# callouts, the GPS module's thread-creation callback and the Wi-Fi
# supplicant control.
add_library(dorvanta_radio_common STATIC
  bt_callouts.cpp
  gps_thread.cpp
  wifi_files.cpp
  wifi_service.cpp
  wifi_connection.cpp
  wifi_bringup.cpp)
target_include_directories(dorvanta_radio_common PUBLIC ${CMAKE_CURRENT_SOURCE_DIR}/..)
target_link_libraries(dorvanta_radio_common PUBLIC dorvanta_common phone_hardware phone_wpa_ctrl
  phone_platform android_log Threads::Threads)

phone_test(dorvanta_radio_common_test
  SOURCES tests/bt_callouts_test.cpp tests/gps_thread_test.cpp tests/wifi_files_test.cpp
          tests/wifi_service_test.cpp tests/wifi_connection_test.cpp
  LIBS dorvanta_radio_common sim_fake_supplicant phone_scratch_root
  THREADS)
target_include_directories(dorvanta_radio_common_test PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/../tests)
