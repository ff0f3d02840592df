// Finds code that writes to the file system without the phone root's
// helpers (platform/root_files.h, platform/file_create.h): open and its
// relatives with a flag that may write, fopen with a writing mode, an
// output file stream, and every call that creates, removes, renames, links
// or changes a file (rename, unlink, mkdir, symlink, chmod, truncate, bind,
// ...). Such a call follows links out of the root; the helpers never do.
// A call that must write outside the root on purpose says why in a comment
// that starts with "host-write:", on its line or the line before.
#pragma once

#include <string>
#include <vector>

#include "path_literal_scan.h"

// Scans one source text (comments are ignored).
std::vector<PathLiteralHit> scan_write_calls(const std::string& source);

// The sources whose writes must stay beneath the root: the product code,
// the fakes and tools of sim/, and the platform's stand-ins, but for the
// helpers themselves and every tests/, testing/, bench/ or fuzz/ folder.
std::vector<std::string> writing_sources(const std::string& top);
