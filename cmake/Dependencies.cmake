# Debian packages the build links against (scripts/install-deps.sh installs them).
find_package(GTest REQUIRED)
find_package(benchmark REQUIRED)
find_package(Threads REQUIRED)

# Debian's android-liblog and android-libcutils live outside the loader path;
# importing them by full path makes CMake give every user a runpath to them.
if(CMAKE_LIBRARY_ARCHITECTURE)
  set(PHONE_ANDROID_LIBDIR /usr/lib/${CMAKE_LIBRARY_ARCHITECTURE}/android)
else()
  set(PHONE_ANDROID_LIBDIR /usr/lib/x86_64-linux-gnu/android)
endif()
set(PHONE_ANDROID_INCDIR /usr/include/android)

add_library(android_log SHARED IMPORTED GLOBAL)
set_target_properties(android_log PROPERTIES
  IMPORTED_LOCATION ${PHONE_ANDROID_LIBDIR}/liblog.so.0
  INTERFACE_INCLUDE_DIRECTORIES ${PHONE_ANDROID_INCDIR})

add_library(android_cutils SHARED IMPORTED GLOBAL)
set_target_properties(android_cutils PROPERTIES
  IMPORTED_LOCATION ${PHONE_ANDROID_LIBDIR}/libcutils.so.0
  INTERFACE_INCLUDE_DIRECTORIES ${PHONE_ANDROID_INCDIR})

add_link_options(-Wl,--enable-new-dtags)
