/*
 * Loads an ELF file whole into memory and finds symbol names or section contents through its
 * section headers. The two public functions check the magic bytes, then let the class byte choose
 * the 64-bit or 32-bit instance of a template, so the reading logic is the same for both sizes.
 * Offsets and sizes come from the file itself, so they are checked against the buffer before the
 * data they describe is read.
 */
#include "elf_imports.h"

#include <elf.h>
#include <string.h>

#include <fstream>
#include <iterator>
#include <vector>

namespace {

// The ELF records of one class: 64-bit for the host build, 32-bit for the
// phone's.
struct Elf64Class {
  typedef Elf64_Ehdr Ehdr;
  typedef Elf64_Shdr Shdr;
  typedef Elf64_Sym Sym;
};
struct Elf32Class {
  typedef Elf32_Ehdr Ehdr;
  typedef Elf32_Shdr Shdr;
  typedef Elf32_Sym Sym;
};

template <typename C>
bool undefined_dynamic_symbols(const std::vector<char>& bytes,
                               std::set<std::string>* names) {
  // Compares by subtraction because off + len could wrap round to a small number. With 100 bytes,
  // off 90 and len 20 fail, as 20 > 10.
  auto inside = [&](size_t off, size_t len) {
    return off <= bytes.size() && len <= bytes.size() - off;
  };
  typename C::Ehdr eh;
  if (bytes.size() < sizeof(eh)) return false;
  // Copied out because the byte buffer need not be aligned for the struct.
  memcpy(&eh, bytes.data(), sizeof(eh));
  // The headers are copied below as one array, so the entry size in the file must equal the
  // struct's size.
  if (eh.e_shentsize != sizeof(typename C::Shdr) ||
      !inside(eh.e_shoff, (size_t)eh.e_shnum * sizeof(typename C::Shdr)))
    return false;
  std::vector<typename C::Shdr> sections(eh.e_shnum);
  memcpy(sections.data(), bytes.data() + eh.e_shoff,
         eh.e_shnum * sizeof(typename C::Shdr));

  for (const typename C::Shdr& sh : sections) {
    // For a dynamic symbol table, sh_link is the index of the section that holds its names, so it
    // must be in range before it is used.
    if (sh.sh_type != SHT_DYNSYM || sh.sh_link >= sections.size()) continue;
    const typename C::Shdr& strtab = sections[sh.sh_link];
    if (!inside(sh.sh_offset, sh.sh_size) ||
        !inside(strtab.sh_offset, strtab.sh_size))
      return false;
    for (size_t off = 0; off + sizeof(typename C::Sym) <= sh.sh_size;
         off += sizeof(typename C::Sym)) {
      typename C::Sym sym;
      memcpy(&sym, bytes.data() + sh.sh_offset + off, sizeof(sym));
      // SHN_UNDEF marks a symbol that another object has to supply. Nameless entries, such as the
      // reserved first one, are skipped, as are names that start beyond the string table.
      if (sym.st_shndx != SHN_UNDEF || sym.st_name == 0 ||
          sym.st_name >= strtab.sh_size)
        continue;
      const char* name = bytes.data() + strtab.sh_offset + sym.st_name;
      // The length is bounded by the rest of the string table, so a name without a terminator does
      // not run past it.
      names->insert(
          std::string(name, strnlen(name, strtab.sh_size - sym.st_name)));
    }
    // The first usable table decides: a binary that has one but imports nothing still returns
    // true.
    return true;
  }
  return false;
}

template <typename C>
bool named_section(const std::vector<char>& bytes, const std::string& wanted,
                   std::vector<uint8_t>* out) {
  auto inside = [&](size_t off, size_t len) {
    return off <= bytes.size() && len <= bytes.size() - off;
  };
  typename C::Ehdr eh;
  if (bytes.size() < sizeof(eh)) return false;
  memcpy(&eh, bytes.data(), sizeof(eh));
  // e_shstrndx picks the section holding the section names and is used as an index below. This
  // test also refuses a file with no sections, since 0 >= 0.
  if (eh.e_shentsize != sizeof(typename C::Shdr) ||
      eh.e_shstrndx >= eh.e_shnum ||
      !inside(eh.e_shoff, (size_t)eh.e_shnum * sizeof(typename C::Shdr)))
    return false;
  std::vector<typename C::Shdr> sections(eh.e_shnum);
  memcpy(sections.data(), bytes.data() + eh.e_shoff,
         eh.e_shnum * sizeof(typename C::Shdr));
  const typename C::Shdr& names = sections[eh.e_shstrndx];
  if (!inside(names.sh_offset, names.sh_size)) return false;
  for (const typename C::Shdr& sh : sections) {
    if (sh.sh_name >= names.sh_size) continue;
    const char* name = bytes.data() + names.sh_offset + sh.sh_name;
    if (std::string(name, strnlen(name, names.sh_size - sh.sh_name)) != wanted)
      continue;
    if (!inside(sh.sh_offset, sh.sh_size)) return false;
    out->assign(bytes.begin() + sh.sh_offset,
                bytes.begin() + sh.sh_offset + sh.sh_size);
    return true;
  }
  return false;
}

// A file that cannot be opened gives an empty vector, which is_elf() refuses by its size.
std::vector<char> file_bytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<char>((std::istreambuf_iterator<char>(in)),
                           std::istreambuf_iterator<char>());
}

// Asking for the full EI_NIDENT bytes also lets the callers read the class byte.
bool is_elf(const std::vector<char>& bytes) {
  return bytes.size() >= EI_NIDENT &&
         memcmp(bytes.data(), ELFMAG, SELFMAG) == 0;
}

}  // namespace

bool elf_section_bytes(const std::string& path, const std::string& name,
                       std::vector<uint8_t>* bytes) {
  const std::vector<char> file = file_bytes(path);
  if (!is_elf(file)) return false;
  if (file[EI_CLASS] == ELFCLASS64)
    return named_section<Elf64Class>(file, name, bytes);
  if (file[EI_CLASS] == ELFCLASS32)
    return named_section<Elf32Class>(file, name, bytes);
  return false;
}

bool elf_imported_symbols(const std::string& path,
                          std::set<std::string>* names) {
  const std::vector<char> bytes = file_bytes(path);
  if (!is_elf(bytes)) return false;
  if (bytes[EI_CLASS] == ELFCLASS64)
    return undefined_dynamic_symbols<Elf64Class>(bytes, names);
  if (bytes[EI_CLASS] == ELFCLASS32)
    return undefined_dynamic_symbols<Elf32Class>(bytes, names);
  return false;
}
