// Fuzz target: one text read as an ini list (sections, include sections, assignments), as a
// tree list and as a parameter list, then written out and read again. A list may refuse a
// line with EStringListError (naming the line); anything else is a fault.
#include <cstddef>
#include <cstdint>
#include <string>

#include "core/inilist.h"
#include "core/paramlist.h"
#include "core/treelist.h"

using core::CIniList;
using core::CParamList;
using core::CStringList;
using core::CTreeList;
using core::EStringListError;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // Stored lists are texts: a zero byte ends them, as it ends every text the readers get.
  const std::string text = std::string(reinterpret_cast<const char*>(data), size).c_str();

  for (bool assigns : {false, true}) {
    CIniList ini(assigns);
    ini.SetText(text);
    CStringList section;
    for (int n = 0; n < ini.GetSectionsCount(); ++n) {
      int last = 0;
      ini.GetSectionRange(n, last);
      ini.GetSectionName(n);
      ini.GetIncludeFileName(n);
      // An include section reads its file from disk; the name comes from the input.
      if (!ini.IsIncludeSection(n)) ini.CopySectionData(n, section);
    }
    if (ini.GetSectionsCount() > 0) {
      ini.GetSectionIndex(ini.GetSectionName(0));
      ini.DownSection(0);
      ini.UpSection(ini.GetSectionsCount() - 1);
      ini.DelSection(0);
    }
    ini.RemoveEmptyLines();
    ini.GetText();
  }

  // A refused text ends the reader's turn. Writing tidies a line (control characters in a
  // name, say); what a tree list wrote once it must read back and write unchanged.
  auto read = [&](auto& list) {
    try {
      list.SetText(text);
      return true;
    } catch (const EStringListError&) {
      return false;
    }
  };
  CTreeList tree;
  if (read(tree)) {
    for (int i = 0; i < tree.GetCount(); ++i) tree.Get(i);
    tree.Sort();
    CTreeList again, third;
    again.SetText(tree.GetText());
    third.SetText(again.GetText());
    if (third.GetText() != again.GetText()) __builtin_trap();
  }
  CParamList params;
  if (read(params)) {
    for (CParamList::CParamInfo* p = params.First(); p; p = p->Next) params.GetParam(p->Name);
    // Not compared: a name that holds a format word (" dec:") cannot be written so that it
    // reads back as the same name; the line format has no quoting.
    CParamList again;
    again.SetText(params.GetText());
  }
  return 0;
}
