#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

#include "devicehost/rangeindex.h"

namespace {

std::vector<int> Visit(CSortedRangeIndex& index, CRangeAddress first, CRangeAddress last) {
  std::vector<int> ids;
  index.ForEachMatch(first, last, [&](CConnectsData& d) { ids.push_back(d.CallbackData); });
  return ids;
}

CConnectsData& Add(CSortedRangeIndex& index, CRangeAddress first, CRangeAddress last, int id, bool link = false) {
  CConnectsData& d = index.Insert(first, last);
  d.CallbackData = id;
  d.Kind = link ? CConnectsData::KindLink : CConnectsData::KindHandler;
  return d;
}

TEST(RangeIndex, StartsWithTheTwoSentinels) {
  CLinksList list;
  ASSERT_EQ(list.Count(), 2u);
  EXPECT_EQ(list.Key(0).First, 0u);
  EXPECT_EQ(list.Key(0).Last, 0u);
  EXPECT_EQ(list.Key(1).First, ~CRangeAddress(0));
  EXPECT_EQ(list.Data(0).Kind, CConnectsData::KindHandler);
  EXPECT_EQ(list.Data(1).Callback, nullptr);
}

TEST(RangeIndex, PartialOverlapsAreAllFound) {
  CSortedRangeIndex index;
  Add(index, 100, 103, 1);
  Add(index, 102, 105, 2);
  EXPECT_EQ(Visit(index, 103, 103), (std::vector<int>{1, 2}));
  // Only the later range reaches 104.
  EXPECT_EQ(Visit(index, 104, 110), (std::vector<int>{2}));
  EXPECT_EQ(Visit(index, 90, 100), (std::vector<int>{1}));
  EXPECT_TRUE(Visit(index, 106, 200).empty());
  EXPECT_TRUE(Visit(index, 0, 99).empty());
  // A long range that starts early is found behind many short ones.
  Add(index, 10, 1000, 3);
  for (int i = 0; i < 20; ++i) Add(index, 20 + i, 20 + i, 10 + i);
  EXPECT_EQ(Visit(index, 500, 500), (std::vector<int>{3}));
}

TEST(RangeIndex, EqualRangesVisitNewestFirst) {
  CSortedRangeIndex index;
  Add(index, 8, 11, 1);
  Add(index, 8, 11, 2);
  EXPECT_EQ(Visit(index, 9, 9), (std::vector<int>{2, 1}));
  EXPECT_EQ(index.Cursor()->CallbackData, 2);
}

TEST(RangeIndex, RemovingLinkEntriesKeepsHandlersAndCursor) {
  CLinksList list;
  Add(list, 50, 60, 1, true);
  Add(list, 55, 58, 2, false);
  Add(list, 70, 80, 3, true);
  Add(list, 40, 45, 4, false);  // the cursor
  EXPECT_EQ(list.RemoveLinkEntries(), 2u);
  EXPECT_EQ(list.Count(), 4u);  // two sentinels and two handlers
  EXPECT_EQ(Visit(list, 0 + 1, 1000), (std::vector<int>{4, 2}));
  ASSERT_NE(list.Cursor(), nullptr);
  EXPECT_EQ(list.Cursor()->CallbackData, 4);
  Add(list, 90, 95, 5, true);
  list.RemoveLinkEntries();
  EXPECT_EQ(list.Cursor(), nullptr);  // the cursor entry itself went
  // Nothing to remove: nothing changes.
  EXPECT_EQ(list.RemoveLinkEntries(), 0u);
  EXPECT_EQ(list.Count(), 4u);
}

// Random ranges and lookups against a brute-force model that checks every entry: small
// and wide address spans at storage-like addresses, ranges and accesses across the 64-byte
// pages the index's quick test folds, and now and then a range over more pages than it folds.
TEST(RangeIndex, MatchesBruteForceModel) {
  std::mt19937 rng(12345);
  for (int round = 0; round < 60; ++round) {
    const CRangeAddress base = round % 4 == 3 ? 0x7F3A12345000u + rng() % 64 : 0;
    CSortedRangeIndex index;
    struct Entry {
      CRangeAddress First, Last;
      int Id;
      bool Link;
    };
    std::vector<Entry> model;
    const int n = 1 + int(rng() % 300);
    const CRangeAddress span = round % 2 ? 200 : 100000;
    for (int i = 0; i < n; ++i) {
      const CRangeAddress a = base + rng() % span,
                          len = round % 5 == 4 && i % 50 == 0 ? 64 * 4096 + rng() % 100 : rng() % (round % 3 == 0 ? 150 : 4);
      const bool link = rng() % 2;
      Add(index, a, a + len, i, link);
      model.push_back({a, a + len, i, link});
      if (i % 97 == 96) {  // now and then the link entries go
        index.RemoveLinkEntries();
        std::erase_if(model, [](const Entry& e) { return e.Link; });
      }
    }
    for (int q = 0; q < 200; ++q) {
      const CRangeAddress a = base + rng() % (span + 70), b = a + rng() % (q % 4 == 0 ? 130 : 16);
      std::vector<int> got = Visit(index, a, b), want;
      for (const Entry& e : model)
        if (e.First <= b && e.Last >= a) want.push_back(e.Id);
      std::sort(got.begin(), got.end());
      std::sort(want.begin(), want.end());
      ASSERT_EQ(got, want) << "round " << round << " lookup [" << a << ", " << b << "]";
    }
  }
}

// Visits in key order, the newer of equal first addresses first, whether the entries were
// merged in one batch or one lookup at a time; a setup of many equal ranges (a desktop that
// repeats one link line) stays one pass, and the cursor names the newest entry throughout.
TEST(RangeIndex, VisitOrderHoldsAcrossBatchesOfInsertions) {
  std::mt19937 rng(777);
  for (int round = 0; round < 30; ++round) {
    CSortedRangeIndex index;
    struct Entry {
      CRangeAddress First, Last;
      int Id;
    };
    std::vector<Entry> model;  // newest first among equal first addresses
    const int n = 1 + int(rng() % 200);
    for (int i = 0; i < n; ++i) {
      const CRangeAddress a = rng() % 40, len = rng() % 6;
      Add(index, a, a + len, i);
      const auto at = std::find_if(model.begin(), model.end(), [&](const Entry& e) { return e.First >= a; });
      model.insert(at, {a, a + len, i});
      if (rng() % (round % 3 + 2) == 0) {  // a lookup now and then settles what is waiting
        ASSERT_EQ(index.Cursor()->CallbackData, i);
        const CRangeAddress q = rng() % 48;
        std::vector<int> want;
        for (const Entry& e : model)
          if (e.First <= q + 2 && e.Last >= q) want.push_back(e.Id);
        ASSERT_EQ(Visit(index, q, q + 2), want) << "round " << round << " after " << i;
      }
    }
    ASSERT_EQ(index.Count(), model.size());
    for (std::size_t i = 0; i < model.size(); ++i) ASSERT_EQ(index.Data(i).CallbackData, model[i].Id);
    EXPECT_EQ(index.Cursor()->CallbackData, n - 1);
  }
  CLinksList many;
  for (int i = 0; i < 200000; ++i) Add(many, 0x5000, 0x5003, i, true);
  std::vector<int> seen = Visit(many, 0x5002, 0x5002);
  ASSERT_EQ(seen.size(), 200000u);
  EXPECT_EQ(seen.front(), 199999);
  EXPECT_EQ(seen.back(), 0);
  EXPECT_EQ(many.RemoveLinkEntries(), 200000u);
  EXPECT_EQ(many.Count(), 2u);
}

}  // namespace
