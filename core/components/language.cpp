/*
 * Runs a text script against registered objects: the block named like an object's registration is
 * applied to it line by line, as assignments, calls, descents into sub-objects and word
 * replacements. Register finds the block through GetRange and applies it at once, or queues the
 * object for RegisterSkipped while its tree is still loading. A change of FList calls DoChange,
 * which looks the blocks up again and re-applies them. LoadFromFile first turns the words used so
 * far into the old ones, so that ProcessReplace can exchange them for those of the new script.
 * FApplying keeps a running script from starting itself over.
 */
#include "core/components/language.h"

#include <QPointer>

#include <algorithm>

#include "core/components/componentfile.h"
#include "core/components/componentmodel.h"
#include "core/components/propertypath.h"
#include "core/strconst.h"
#include "core/stringsupport.h"

namespace core {

namespace {

bool EndsWith(const std::string& s, std::string_view tail) {
  return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

std::string TrimLeftBlanks(const std::string& s) {
  size_t i = 0;
  while (i < s.size() && (s[i] == ' ' || s[i] == '\t')) ++i;
  return s.substr(i);
}

std::string TrimRightBlanks(std::string s) {
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.pop_back();
  return s;
}

int HeaderOptions(const std::string& line) {
  // Below two characters size() - 2 would wrap around. A header such as "[Read, First]" gives 1 |
  // 4 = 5; words other than the three below add nothing.
  if (line.size() < 2) return 0;
  CTextList words;
  StringToList(std::string_view(line).substr(1, line.size() - 2), words, strConst::CS);
  int options = 0;
  for (const std::string& w : words) {
    // clang-format off
    if (w == "Read") options |= CConfiguration::optRead;
    else if (w == "Write") options |= CConfiguration::optWrite;
    else if (w == "First") options |= CConfiguration::optFirst;
    // clang-format on
  }
  return options;
}

}  // namespace

CConfiguration::CConfiguration(QObject* owner) : QObject(owner) {
  FList.OnChange = [this](CStrings&) { DoChange(); };
}

CConfiguration::~CConfiguration() {
  // From here on ModuleLanguage returns null, so widgets that outlive the engine can still call
  // UnRegisterTexts, which then does nothing.
  if (AppContext().GlobalLanguage == this) AppContext().GlobalLanguage = nullptr;
  FList.OnChange = nullptr;
  // Objects destroyed after this point (own children included) must not call back into
  // an engine that is no more.
  for (auto& info : FSections)
    for (QObject* o : info->Objects) disconnect(o, &QObject::destroyed, this, &CConfiguration::ObjectDestroyed);
  for (const CSkippedInfo& s : FSkipped)
    disconnect(s.Object, &QObject::destroyed, this, &CConfiguration::ObjectDestroyed);
  FSections.clear();
  FSkipped.clear();
}

void CConfiguration::SetList(CStrings* lines) {
  if (lines && lines != &FList) FList.Assign(*lines);
}

void CConfiguration::Watch(QObject* object) {
  // An object can be registered under several names, or be queued first and registered later; the
  // unique connection keeps it at one, which UnRegister removes as a whole.
  connect(object, &QObject::destroyed, this, &CConfiguration::ObjectDestroyed, Qt::UniqueConnection);
}

void CConfiguration::ObjectDestroyed(QObject* object) { UnRegister(object); }

std::shared_ptr<CConfiguration::CSectionInfo> CConfiguration::FindSection(const std::string& name) {
  for (size_t i = 0; i < FSections.size(); ++i)
    if (FSections[i]->Name == name) {
      // Moves the hit to the front and keeps the order of the rest: looking up C in A, B, C leaves
      // C, A, B. Positions in FSections therefore do not survive a lookup, while the shared
      // pointers do.
      if (i) std::rotate(FSections.begin(), FSections.begin() + i, FSections.begin() + i + 1);
      return FSections.front();
    }
  return nullptr;
}

void CConfiguration::Register(QObject* object, const std::string& name) {
  if (!object || name.empty()) return;
  Watch(object);
  // The block would meet a tree that is still incomplete, so the object waits in FSkipped. It is
  // watched already, so its destruction takes it off that queue too.
  if ((FLoading && (object == FLoading || IsOwnedBy(object, FLoading))) || !IsFullLoaded(object)) {
    FSkipped.push_back(CSkippedInfo{name, object});
    return;
  }
  std::shared_ptr<CSectionInfo> info = FindSection(name);
  if (!info) {
    info = std::make_shared<CSectionInfo>();
    info->Name = name;
    info->Start = GetRange(name, info->End, info->Options);
    FSections.insert(FSections.begin(), info);
  }
  // The object is listed before its block runs, so that a script line which destroys or
  // unregisters it finds the entry to remove.
  info->Objects.push_back(object);
  ProcessConfig(info, object);
}

// Also runs from ObjectDestroyed, when the derived parts of the object are gone, so it may use the
// object only as a pointer to compare and as a plain QObject to disconnect. A section left without
// objects goes together with its NewTexts and OldTexts; a later registration under that name
// starts with no words to replace.
void CConfiguration::UnRegister(QObject* object) {
  for (auto it = FSections.begin(); it != FSections.end();) {
    auto& objects = (*it)->Objects;
    objects.erase(std::remove(objects.begin(), objects.end(), object), objects.end());
    if (objects.empty())
      it = FSections.erase(it);
    else
      ++it;
  }
  FSkipped.erase(
      std::remove_if(FSkipped.begin(), FSkipped.end(), [object](const CSkippedInfo& s) { return s.Object == object; }),
      FSkipped.end());
  if (object) disconnect(object, &QObject::destroyed, this, &CConfiguration::ObjectDestroyed);
}

void CConfiguration::RegisterSkipped(QObject* component) {
  if (!component || component != FLoading) return;
  // Must come before the loop, or Register would see the objects as still loading and queue them
  // again.
  FLoading = nullptr;
  std::vector<CSkippedInfo> skipped;
  // Register may queue an object anew when it is not fully loaded; with the entries swapped out,
  // that does not disturb the loop and the new entry stays for later.
  skipped.swap(FSkipped);
  for (auto it = skipped.rbegin(); it != skipped.rend(); ++it) Register(it->Object, it->Name);
}

void CConfiguration::ClearSkipped(QObject* component) {
  // Only the component marked as loading can end the load. The queue is dropped as a whole, and
  // none of its objects gets its block applied.
  if (!component || component != FLoading) return;
  FLoading = nullptr;
  FSkipped.clear();
}

// Finds the first line that equals the name plus the opening mark, so an indented line never opens
// a class block. The last line starting with '[' before it supplies the options, which means one
// header covers the blocks after it up to the next header. For "TMyForm {", "  Button1 {", "}",
// "}" at 0 to 3 the level goes 1, 2, 1, 0, which returns 0 with end = 3.
int CConfiguration::GetRange(const std::string& name, int& end, int& options) const {
  const int count = FList.Count();
  const std::string opening = name + strConst::SOFB;
  std::string header;
  options = 0;
  end = count;
  for (int i = 0; i < count; ++i) {
    const std::string& line = FList.At(i);
    if (!line.empty() && line[0] == '[') {
      header = line;
      continue;
    }
    if (line != opening) continue;
    options = header.empty() ? 0 : HeaderOptions(header);
    int level = 1;
    for (int j = i + 1; j < count; ++j) {
      const std::string& l = FList.At(j);
      // A closing line counts only when nothing else stands on it, not even a blank, while an
      // opening one may be indented.
      if (l == strConst::CFB) {
        if (--level == 0) {
          end = j;
          return i;
        }
      } else if (!l.empty() && l.back() == '{')
        ++level;
    }
    end = count;
    return i;
  }
  return -1;
}

void CConfiguration::ProcessConfig(std::shared_ptr<CSectionInfo> info, QObject* object) {
  // Start is -1 without a block, and End is the line count when the block is not closed, so an
  // unclosed block is not applied even in part.
  if (info->Start < 0 || info->End >= FList.Count() || info->End <= info->Start) return;
  // The block's lines are taken first: a line may change the script, and a script line
  // that does so does not start the script over from inside (see DoChange).
  const int start = info->Start;
  std::vector<std::string> lines;
  for (int i = start + 1; i < info->End; ++i) lines.push_back(FList.At(i));
  // A script line can register further objects, which brings control back here; only the outermost
  // call may clear the flag.
  const bool outer = !FApplying;
  FApplying = true;
  std::vector<QPointer<QObject>> stack;
  QPointer<QObject> current = object;
  try {
    for (size_t n = 0; n < lines.size(); ++n) {
      if (!current) break;  // a line destroyed the object it worked on
      const std::string line = TrimLeftBlanks(lines[n]);
      if (line.empty()) continue;
      if (line.back() == '{') {
        // "Button1 {" is looked up as "Button1" from the current object. When it is not found, the
        // rest of the block is given up, not just the sub-block, since its lines would otherwise
        // hit the wrong object.
        QObject* next = GetPersistent(current, TrimRightBlanks(line.substr(0, line.size() - 1)));
        if (!next) break;
        stack.push_back(current);
        current = next;
        continue;
      }
      if (line[0] == '}') {
        if (stack.empty()) break;
        current = stack.back();
        stack.pop_back();
        continue;
      }
      if (line.size() > 2 && EndsWith(line, "()")) {
        if (!ProcessFunction(current, line)) break;
        continue;
      }
      const size_t swap = line.find(strConst::SLEGS);
      if (swap != std::string::npos) {
        // The replacement is known by its one-based line within the block. Old and new words meet
        // under that number, so the scripts of two languages need the replacement on the same line
        // of the block. The 5 is the length of the mark with its blanks.
        if (!ProcessReplace(*info, int(n) + 1, current, line.substr(0, swap), line.substr(swap + 5))) break;
        continue;
      }
      if (!ProcessAssign(current, line)) break;
    }
  } catch (const std::exception&) {
    // A line that cannot be applied ends the block for this object, like a failing one.
  }
  if (outer) FApplying = false;
}

bool CConfiguration::ProcessReplace(CSectionInfo& info, int line, QObject* current, const std::string& target,
                                    const std::string& source) {
  CPropertyValue to;
  if (!FindValue(current, target, to)) return false;
  // The new words are read once per line and then shared by all objects of the section, so the
  // first object to get here decides them.
  auto fresh = info.NewTexts.find(line);
  if (fresh == info.NewTexts.end()) {
    CPropertyValue from;
    if (!FindValue(current, source, from)) return false;
    CTextList texts;
    if (from.List) {
      texts = *from.List;
    } else if (from.IsStrings()) {
      CStrings* list = from.StringList();
      if (!list) return false;
      texts = list->ToVector();
    } else if (from.HasProperty() && !from.HasText) {
      if (from.Property.metaType().id() != QMetaType::QString) return false;
      texts.push_back(from.Property.read(from.Instance).toString().toStdString());
    } else if (from.HasText) {
      texts.push_back(from.Text);
    } else
      return false;
    fresh = info.NewTexts.emplace(line, std::move(texts)).first;
  }
  auto old = info.OldTexts.find(line);
  // Before a second file is loaded there are no old words; the new ones are just remembered and
  // the block goes on.
  if (old == info.OldTexts.end()) return true;
  const CTextList& olds = old->second;
  const CTextList& news = fresh->second;
  // Words are exchanged by position: with old ('on', 'off') and new ('an', 'aus') the text "Lamp
  // on" becomes "Lamp an". Lists of different length have no such pairing and end the block for
  // this object.
  if (olds.size() != news.size()) return false;
  if (to.IsStrings()) {
    CStrings* list = to.StringList();
    if (!list) return false;
    CTextList lines = list->ToVector();
    ReplaceStrings(lines, olds, news);
    CUpdateGuard update(*list);
    list->Clear();
    for (const std::string& s : lines) list->Add(s);
    return true;
  }
  if (to.HasProperty() && !to.HasText && to.Property.metaType().id() == QMetaType::QString) {
    const std::string text = to.Property.read(to.Instance).toString().toStdString();
    return to.Property.write(to.Instance, QString::fromStdString(ReplaceString(text, olds, news)));
  }
  return false;
}

void CConfiguration::DoChange() {
  // A script line that changes the script itself would start this again from inside;
  // such a change takes effect with the next change from outside.
  if (FApplying) return;
  for (auto& info : FSections)
    if (!info->Objects.empty()) info->Start = GetRange(info->Name, info->End, info->Options);
  // Applying can register or unregister objects, so the work is collected first.
  std::vector<std::pair<std::shared_ptr<CSectionInfo>, QPointer<QObject>>> first, others;
  for (auto& info : FSections)
    for (QObject* o : info->Objects) ((info->Options & optFirst) ? first : others).emplace_back(info, o);
  // An earlier block may have destroyed an object, which empties its QPointer, or unregistered it,
  // which takes it out of Objects; both are checked right before each use.
  for (auto* group : {&first, &others})
    for (auto& [info, object] : *group)
      if (object && std::find(info->Objects.begin(), info->Objects.end(), object.data()) != info->Objects.end())
        ProcessConfig(info, object);
}

bool CConfiguration::LoadFromFile(const std::string& file, bool applyNow) {
  try {
    // Must happen before the new script arrives, because applying it fills NewTexts again. A
    // section whose name had no block in the script keeps its words as they are.
    for (auto& info : FSections)
      if (info->Start >= 0) {
        info->OldTexts = std::move(info->NewTexts);
        info->NewTexts.clear();
      }
  } catch (...) {
    FIsLoaded = false;
    return false;
  }
  // Kept so that the handler can be put back on both ways out; without it later changes of the
  // list would no longer reach DoChange.
  auto onChange = FList.OnChange;
  if (!applyNow) FList.OnChange = nullptr;
  try {
    QObject* self = this;
    core::LoadFromFile(file, self, FileSignature, 0, nullptr);
  } catch (...) {
    FList.OnChange = onChange;
    throw;
  }
  FList.OnChange = onChange;
  // Without applying now, objects registering later still need the blocks of the new script.
  if (!applyNow)
    for (auto& info : FSections) info->Start = GetRange(info->Name, info->End, info->Options);
  FIsLoaded = true;
  return FIsLoaded;
}

std::string LanguageFilePath(const std::string& folder, const std::string& language) {
  if (folder.empty() || language.empty() || language.find('/') != std::string::npos || language == "." ||
      language == "..")
    return std::string();
  // "/opt/app" and "German" give "/opt/app/German.Lng", and so does "/opt/app/".
  return folder + (folder.back() == '/' ? "" : "/") + language + ".Lng";
}

CConfiguration* ModuleLanguage() { return AppContext().GlobalLanguage; }

void RegisterTexts(QObject* object, const std::string& className) {
  if (CConfiguration* engine = ModuleLanguage()) engine->Register(object, className);
}

void UnRegisterTexts(QObject* object) {
  if (CConfiguration* engine = ModuleLanguage()) engine->UnRegister(object);
}

}  // namespace core
