# The key queue and text-UI pieces shared by both test programs.
add_library(dorvanta_ui_common STATIC
  ui_geometry.cpp)
target_include_directories(dorvanta_ui_common PUBLIC ${CMAKE_CURRENT_SOURCE_DIR}/..)
target_link_libraries(dorvanta_ui_common PUBLIC phone_platform android_log Threads::Threads)
