/*
 * Defers method calls to a posted event and keeps chosen properties in a text file. Call copies a
 * request into FQueue and Post sends an event to the private receiver, which answers it by running
 * Process; calls whose method refuses go back to the front of the queue. CPropertyIO resolves its
 * paths in the constructor, and Save and Load then work through those plain pointers, so the
 * component has to outlive it.
 */
#include "core/components/safeactions.h"

#include <QCoreApplication>

#include "core/strconst.h"
#include "core/textforms.h"
#include "platform/runfiles.h"

namespace core {

class CSafeActions::CReceiver : public QObject {
 public:
  CReceiver(CSafeActions& owner, int type) : FOwner(owner), FType(type) {}
  bool event(QEvent* e) override {
    if (e->type() != FType) return QObject::event(e);
    FOwner.Process();
    return true;
  }

 private:
  CSafeActions& FOwner;
  int FType;
};

CSafeActions::CSafeActions(int eventType)
    : FEventType(eventType < 0 ? QEvent::registerEventType() : eventType),
      FReceiver(std::make_unique<CReceiver>(*this, FEventType)) {}

CSafeActions::~CSafeActions() {
  // Posted events die with their receiver; queued calls are dropped without running.
  FReceiver.reset();
  FQueue.clear();
}

void CSafeActions::Post() {
  if (FPosted) return;
  FPosted = true;
  QCoreApplication::postEvent(FReceiver.get(), new QEvent(QEvent::Type(FEventType)));
}

void CSafeActions::Call(const CSafeMethod& method, const void* data, size_t size) {
  const bool hasData = data && size;
  for (auto it = FQueue.begin(); it != FQueue.end(); ++it) {
    if (!it->Method.SameAs(method)) continue;
    const bool equal =
        it->Data.size() == (hasData ? size : 0) && (!hasData || std::memcmp(it->Data.data(), data, size) == 0);
    if (equal) {
      // An equal call refused in an earlier pass may sit here with no event on its way, so one is
      // asked for.
      Post();
      return;
    }
    FQueue.erase(it);
    break;
  }
  CActionInfo info;
  if (hasData) info.Data.assign(static_cast<const uint8_t*>(data), static_cast<const uint8_t*>(data) + size);
  info.HasData = hasData;
  info.Method = method;
  FQueue.push_back(std::move(info));
  Post();
}

bool CSafeActions::Process() {
  // Cleared before the methods run: a method that queues a call would otherwise post nothing and
  // its call would wait.
  FPosted = false;
  // Only the calls queued now run in this pass; calls queued while it runs post an event
  // of their own.
  size_t pending = FQueue.size();
  std::vector<CActionInfo> kept;
  while (pending-- && !FQueue.empty()) {
    // Taken out of the queue first, because the method may itself use Call and change the deque.
    CActionInfo info = std::move(FQueue.front());
    FQueue.pop_front();
    const bool done = info.Method.Call(info.HasData ? info.Data.data() : nullptr, info.Data.size());
    if (done) continue;
    // A method that queued itself again has a newer request waiting, so its refused call is
    // dropped.
    bool requeued = false;
    for (const CActionInfo& q : FQueue)
      if (q.Method.SameAs(info.Method)) requeued = true;
    if (!requeued) kept.push_back(std::move(info));
  }
  // Backwards, to keep the order: kept A, B before a queued C gives A, B, C.
  for (auto it = kept.rbegin(); it != kept.rend(); ++it) FQueue.push_front(std::move(*it));
  return FQueue.empty();
}

CPropertyIO::CPropertyIO(QObject* component, const std::string& list, bool apostrophes) {
  std::string text = list;
  if (apostrophes)
    for (char& c : text)
      if (c == '\'') c = '"';
  // Items are separated by ", " outside double quotes (a key may hold one).
  CTextList items;
  // Quotes stay in the item for StringToName: Caption "a, b", Tag gives Caption "a, b" and Tag.
  std::string item;
  bool quoted = false;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '"') quoted = !quoted;
    if (!quoted && text.compare(i, 2, strConst::CS) == 0) {
      items.push_back(item);
      item.clear();
      ++i;
      continue;
    }
    item += text[i];
  }
  if (!text.empty()) items.push_back(item);
  for (const std::string& item : items) {
    CEntry entry;
    std::string path;
    const std::string key = StringToName(item, path);
    if (!FindValue(component, path, entry.Value)) {
      // One path that does not resolve empties the whole object, after which Save and Load answer
      // false.
      FEntries.clear();
      return;
    }
    entry.Key = key;
    FEntries.push_back(std::move(entry));
  }
}

bool CPropertyIO::Save(const std::string& file) const {
  if (FEntries.empty()) return false;
  try {
    std::string text;
    // The text is complete before the file is written, so a failing property read leaves the old
    // file.
    for (const CEntry& e : FEntries) text += e.Key + strConst::SES + GetPropertyString(e.Value) + strConst::CRNL;
    return WriteReplacingFile(file, text);
  } catch (const std::exception&) {
    return false;
  }
}

bool CPropertyIO::Load(const std::string& file) {
  if (FEntries.empty()) return false;
  try {
    std::string text;
    if (!ReadRegularFile(file, text)) return false;
    size_t from = 0;
    while (from < text.size()) {
      size_t end = text.find('\n', from);
      if (end == std::string::npos) end = text.size();
      std::string line = text.substr(from, end - from);
      if (!line.empty() && line.back() == '\r') line.pop_back();
      from = end + 1;
      std::string key, value;
      if (line.find(strConst::SES) == std::string::npos && line.find(strConst::SMS) == std::string::npos) continue;
      StringToAssign(line, key, value);
      // A key without an entry is ignored; a value that throws ends the load, with earlier lines
      // already applied.
      for (const CEntry& e : FEntries)
        if (e.Key == key) SetPropertyString(e.Value, value);
    }
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

}  // namespace core
