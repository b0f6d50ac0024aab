/*
 * Checks the containers and memory helpers that the lists are built on: node pools,
 * reference-counted lists, the int stack, the int map and the raw block functions. The pool tests
 * drive a private CNodePool with Alloc and Free and read BlockCount to see when blocks come and
 * go. The list tests reach the shared pools through CList, and watch element lifetime, order and
 * addresses. Block counts and capacities are compared with exact numbers, so changing the 32 nodes
 * of a block or the 16 entries of a stack step means reworking the loops here too.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "asm/engine/tolm_list.h"
#include "asm/engine/tolm_memory.h"

using Tolm::CList;
using Tolm::CNodePool;
using Tolm::CRefPtr;
using Tolm::CString;

namespace {

// Counts living objects. Each constructor, copy and move included, adds one because the destructor
// runs for moved-from objects as well; assignment makes no object and leaves the count alone.
struct Counted {
  static int alive;
  int value = 0;
  Counted() { ++alive; }
  Counted(int v) : value(v) { ++alive; }
  Counted(const Counted& o) : value(o.value) { ++alive; }
  Counted(Counted&& o) noexcept : value(o.value) { ++alive; }
  Counted& operator=(const Counted&) = default;
  ~Counted() { --alive; }
  bool operator<(const Counted& o) const { return value < o.value; }
};
int Counted::alive = 0;

struct NamedItem {
  CString name;
  int tag;
};
// The overload on two items serves SortedInsert, the one taking a plain string serves Find, so a
// lookup needs no NamedItem built for it.
struct NamedOrder {
  static int Compare(const NamedItem& a, const NamedItem& b) { return Tolm::CompareNoCase(a.name, b.name); }
  static int Compare(const NamedItem& a, const char* name) { return Tolm::CompareNoCase(a.name.View(), name); }
};

}  // namespace

TEST(TolmNodePool, ThirtyThreeNodesMakeASecondBlockAndAnEmptyBlockIsReleased) {
  CNodePool pool(40);
  std::vector<void*> nodes;
  // The 32nd node fills the first block and leaves no current one, so the 33rd call adds a block
  // and makes it current.
  for (int i = 0; i < 33; ++i) nodes.push_back(pool.Alloc());
  EXPECT_EQ(pool.BlockCount(), 2u);
  // Nodes are distinct and 40 bytes apart inside a block.
  EXPECT_EQ(static_cast<char*>(nodes[1]) - static_cast<char*>(nodes[0]), 40);
  // Free the 32 nodes of the full (non-current) block.
  for (int i = 0; i < 32; ++i) pool.Free(nodes[i]);
  EXPECT_EQ(pool.BlockCount(), 1u);
  // The freed slots are not lost: the remaining block serves the next 31 nodes.
  for (int i = 0; i < 31; ++i) pool.Alloc();
  // The second block already held node 33, so 31 more fill it to 32 without a new block; the next
  // Alloc finds no free slot.
  EXPECT_EQ(pool.BlockCount(), 1u);
  pool.Alloc();
  EXPECT_EQ(pool.BlockCount(), 2u);
}

TEST(TolmNodePool, FreedNodeIsReused) {
  CNodePool pool(16);
  void* a = pool.Alloc();
  void* b = pool.Alloc();
  pool.Free(a);
  // Alloc takes the lowest clear bit of the mask. Freeing a clears bit 0 while b still holds bit
  // 1, so the same address comes back.
  EXPECT_EQ(pool.Alloc(), a);
  pool.Free(b);
  pool.Free(a);
  EXPECT_EQ(pool.BlockCount(), 1u);  // the last empty block stays as the current one
}

TEST(TolmNodePool, PoolsExistUpTo128Bytes) {
  EXPECT_NE(CNodePool::Get(128), nullptr);
  EXPECT_EQ(CNodePool::Get(129), nullptr);
  EXPECT_EQ(CNodePool::Get(24), CNodePool::Get(24));
  EXPECT_EQ(CNodePool::Get(24)->NodeSize(), 24u);
}

TEST(TolmList, ElementsAreDestroyedWithTheLastReference) {
  {
    CRefPtr<CList<Counted>> list(CList<Counted>::New());
    // The temporary and the moved-from parameters on the way into the node die within each call,
    // which leaves one living object per element.
    for (int i = 0; i < 40; ++i) list->AddTail(Counted(i));
    EXPECT_EQ(list->Count(), 40u);
    EXPECT_EQ(Counted::alive, 40);
    Tolm::CListIterator<CList<Counted>> it(list.get());
    // One reference belongs to the CRefPtr and one to the iterator, which keeps the list alive
    // while it is walked.
    EXPECT_EQ(list->RefCount(), 2u);
    int sum = 0;
    while (Counted* c = it.Next()) sum += c->value;
    EXPECT_EQ(sum, 40 * 39 / 2);
    it.Reset();
    EXPECT_EQ(it.Next()->value, 0);
    // After the Next above, the cursor already stands on the second node, so taking off the head
    // does not touch the node it points to.
    EXPECT_EQ(list->RemoveTail().value, 39);
    EXPECT_EQ(list->RemoveHead().value, 0);
    EXPECT_EQ(list->Count(), 38u);
  }
  // Leaving the scope drops the iterator's reference and then the CRefPtr's; the second Release
  // deletes the list and the 38 elements left in it.
  EXPECT_EQ(Counted::alive, 0);
}

TEST(TolmList, SortedInsertKeepsEqualsInOrderAndFindsTheFirst) {
  CRefPtr<CList<NamedItem, NamedOrder>> list(CList<NamedItem, NamedOrder>::New());
  list->SortedInsert({CString("beta"), 1});
  list->SortedInsert({CString("ALPHA"), 2});
  list->SortedInsert({CString("Beta"), 3});
  list->SortedInsert({CString("gamma"), 4});
  list->SortedInsert({CString("alpha"), 5});
  std::vector<int> tags;
  for (auto& item : *list) tags.push_back(item.tag);
  // Insertion walks past elements that compare equal, so "Beta" (3) lands after "beta" (1), and
  // "alpha" (5) after "ALPHA" (2).
  EXPECT_EQ(tags, (std::vector<int>{2, 5, 1, 3, 4}));
  ASSERT_NE(list->Find("BETA"), nullptr);
  EXPECT_EQ(list->Find("BETA")->tag, 1);
  EXPECT_EQ(list->Find("delta"), nullptr);
}

TEST(TolmList, ElementsStayAtTheirAddress) {
  struct Big {
    char bytes[200];  // above the pool limit: one heap block per node
  };
  // With 200 bytes of payload the node exceeds 128 bytes, CNodePool::Get returns null, and each
  // node comes from MemAlloc.
  CRefPtr<CList<Big>> list(CList<Big>::New());
  Big& first = list->AddEmptyTail();
  first.bytes[0] = 7;
  for (int i = 0; i < 100; ++i) list->AddEmptyTail();
  EXPECT_EQ(&list->First()->value, &first);
  EXPECT_EQ(first.bytes[0], 7);
  auto* node = list->InsertBetween(list->First(), list->First()->next, Big{});
  EXPECT_EQ(list->LastMade(), node);
  EXPECT_EQ(list->First()->next, node);
  EXPECT_EQ(list->Count(), 102u);
}

TEST(TolmIntStack, GrowsAndShrinksInStepsOf16) {
  Tolm::CIntStack stack;
  // Growth happens on the pushes that find the array full: the 1st takes the capacity to 16, the
  // 17th to 32.
  for (int i = 0; i < 17; ++i) stack.Push(i);
  EXPECT_EQ(stack.Capacity(), 32u);
  EXPECT_EQ(stack.At(0), 0);
  EXPECT_EQ(stack.Top(), 16);
  EXPECT_EQ(stack.Pop(), 16);
  EXPECT_EQ(stack.Capacity(), 16u);  // 16 free entries
  EXPECT_EQ(stack.PopOldest(), 0);
  EXPECT_EQ(stack.At(0), 1);
  EXPECT_EQ(stack.Count(), 15u);
  while (stack.Count()) stack.Pop();
  // The last Pop leaves 16 free entries with nothing to keep, so the array itself is freed and a
  // later Push starts from null.
  EXPECT_EQ(stack.Capacity(), 0u);
  EXPECT_EQ(stack.Pop(), 0);
  // Clear (after every statement) keeps one step for the next one.
  for (int i = 0; i < 40; ++i) stack.Push(i);
  // 40 pushes had raised the capacity to 48; Clear gives back two steps and stops at 16.
  stack.Clear();
  EXPECT_EQ(stack.Count(), 0u);
  EXPECT_EQ(stack.Capacity(), 16u);
  stack.Clear();
  EXPECT_EQ(stack.Capacity(), 16u);
}

TEST(TolmIntMap, KeysStaySortedAndLookupsFindSlots) {
  Tolm::CIntMap<int> map;
  // The second 10 replaces the value under the existing key, which is why six calls leave five
  // entries.
  for (int key : {50, 10, 30, 20, 40, 10}) map.Set(key, key * 2);
  ASSERT_EQ(map.Count(), 5u);
  for (std::size_t i = 1; i < map.Count(); ++i) EXPECT_LT(map.KeyAt(i - 1), map.KeyAt(i));
  ASSERT_NE(map.Find(30), nullptr);
  EXPECT_EQ(*map.Find(30), 60);
  EXPECT_EQ(map.Find(35), nullptr);
  bool found;
  // The sorted keys are 10, 20, 30, 40, 50, so the absent 35 belongs in slot 3, in front of 40.
  EXPECT_EQ(map.Lookup(35, found), 3u);
  EXPECT_FALSE(found);
}

TEST(TolmMemory, InsertCutAndSlots) {
  auto* block = static_cast<char*>(Tolm::MemAlloc(4));
  std::memcpy(block, "abcd", 4);
  block = static_cast<char*>(Tolm::MemInsert(block, 4, 2, 3));
  std::memcpy(block + 2, "XYZ", 3);
  EXPECT_EQ(std::string(block, 7), "abXYZcd");
  block = static_cast<char*>(Tolm::MemCut(block, 7, 1, 4));
  EXPECT_EQ(std::string(block, 3), "acd");
  // Cutting the whole block frees it, so nothing is left here to pass to MemFree.
  EXPECT_EQ(Tolm::MemCut(block, 3, 0, 3), nullptr);

  auto* slots = static_cast<std::int32_t*>(Tolm::MemAlloc(2 * sizeof(std::int32_t)));
  slots[0] = 1;
  slots[1] = 4;
  // Entry 1 moves up to index 3 and leaves indexes 1 and 2 open; the sum below reads the four
  // entries as decimal digits, lowest index first.
  slots = Tolm::InsertSlots(slots, 2, 1, 2);
  slots[1] = 2;
  slots[2] = 3;
  EXPECT_EQ(slots[0] + slots[1] * 10 + slots[2] * 100 + slots[3] * 1000, 4321);
  Tolm::MemFree(slots);
}
