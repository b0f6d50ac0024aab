// The component stream: one component tree with its published properties, in a versioned
// binary form of our own. Every object and every property carries its length, so a reader
// can step over a class or a property it does not know and load the rest.
//
//   stream   := "TCMP" u16 version, string rootClass, object
//   object   := string class, string name, u32 bodyLength, body
//   body     := u32 propertyCount, property*, u32 childCount, object*
//   property := string name, u8 kind, u32 valueLength, value
//   string   := u32 length, UTF-8 bytes
// Integers are little-endian. An integer property may declare the values a stored file can
// hold with a class information item "Range <property>" = "<least> <most>": a value outside
// is a damaged file, never handed to the component (sizes that set aside memory are bounded
// so). Owned components are streamed when they have a name (unnamed
// children are a component's private helpers); a component that keeps its children in a
// private holder of its own lists them itself (IComponentContainer). Colours are texts
// ("#rrggbb").
#pragma once

#include <QObject>
#include <QPointer>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "core/stdstream.h"

namespace core {

inline constexpr uint16_t ComponentStreamVersion = 1;

enum class CValueKind : uint8_t {
  Integer = 1,    // i64
  Bool = 2,       // u8
  Enum = 3,       // string: the value's name (flags: names joined by "|")
  String = 4,     // string
  Float = 5,      // IEEE double
  Strings = 6,    // u32 count, string*
  Method = 7,     // string: the handler's name, a method of the root
  Reference = 8,  // string: the dotted names from the root to the object
  Nested = 9,     // u32 propertyCount, property*: an unnamed object that the property's owner owns
  Point = 10,     // i32 x, y
  Size = 11,      // i32 width, height
  Rect = 12,      // i32 left, top, width, height
  Bytes = 13,     // string
};

// Writes the tree of root (its properties and named owned components).
void WriteComponentStream(QObject* root, std::vector<uint8_t>& out);

// Reads a component stream. Errors inside the tree (an unknown class, an unknown or bad
// property, a damaged object) go to OnError, which answers whether it is handled: then the
// item is skipped and reading goes on, else EReadError is raised. damaged tells a fault of
// the stream itself (a count or a length that the bytes do not back) from an item this
// program does not know. A stream that is not a
// component stream at all raises EReadError at once.
class CComponentReader {
 public:
  // component: the component concerned, null when none was created (an unknown class);
  // className and name: as the stream gives them.
  using CErrorHandler = std::function<bool(QObject* component, const std::string& className, const std::string& name,
                                           const std::string& message, bool damaged)>;
  using CNameHandler = std::function<void(QObject* component)>;

  CComponentReader(const uint8_t* data, size_t size) : FData(data), FSize(size) {}

  // The class named in the header; EReadError for a stream that is not a component stream.
  std::string RootClass() const;
  // Reads into root, or creates the root from the registry when root is null. Returns the
  // root read. Components are marked loading until the whole tree is read; then object
  // references are resolved and each component read gets IStreamedComponent::Loaded.
  QObject* ReadRoot(QObject* root);

  CErrorHandler OnError;
  CNameHandler OnName;

 private:
  struct CCursor;
  struct CFixup {
    QPointer<QObject> Instance;
    QByteArray Property;
    std::string Path;
  };
  void ReadObjectBody(CCursor& c, size_t end, QObject* object);
  void ReadProperties(CCursor& c, size_t end, QObject* object);
  void ReadProperty(CCursor& c, QObject* object, const std::string& name, CValueKind kind, size_t end);
  void ReadChild(CCursor& c, size_t end, QObject* parent);
  bool Error(QObject* component, const std::string& className, const std::string& name, const std::string& message,
             bool damaged = false);

  const uint8_t* FData;
  size_t FSize;
  QObject* FRoot = nullptr;
  int FDepth = 0;
  std::vector<QPointer<QObject>> FRead;
  std::vector<QObject*> FMarked;
  std::vector<CFixup> FFixups;
};

}  // namespace core
