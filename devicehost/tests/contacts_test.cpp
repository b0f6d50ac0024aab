#include <gtest/gtest.h>

#include "devicehost/links.h"

namespace {

TEST(ContactWords, MasksAndOpenDrain) {
  EXPECT_EQ(ValToContactOD(0x0F), 0x0F0FF0F0u);
  EXPECT_EQ(dev::ContactToVal(ValToContactOD(0x0F)), 0x0F);
  EXPECT_EQ(ContactFieldMask(3, 1), 0x08080808u);
  EXPECT_EQ(ReleaseContactMasked(0, 2, 2), 0x0C0C0C0Cu);
  // A later driver of a junction keeps the neighbouring pins of the word.
  const std::uint32_t old = ValToContactOD(0xFF);
  const std::uint32_t low = ValToContactOD(0x00);
  const std::uint32_t r = AndContactMasked(old, 4, 1, low >> 4);
  EXPECT_EQ(dev::ContactToVal(r), 0xEF);
  EXPECT_EQ(dev::ContactToVal(AndValToContactODMasked(old, 0, 1, 0)), 0xFE);
}

}  // namespace
