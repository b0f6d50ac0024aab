/*
 * Turns a tree of QObject components into a byte stream of length-prefixed items and reads it back
 * into a new or an existing tree. WriteComponentStream puts down a short header, then CWriter
 * recurses through the objects, filling in lengths and counts once they are known.
 * CComponentReader checks the header and follows the same layout with a cursor bounded by the end
 * of the enclosing block. Damage is thrown as ECorrupt and caught at the property or child that
 * encloses it; if OnError accepts the error, reading resumes after that item. Object references
 * are collected on the way and bound last.
 */
#include "core/components/componentstream.h"

#include <QMetaProperty>
#include <QPoint>
#include <QRect>
#include <QSize>
#include <QStringList>

#include <algorithm>
#include <cstring>

#include "core/components/componentmodel.h"
#include "core/stringlist.h"
#include "core/textforms.h"

namespace core {

namespace {

constexpr char Magic[4] = {'T', 'C', 'M', 'P'};
// Deeper trees than any window has are taken for damage (and would exhaust the stack).
constexpr int MaxDepth = 200;

// ---- writing ----

class CWriter {
 public:
  explicit CWriter(std::vector<uint8_t>& out) : FOut(out) {}

  void U8(uint8_t v) { FOut.push_back(v); }
  // The low byte goes first, whatever the byte order of the machine: 0x0102 is written as 02 01.
  // CCursor reads integers back in the same order.
  void U16(uint16_t v) {
    U8(uint8_t(v));
    U8(uint8_t(v >> 8));
  }
  void U32(uint32_t v) {
    for (int i = 0; i < 4; ++i) U8(uint8_t(v >> (8 * i)));
  }
  void U64(uint64_t v) {
    for (int i = 0; i < 8; ++i) U8(uint8_t(v >> (8 * i)));
  }
  void Str(std::string_view s) {
    U32(uint32_t(s.size()));
    FOut.insert(FOut.end(), s.begin(), s.end());
  }
  // Reserves a length field; Close fills it with the bytes written since.
  size_t Open() {
    // The position is kept as an offset, not a pointer, because FOut may move its storage while
    // the item's bytes are appended.
    const size_t at = FOut.size();
    U32(0);
    return at;
  }
  void Close(size_t at) {
    // The 4 bytes of the length field are not counted. A Bool value opened at offset 10 has its
    // field at 10 to 13 and its byte at 14, so the size is 15 and the length 15 - 10 - 4 = 1.
    const uint32_t len = uint32_t(FOut.size() - at - 4);
    for (int i = 0; i < 4; ++i) FOut[at + i] = uint8_t(len >> (8 * i));
  }
  // Used where Open reserved room for a count of items instead of a length in bytes; Close would
  // store the wrong number there.
  void PatchU32(size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) FOut[at + i] = uint8_t(v >> (8 * i));
  }

  void Object(QObject* object, QObject* root);
  uint32_t Properties(QObject* object, QObject* root);

