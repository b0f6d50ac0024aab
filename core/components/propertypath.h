// Property paths and assignment lines: a dotted path from a starting component names a
// published property, a sub-object, a method or a literal; assignment and call lines read,
// write and call what such paths name.
//
// Path elements, separated by ".": a leading "." starts at the application object; "[n]"
// is the n-th item (IComponentItems) or owned component; "(n)" the n-th child widget; an
// element starting with an apostrophe makes the rest a quoted literal; "(" or "[" without a
// digit makes the rest a literal list; anything else is a name: a published property, then
// an owned component, else (as the last element only) a bare name such as a method's. A
// string-list property followed by "Strings" addresses its lines.
#pragma once

#include <QMetaProperty>
#include <QObject>

#include <optional>
#include <string>
#include <string_view>

#include "core/stringlist.h"
#include "core/textforms.h"

namespace core {

class CPropertyValue {
 public:
  QObject* Instance = nullptr;  // the object owning the property or method named last
  QMetaProperty Property;       // the published property named last (valid when set)
  QObject* Object = nullptr;    // an object reached directly
  std::string Text;             // a literal text, or a last name that is not a property
  bool HasText = false;
  std::optional<CTextList> List;  // a literal list

  bool HasProperty() const { return Instance && Property.isValid(); }
  // A string-list property addressed with "Strings".
  bool IsStrings() const;
  CStrings* StringList() const;
};

bool FindValue(QObject* start, std::string_view path, CPropertyValue& value);
// The item of that name (IComponentItems), else the owned component of that name; null.
QObject* FindPersistent(QObject* object, const std::string& name);
// The object reached, or the one held by an object property; else null.
QObject* GetPersistent(const CPropertyValue& value);
QObject* GetPersistent(QObject* start, std::string_view path);

std::string GetPropertyString(const CPropertyValue& value);
// EConvertError for an integer property and a text that is no number.
void SetPropertyString(const CPropertyValue& value, const std::string& text);

// "target = source": false when either side does not resolve or the assignment is not
// possible; EConvertError for a text that must be a number and is not.
bool ProcessAssign(QObject* start, std::string_view line);
// "path()": calls a published method without arguments marked Q_SCRIPTABLE.
bool ProcessFunction(QObject* start, std::string_view line);
// Reads every stored property once (so that read handlers run), then does the same for
// the child widgets of a widget.
void RefreshProperties(QObject* object);

// Lines executed once against a starting component after a component file was loaded.
class CAssigns : public QObject {
  Q_OBJECT
  Q_PROPERTY(CStrings* List READ List WRITE SetList)
 public:
  Q_INVOKABLE explicit CAssigns(QObject* owner = nullptr) : QObject(owner) {}
  CStrings* List() { return &FList; }
  void SetList(CStrings* lines) {
    if (lines && lines != &FList) FList.Assign(*lines);
  }
  // Runs every line: one holding "=" as an assignment, one ending in "()" as a call.
  // The results are ignored; returns the line count.
  int Process(QObject* start);

 private:
  CStringList FList;
};

}  // namespace core
