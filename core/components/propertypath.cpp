/*
 * Resolves text paths such as "Label1.Caption" on live objects through Qt's meta-object data, and
 * reads, assigns or calls what they name. FindValue walks the path and fills a CPropertyValue with
 * an object, a property, a text or a literal list; the other functions decide by that combination
 * what is allowed. ProcessAssign resolves both sides of a line from the same start object,
 * ProcessFunction calls a method, and CAssigns::Process runs a whole list of such lines. A refused
 * line returns false, but number conversion may throw, so callers need a handler.
 */
#include "core/components/propertypath.h"

#include <QCoreApplication>
#include <QMetaEnum>
#include <QMetaMethod>

#include "core/components/componentmodel.h"
#include "core/strconst.h"
#include "core/strconv.h"
#include "core/stringsupport.h"

namespace core {

namespace {

bool IsIntegerType(const QMetaProperty& p) {
  // Enumerations are sorted out first, so that they are handled by name and checked by
  // IsValidEnumValue instead of taking any number.
  if (p.isEnumType()) return false;
  switch (p.metaType().id()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Char:
    case QMetaType::SChar:
    case QMetaType::UChar: return true;
    default: return false;
  }
}

// Both types are written as a QString; Qt converts it when the property holds a QByteArray.
bool IsStringType(const QMetaProperty& p) {
  return p.metaType().id() == QMetaType::QString || p.metaType().id() == QMetaType::QByteArray;
}

// Reads "[n]" or "(n)" at pos: true with n and the position after the closing bracket.
bool ParseIndex(std::string_view path, size_t pos, char close, int& n, size_t& after) {
  // For "[12].Caption" at 0 this gives n = 12 and after = 4. A false result is no error to
  // FindValue, which then reads the bracket as the start of a literal list.
  size_t i = pos + 1;
  if (i >= path.size() || path[i] < '0' || path[i] > '9') return false;
  int64_t v = 0;
  while (i < path.size() && path[i] >= '0' && path[i] <= '9') {
    v = v * 10 + (path[i] - '0');
    // Checked after each digit, so v never exceeds the int range before the next multiplication
    // and cannot overflow 64 bits; 2147483647 passes, 2147483648 does not.
    if (v > 0x7FFFFFFF) return false;
    ++i;
  }
  if (i >= path.size() || path[i] != close) return false;
  n = int(v);
  after = i + 1;
  return true;
}

// Counts from zero in the order of children(). With a layout, a button and a label as children,
// index 1 is the button, but with widgetsOnly it is the label.
QObject* NthChild(QObject* object, int n, bool widgetsOnly) {
  int i = 0;
  for (QObject* child : object->children()) {
    if (widgetsOnly && !child->isWidgetType()) continue;
    if (i++ == n) return child;
  }
  return nullptr;
}

QObject* ItemAt(QObject* object, int n) {
  if (auto* items = dynamic_cast<IComponentItems*>(object)) {
    // An object with its own items is asked for those alone; an index past the end does not fall
    // back to its children. ParseIndex yields no negative n.
    if (n < items->ItemCount()) return items->ItemAt(n);
    return nullptr;
  }
  return NthChild(object, n, false);
}

void ParseLiteralList(std::string_view rest, CTextList& list) {
  // The second character decides the form of the whole list: "('on', 'off')" holds quoted items,
  // "(on, off)" plain ones.
  if (rest.size() > 1 && rest[1] == '\'') {
    CTextList raw;
    StringToList(rest, raw, 2, 2, strConst::ACSA, false);
    // Brackets and outer quotes were cut off together and the split removed the inner ones, so
    // each item gets its quotes back for StringToLine to decode.
    for (const std::string& item : raw) list.push_back(StringToLine("'" + item + "'"));
  } else {
    StringToList(rest, list, 1, 1, strConst::CS, false);
  }
}

// The inner part of a "("a", "b")" text: items in double quotes separated by ", ".
void ParseQuotedItems(std::string_view text, CTextList& list) {
  // The first and last characters are dropped without a look at what they are. For ("a", "b") the
  // first item closes at index 2 of the inner part, the scan goes on at 5, and the last item ends
  // before the final quote.
  if (text.size() < 2) return;
  const std::string_view s = text.substr(1, text.size() - 2);
  size_t pos = 0;
  for (;;) {
    if (pos < s.size() && s[pos] == '"') {
      // Only a quote followed by comma and blank closes an item, so a lone quote inside it is
      // kept.
      const size_t close = s.find("\", ", pos + 1);
      if (close != std::string_view::npos) {
        list.emplace_back(s.substr(pos + 1, close - pos - 1));
        pos = close + 3;
        continue;
      }
      // When the opening quote is the last character, it must not serve as its own closing one:
      // the length would wrap around. The item is then empty.
      const size_t stop = s.size() > pos + 1 && s.back() == '"' ? s.size() - 1 : s.size();
      list.emplace_back(s.substr(pos + 1, stop - pos - 1));
      return;
    }
    const size_t sep = s.find(strConst::CS, pos);
    if (sep == std::string_view::npos) {
      // Also reached with nothing left, so "()" yields one empty item and not an empty list.
      list.emplace_back(s.substr(pos));
      return;
    }
    list.emplace_back(s.substr(pos, sep - pos));
    pos = sep + 2;
  }
}

void FillList(CStrings& list, const CTextList& lines) {
  CUpdateGuard update(list);
  list.Clear();
  for (const std::string& s : lines) list.Add(s);
}

// An enumeration property takes only values its type names (anything else would be an
// invalid value of the C++ enumeration).
bool IsValidEnumValue(const QMetaProperty& p, qlonglong v) {
  if (p.metaType().id() == QMetaType::Bool) return v == 0 || v == 1;
  // Comes before the casts to int below, which would otherwise cut a large number down to one that
  // may look valid.
  if (v < INT32_MIN || v > INT32_MAX) return false;
  const QMetaEnum e = p.enumerator();
  if (e.isFlag()) {
    int all = 0;
    for (int i = 0; i < e.keyCount(); ++i) all |= e.value(i);
    // Any combination of named bits is allowed: with keys 1, 2 and 4 the mask is 7, so 5 passes
    // and 8 is refused.
    return (int(v) & ~all) == 0;
  }
  return e.valueToKey(int(v)) != nullptr;
}

bool WriteProperty(QObject* instance, const QMetaProperty& p, const QVariant& value) {
  return p.isWritable() && p.write(instance, value);
}

}  // namespace

bool CPropertyValue::IsStrings() const {
  // A path ending in the list's Strings part is the case where both a property and a text are set.
  // Code that wants a plain property therefore has to test HasText as well.
  return HasProperty() && IsStringListProperty(Property) && HasText && Text == strConst::Strings;
}

CStrings* CPropertyValue::StringList() const {
  return HasProperty() ? StringListProperty(Instance, Property) : nullptr;
}

QObject* FindPersistent(QObject* object, const std::string& name) {
  if (!object) return nullptr;
  if (auto* items = dynamic_cast<IComponentItems*>(object))
    if (QObject* item = items->ItemByName(name)) return item;
  return FindComponent(object, name);
}

// Walks the path step by step from start. At each step a quote or bracket is tried first, then a
// property, then a child or item of that name, and a last name that matches nothing becomes plain
// text. An empty path means start itself, and a leading dot starts at the application object. The
// value is reset first, but after a false result it may be partly filled and must not be used.
bool FindValue(QObject* start, std::string_view path, CPropertyValue& value) {
  value = CPropertyValue();
  QObject* cur = start;
  size_t pos = 0;
  if (!path.empty() && path[0] == '.') {
    cur = QCoreApplication::instance();
    pos = 1;
  }
  if (!cur) return false;
  if (pos >= path.size()) {
    value.Object = cur;
    return true;
  }
  for (;;) {
    const char first = path[pos];
    if (first == '\'') {
      value.Instance = cur;
      // Takes all the rest of the path, so dots inside a quoted text do not split it.
      value.Text = StringToLine(path.substr(pos));
      value.HasText = true;
      return true;
    }
    if (first == '[' || first == '(') {
      int n;
      size_t after;
      if (ParseIndex(path, pos, first == '[' ? ']' : ')', n, after)) {
        // Square brackets count items or all children; round ones count child widgets and need a
        // widget to start from. A list of one bare number such as "(5)" is thus read as an index,
        // while "(5, 6)" is a list.
        QObject* next = first == '[' ? ItemAt(cur, n) : (cur->isWidgetType() ? NthChild(cur, n, true) : nullptr);
        if (!next) return false;
        if (after >= path.size()) {
          value.Object = next;
          return true;
        }
        if (path[after] != '.' || after + 1 >= path.size()) return false;
        cur = next;
        pos = after + 1;
        continue;
      }
      value.Instance = cur;
      value.List.emplace();
      ParseLiteralList(path.substr(pos), *value.List);
      return true;
    }
    size_t dot = path.find('.', pos);
    const bool last = dot == std::string_view::npos;
    if (last) dot = path.size();
    const std::string name(path.substr(pos, dot - pos));
    if (name.empty()) return false;
    const QMetaObject* meta = cur->metaObject();
    const int index = meta->indexOfProperty(name.c_str());
    // A property hides a child of the same name. "objectName" is left out, so that word is looked
    // up as a child and otherwise taken as text.
    if (index >= 0 && name != "objectName") {
      const QMetaProperty p = meta->property(index);
      if (last) {
        value.Instance = cur;
        value.Property = p;
        return true;
      }
      const std::string_view rest = path.substr(dot + 1);
      if (IsStringListProperty(p) && rest == strConst::Strings) {
        value.Instance = cur;
        value.Property = p;
        value.Text = strConst::Strings;
        value.HasText = true;
        return true;
      }
      // Only a property that holds an object can be followed by further steps, and it must hold
      // one at this moment.
      if (!IsObjectProperty(p)) return false;
      QObject* held = p.read(cur).value<QObject*>();
      if (!held) return false;
      cur = held;
      pos = dot + 1;
      if (pos >= path.size()) return false;
      continue;
    }
    if (QObject* found = FindPersistent(cur, name)) {
      if (last) {
        value.Object = found;
        return true;
      }
      cur = found;
      pos = dot + 1;
      if (pos >= path.size()) return false;
      continue;
    }
    // In "Width = 120" the right side ends here as the text "120", as do enumeration and method
    // names. A mistyped target does too, which is why callers test HasProperty.
    if (!last) return false;
    value.Instance = cur;
    value.Text = name;
    value.HasText = true;
    return true;
  }
}

QObject* GetPersistent(const CPropertyValue& value) {
  // An object property is read at the time of the call, so the result may be null even though the
  // path was found.
  if (value.Object) return value.Object;
  if (value.HasProperty() && !value.HasText && IsObjectProperty(value.Property))
    return value.Property.read(value.Instance).value<QObject*>();
  return nullptr;
}

QObject* GetPersistent(QObject* start, std::string_view path) {
  CPropertyValue value;
  return FindValue(start, path, value) ? GetPersistent(value) : nullptr;
}

// Writes a list as ("a", "b"), the form ParseQuotedItems reads. An empty list, an object or
// another unsupported type gives an empty string, so the result does not tell them apart.
std::string GetPropertyString(const CPropertyValue& value) {
  if (!value.HasProperty()) return std::string();
  const QMetaProperty& p = value.Property;
  if (value.IsStrings()) {
    CStrings* list = value.StringList();
    if (!list || list->Count() == 0) return std::string();
    std::string s = strConst::ORB;
    for (int i = 0; i < list->Count(); ++i) {
      if (i) s += strConst::CS;
      s += '"' + list->Get(i) + '"';
    }
    return s + strConst::CRB;
  }
  if (value.HasText) return std::string();
  const QVariant v = p.read(value.Instance);
  if (IsIntegerType(p)) return IntToStr(v.toLongLong());
  if (IsEnumLikeProperty(p)) return EnumName(p, v.toInt());
  if (p.metaType().id() == QMetaType::QString) return v.toString().toStdString();
  if (p.metaType().id() == QMetaType::QByteArray) return v.toByteArray().toStdString();
  return std::string();
}

void SetPropertyString(const CPropertyValue& value, const std::string& text) {
  if (!value.HasProperty()) return;
  const QMetaProperty& p = value.Property;
  if (value.IsStrings()) {
    CStrings* list = value.StringList();
    if (!list) return;
    CTextList lines;
    // An empty text empties the list; it must not go through the parser as "()" would, which adds
    // an empty item.
    if (!text.empty()) ParseQuotedItems(text, lines);
    FillList(*list, lines);
    return;
  }
  if (value.HasText) return;
  if (IsIntegerType(p))
    WriteProperty(value.Instance, p, QVariant(qlonglong(StrToInt64(text))));
  else if (IsEnumLikeProperty(p)) {
    const int v = EnumValue(p, text);
    // A name that gives no valid value leaves the property as it was, and the caller is not told.
    if (!IsValidEnumValue(p, v)) return;
    WriteProperty(value.Instance, p, p.metaType().id() == QMetaType::Bool ? QVariant(v == 1) : QVariant(v));
  } else if (IsStringType(p))
    WriteProperty(value.Instance, p, QVariant(QString::fromStdString(text)));
}

bool ProcessAssign(QObject* start, std::string_view line) {
  // The first mark splits the line, so the value may contain another one. The 3 is the length of
  // the mark with its blanks.
  const size_t eq = line.find(strConst::SES);
  if (eq == std::string_view::npos) return false;
  CPropertyValue target, source;
  if (!FindValue(start, line.substr(0, eq), target)) return false;
  if (!FindValue(start, line.substr(eq + 3), source)) return false;
  if (!target.HasProperty()) return false;
  const QMetaProperty& p = target.Property;
  QObject* instance = target.Instance;
  if (target.IsStrings()) {
    CStrings* list = target.StringList();
    if (!list || !source.List) return false;
    FillList(*list, *source.List);
    return true;
  }
  if (target.HasText) return false;
  const bool sourceProperty = source.HasProperty() && !source.HasText;
  if (IsIntegerType(p) || IsEnumLikeProperty(p)) {
    qlonglong v;
    if (sourceProperty) {
      const QMetaProperty& sp = source.Property;
      if (IsIntegerType(sp) || IsEnumLikeProperty(sp))
        v = sp.read(source.Instance).toLongLong();
      else if (IsStringType(sp) && IsIntegerType(p))
        v = StrToInt64(sp.read(source.Instance).toString().toStdString());
      else
        return false;
    } else if (source.HasText) {
      // StrToInt64 may throw on a text that is no number; the property has not been touched by
      // then.
      v = IsIntegerType(p) ? StrToInt64(source.Text) : EnumValue(p, source.Text);
    } else
      return false;
    // Needed for copied values as well: a number valid for the source's enumeration need not be
    // named by the target's.
    if (IsEnumLikeProperty(p) && !IsValidEnumValue(p, v)) return false;
    if (p.metaType().id() == QMetaType::Bool) return WriteProperty(instance, p, QVariant(v == 1));
    return WriteProperty(instance, p, QVariant(v));
  }
  if (IsStringType(p)) {
    std::string text;
    if (sourceProperty)
      text = GetPropertyString(source);
    else if (source.HasText)
      text = source.Text;
    else
      return false;
    return WriteProperty(instance, p, QVariant(QString::fromStdString(text)));
  }
  if (IsStringListProperty(p)) {
    CStrings* list = target.StringList();
    if (!list) return false;
    if (source.List) {
      FillList(*list, *source.List);
      return true;
    }
    if (sourceProperty && IsStringListProperty(source.Property)) {
      CStrings* from = source.StringList();
      if (!from) return false;
      // A list assigned to itself is left alone, and the line still counts as done.
      if (from != list) list->Assign(*from);
      return true;
    }
    return false;
  }
  if (IsObjectProperty(p)) {
    QObject* object = nullptr;
    if (sourceProperty && IsObjectProperty(source.Property))
      object = source.Property.read(source.Instance).value<QObject*>();
    else if (source.Object)
      object = source.Object;
    else
      return false;
    // The class is checked before the write, so a property declared for one class is never given
    // an object of an unrelated one.
    if (object && !object->metaObject()->inherits(p.metaType().metaObject())) return false;
    QVariant v = QVariant::fromValue(object);
    // The variant holds a QObject pointer, while the property expects a pointer to its declared
    // class.
    if (!v.convert(p.metaType())) return false;
    return WriteProperty(instance, p, v);
  }
  if (IsMethodProperty(p)) {
    if (!source.HasText || !source.Instance) return false;
    // The name is bound to the object the path last reached: "DoClick" belongs to the start
    // object, "Panel1.DoClick" to Panel1.
    const CMethodRef ref = BindMethod(source.Instance, QByteArray::fromStdString(source.Text));
    if (!ref.IsAssigned()) return false;
    return WriteProperty(instance, p, QVariant::fromValue(ref));
  }
  return false;
}

bool ProcessFunction(QObject* start, std::string_view line) {
  if (line.size() <= 2 || line.substr(line.size() - 2) != "()") return false;
  CPropertyValue value;
  if (!FindValue(start, line.substr(0, line.size() - 2), value)) return false;
  // The name must have come out of FindValue as plain text, so a property or child of the same
  // name hides the method.
  if (!value.Instance || !value.HasText || value.HasProperty() || value.List) return false;
  const QMetaObject* meta = value.Instance->metaObject();
  // Meta-object indexes begin with the base class, so counting down finds the method of the most
  // derived class first.
  for (int i = meta->methodCount() - 1; i >= 0; --i) {
    const QMetaMethod m = meta->method(i);
    if (m.methodType() != QMetaMethod::Slot && m.methodType() != QMetaMethod::Method) continue;
    if (m.parameterCount() != 0 || !(m.attributes() & QMetaMethod::Scriptable)) continue;
    if (m.name() != QByteArray::fromStdString(value.Text)) continue;
    // The direct connection runs the method before this returns. The result tells whether the call
    // was made; what the method itself returns is dropped.
    return m.invoke(value.Instance, Qt::DirectConnection);
  }
  return false;
}

// The values read are thrown away, so only what the getters do when called has an effect. From a
// widget it goes down through child widgets; other objects are not descended into.
void RefreshProperties(QObject* object) {
  if (!object) return;
  for (const QMetaProperty& p : PublishedProperties(object)) (void)p.read(object);
  if (object->isWidgetType())
    for (QObject* child : object->children())
      if (child->isWidgetType()) RefreshProperties(child);
}

int CAssigns::Process(QObject* start) {
  const int count = FList.Count();
  // A line may change this very list: added lines wait for the next run, and the second bound
  // stops the loop when lines were removed.
  for (int i = 0; i < count && i < FList.Count(); ++i) {
    // Taken as a copy, since running the line may replace the text in the list.
    const std::string line = FList.Get(i);
    try {
      // An equals sign anywhere makes the line an assignment, even if it ends in "()". Lines of
      // neither kind are passed over.
      if (line.find('=') != std::string::npos)
        ProcessAssign(start, line);
      else if (line.size() > 2 && line.compare(line.size() - 2, 2, "()") == 0)
        ProcessFunction(start, line);
    } catch (const std::exception&) {
      // A line that cannot be applied changes nothing; the others still run.
    }
  }
  // This is the number of lines at the start, whether or not they could be applied.
  return count;
}

}  // namespace core