 private:
  bool Property(QObject* object, const QMetaProperty& p, QObject* root);
  std::vector<uint8_t>& FOut;
};

// The streamed parent of an object: its parent, or the container above that keeps it in a
// private holder of its own.
const QObject* StreamedParent(const QObject* object) {
  // Walks up through all ancestors, since a container may hold the object several levels down
  // inside helpers that are not streamed. The nearest container that lists the object wins;
  // without one, the plain QObject parent is the answer.
  for (const QObject* p = object->parent(); p; p = p->parent())
    if (auto* container = dynamic_cast<const IComponentContainer*>(p)) {
      const std::vector<QObject*> held = container->StreamedChildren();
      if (std::find(held.begin(), held.end(), object) != held.end()) return p;
    }
  return object->parent();
}

// The streamed child of that name (the first one), or null.
QObject* FindStreamedChild(const QObject* parent, const std::string& name) {
  for (QObject* child : StreamedChildren(parent))
    if (child->objectName().toStdString() == name) return child;
  return nullptr;
}

// Builds the dotted name from the object upwards by putting each parent's name in front: "Button"
// becomes "Panel.Button" when Panel sits directly in the root. The result is empty for the root
// itself, for an object on whose way up a name is missing, and for one that does not lie below the
// root. ReadRoot walks the path down again with FindStreamedChild, so both must agree on what a
// streamed child is.
std::string PathFromRoot(const QObject* object, const QObject* root) {
  std::string path;
  for (const QObject* o = object; o && o != root; o = StreamedParent(o)) {
    const std::string name = ComponentName(o);
    if (name.empty() || !o->parent()) return std::string();
    path = path.empty() ? name : name + "." + path;
  }
  return path;
}

void CWriter::Object(QObject* object, QObject* root) {
  Str(ComponentClassName(object));
  Str(ComponentName(object));
  // The body length covers the properties and all descendants, so a reader that does not know the
  // class can pass over the whole subtree in one step.
  const size_t body = Open();
  Properties(object, root);
  const size_t countAt = Open();
  uint32_t count = 0;
  for (QObject* child : StreamedChildren(object)) {
    // Unnamed children are left out here, so the count is not known before the loop ends and is
    // patched in afterwards.
    if (child->objectName().isEmpty()) continue;
    Object(child, root);
    ++count;
  }
  PatchU32(countAt, count);
  Close(body);
}

uint32_t CWriter::Properties(QObject* object, QObject* root) {
  const size_t countAt = Open();
  uint32_t count = 0;
  // Read-only properties are let through when they hold a string list or an object, because the
  // reader fills those in place instead of assigning a new value.
  for (const QMetaProperty& p : PublishedProperties(object))
    if (p.isWritable() || IsStringListProperty(p) || IsObjectProperty(p))
      if (Property(object, p, root)) ++count;
  PatchU32(countAt, count);
  return count;
}

// Appends one property and returns true, or leaves the stream as it was and returns false. The
// name is written before it is known whether the value can be stored, so each refusal jumps to
// drop, which cuts the output back to start. Properties counts only the true results, which keeps
// the count in step with the items that follow it.
bool CWriter::Property(QObject* object, const QMetaProperty& p, QObject* root) {
  const QVariant v = p.read(object);
  const size_t start = FOut.size();
  Str(p.name());
  // Writes the kind byte and reserves the value length. The offset it returns must reach Close at
  // the end, or the length would stay 0.
  auto kind = [&](CValueKind k) {
    U8(uint8_t(k));
    return Open();
  };
  size_t len;
  if (IsStringListProperty(p)) {
    CStrings* list = v.value<CStrings*>();
    if (!list) goto drop;
    len = kind(CValueKind::Strings);
    U32(uint32_t(list->Count()));
    for (int i = 0; i < list->Count(); ++i) Str(list->Get(i));
  } else if (IsMethodProperty(p)) {
    const CMethodRef m = v.value<CMethodRef>();
    // A handler is stored by name only, so it must be a method of the root.
    if (!m.IsAssigned() || m.Object != root) goto drop;
    len = kind(CValueKind::Method);
    Str(m.Name.toStdString());
  } else if (IsObjectProperty(p)) {
    QObject* held = v.value<QObject*>();
    if (!held) goto drop;
    // An unnamed object owned by this one has no path that could lead to it, so its properties are
    // stored inline. Other objects are stored as a path, and the property is dropped if no path
    // from the root exists.
    if (held->parent() == object && held->objectName().isEmpty()) {
      len = kind(CValueKind::Nested);
      Properties(held, root);
    } else {
      const std::string path = PathFromRoot(held, root);
      if (path.empty() || !IsOwnedBy(held, root)) goto drop;
      len = kind(CValueKind::Reference);
      Str(path);
    }
  } else if (!p.isWritable()) {
    goto drop;
  } else if (p.metaType().id() == QMetaType::Bool) {
    len = kind(CValueKind::Bool);
    U8(v.toBool() ? 1 : 0);
  } else if (p.isEnumType()) {
    len = kind(CValueKind::Enum);
    Str(EnumName(p, v.toInt()));
  } else {
    switch (p.metaType().id()) {
      case QMetaType::Int:
      case QMetaType::UInt:
      case QMetaType::Short:
      case QMetaType::UShort:
      case QMetaType::Long:
      case QMetaType::LongLong:
      case QMetaType::Char:
      case QMetaType::SChar:
      case QMetaType::UChar:
        len = kind(CValueKind::Integer);
        // Narrower signed values are widened with their sign, so -1 is stored as eight FF bytes
        // and comes back as -1.
        U64(uint64_t(v.toLongLong()));
        break;
      case QMetaType::ULong:
      case QMetaType::ULongLong:
        len = kind(CValueKind::Integer);
        // Read as unsigned, so values above the signed 64-bit maximum keep their bits.
        U64(v.toULongLong());
        break;
      case QMetaType::Double:
      case QMetaType::Float: {
        len = kind(CValueKind::Float);
        const double d = v.toDouble();
        uint64_t bits;
        // The bit pattern is copied, not the number converted, so the double comes back exactly;
        // U64 then gives it the fixed byte order.
        std::memcpy(&bits, &d, 8);
        U64(bits);
        break;
      }
      case QMetaType::QString:
        len = kind(CValueKind::String);
        Str(v.toString().toStdString());
        break;
      case QMetaType::QColor:
        // A colour is stored by its name ("#rrggbb", "#aarrggbb" when not opaque); the
        // conversions come with the widget layer, the only one that has colour properties.
        len = kind(CValueKind::String);
        Str(v.toString().toStdString());
        break;
      case QMetaType::QByteArray: {
        len = kind(CValueKind::Bytes);
        const QByteArray b = v.toByteArray();
        // The size is passed explicitly, so zero bytes inside the data are kept.
        Str(std::string_view(b.constData(), size_t(b.size())));
        break;
      }
      case QMetaType::QStringList: {
        len = kind(CValueKind::Strings);
        const QStringList l = v.toStringList();
        U32(uint32_t(l.size()));
        for (const QString& s : l) Str(s.toStdString());
        break;
      }
      case QMetaType::QPoint: {
        len = kind(CValueKind::Point);
        const QPoint pt = v.toPoint();
        U32(uint32_t(pt.x()));
        U32(uint32_t(pt.y()));
        break;
      }
      case QMetaType::QSize: {
        len = kind(CValueKind::Size);
        const QSize sz = v.toSize();
        U32(uint32_t(sz.width()));
        U32(uint32_t(sz.height()));
        break;
      }
      case QMetaType::QRect: {
        len = kind(CValueKind::Rect);
        const QRect r = v.toRect();
        U32(uint32_t(r.left()));
        U32(uint32_t(r.top()));
        U32(uint32_t(r.width()));
        U32(uint32_t(r.height()));
        break;
      }
      default: goto drop;  // a kind this stream does not carry
    }
  }
  Close(len);
  return true;
drop:
  // Removes the name and whatever else of this property was already written.
  FOut.resize(start);
  return false;
}

// The bounds an integer property declares with Q_CLASSINFO("Range <name>", "<least> <most>").
bool DeclaredRange(const QMetaObject* meta, const std::string& name, qlonglong& least, qlonglong& most) {
  // Looks the entry up by property name and reports whether usable bounds exist. For a property
  // Width, an entry "Range Width" with the value "0 100" gives least 0 and most 100, both still
  // allowed. A text that is not two numbers parted by one space counts as no range, and the caller
  // must not use least and most then.
  const int i = meta->indexOfClassInfo(("Range " + name).c_str());
  if (i < 0) return false;
  const QList<QByteArray> bounds = QByteArray(meta->classInfo(i).value()).split(' ');
  bool a = false, b = false;
  if (bounds.size() == 2) {
    least = bounds[0].toLongLong(&a);
    most = bounds[1].toLongLong(&b);
  }
  return a && b;
}

// A damaged stream: raised by the cursor, caught where the damaged item can be stepped over.
struct ECorrupt {
  std::string Message;
};

}  // namespace

