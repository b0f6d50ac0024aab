#include "core/components/safeactions.h"

#include <QCoreApplication>

#include "core/atomicfile.h"
#include "core/strconst.h"
#include "core/textforms.h"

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
    : FEventType(eventType), FReceiver(std::make_unique<CReceiver>(*this, eventType)) {}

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
    const bool equal = it->Data.size() == (hasData ? size : 0) &&
                       (!hasData || std::memcmp(it->Data.data(), data, size) == 0);
    if (equal) {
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
  FPosted = false;
  // Only the calls queued now run in this pass; calls queued while it runs post an event
  // of their own.
  size_t pending = FQueue.size();
  std::vector<CActionInfo> kept;
  while (pending-- && !FQueue.empty()) {
    CActionInfo info = std::move(FQueue.front());
    FQueue.pop_front();
    const bool done = info.Method.Call(info.HasData ? info.Data.data() : nullptr, info.Data.size());
    if (done) continue;
    bool requeued = false;
    for (const CActionInfo& q : FQueue)
      if (q.Method.SameAs(info.Method)) requeued = true;
    if (!requeued) kept.push_back(std::move(info));
  }
  for (auto it = kept.rbegin(); it != kept.rend(); ++it) FQueue.push_front(std::move(*it));
  return FQueue.empty();
}

CPropertyIO::CPropertyIO(QObject* component, const std::string& list, bool apostrophes) {
  std::string text = list;
  if (apostrophes)
    for (char& c : text)
      if (c == '\'') c = '"';
  CTextList items;
  size_t from = 0;
  while (from <= text.size() && !text.empty()) {
    size_t p = text.find(strConst::CS, from);
    // A ", " inside a key in double quotes does not split.
    size_t quote = text.find('"', from);
    while (p != std::string::npos && quote != std::string::npos && quote < p) {
      const size_t close = text.find('"', quote + 1);
      if (close == std::string::npos) break;
      if (close > p) p = text.find(strConst::CS, close);
      quote = text.find('"', close + 1);
    }
    if (p == std::string::npos) {
      items.push_back(text.substr(from));
      break;
    }
    items.push_back(text.substr(from, p - from));
    from = p + 2;
  }
  for (const std::string& item : items) {
    CEntry entry;
    std::string path;
    const std::string key = StringToName(item, path);
    if (!FindValue(component, path, entry.Value)) {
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
    for (const CEntry& e : FEntries) text += e.Key + strConst::SES + GetPropertyString(e.Value) + strConst::CRNL;
    return WriteFileAtomic(file, text);
  } catch (const std::exception&) {
    return false;
  }
}

bool CPropertyIO::Load(const std::string& file) {
  if (FEntries.empty()) return false;
  try {
    std::string text;
    if (!ReadWholeFile(file, text)) return false;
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
      for (const CEntry& e : FEntries)
        if (e.Key == key) SetPropertyString(e.Value, value);
    }
    return true;
  } catch (const std::exception&) {
    return false;
  }
}
