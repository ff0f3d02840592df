/*
 * Checks which functions the built binaries import, using the ELF reader and the list of forbidden
 * names. One test runs over the deliverables, and two more show that the check finds a violation
 * and refuses files it cannot read.
 */
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "elf_imports.h"
#include "forbidden_imports.h"

namespace {

std::vector<std::string> forbidden_in(const std::string& binary) {
  std::set<std::string> imports;
  // An unreadable binary must fail the test here, or its empty import set would pass as having no
  // hits.
  EXPECT_TRUE(elf_imported_symbols(binary, &imports)) << binary;
  std::vector<std::string> hits;
  for (const std::string& name : imports)
    if (forbidden_imports().count(name)) hits.push_back(name);
  return hits;
}

std::vector<std::string> deliverables() {
  std::vector<std::string> paths;
  std::ifstream list(PHONE_DELIVERABLE_LIST);
  for (std::string line; std::getline(list, line);)
    if (!line.empty()) paths.push_back(line);
  paths.push_back(PHONE_PLATFORM_PROBE);
  return paths;
}

TEST(BinaryImports, NoDeliverableRunsCommandsSignalsModulesMountsOrReboots) {
  for (const std::string& binary : deliverables())
    EXPECT_EQ(forbidden_in(binary), std::vector<std::string>{}) << binary;
}

TEST(BinaryImports, TheCheckSeesAViolation) {
  // The hits come out of a std::set, so they are in alphabetical order.
  EXPECT_EQ(forbidden_in(PHONE_IMPORT_FIXTURE),
            (std::vector<std::string>{"kill", "system"}));
}

TEST(BinaryImports, NonElfFilesAreRejected) {
  std::set<std::string> imports;
  EXPECT_FALSE(elf_imported_symbols(PHONE_DELIVERABLE_LIST, &imports));
  EXPECT_FALSE(elf_imported_symbols("/nonexistent", &imports));
}

}  // namespace
