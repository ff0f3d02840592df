// Throw-away folders of the tests: made under $TMPDIR (or /tmp), removed with
// everything in them (links are removed, never followed).
#pragma once

#include <string>

// A fresh folder "<tmp>/<stem>.XXXXXX", resolved; throws when none can be
// made.
std::string make_temp_folder(const char* stem);

// Removes `dir` and everything in it.
void remove_tree(const std::string& dir);
