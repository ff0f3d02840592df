// Reads the names of the functions an ELF binary imports (its undefined
// dynamic symbols).
#pragma once

#include <set>
#include <string>

// Fills `names` and returns true, or returns false when `path` is no readable
// 64-bit ELF file with a dynamic symbol table.
bool elf_imported_symbols(const std::string& path,
                          std::set<std::string>* names);