// Appends to out without clearing it. The class name is written twice, once in the header, where
// RootClass finds it without reading the tree, and again as the start of the root object.
void WriteComponentStream(QObject* root, std::vector<uint8_t>& out) {
  CWriter w(out);
  for (char c : Magic) w.U8(uint8_t(c));
  w.U16(ComponentStreamVersion);
  w.Str(ComponentClassName(root));
  w.Object(root, root);
}

// ---- reading ----

struct CComponentReader::CCursor {
  const uint8_t* Data;
  size_t Size;
  size_t Pos = 0;

  void Need(size_t n, size_t end) const {
    // Compares with the space left instead of adding n to Pos, so a huge length cannot wrap
    // around. With Pos 10 and end 14, n = 4 passes and n = 5 throws.
    if (end > Size || Pos > end || n > end - Pos) throw ECorrupt{"Stream read error"};
  }
  uint8_t U8(size_t end) {
    Need(1, end);
    return Data[Pos++];
  }
  uint16_t U16(size_t end) {
    Need(2, end);
    const uint16_t v = uint16_t(Data[Pos] | (Data[Pos + 1] << 8));
    Pos += 2;
    return v;
  }
  uint32_t U32(size_t end) {
    Need(4, end);
    uint32_t v = 0;
    for (int i = 0; i < 4; ++i) v |= uint32_t(Data[Pos + i]) << (8 * i);
    Pos += 4;
    return v;
  }
  uint64_t U64(size_t end) {
    Need(8, end);
    uint64_t v = 0;
    for (int i = 0; i < 8; ++i) v |= uint64_t(Data[Pos + i]) << (8 * i);
    Pos += 8;
    return v;
  }
  std::string Str(size_t end) {
    const uint32_t n = U32(end);
    // The length is checked before the string is made, so a false length cannot ask for more
    // memory than the stream has bytes.
    Need(n, end);
    std::string s(reinterpret_cast<const char*>(Data + Pos), n);
    Pos += n;
    return s;
  }
  // A length field: the end of the item it announces, checked against the enclosing end.
  size_t Block(size_t end) {
    const uint32_t n = U32(end);
    Need(n, end);
    return Pos + n;
  }
};

