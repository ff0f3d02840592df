# Configuration file, test-case tables, menus and result store of the
# factory test program.
add_library(dorvanta_core STATIC
  config_file.cpp
  case_tables.cpp
  menu_record.cpp
  result_store.cpp
  result_pages.cpp
  menu_keys.cpp
  menu_draw.cpp
  menu_loops.cpp
  input_thread.cpp
  ui_init.cpp
  touch_keys.cpp
  items_not_built.cpp
  not_built_screen.cpp)

# Display, touch, key and output-device test items.
target_sources(dorvanta_core PRIVATE
  test_worker.cpp
  touch_panel_device.cpp
  output_devices.cpp
  item_lcd.cpp
  item_touch_panel.cpp
  item_multi_touch.cpp
  item_keys.cpp
  item_vibrator_backlight.cpp
  item_led.cpp
  item_flashlight.cpp)

# The audio items: loopbacks, receiver and headset.
target_sources(dorvanta_core PRIVATE
  item_loopback.cpp
  item_receiver.cpp
  item_headset.cpp)

# The camera previews.
target_sources(dorvanta_core PRIVATE item_camera.cpp)

# Storage, USB, clock, charging and radio test items.
target_sources(dorvanta_core PRIVATE
  item_nodes.cpp
  item_otg_rtc.cpp
  item_charge.cpp
  item_storage.cpp
  item_fingerprint.cpp
  item_fm.cpp
  item_nfc.cpp)

# The voice wake-up test.
target_sources(dorvanta_core PRIVATE item_soundtrigger.cpp)

# The phone-information pages, the SIM and telephony tests and the two
# automatic series.
target_sources(dorvanta_core PRIVATE
  phase_check.cpp
  phone_mac.cpp
  phone_info_items.cpp
  item_phone_info.cpp
  item_sim_tel.cpp
  auto_series.cpp)
target_include_directories(dorvanta_core PUBLIC ${CMAKE_CURRENT_SOURCE_DIR})
target_link_libraries(dorvanta_core PUBLIC dorvanta_ui_common dorvanta_eng phone_platform android_log ${CMAKE_DL_LIBS})

phone_test(dorvanta_tables_test
  SOURCES tests/config_file_test.cpp tests/case_tables_test.cpp tests/result_store_test.cpp tests/menu_keys_test.cpp
  LIBS dorvanta_core phone_scratch_root)

# Touch virtual keys over the simulated input devices.
phone_test(dorvanta_touch_keys_test
  SOURCES tests/touch_keys_test.cpp
  LIBS dorvanta_core phone_devices_sim phone_scratch_root THREADS)

# The text UI, menus and button waits on an in-memory display.
phone_test(dorvanta_text_ui_test
  SOURCES tests/text_ui_test.cpp tests/button_wait_test.cpp tests/menu_loops_test.cpp
  LIBS dorvanta_core graphics_memory_backend phone_scratch_root THREADS)
target_include_directories(dorvanta_text_ui_test PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/common/tests)

# The whole UI on a simulated framebuffer and simulated input devices.
phone_test(dorvanta_ui_integration_test
  SOURCES tests/ui_integration_test.cpp
  LIBS dorvanta_core graphics_memory_backend phone_devices_sim phone_scratch_root THREADS)
target_include_directories(dorvanta_ui_integration_test PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/common/tests)

# The sample configuration of the simulated phone: the layout (with its
# factory piece) lays it into a fresh folder of the build tree, then the
# test reads it.
set(_sample_root ${CMAKE_BINARY_DIR}/factory-sample-root)
add_test(NAME factory_sample_layout
  COMMAND sh -c "rm -rf '${_sample_root}' && bash '${PROJECT_SOURCE_DIR}/sim/lay-out-phone.sh' '${_sample_root}'")
set_tests_properties(factory_sample_layout PROPERTIES FIXTURES_SETUP factory_sample TIMEOUT 60)
add_executable(dorvanta_sample_config_test tests/sample_config_test.cpp)
target_link_libraries(dorvanta_sample_config_test PRIVATE dorvanta_core GTest::gtest GTest::gtest_main)
gtest_discover_tests(dorvanta_sample_config_test DISCOVERY_TIMEOUT 60
  PROPERTIES TIMEOUT 120 FIXTURES_REQUIRED factory_sample
  ENVIRONMENT FACTORY_SAMPLE_ROOT=${_sample_root})

