// The built program carries the manifest in the section the loader reads,
// with the bytes of the target it was built for.
#include <gtest/gtest.h>

#include <vector>

#include "elf_imports.h"
#include "manifest_bytes.h"

TEST(Manifest, TheProgramCarriesItsManifestSection) {
  std::vector<uint8_t> section;
  ASSERT_TRUE(
      elf_section_bytes(PRODUCTION_BIN, ".trusty_app.manifest", &section));
  EXPECT_EQ(section,
            std::vector<uint8_t>(kManifestBytes,
                                 kManifestBytes + sizeof(kManifestBytes)));
}