std::string CComponentReader::RootClass() const {
  CCursor c{FData, FSize};
  try {
    c.Need(4, FSize);
    if (std::memcmp(FData, Magic, 4) != 0) throw EReadError("Invalid stream format");
    c.Pos = 4;
    const uint16_t version = c.U16(FSize);
    if (version != ComponentStreamVersion)
      throw EReadError("Unsupported component stream version " + std::to_string(version));
    return c.Str(FSize);
  } catch (const ECorrupt&) {
    // A stream that ends inside the header is reported like one with a wrong signature. The
    // EReadErrors thrown above pass through this handler unchanged.
    throw EReadError("Invalid stream format");
  }
}

bool CComponentReader::Error(QObject* component, const std::string& className, const std::string& name,
                             const std::string& message, bool damaged) {
  // Comes back only when OnError is set and answers true; otherwise it throws. Code after a call
  // to Error can therefore rely on the fault having been accepted, and has only to skip the item.
  if (OnError && OnError(component, className, name, message, damaged)) return true;
  throw EReadError(message);
}

QObject* CComponentReader::ReadRoot(QObject* root) {
  const std::string rootClass = RootClass();
  CCursor c{FData, FSize};
  // Skips the header that RootClass has checked: 4 signature bytes, 2 for the version, 4 for the
  // string length and the class name. With a class name of 5 letters the root object starts at
  // offset 15.
  c.Pos = 4 + 2 + 4 + rootClass.size();
  FRead.clear();
  FFixups.clear();
  FDepth = 0;
  bool created = false;
  // The marks go by address, so they are removed also for components destroyed meanwhile.
  struct CLoadingGuard {
    std::vector<QObject*>& List;
    ~CLoadingGuard() {
      // Clears the marks when an exception leaves ReadRoot. After a complete read the list is
      // already empty and this does nothing.
      for (QObject* o : List) SetLoading(o, false);
      List.clear();
    }
  } guard{FMarked};
  try {
    const std::string className = c.Str(FSize);
    const std::string name = c.Str(FSize);
    const size_t end = c.Block(FSize);
    if (!root) {
      root = CreateComponent(className, nullptr);
      if (!root) throw EReadError("Class " + className + " not found");
      created = true;
    } else {
      // A stream of another kind of component (a desktop given as a language file) would
      // fill the component with foreign children: refused whole.
      bool fits = false;
      // Going through the base classes lets a stream written for a base class be read into a
      // derived root.
      for (const QMetaObject* m = root->metaObject(); m && !fits; m = m->superClass())
        fits = className == ComponentClassName(m);
      if (!fits) throw EReadError("The stream holds a " + className + ", not a " + ComponentClassName(root));
    }
    // Must be set before the body is read, since method properties are bound to FRoot at once.
    FRoot = root;
    // A root passed in with a name of its own keeps it; the streamed name is used only for a new
    // or unnamed root.
    if (created || root->objectName().isEmpty()) root->setObjectName(QString::fromStdString(name));
    // A child or a property that cannot be read is skipped by its own length; the root's
    // block is the whole stream, so a fault in its own counts or layout leaves nothing that
    // could be trusted: the stream is damaged, whatever an error handler would answer.
    ReadObjectBody(c, end, root);
  } catch (const ECorrupt& e) {
    // Only a root created here is deleted. One supplied by the caller stays, with whatever had
    // been read into it before the fault.
    if (created) delete root;
    throw EReadError(e.Message);
  } catch (...) {
    if (created) delete root;
    throw;
  }
  // References can point anywhere in the tree, so they are bound once it is complete.
  for (const CFixup& f : FFixups) {
    // The instance is held by a QPointer, which turns null if the component was destroyed since
    // the reference was read.
    if (!f.Instance) continue;
    QObject* target = root;
    size_t from = 0;
    // Goes down one name per round. For "Panel.Button" the first round takes "Panel" and sets from
    // to 6, the second takes "Button" and sets from to 13, past the length of 12, which ends the
    // loop. A name that is not found leaves target null and ends it as well.
    while (target && from <= f.Path.size()) {
      size_t dot = f.Path.find('.', from);
      if (dot == std::string::npos) dot = f.Path.size();
      target = FindStreamedChild(target, f.Path.substr(from, dot - from));
      from = dot + 1;
    }
    const QMetaObject* meta = f.Instance->metaObject();
    const QMetaProperty p = meta->property(meta->indexOfProperty(f.Property.constData()));
    if (!target || !p.write(f.Instance, QVariant::fromValue(target)))
      Error(f.Instance, ComponentClassName(f.Instance), ComponentName(f.Instance),
            "Invalid property value: " + f.Property.toStdString() + " = " + f.Path);
  }
  // The marks go before the first Loaded call, so no component is told it is loaded while another
  // one read here still counts as loading. FRead is in reading order, parents ahead of their
  // children.
  for (QObject* o : FMarked) SetLoading(o, false);
  FMarked.clear();
  for (auto& o : FRead)
    if (o)
      if (auto* s = dynamic_cast<IStreamedComponent*>(o.data())) s->Loaded();
  return root;
}

