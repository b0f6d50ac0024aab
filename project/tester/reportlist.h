// One list of the report window: its items and the number of tests that produced them.
#pragma once

#include <string>
#include <vector>

struct CReportList {
  std::vector<std::string> Items;
  int Count = 0;
  std::string LastTest;

  // The item added: "[test]: text", or the text alone without a test name. A test counts
  // once per run of consecutive lines; one that comes back after another counts again.
  const std::string& Add(const std::string& text, const std::string& test) {
    Items.push_back(test.empty() ? text : "[" + test + "]: " + text);
    if (!test.empty() && test != LastTest) {
      ++Count;
      LastTest = test;
    }
    return Items.back();
  }
  void Clear() {
    Items.clear();
    Count = 0;
    LastTest.clear();
  }
  // The items as one text for the clipboard.
  std::string Text() const {
    std::string out;
    for (size_t i = 0; i < Items.size(); ++i) out += (i ? "\r\n" : "") + Items[i];
    return out;
  }
};
