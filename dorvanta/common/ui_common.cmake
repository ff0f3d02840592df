# The key queue and text-UI pieces shared by both test programs.
add_library(dorvanta_ui_common STATIC
  ui_geometry.cpp
  key_queue.cpp
  text_ui.cpp
  button_wait.cpp)
target_include_directories(dorvanta_ui_common PUBLIC ${CMAKE_CURRENT_SOURCE_DIR}/..)
target_link_libraries(dorvanta_ui_common PUBLIC dorvanta_common phone_platform android_log
  Threads::Threads)

phone_test(dorvanta_key_queue_test
  SOURCES tests/key_queue_test.cpp
  LIBS dorvanta_ui_common THREADS)