// Reads the properties and children of one object, whose header the caller has consumed and whose
// body ends at end. The object is marked and recorded before its properties are set, so setters
// already see it as loading.
void CComponentReader::ReadObjectBody(CCursor& c, size_t end, QObject* object) {
  if (FDepth >= MaxDepth) throw ECorrupt{"Components nested too deeply"};
  // Lowers the depth on every way out. ReadChild may catch a fault and go on with the next
  // sibling, which would otherwise start too deep.
  struct CDepth {
    int& Depth;
    CDepth(int& d) : Depth(d) { ++Depth; }
    ~CDepth() { --Depth; }
  } depth(FDepth);
  SetLoading(object, true);
  FMarked.push_back(object);
  FRead.emplace_back(object);
  if (OnName) OnName(object);
  ReadProperties(c, end, object);
  const uint32_t children = c.U32(end);
  for (uint32_t i = 0; i < children; ++i) ReadChild(c, end, object);
  // The body must be used up exactly; bytes left over mean that the counts do not match the
  // length.
  if (c.Pos != end) throw ECorrupt{"Stream read error"};
}

// Reads one child into the component of that name if the parent already has it, else into a new
// one. The child's header is read outside the try block, so a fault there is charged to the
// parent: without a reliable childEnd there is nothing to skip to.
void CComponentReader::ReadChild(CCursor& c, size_t end, QObject* parent) {
  const std::string className = c.Str(end);
  const std::string name = c.Str(end);
  const size_t childEnd = c.Block(end);
  if (name.empty()) {
    // Only named components are streamed; an unnamed one would match a private helper.
    Error(nullptr, className, name, "Component of class " + className + " without a name");
    c.Pos = childEnd;
    return;
  }
  auto* container = dynamic_cast<IComponentContainer*>(parent);
  QObject* child = FindStreamedChild(parent, name);
  // The class must match exactly; a derived class is refused too, and the existing child stays
  // untouched.
  if (child && ComponentClassName(child) != className) {
    Error(child, className, name,
          "Component " + name + " is of class " + ComponentClassName(child) + ", not " + className);
    c.Pos = childEnd;
    return;
  }
  if (!child) {
    child = CreateComponent(className, parent);
    if (!child) {
      Error(nullptr, className, name, "Class " + className + " not found");
      c.Pos = childEnd;
      return;
    }
    child->setObjectName(QString::fromStdString(name));
    // Only new children are handed to the container, and after they are named.
    if (container) container->InsertStreamedChild(child);
  }
  try {
    ReadObjectBody(c, childEnd, child);
  } catch (const ECorrupt& e) {
    // The child stays in the tree with what was read before the fault.
    Error(child, className, name, e.Message.empty() ? "Stream read error" : e.Message, true);
  }
  c.Pos = childEnd;
}