# ui_init without any display or input device.
phone_test(dorvanta_ui_headless_test
  SOURCES tests/ui_headless_test.cpp
  LIBS dorvanta_core phone_scratch_root)

# The display, touch, key and output-device items on a simulated phone
# (memory display, simulated key and touch devices read by the input thread).
add_library(dorvanta_item_phone STATIC tests/item_phone.cpp)
target_include_directories(dorvanta_item_phone PUBLIC
  ${CMAKE_CURRENT_SOURCE_DIR}/tests ${CMAKE_CURRENT_SOURCE_DIR}/common/tests)
target_link_libraries(dorvanta_item_phone PUBLIC dorvanta_core graphics_memory_backend
  phone_devices_sim phone_scratch_root GTest::gtest)

phone_test(dorvanta_display_items_test THREADS
  SOURCES tests/lcd_key_items_test.cpp tests/touch_panel_item_test.cpp
          tests/multi_touch_item_test.cpp
  LIBS dorvanta_item_phone)

phone_test(dorvanta_output_items_test THREADS
  SOURCES tests/output_items_test.cpp
  LIBS dorvanta_item_phone)

# The camera tests against the simulated camera library.
phone_test(dorvanta_camera_items_test THREADS
  SOURCES tests/camera_items_test.cpp
  LIBS dorvanta_item_phone)
target_include_directories(dorvanta_camera_items_test PRIVATE ${PROJECT_SOURCE_DIR}/sim/camera_hal)
target_compile_definitions(dorvanta_camera_items_test PRIVATE
  FAKE_CAMERA_DIR="${CMAKE_BINARY_DIR}/lib/hw")
add_dependencies(dorvanta_camera_items_test fake_cameras)

# The OTG, clock, charging, storage and FM radio tests.
phone_test(dorvanta_board_items_test THREADS
  SOURCES tests/otg_rtc_items_test.cpp tests/charge_item_test.cpp
          tests/storage_items_test.cpp tests/fm_item_test.cpp
  LIBS dorvanta_item_phone)

# The fingerprint test with the fake factory library: a good library, and
# (in a process of its own, as a loaded library stays) a missing library and
# one that lacks a symbol.
phone_test(dorvanta_fingerprint_item_test THREADS
  SOURCES tests/fingerprint_item_test.cpp
  LIBS dorvanta_item_phone)
phone_test(dorvanta_fingerprint_lack_test THREADS
  SOURCES tests/fingerprint_lack_test.cpp
  LIBS dorvanta_item_phone)
foreach(t dorvanta_fingerprint_item_test dorvanta_fingerprint_lack_test)
  target_include_directories(${t} PRIVATE ${PROJECT_SOURCE_DIR}/sim/fingerprint)
  target_compile_definitions(${t} PRIVATE
    FAKE_FACTORYLIB="$<TARGET_FILE:fake_factorylib_full>"
    FAKE_FACTORYLIB_NO_DEADPIXEL="$<TARGET_FILE:fake_factorylib_no_deadpixel>")
  add_dependencies(${t} fake_factorylib_full fake_factorylib_no_deadpixel)
endforeach()

# The voice wake-up test against the simulated DSP, the host mixer and the
# audio pipe's reader.
phone_test(dorvanta_soundtrigger_item_test THREADS
  SOURCES tests/soundtrigger_item_test.cpp
  LIBS dorvanta_item_phone sim_audio_pipe)

# The NFC test against the simulated driver and the fake NFC module.
phone_test(dorvanta_nfc_item_test THREADS
  SOURCES tests/nfc_item_test.cpp
  LIBS dorvanta_item_phone sim_fake_nfc)

# The phone-information pages, the SIM and telephony tests (against the
# fake modem) and the automatic series (with stub items).
phone_test(dorvanta_phone_info_test THREADS
  SOURCES tests/phone_info_test.cpp
  LIBS dorvanta_item_phone)
phone_test(dorvanta_sim_tel_test THREADS
  SOURCES tests/sim_tel_test.cpp
  LIBS dorvanta_item_phone sim_fake_modem)
phone_test(dorvanta_auto_series_test THREADS
  SOURCES tests/auto_series_test.cpp
  LIBS dorvanta_item_phone)
