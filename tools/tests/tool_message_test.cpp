/*
 * Tests the message record format, the naming of message files and the sink that counts, prints
 * and stores messages. Records are built with AppendRecord and read back with ParseRecords, and
 * the last test uses AppendRecord again to work out the bytes the sink must leave in its file.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include <unistd.h>

#include "toolmsg/tool_message.h"
#include "tools/common/message_sink.h"

using toolmsg::ParseRecords;

TEST(MessageFile, RecordLayout) {
  std::string bytes;
  toolmsg::AppendRecord(bytes, 12, -1, 2, "ab");
  // The literal is split because the escape \x02 would otherwise take a and b as further hex
  // digits. The length is given since the zeros inside would end a plain C string: 4 + 4 + 1 + 2
  // bytes of text + 1 final zero = 12.
  EXPECT_EQ(bytes, std::string("\x0c\0\0\0\xff\xff\xff\xff\x02"
                               "ab\0",
                               12));
  std::string empty;
  toolmsg::AppendRecord(empty, 0, 0, 1, "");
  EXPECT_EQ(empty.size(), 10u);
}

TEST(MessageFile, ParseRoundTripAndCutRecords) {
  std::string bytes;
  toolmsg::AppendRecord(bytes, 1, 2, 1, "first");
  toolmsg::AppendRecord(bytes, -1, 0, 2, "");
  toolmsg::AppendRecord(bytes, 7, 8, 0, "\xd0\xb6 three");
  bool truncated = true;
  auto records = ParseRecords(bytes, &truncated);
  ASSERT_EQ(records.size(), 3u);
  EXPECT_FALSE(truncated);
  EXPECT_EQ(records[0].line, 1);
  EXPECT_EQ(records[0].column, 2);
  EXPECT_EQ(records[0].kind, 1);
  EXPECT_EQ(records[0].text, "first");
  EXPECT_EQ(records[1].line, -1);
  EXPECT_EQ(records[1].text, "");
  EXPECT_EQ(records[2].text, "\xd0\xb6 three");
  // Every cut inside the last record drops just that record.
  const std::size_t lastStart = bytes.size() - (9 + 9);
  // The last record has 18 bytes: 9 before the text, 8 of text and the final zero. A cut at
  // lastStart itself would leave two whole records and no truncation, so the loop starts one byte
  // later.
  for (std::size_t cut = lastStart + 1; cut < bytes.size(); ++cut) {
    auto partial = ParseRecords(std::string_view(bytes).substr(0, cut), &truncated);
    EXPECT_EQ(partial.size(), 2u) << cut;
    EXPECT_TRUE(truncated) << cut;
  }
  // The loop left truncated true, so this also shows that ParseRecords resets it.
  EXPECT_TRUE(ParseRecords("", &truncated).empty());
  EXPECT_FALSE(truncated);
}

// A dot counts as the start of an extension in the last path part only, and just the last such dot
// does.
TEST(MessageFile, NameFromPath) {
  const struct {
    const char* path;
    const char* name;
  } cases[] = {{"prog.asm", "prog.err"},   {"dir.x/prog", "dir.x/prog.err"}, {"prog", "prog.err"},      {"", ".err"},
               {"a/b.c.asm", "a/b.c.err"}, {"out.esi", "out.err"},           {"/p/q.d/", "/p/q.d/.err"}};
  for (const auto& c : cases) EXPECT_EQ(toolmsg::MessageFileName(c.path), c.name) << c.path;
}

TEST(MessageSink, FileThatCannotBeCreatedStillCountsAndPrints) {
  char* buf = nullptr;
  std::size_t size = 0;
  std::FILE* console = open_memstream(&buf, &size);
  {
    toolmsg::CToolMessageSink sink(console);
    EXPECT_FALSE(sink.Open("/nowhere/at/all/x.err"));
    sink.Error(1, 3, 4, "e");
    sink.Warning(2, 0, 0, "w");
    EXPECT_EQ(sink.ErrorCount(), 1u);
    EXPECT_EQ(sink.WarningCount(), 1u);
    sink.Close();
    EXPECT_EQ(sink.ErrorCount(), 0u);
  }
  // buf and size are good to read only after the stream is flushed or closed.
  std::fclose(console);
  EXPECT_EQ(std::string(buf, size), "Error at [3, 4] : e\nWarning : w\n");
  std::free(buf);
}

TEST(MessageSink, RecordsSurviveTheFileBeingRemovedWhileOpen) {
  namespace fs = std::filesystem;
  const fs::path name = fs::temp_directory_path() / ("sink_" + std::to_string(getpid()) + ".err");
  {
    toolmsg::CToolMessageSink sink(nullptr);
    ASSERT_TRUE(sink.Open(name.string()));
    sink.Error(1, 0, 0, "before");
    fs::remove(name);
    sink.Warning(2, 5, 6, "after");
  }
  // The sink is destroyed by now, and the file must be back under its name with the record sent
  // before the removal as well.
  std::ifstream in(name, std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::string expected;
  toolmsg::AppendRecord(expected, 0, 0, 1, "before");
  toolmsg::AppendRecord(expected, 5, 6, 2, "after");
  EXPECT_EQ(bytes, expected);
  fs::remove(name);
}