void CComponentReader::ReadProperties(CCursor& c, size_t end, QObject* object) {
  const uint32_t count = c.U32(end);
  for (uint32_t i = 0; i < count; ++i) {
    const std::string name = c.Str(end);
    const CValueKind kind = CValueKind(c.U8(end));
    const size_t valueEnd = c.Block(end);
    try {
      ReadProperty(c, object, name, kind, valueEnd);
    } catch (const ECorrupt&) {
      Error(object, ComponentClassName(object), ComponentName(object),
            "Error reading " + ComponentName(object) + "." + name + ": Stream read error", true);
    }
    // Set after success and failure alike. This is what lets ReadProperty return early without
    // consuming the rest of a value.
    c.Pos = valueEnd;
  }
}

// Decodes one value by its stored kind, then checks it against the property as it is declared now.
// String lists, nested objects and references are finished inside the switch; the other kinds
// leave it with a value for the common checks and the write at the end.
void CComponentReader::ReadProperty(CCursor& c, QObject* object, const std::string& name, CValueKind kind, size_t end) {
  const QMetaObject* meta = object->metaObject();
  const int index = meta->indexOfProperty(name.c_str());
  const std::string where = ComponentName(object) + "." + name;
  auto fail = [&](const std::string& what) {
    Error(object, ComponentClassName(object), ComponentName(object), "Error reading " + where + ": " + what);
  };
  // The object name comes from the object's header and paths are resolved by it, so it cannot be
  // changed as a property.
  if (index < 0 || name == "objectName") return fail("Property " + name + " does not exist");
  const QMetaProperty p = meta->property(index);
  QVariant value;
  switch (kind) {
    case CValueKind::Strings: {
      const uint32_t n = c.U32(end);
      CTextList lines;
      // All lines are read before the list is cleared, so a truncated value leaves the old
      // contents in place. The count reserves no memory: each string takes at least 4 bytes, so a
      // false count soon runs into the end of the block.
      for (uint32_t i = 0; i < n; ++i) lines.push_back(c.Str(end));
      if (IsStringListProperty(p)) {
        CStrings* list = p.read(object).value<CStrings*>();
        if (!list) return fail("Invalid property value");
        CUpdateGuard update(*list);
        list->Clear();
        for (const std::string& s : lines) list->Add(s);
        return;
      }
      QStringList l;
      for (const std::string& s : lines) l.append(QString::fromStdString(s));
      value = l;
      break;
    }
    case CValueKind::Nested: {
      QObject* held = IsObjectProperty(p) ? p.read(object).value<QObject*>() : nullptr;
      if (!held) return fail("Invalid property value");
      // Nested values share the depth counter with child objects, since they recurse through
      // ReadProperties without passing ReadObjectBody. For the same reason the held object gets no
      // loading mark, no OnName and no Loaded call.
      if (FDepth > MaxDepth) throw ECorrupt{"Components nested too deeply"};
      ++FDepth;
      try {
        ReadProperties(c, end, held);
      } catch (...) {
        --FDepth;
        throw;
      }
      --FDepth;
      return;
    }
    case CValueKind::Reference: {
      if (!IsObjectProperty(p) || !p.isWritable()) return fail("Invalid property value");
      // Only noted here, because the target may come later in the stream; ReadRoot binds it.
      FFixups.push_back(CFixup{object, QByteArray(p.name()), c.Str(end)});
      return;
    }
    case CValueKind::Method: {
      if (!IsMethodProperty(p)) return fail("Invalid property value");
      const std::string handler = c.Str(end);
      const CMethodRef ref = BindMethod(FRoot, QByteArray::fromStdString(handler));
      if (!ref.IsAssigned()) return fail("Method " + handler + " not found");
      value = QVariant::fromValue(ref);
      break;
    }
    case CValueKind::Enum: {
      const std::string s = c.Str(end);
      const int v = IsEnumLikeProperty(p) ? EnumValue(p, s) : -1;
      if (v < 0 && !(p.isEnumType() && p.enumerator().isFlag() && s.empty()))
        return fail("Invalid property value " + s);
      value = p.metaType().id() == QMetaType::Bool ? QVariant(v != 0) : QVariant(v);
      break;
    }
    case CValueKind::Integer: {
      const qlonglong v = qlonglong(c.U64(end));
      qlonglong least, most;
      if (DeclaredRange(meta, name, least, most) && (v < least || v > most)) {
        Error(object, ComponentClassName(object), ComponentName(object),
              "Error reading " + where + ": the value " + std::to_string(v) + " is out of range", true);
        return;
      }
      value = v;
      break;
    }
    case CValueKind::Bool: value = c.U8(end) != 0; break;
    case CValueKind::String: value = QString::fromStdString(c.Str(end)); break;
    case CValueKind::Bytes: value = QByteArray::fromStdString(c.Str(end)); break;
    case CValueKind::Float: {
      const uint64_t bits = c.U64(end);
      double d;
      std::memcpy(&d, &bits, 8);
      value = d;
      break;
    }
    case CValueKind::Point: {
      // The x value gets its own statement because C++ does not fix the order in which arguments
      // are evaluated, and two reads in one call could swap the coordinates.
      const int x = int(c.U32(end));
      value = QPoint(x, int(c.U32(end)));
      break;
    }
    case CValueKind::Size: {
      const int w = int(c.U32(end));
      value = QSize(w, int(c.U32(end)));
      break;
    }
    case CValueKind::Rect: {
      const int x = int(c.U32(end));
      const int y = int(c.U32(end));
      const int w = int(c.U32(end));
      const int h = int(c.U32(end));
      // The far edges must be representable too.
      if (int64_t(x) + w - 1 > INT32_MAX || int64_t(x) + w - 1 < INT32_MIN || int64_t(y) + h - 1 > INT32_MAX ||
          int64_t(y) + h - 1 < INT32_MIN)
        return fail("Invalid property value");
      value = QRect(x, y, w, h);
      break;
    }
    default: return fail("Unknown value kind " + std::to_string(int(kind)));
  }
  // A value shorter than its block is damage, even if it could be decoded.
  if (c.Pos != end) throw ECorrupt{};
  if (!p.isWritable() || IsStringListProperty(p) || IsObjectProperty(p)) return fail("Invalid property value");
  if (p.metaType() != value.metaType()) {
    // Only conversions between the kinds of one family: numbers to numbers, texts to texts.
    const bool numeric = kind == CValueKind::Integer || kind == CValueKind::Bool;
    const bool ok = numeric ? (QMetaType::canConvert(value.metaType(), p.metaType()) && !p.isEnumType() &&
                               p.metaType().id() != QMetaType::QString && p.metaType().id() != QMetaType::QByteArray)
                    : (kind == CValueKind::String || kind == CValueKind::Bytes)
                        ? (p.metaType().id() == QMetaType::QString || p.metaType().id() == QMetaType::QByteArray ||
                           (kind == CValueKind::String && p.metaType().id() == QMetaType::QColor))
                    : kind == CValueKind::Enum  ? IsEnumLikeProperty(p)
                    : kind == CValueKind::Float ? (p.metaType().id() == QMetaType::Float)
                                                : false;
    if (!ok || !value.convert(p.metaType())) return fail("Invalid property value");
  }
  if (!p.write(object, value)) fail("Invalid property value");
}

}  // namespace core
