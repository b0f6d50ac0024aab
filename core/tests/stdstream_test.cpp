/*
 * Checks the file stream wrapper: typed binary writes and reads, seeking, and reading text in
 * pieces of limited length. Failures come back as false or EOF rather than as exceptions.
 */
#include "core/stdstream.h"

#include <gtest/gtest.h>

#include "core/tests/test_util.h"

using core::CSeekMode;
using core::CStdStream;

TEST(StdStream, TypedWritesAreLittleEndianAndReadBack) {
  TempDir dir;
  CStdStream out(dir.File("b.bin"), "wb");
  ASSERT_TRUE(out.IsOpen());
  EXPECT_TRUE(out.Write(0x04030201u));
  EXPECT_FALSE(out.Write("x", 0));
  // Only the low byte is written: 0x1FF becomes 0xFF, the fifth byte of the file.
  EXPECT_TRUE(out.PutByte(0x1FF));
  EXPECT_EQ(out.Tell(), 5);
  EXPECT_TRUE(out.Close());
  EXPECT_FALSE(out.Close());
  EXPECT_EQ(dir.Read("b.bin"), std::string("\x01\x02\x03\x04\xFF", 5));

  CStdStream in(dir.File("b.bin"), "rb");
  uint32_t v = 0;
  EXPECT_TRUE(in.Read(&v));
  EXPECT_EQ(v, 0x04030201u);
  EXPECT_EQ(in.Size(), 5);
  EXPECT_EQ(in.GetByte(), 0xFF);
  EXPECT_EQ(in.GetByte(), EOF);
  EXPECT_FALSE(static_cast<bool>(in));
  EXPECT_FALSE(in.Read(&v));
  // Seeking works again after the end was hit; two back from size 5 is offset 3, which holds 0x04.
  EXPECT_TRUE(in.Seek(-2, CSeekMode::smFromEnd));
  EXPECT_EQ(in.GetByte(), 0x04);
  EXPECT_FALSE(CStdStream(dir.File("none"), "rb").IsOpen());
}

TEST(StdStream, SmallLines) {
  TempDir dir;
  std::string longLine(300, 'L');
  std::string exact(255, 'E');
  dir.Write("t.txt", "abc\nde\r\n\n" + longLine + "\n" + exact + "\nlast");
  CStdStream in(dir.File("t.txt"), "rb");
  EXPECT_EQ(in.GetSmallLine(), "abc");
  EXPECT_EQ(in.GetSmallLine(), "de");
  EXPECT_EQ(in.GetSmallLine(), "");
  // A piece holds at most 255 characters, so the 300-character line comes back as 255 + 45.
  EXPECT_EQ(in.GetSmallLine(), std::string(255, 'L'));
  EXPECT_EQ(in.GetSmallLine(), std::string(45, 'L'));
  // A line of exactly 255 takes its line end with it, so no empty piece follows.
  EXPECT_EQ(in.GetSmallLine(), exact);
  EXPECT_EQ(in.GetSmallLine(), "last");
  EXPECT_EQ(in.GetSmallLine(), "");
}
