#include "elf_imports.h"

#include <elf.h>
#include <string.h>

#include <fstream>
#include <iterator>
#include <vector>

bool elf_imported_symbols(const std::string& path,
                          std::set<std::string>* names) {
  std::ifstream in(path, std::ios::binary);
  std::vector<char> bytes((std::istreambuf_iterator<char>(in)),
                          std::istreambuf_iterator<char>());
  if (bytes.size() < sizeof(Elf64_Ehdr) ||
      memcmp(bytes.data(), ELFMAG, SELFMAG) != 0 ||
      bytes[EI_CLASS] != ELFCLASS64)
    return false;

  auto inside = [&](size_t off, size_t len) {
    return off <= bytes.size() && len <= bytes.size() - off;
  };
  Elf64_Ehdr eh;
  memcpy(&eh, bytes.data(), sizeof(eh));
  if (eh.e_shentsize != sizeof(Elf64_Shdr) ||
      !inside(eh.e_shoff, (size_t)eh.e_shnum * sizeof(Elf64_Shdr)))
    return false;
  std::vector<Elf64_Shdr> sections(eh.e_shnum);
  memcpy(sections.data(), bytes.data() + eh.e_shoff,
         eh.e_shnum * sizeof(Elf64_Shdr));

  for (const Elf64_Shdr& sh : sections) {
    if (sh.sh_type != SHT_DYNSYM || sh.sh_link >= sections.size()) continue;
    const Elf64_Shdr& strtab = sections[sh.sh_link];
    if (!inside(sh.sh_offset, sh.sh_size) ||
        !inside(strtab.sh_offset, strtab.sh_size))
      return false;
    for (size_t off = 0; off + sizeof(Elf64_Sym) <= sh.sh_size;
         off += sizeof(Elf64_Sym)) {
      Elf64_Sym sym;
      memcpy(&sym, bytes.data() + sh.sh_offset + off, sizeof(sym));
      if (sym.st_shndx != SHN_UNDEF || sym.st_name == 0 ||
          sym.st_name >= strtab.sh_size)
        continue;
      const char* name = bytes.data() + strtab.sh_offset + sym.st_name;
      names->insert(
          std::string(name, strnlen(name, strtab.sh_size - sym.st_name)));
    }
    return true;
  }
  return false;
}
