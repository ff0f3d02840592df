// Reads what the checks need of an ELF binary, 64-bit (the host's) or
// 32-bit (the phone's): the functions it imports (its undefined dynamic
// symbols) and the bytes of a named section.
#pragma once

#include <stdint.h>

#include <set>
#include <string>
#include <vector>

// Fills `names` and returns true, or returns false when `path` is no readable
// 64-bit or 32-bit ELF file with a dynamic symbol table.
bool elf_imported_symbols(const std::string& path,
                          std::set<std::string>* names);

// Fills `bytes` with the contents of the section called `name` and returns
// true, or returns false when `path` is no readable ELF file with it.
bool elf_section_bytes(const std::string& path, const std::string& name,
                       std::vector<uint8_t>* bytes);
