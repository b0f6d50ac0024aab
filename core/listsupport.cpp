/*
 * Merges and compares string lists and finds lines in them. The merging functions change only the
 * target and go through the source once, in order, either adding what is missing or, with remove
 * set, also deleting what both lists share. CompactAssigns matches lines by the name SplitAssign
 * extracts, the others by the whole line.
 */
#include "core/listsupport.h"

#include "core/textforms.h"

namespace core {

namespace {

// A line that yields no parts becomes its own name with an empty value, unless it contains " - ",
// which leaves both parts empty.
void SplitAssign(const std::string& line, std::string& left, std::string& right) {
  left.clear();
  right.clear();
  if (!StringToAssign(line, left, right) && left.empty() && right.empty() && line.find(" - ") == std::string::npos)
    left = line;
}

int Sign(int value) { return value < 0 ? -1 : (value > 0 ? 1 : 0); }

// The first differing pair decides; if there is none, the shorter list is the smaller.
template <typename Compare>
int CompareLists(const CStrings& a, const CStrings& b, Compare compare) {
  int na = a.GetCount(), nb = b.GetCount();
  for (int i = 0; i < na && i < nb; ++i) {
    int c = compare(a.Get(i), b.Get(i));
    if (c != 0) return Sign(c);
  }
  return na == nb ? 0 : (na < nb ? -1 : 1);
}

}  // namespace

void OrStringsIC(CStrings& target, const CStrings& source) {
  CUpdateGuard guard(target);
  int n = source.GetCount();
  for (int i = 0; i < n; ++i) {
    std::string line = source.Get(i);
    // The search includes lines just added, so source lines differing only in case are added once,
    // in their first spelling.
    if (IndexOfIC(target, line) < 0) target.Add(line);
  }
}

CStrings& CompactStrings(CStrings& target, const CStrings& source, bool remove) {
  CUpdateGuard guard(target);
  // Only lines present at the start are searched, so repeated source lines are all added. This
  // relies on Add appending at the end.
  int original = target.GetCount();
  int n = source.GetCount();
  for (int i = 0; i < n; ++i) {
    std::string line = source.Get(i);
    int found = -1;
    for (int k = 0; k < original && found < 0; ++k)
      if (target.CompareStrings(target.Get(k), line) == 0) found = k;
    if (found < 0)
      target.Add(line);
    else if (remove) {
      target.Delete(found);
      // The deletion moves the added lines up by one, so the bound must follow.
      --original;
    }
  }
  return target;
}

CStrings& CompactAssigns(CStrings& target, const CStrings& source, bool remove) {
  CUpdateGuard guard(target);
  int n = source.GetCount();
  std::string left, right, tleft, tright;
  for (int i = 0; i < n; ++i) {
    std::string line = source.Get(i);
    SplitAssign(line, left, right);
    int found = -1;
    // Searches backwards and includes added lines, so the last line with that name is the one
    // replaced or deleted.
    for (int k = target.GetCount() - 1; k >= 0 && found < 0; --k) {
      SplitAssign(target.Get(k), tleft, tright);
      if (tleft == left) found = k;
    }
    if (found < 0)
      target.Add(line);
    else {
      SplitAssign(target.Get(found), tleft, tright);
      if (tright != right)
        target.Put(found, line);
      else if (remove)
        target.Delete(found);
    }
  }
  return target;
}

int CompareStrings(const CStrings& a, const CStrings& b) {
  return CompareLists(a, b, [](const std::string& x, const std::string& y) { return x.compare(y); });
}

int CompareStringsIC(const CStrings& a, const CStrings& b) {
  return CompareLists(a, b, [](const std::string& x, const std::string& y) { return CStrings::CompareIC(x, y); });
}

int IndexOfIC(const CStrings& list, const std::string& text) {
  // Returns the last match, whereas MatchIndex prefers the first.
  for (int i = list.GetCount() - 1; i >= 0; --i)
    if (CStrings::SameIC(list.Get(i), text)) return i;
  return -1;
}

int MatchIndex(const CStrings& list, const std::string& text) {
  int n = list.GetCount();
  for (int i = 0; i < n; ++i)
    if (list.Get(i) == text) return i;
  int bestCS = -1, lenCS = 0, bestIC = -1, lenIC = 0;
  for (int i = 0; i < n; ++i) {
    std::string line = list.Get(i);
    int cs = static_cast<int>(CountEqu(line, text)), ic = static_cast<int>(CountEquIC(line, text));
    if (cs > lenCS) {
      lenCS = cs;
      bestCS = i;
    }
    if (ic > lenIC) {
      lenIC = ic;
      bestIC = i;
    }
  }
  // Ignoring case wins only with a strictly higher score; without any score the result is -1.
  return lenIC > lenCS ? bestIC : bestCS;
}

}  // namespace core
