// Deferred actions and property files.
//
// CSafeActions queues method calls with their data and runs them from a posted event,
// after the handler that asked for them has returned; repeated requests for the same
// method are merged. CPropertyIO saves chosen published properties of a component to a
// text file of "key = value" lines and loads them back.
#pragma once

#include <QEvent>
#include <QObject>

#include <array>
#include <cstdint>
#include <cstring>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <typeinfo>
#include <vector>

#include "core/components/propertypath.h"

namespace core {

// A method of an object taking (data, size) and answering whether it is done. Two
// methods are the same when object, class and member are.
struct CSafeMethod {
  const void* Object = nullptr;
  const std::type_info* Class = nullptr;
  std::array<unsigned char, 2 * sizeof(void*)> Member{};
  std::function<bool(const void* data, size_t size)> Call;

  bool SameAs(const CSafeMethod& other) const {
    return Object == other.Object && Class && other.Class && *Class == *other.Class && Member == other.Member;
  }
};

template <class T>
CSafeMethod SafeMethod(T* object, bool (T::*member)(const void*, size_t)) {
  static_assert(sizeof(member) <= 2 * sizeof(void*), "member pointer does not fit");
  CSafeMethod m;
  m.Object = object;
  m.Class = &typeid(T);
  std::memcpy(m.Member.data(), &member, sizeof(member));
  m.Call = [object, member](const void* data, size_t size) { return (object->*member)(data, size); };
  return m;
}

class CSafeActions {
 public:
  // eventType: the private event type posted to run the queue; a negative one takes a
  // fresh type from QEvent::registerEventType.
  explicit CSafeActions(int eventType = -1);
  ~CSafeActions();
  CSafeActions(const CSafeActions&) = delete;
  CSafeActions& operator=(const CSafeActions&) = delete;

  // Queues a call; the queue takes a copy of the data. A queued call of the same method
  // with equal data makes this one a no-op; with other data the old call is dropped and
  // the new one goes to the tail. Posts the event unless one is already on its way.
  void Call(const CSafeMethod& method, const void* data, size_t size);
  // Runs each queued call once, in order. A call answering false stays queued (ahead of
  // later requests) and runs again with the next event, but does not hold up the calls
  // behind it. True when the queue is empty afterwards.
  bool Process();
  size_t Count() const { return FQueue.size(); }
  // The object the event is posted to (it runs Process when the event arrives).

 private:
  struct CActionInfo {
    std::vector<uint8_t> Data;
    bool HasData = false;
    CSafeMethod Method;
  };
  class CReceiver;
  void Post();

  std::deque<CActionInfo> FQueue;
  int FEventType;
  bool FPosted = false;
  std::unique_ptr<QObject> FReceiver;
};

class CPropertyIO {
 public:
  // list: property paths separated by ", ", each optionally followed by a blank and a key
  // in double quotes (with apostrophes set, apostrophes are read as double quotes first).
  // When any path does not resolve, the object holds no entries.
  CPropertyIO(QObject* component, const std::string& list, bool apostrophes);
  // One line per entry: key " = " value, written through a temporary file.
  bool Save(const std::string& file) const;
  // Applies each "key = value" (or "key - value") line to the entry of that key.
  bool Load(const std::string& file);
  int Count() const { return int(FEntries.size()); }

 private:
  struct CEntry {
    CPropertyValue Value;
    std::string Key;
  };
  std::vector<CEntry> FEntries;
};

}  // namespace core
