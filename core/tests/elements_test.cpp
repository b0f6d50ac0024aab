/*
 * Tests raw memory blocks, simple texts and small linked containers whose memory the caller
 * manages by hand. The block functions may return another address and leave the count of used
 * bytes or records to the caller, so the tests store each returned pointer and update their own
 * count after the call. Nodes of the linked lists hook themselves in when constructed, through the
 * address of the head pointer, and Clear sets that pointer back to null.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "core/elements.h"
#include "core/simple.h"

using core::AddElements;
using core::CSimpleQueue;
using core::CSimpleStack;
using core::CSimpleString;
using core::CStack;
using core::CutElements;
using core::DelElements;
using core::InsElements;
using core::VAddElementsByOfs;
using core::VCutElementsByOfs;
using core::VInsElementsByOfs;
using core::VNewElementsByOfs;

namespace {

// Copies the block out as 4-byte records so that whole contents compare at once. With no records
// memcpy is skipped, as the vector's data pointer may then be null.
std::vector<uint32_t> Records(const void* block, size_t count) {
  std::vector<uint32_t> v(count);
  if (count) std::memcpy(v.data(), block, count * 4);
  return v;
}

TEST(ElementBlocks, AppendCutAndInsertKeepRecordOrder) {
  void* block = VAddElementsByOfs(nullptr, 0, 4);  // null block, nothing in use
  uint32_t first = 7;
  std::memcpy(block, &first, 4);
  EXPECT_EQ(Records(block, 1), std::vector<uint32_t>{7});

  size_t used = 4;
  // Adds 992 records to the first one, so used ends at 3972 bytes and the block holds 7 to 999.
  for (uint32_t v = 8; v < 1000; ++v) {  // grows many times; earlier records stay
    block = VAddElementsByOfs(block, used, 4);
    std::memcpy(static_cast<char*>(block) + used, &v, 4);
    used += 4;
  }
  std::vector<uint32_t> want;
  for (uint32_t v = 7; v < 1000; ++v) want.push_back(v);
  EXPECT_EQ(Records(block, used / 4), want);

  // Cutting the last record leaves the others.
  block = VCutElementsByOfs(block, used, used - 4, 4, 4);
  // Lowered only after the call, which needs the size from before the cut.
  used -= 4;
  want.pop_back();
  EXPECT_EQ(Records(block, used / 4), want);

  // Cutting in the middle moves the followers down.
  block = VCutElementsByOfs(block, used, 8, 8, 8);
  used -= 8;
  // Offset 8 and 8 bytes mean the records 2 and 3: 7, 8, 9, 10, 11 becomes 7, 8, 11.
  want.erase(want.begin() + 2, want.begin() + 4);
  EXPECT_EQ(Records(block, used / 4), want);

  // Inserting at 0 opens a gap at the start.
  block = VInsElementsByOfs(block, used, 0, 8, 8);
  used += 8;
  const uint32_t gap[2] = {1, 2};
  // The gap is filled before the comparison, since nothing is assumed about the bytes it holds
  // after the insert.
  std::memcpy(block, gap, 8);
  want.insert(want.begin(), {1, 2});
  EXPECT_EQ(Records(block, used / 4), want);
  DelElements(block);
}

TEST(ElementBlocks, EmptyBlocksAndNullAreAccepted) {
  // A block of zero bytes is still a real pointer and has to be deleted like any other.
  void* block = VNewElementsByOfs(0);
  ASSERT_NE(block, nullptr);
  DelElements(block);
  DelElements(nullptr);
  block = VInsElementsByOfs(nullptr, 0, 0, 12, 12);
  ASSERT_NE(block, nullptr);
  // Writing all 12 bytes lets a memory checker notice a block that is too small.
  std::memset(block, 0xAB, 12);
  DelElements(block);
}

struct Rec {
  int id;
  CSimpleString name;
};

TEST(ElementBlocks, TypedHelpersMoveRecordsHoldingNames) {
  Rec* recs = nullptr;
  size_t n = 0;
  for (int i = 0; i < 5; ++i) {
    recs = AddElements(recs, n, 1);
    recs[n].id = i;
    // Init starts the name of a record that was just added; n grows only afterwards, because
    // AddElements needs the old count.
    recs[n].name.Init("name" + std::to_string(i));
    ++n;
  }
  // The text lies outside the record, so it is freed before the cut drops the only pointer to it.
  recs[1].name.FreeData();
  recs = CutElements(recs, n, 1);
  --n;
  // The cut leaves the ids 0, 2, 3, 4. The new record at index 0 pushes them up by one, and their
  // names must still be readable after both moves.
  recs = InsElements(recs, n, 0);
  ++n;
  recs[0].id = 99;
  recs[0].name.Init("");
  std::vector<std::string> names;
  for (size_t i = 0; i < n; ++i) names.push_back(recs[i].name);
  EXPECT_EQ(names, (std::vector<std::string>{"", "name0", "name2", "name3", "name4"}));
  // The texts are freed while the records can still be read; after DelElements their pointers are
  // gone.
  for (size_t i = 0; i < n; ++i) recs[i].name.FreeData();
  DelElements(recs);
}

TEST(SimpleString, EmptyLongAndAssign) {
  CSimpleString s("");
  EXPECT_EQ(s.Data, nullptr);
  EXPECT_EQ(s.Length, 0u);
  EXPECT_EQ(std::string(s), "");
  // 300 characters are more than a one-byte length could count, which ends at 255.
  const std::string long300(300, 'x');
  s.Assign(long300);
  EXPECT_EQ(s.Length, 300u);
  EXPECT_EQ(std::string(s), long300);
  s = "abc";
  EXPECT_EQ(std::string(s), "abc");
  EXPECT_TRUE(s == "abc");
  s.FreeData();
  EXPECT_EQ(s.Data, nullptr);
  EXPECT_EQ(s.Length, 0u);
  EXPECT_EQ(std::string(s), "");
}

struct Info {
  int value = 0;
};

TEST(SimpleStack, FindMovesToFrontAndDeleteUnlinks) {
  using Stack = CSimpleStack<Info, int>;
  Stack* first = nullptr;
  // Each node puts itself at the front, so the keys end as 3, 2, 1. The result of new can be
  // dropped because first leads to every node.
  for (int k = 1; k <= 3; ++k) new Stack(k, &first);
  auto order = [&] {
    std::vector<int> v;
    for (Stack* n = first; n; n = n->next) v.push_back(n->key);
    return v;
  };
  EXPECT_EQ(order(), (std::vector<int>{3, 2, 1}));
  Stack* found = Stack::Find(1, &first);
  ASSERT_NE(found, nullptr);
  EXPECT_EQ(found->key, 1);
  // Only the found node moves; 3 and 2 keep their order.
  EXPECT_EQ(order(), (std::vector<int>{1, 3, 2}));
  EXPECT_EQ(Stack::Find(9, &first), nullptr);
  EXPECT_EQ(order(), (std::vector<int>{1, 3, 2}));
  Stack::Delete(9, &first);
  EXPECT_EQ(order(), (std::vector<int>{1, 3, 2}));
  // Key 3 now stands in the middle, so 1 and 2 must be joined while first stays as it is.
  Stack::Delete(3, &first);
  EXPECT_EQ(order(), (std::vector<int>{1, 2}));
  Stack::Clear(&first);
  EXPECT_EQ(first, nullptr);
}

TEST(SimpleStack, TextKeysCompareExactly) {
  using Stack = CSimpleStack<Info, std::string>;
  Stack* first = nullptr;
  // Abc goes in first and therefore lies behind abc; a search that ignored case would stop at the
  // wrong node.
  new Stack("Abc", &first);
  new Stack("abc", &first);
  Stack* n = Stack::Find("Abc", &first);
  ASSERT_NE(n, nullptr);
  EXPECT_EQ(n->key, "Abc");
  EXPECT_EQ(first, n);
  Stack::Clear(&first);
}

TEST(SimpleQueue, AppendsInOrder) {
  using Queue = CSimpleQueue<Info, int>;
  Queue *first = nullptr, *last = nullptr;
  // The queue needs both ends: first stays on key 1 while last moves to each new node.
  for (int k = 1; k <= 3; ++k) new Queue(k, &first, &last);
  std::vector<int> v;
  for (Queue* n = first; n; n = n->next) v.push_back(n->key);
  EXPECT_EQ(v, (std::vector<int>{1, 2, 3}));
  ASSERT_NE(last, nullptr);
  EXPECT_EQ(last->key, 3);
  EXPECT_EQ(first->info.value, 0);
  Queue::Clear(&first, &last);
  EXPECT_EQ(first, nullptr);
  EXPECT_EQ(last, nullptr);
}

TEST(Stack, PushPopClear) {
  using S = CStack<std::string>;
  S* top = nullptr;
  S::Push(&top, "a");
  S::Push(&top, "b");
  EXPECT_EQ(top->info, "b");
  S::Pop(&top);
  EXPECT_EQ(top->info, "a");
  // Gives Clear two nodes to remove, c above a.
  S::Push(&top, "c");
  S::Clear(&top);
  EXPECT_EQ(top, nullptr);
  S::Pop(&top);  // nothing on an empty stack
}

}  // namespace
