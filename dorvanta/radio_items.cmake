# The radio test items: Bluetooth (case 21), Wi-Fi (22) and GPS (23), with
# their pretests.
target_sources(dorvanta_core PRIVATE
  bt_scan.cpp
  bt_test.cpp
  gps_engine.cpp
  gps_test.cpp
  wifi_scan.cpp
  wifi_test.cpp)
target_link_libraries(dorvanta_core PUBLIC dorvanta_radio_common dorvanta_modem phone_power)

phone_test(dorvanta_radio_items_test
  SOURCES tests/bt_item_test.cpp tests/gps_item_test.cpp tests/wifi_item_test.cpp
  LIBS dorvanta_core graphics_memory_backend sim_fake_bluetooth sim_fake_gps
       sim_fake_supplicant phone_scratch_root
  THREADS)
target_include_directories(dorvanta_radio_items_test PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/common/tests)

