/*
 * Hands out compiled highlighting scripts by name and counts their users. Acquire tries the cached
 * entries, then the file, then the family's built-in script, and rewrites the caller's name in
 * that last case. Each successful Acquire is paired with one Release under the name it left
 * behind; the last Release frees the script. Entries move about in the vector, but each script
 * sits behind a unique_ptr, so pointers handed out stay valid meanwhile.
 */
#include "views/editor/parsercache.h"

#include <algorithm>

#include "core/paths.h"
#include "platform/runfiles.h"

using core::CBaseDir;
using core::GetAbsolutePath;
using core::IsFileExists;

CParserCache& CParserCache::Instance() {
  static CParserCache cache;
  return cache;
}

CParserCache::CEntry* CParserCache::Find(const std::string& name) {
  auto i = std::find_if(FEntries.begin(), FEntries.end(), [&](const CEntry& e) { return e.Name == name; });
  if (i == FEntries.end()) return nullptr;
  // Moves the hit to the front and keeps the order of the rest: A B C becomes C A B when C is
  // found.
  std::rotate(FEntries.begin(), i, i + 1);
  return &FEntries.front();
}

CParserCache::CEntry* CParserCache::Front(std::unique_ptr<CHighlightScript> script, const std::string& name) {
  FEntries.insert(FEntries.begin(), CEntry{std::move(script), 1, name});
  return &FEntries.front();
}

CHighlightScript* CParserCache::Acquire(std::string& name, CScriptFamily family) {
  if (CEntry* e = name.empty() ? nullptr : Find(name)) {
    ++e->Count;
    return e->Script.get();
  }
  if (!name.empty() && name[0] != '*') {
    const std::string file = GetAbsolutePath(CBaseDir::bdExePath, name);
    std::string text;
    if (IsFileExists(file)) {
      auto script = std::make_unique<CHighlightScript>();
      std::string error;
      std::vector<uint8_t> stored;
      if (FLoader) FLoader(file, stored);
      if (!stored.empty()) text.assign(stored.begin(), stored.end());
      if (stored.empty() && !ReadRegularFile(file, text)) {
        error = "cannot be read";
      } else {
        try {
          // A script enters the cache only after it compiles, so a failed file leaves no entry and
          // is tried again when next asked for.
          script->Compile(text);
          return Front(std::move(script), name)->Script.get();
        } catch (const EScriptError& e) {
          error = e.what();
        }
      }
      if (FOnError) FOnError(file, error);
    }
  }
  name = DefaultScriptName(family);
  if (CEntry* e = Find(name)) {
    ++e->Count;
    return e->Script.get();
  }
  auto script = std::make_unique<CHighlightScript>();
  script->Compile(BuiltInScript(family));
  return Front(std::move(script), name)->Script.get();
}

void CParserCache::Release(const std::string& name) {
  CEntry* e = Find(name);
  if (!e) return;
  // Find has just put the entry first, so begin() is the one to erase.
  if (--e->Count <= 0) FEntries.erase(FEntries.begin());
}

int CParserCache::Count(const std::string& name) const {
  for (const CEntry& e : FEntries)
    if (e.Name == name) return e.Count;
  return 0;
}

int CParserCache::Size() const { return int(FEntries.size()); }
