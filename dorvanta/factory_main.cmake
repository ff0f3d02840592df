# Modem AT channels, the engineering-module channel and (with the menus and
# the UI) the program itself.
add_library(dorvanta_modem STATIC
  at_channel.cpp
  at_line_reader.cpp
  at_tokenizer.cpp
  modem_init.cpp
  daemon_senders.cpp)
target_include_directories(dorvanta_modem PUBLIC ${CMAKE_CURRENT_SOURCE_DIR})
target_link_libraries(dorvanta_modem PUBLIC phone_platform android_log android_cutils Threads::Threads)

add_library(dorvanta_eng STATIC
  eng_loader.cpp
  eng_channel.cpp)
target_include_directories(dorvanta_eng PUBLIC ${CMAKE_CURRENT_SOURCE_DIR})
target_link_libraries(dorvanta_eng PUBLIC dorvanta_modem ${CMAKE_DL_LIBS})

add_subdirectory(tests/eng_fixtures)

phone_test(dorvanta_modem_test
  SOURCES tests/at_exchange_test.cpp tests/at_tokenizer_test.cpp tests/modem_init_test.cpp
          tests/daemon_senders_test.cpp
  LIBS dorvanta_modem sim_fake_modem sim_socket_peers phone_scratch_root THREADS)

phone_test(dorvanta_eng_test
  SOURCES tests/eng_channel_test.cpp
  LIBS dorvanta_eng sim_fake_modem phone_scratch_root THREADS)
target_compile_definitions(dorvanta_eng_test PRIVATE
  ENG_FIXTURE_DIR="$<TARGET_FILE_DIR:eng_fixture_cmd>"
  ENG_DEMO_MODULE="$<TARGET_FILE:npi_demo>")
add_dependencies(dorvanta_eng_test eng_fixtures npi_demo)

# The power actions are rows of the root menu table.
target_sources(dorvanta_core PRIVATE power_actions.cpp)

# Start-up steps of the program.
add_library(dorvanta_startup STATIC
  startup_cmdline.cpp
  startup_modem_control.cpp
  startup_log_capture.cpp
  startup_tel_feedback.cpp
  startup_result_files.cpp)
target_include_directories(dorvanta_startup PUBLIC ${CMAKE_CURRENT_SOURCE_DIR})
target_link_libraries(dorvanta_startup PUBLIC dorvanta_core dorvanta_modem)

phone_test(dorvanta_startup_test
  SOURCES tests/startup_cmdline_test.cpp tests/modem_control_test.cpp tests/power_actions_test.cpp
          tests/log_capture_test.cpp tests/result_files_test.cpp tests/root_writes_test.cpp
          tests/kill_during_write_test.cpp
  LIBS dorvanta_startup sim_socket_peers phone_scratch_root THREADS)

# The program.
if(ANDROID)
  set(_run_end run_end_phone.cpp)
else()
  set(_run_end run_end_host.cpp)
endif()
add_executable(dorvanta main.cpp ${_run_end})
target_link_libraries(dorvanta PRIVATE dorvanta_startup dorvanta_eng dorvanta_core)
phone_deliverable(dorvanta)

# The program as a child process on a scratch phone.
phone_test(dorvanta_program_test PROGRAMS
  SOURCES tests/program_run_test.cpp
  LIBS sim_fake_modem sim_socket_peers phone_devices_sim phone_scratch_root THREADS)
target_compile_definitions(dorvanta_program_test PRIVATE DORVANTA_BIN="$<TARGET_FILE:dorvanta>")
add_dependencies(dorvanta_program_test dorvanta)

# The audio items against an in-process engineering module, the fake modem
# and the audio pipe's reader.
phone_test(dorvanta_audio_items_test THREADS
  SOURCES tests/audio_items_test.cpp
  LIBS dorvanta_item_phone sim_fake_modem sim_audio_pipe)
