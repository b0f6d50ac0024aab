// The component model: components are QObjects. The owner of a component is its QObject
// parent and its owned components are its children; its name is the object name. Published
// properties are stored Q_PROPERTYs (enumerations by name), published methods are slots and
// Q_INVOKABLE methods; those that scripts and property files may call are also marked
// Q_SCRIPTABLE. Events are properties of type CMethodRef, bound to a handler by its name.
// A class registry creates a component from its class name when a stream names it.
#pragma once

#include <QMetaProperty>
#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <string>
#include <vector>

namespace core {

class CStrings;

// An event handler: a published method of an object, found by name. Unassigned when the
// object is gone or the name is empty.
struct CMethodRef {
  QPointer<QObject> Object;
  QByteArray Name;

  bool IsAssigned() const { return Object && !Name.isEmpty(); }
  bool operator==(const CMethodRef& other) const { return Object == other.Object && Name == other.Name; }
};

}  // namespace core

Q_DECLARE_METATYPE(core::CMethodRef)

// String-list properties are published as CStrings* (the list stays the component's own).
Q_DECLARE_OPAQUE_POINTER(core::CStrings*)
Q_DECLARE_METATYPE(core::CStrings*)

namespace core {

// Binds an event to the method of that name of the object; an unassigned reference when
// the object has no such slot or invokable method.
CMethodRef BindMethod(QObject* object, const QByteArray& name);
// Finds a slot or invokable method by name (any argument list) declared below QObject;
// -1 when there is none.
int FindMethodIndex(const QMetaObject* meta, const QByteArray& name);
// Calls an event with the sender and further arguments; false when it is not assigned or
// the call failed.
template <typename... Args>
bool CallEvent(const CMethodRef& event, const Args&... args) {
  if (!event.IsAssigned()) return false;
  return QMetaObject::invokeMethod(event.Object.data(), event.Name.constData(), Qt::DirectConnection,
                                   QArgument<Args>(QMetaType::fromType<Args>().name(), args)...);
}

// The class registry: a component class is registered once under its class name (the
// meta-object's class name) and can then be created by that name with an owner.
using CComponentFactory = std::function<QObject*(QObject* owner)>;
void RegisterComponentClass(const QMetaObject* meta, CComponentFactory factory);
template <class T>
void RegisterComponentClass() {
  RegisterComponentClass(&T::staticMetaObject, [](QObject* owner) -> QObject* { return new T(owner); });
}
// Null for an unknown class name.
QObject* CreateComponent(const std::string& className, QObject* owner);
bool IsComponentClassRegistered(const std::string& className);
std::string ComponentClassName(const QObject* component);
// The name a class is registered and stored under: its own name, without the C++ namespace
// it is declared in, so that moving a class into a namespace changes no stored file.
std::string ComponentClassName(const QMetaObject* meta);

// Names: owned components are found by name among the direct children first, then among
// all descendants (a form owns the controls placed on its panels).
std::string ComponentName(const QObject* component);
QObject* FindComponent(const QObject* owner, const std::string& name);
// The direct children in order (owned components).
std::vector<QObject*> OwnedComponents(const QObject* owner);
// True when owner is an ancestor of component.
bool IsOwnedBy(const QObject* component, const QObject* owner);
// Gives a component a free default name when it has none or its name is taken by a sibling.
void SetUniqueNameIfNeed(QObject* component);

// Components with items that are not their children (menus, page controls, collections)
// give them to index and name lookups through this interface.
class IComponentItems {
 public:
  virtual int ItemCount() const = 0;
  virtual QObject* ItemAt(int index) const = 0;
  virtual QObject* ItemByName(const std::string& name) const = 0;

 protected:
  ~IComponentItems() = default;
};

// Components whose streamed children live inside a private container of theirs (the sheets
// of a page control sit in its page stack) list them and take in the ones a stream brings.
class IComponentContainer {
 public:
  // The children to stream, in their order.
  virtual std::vector<QObject*> StreamedChildren() const = 0;
  // A child the stream reader created under the component, before its properties are read.
  virtual void InsertStreamedChild(QObject* child) = 0;

 protected:
  ~IComponentContainer() = default;
};
// The children a stream holds for a component: the container's list, else its children.
std::vector<QObject*> StreamedChildren(const QObject* component);

// Components that want to know about streaming implement this interface.
class IStreamedComponent {
 public:
  // After the whole tree it belongs to was read.
  virtual void Loaded() {}
  // Before a component file holding it is saved (windows store their placements here).
  virtual void BeforeSaveToFile() {}
  // After a component file was loaded into it in place (windows realign here).
  virtual void AfterLoadFromFile() {}

 protected:
  ~IStreamedComponent() = default;
};

// Loading state: a component is loading while the stream reader fills it.
bool IsLoading(const QObject* component);
void SetLoading(QObject* component, bool loading);
// False while the component or any component it owns is still being loaded.
bool IsFullLoaded(const QObject* component);

// Published properties: stored Q_PROPERTYs other than objectName (the name).
std::vector<QMetaProperty> PublishedProperties(const QObject* component);
bool IsStringListProperty(const QMetaProperty& property);
bool IsObjectProperty(const QMetaProperty& property);
bool IsMethodProperty(const QMetaProperty& property);
CStrings* StringListProperty(const QObject* component, const QMetaProperty& property);

// Enumerations by name (case-insensitive as names in texts are); bool reads as False/True.
bool IsEnumLikeProperty(const QMetaProperty& property);
std::string EnumName(const QMetaProperty& property, int value);
// -1 for an unknown name.
int EnumValue(const QMetaProperty& property, const std::string& name);

// What the component files and the safe reader ask of the person in front of the screen.
// The widget layer installs its message boxes and load-error dialog; the default answers
// like a job without a person: the default button, with the question written to the log.
enum class CLoadErrorAnswer { Delete, Ignore, Abort };
class IComponentUI {
 public:
  virtual void Fatal(const std::string& text) = 0;
  // A yes/no question; true for yes.
  virtual bool Continue(const std::string& text) = 0;
  // An error met while a component was read: canDelete when a named component is concerned.
  virtual CLoadErrorAnswer LoadError(const std::string& className, const std::string& name, const std::string& message,
                                     bool canDelete) = 0;
  // The same for a fault of the stream itself (a count or a length its bytes do not back):
  // a person may still choose; a run without one ends instead of going on with a file that
  // is known to be damaged.
  virtual CLoadErrorAnswer Damaged(const std::string& className, const std::string& name, const std::string& message,
                                   bool canDelete) {
    return LoadError(className, name, message, canDelete);
  }

 protected:
  ~IComponentUI() = default;
};
// The one in use; a null provider restores the default.
IComponentUI& ComponentUI();
void SetComponentUI(IComponentUI* ui);
// A device library carries its own copy of this library: the program hands it, through the
// library's export of this name, a provider that asks the program's ComponentUI() at each
// call, so the library's boxes are the program's.
using SetHostComponentUIProc = void (*)(IComponentUI* ui);
inline constexpr const char* SetHostComponentUIName = "SetHostComponentUI";
IComponentUI& ProgramComponentUI();

// The texts of those boxes (the language tables replace them).
struct CComponentTexts {
  std::string FileNotExists = "File \"%s\" not exists.";
  std::string WrongResFile = "Wrong contents of file \"%s\".";
  std::string IncorrectResVersion = "Incorrect version of file \"%s\". Continue?";
};
CComponentTexts& ComponentTexts();

}  // namespace core
