// Lays the system FreeType library and CJK font into a scratch phone root,
// as the simulated phone's layout links them.
#pragma once

#include "scratch_root.h"

#include <sys/stat.h>
#include <unistd.h>
#include <string>

inline bool link_fonts(const ScratchRoot& root, bool library = true,
                       bool font = true) {
  mkdir(root.host("/system").c_str(), 0755);
  mkdir(root.host("/system/lib").c_str(), 0755);
  mkdir(root.host("/system/fonts").c_str(), 0755);
  bool ok = true;
  if (library)
    ok &= symlink(PHONE_TEST_FREETYPE_LIBRARY,
                  root.host("/system/lib/libft2.so").c_str()) == 0;
  if (font)
    ok &= symlink(PHONE_TEST_CJK_FONT,
                  root.host("/system/fonts/NotoSansCJK-Regular.ttc").c_str()) ==
          0;
  return ok;
}
