/*
 * Maps a component model onto Qt's meta-objects: classes are created by name from a registry, and
 * methods, properties and enumerations are looked up by name through QMetaObject. The registry,
 * the set of loading components, the current IComponentUI and the texts are shared by the whole
 * library and have no locking. Classes have to be registered before CreateComponent can make them.
 * Messages go through ComponentUI(), which falls back to a provider that answers without asking
 * until SetComponentUI installs another.
 */
#include "core/components/componentmodel.h"

#include <QMetaEnum>
#include <QMetaMethod>

#include <map>
#include <string_view>
#include <unordered_set>

#include "core/logsupport.h"
#include "core/paths.h"
#include "core/stringlist.h"

namespace core {

namespace {

struct CClassEntry {
  const QMetaObject* Meta;
  CComponentFactory Factory;
};

// A local static is built on first use, so classes can be registered during static initialization
// of other source files whatever their order.
std::map<std::string, CClassEntry>& Registry() {
  static std::map<std::string, CClassEntry> registry;
  return registry;
}

// Holds raw pointers whose parents IsFullLoaded follows, so a component has to be taken out with
// SetLoading(component, false) before it is destroyed.
std::unordered_set<const QObject*>& LoadingSet() {
  static std::unordered_set<const QObject*> loading;
  return loading;
}

bool SameIC(std::string_view a, std::string_view b) { return CStrings::SameIC(a, b); }

// Logs each message and answers at once: no to a question, Ignore for a load error, but Abort for
// a damaged stream.
class CJobUI : public IComponentUI {
 public:
  void Fatal(const std::string& text) override { AddLogLine("%s", text.c_str()); }
  bool Continue(const std::string& text) override {
    AddLogLine("%s No", text.c_str());
    return false;
  }
  CLoadErrorAnswer LoadError(const std::string& className, const std::string& name, const std::string& message,
                             bool) override {
    AddLogLine("%s %s: %s (ignored)", className.c_str(), name.c_str(), message.c_str());
    return CLoadErrorAnswer::Ignore;
  }
  CLoadErrorAnswer Damaged(const std::string& className, const std::string& name, const std::string& message,
                           bool) override {
    AddLogLine("%s %s: %s (damaged)", className.c_str(), name.c_str(), message.c_str());
    return CLoadErrorAnswer::Abort;
  }
};

CJobUI JobUI;
IComponentUI* CurrentUI = nullptr;

}  // namespace

// Searches from the last method down, so a method of a derived class is found before one of the
// same name in its base. Signals and constructors do not count.
int FindMethodIndex(const QMetaObject* meta, const QByteArray& name) {
  if (!meta || name.isEmpty()) return -1;
  // QObject's own slots (deleteLater) are no handlers.
  for (int i = meta->methodCount() - 1; i >= QObject::staticMetaObject.methodCount(); --i) {
    const QMetaMethod m = meta->method(i);
    if (m.methodType() != QMetaMethod::Slot && m.methodType() != QMetaMethod::Method) continue;
    if (m.name() == name) return i;
  }
  return -1;
}

// The method is looked up only to prove that it exists; the reference keeps the name, not the
// index, and CallEvent resolves it again at each call.
CMethodRef BindMethod(QObject* object, const QByteArray& name) {
  CMethodRef ref;
  if (object && FindMethodIndex(object->metaObject(), name) >= 0) {
    ref.Object = object;
    ref.Name = name;
  }
  return ref;
}

void RegisterComponentClass(const QMetaObject* meta, CComponentFactory factory) {
  // The key has no namespace, so a::T and b::T would share the entry T, and a later registration
  // replaces the earlier one.
  Registry()[ComponentClassName(meta)] = CClassEntry{meta, std::move(factory)};
}

QObject* CreateComponent(const std::string& className, QObject* owner) {
  auto it = Registry().find(className);
  if (it == Registry().end()) return nullptr;
  return it->second.Factory(owner);
}

bool IsComponentClassRegistered(const std::string& className) { return Registry().count(className) != 0; }

std::string ComponentClassName(const QObject* component) {
  return component ? ComponentClassName(component->metaObject()) : std::string();
}

std::string ComponentClassName(const QMetaObject* meta) {
  if (!meta) return std::string();
  const std::string_view name = meta->className();
  // For core::CAssigns the last :: is at 4, so the name starts at 6 and gives CAssigns; a name
  // without :: is kept whole.
  const size_t colons = name.rfind("::");
  return std::string(colons == std::string_view::npos ? name : name.substr(colons + 2));
}

std::string ComponentName(const QObject* component) {
  return component ? component->objectName().toStdString() : std::string();
}

QObject* FindComponent(const QObject* owner, const std::string& name) {
  if (!owner || name.empty()) return nullptr;
  const QString qname = QString::fromStdString(name);
  if (QObject* direct = owner->findChild<QObject*>(qname, Qt::FindDirectChildrenOnly)) return direct;
  return owner->findChild<QObject*>(qname, Qt::FindChildrenRecursively);
}

// Returns a copy, so callers can reparent or delete components while they walk it.
std::vector<QObject*> OwnedComponents(const QObject* owner) {
  std::vector<QObject*> list;
  if (owner)
    for (QObject* child : owner->children()) list.push_back(child);
  return list;
}

bool IsOwnedBy(const QObject* component, const QObject* owner) {
  if (!component || !owner) return false;
  // Starts at the parent, so a component does not count as its own owner.
  for (const QObject* p = component->parent(); p; p = p->parent())
    if (p == owner) return true;
  return false;
}

// The list of names given to the text overload includes the component's own. A component without a
// parent has no siblings, so its name cannot be taken and the list stays empty.
void SetUniqueNameIfNeed(QObject* component) {
  if (!component) return;
  std::string name = ComponentName(component);
  CTextList siblings;
  bool taken = false;
  if (QObject* owner = component->parent())
    for (QObject* child : owner->children()) {
      const std::string s = ComponentName(child);
      siblings.push_back(s);
      // The component is itself among the owner's children and must not count as its own
      // duplicate. Names are compared case-sensitively here.
      if (child != component && !name.empty() && s == name) taken = true;
    }
  // A taken name is emptied so that the overload sees a component without a name; the test of
  // taken below then stores the result whatever the overload returns.
  if (taken) name.clear();
  if (SetUniqueNameIfNeed(name, ComponentClassName(component), siblings) || taken)
    component->setObjectName(QString::fromStdString(name));
}

bool IsLoading(const QObject* component) { return LoadingSet().count(component) != 0; }

void SetLoading(QObject* component, bool loading) {
  if (loading)
    LoadingSet().insert(component);
  else
    LoadingSet().erase(component);
}

// Walks the components now loading and climbs from each to its ancestors, instead of searching the
// whole tree below component. A null component counts as loaded.
bool IsFullLoaded(const QObject* component) {
  if (!component) return true;
  for (const QObject* o : LoadingSet())
    if (o == component || IsOwnedBy(o, component)) return false;
  return true;
}

// The container interface is not a QObject, so it is found by dynamic_cast on the actual object.
// component must not be null.
std::vector<QObject*> StreamedChildren(const QObject* component) {
  if (auto* container = dynamic_cast<const IComponentContainer*>(component)) return container->StreamedChildren();
  const QObjectList& children = component->children();
  return std::vector<QObject*>(children.begin(), children.end());
}

// Indexes start at 0, so inherited properties come before those of the class itself. component
// must not be null.
std::vector<QMetaProperty> PublishedProperties(const QObject* component) {
  std::vector<QMetaProperty> list;
  const QMetaObject* meta = component->metaObject();
  for (int i = 0; i < meta->propertyCount(); ++i) {
    const QMetaProperty p = meta->property(i);
    if (!p.isStored() || !p.isReadable()) continue;
    if (std::string_view(p.name()) == "objectName") continue;
    list.push_back(p);
  }
  return list;
}

bool IsStringListProperty(const QMetaProperty& property) {
  return property.metaType() == QMetaType::fromType<CStrings*>();
}

bool IsObjectProperty(const QMetaProperty& property) {
  return (property.metaType().flags() & QMetaType::PointerToQObject) != 0;
}

bool IsMethodProperty(const QMetaProperty& property) {
  return property.metaType() == QMetaType::fromType<CMethodRef>();
}

CStrings* StringListProperty(const QObject* component, const QMetaProperty& property) {
  if (!component || !IsStringListProperty(property)) return nullptr;
  return property.read(component).value<CStrings*>();
}

bool IsEnumLikeProperty(const QMetaProperty& property) {
  return property.isEnumType() || property.metaType().id() == QMetaType::Bool;
}

std::string EnumName(const QMetaProperty& property, int value) {
  // bool has no enumerator to ask, so it is handled before enumerator() is used.
  if (property.metaType().id() == QMetaType::Bool) return value ? "True" : "False";
  const QMetaEnum e = property.enumerator();
  // A flag value can combine several keys, which valueToKeys joins with a bar, as in A|B;
  // valueToKey below knows single values only.
  if (e.isFlag()) return e.valueToKeys(value).toStdString();
  const char* key = e.valueToKey(value);
  // valueToKey returns null for a value without a key, and a std::string must not be built from
  // null; such a value gives an empty name.
  return key ? key : std::string();
}

// For bool only True and False are known, in either case: true gives 1, while the text 1 gives -1.
int EnumValue(const QMetaProperty& property, const std::string& name) {
  if (property.metaType().id() == QMetaType::Bool) {
    if (SameIC(name, "True")) return 1;
    if (SameIC(name, "False")) return 0;
    return -1;
  }
  const QMetaEnum e = property.enumerator();
  if (e.isFlag()) {
    bool ok = false;
    const int v = e.keysToValue(name.c_str(), &ok);
    return ok ? v : -1;
  }
  // Keys are tried in declaration order, so the first wins if two differ only in case.
  for (int i = 0; i < e.keyCount(); ++i)
    if (SameIC(e.key(i), name)) return e.value(i);
  return -1;
}

// The provider is chosen at each call, so a change takes effect at once. It is not owned: it has
// to outlive its use, or be replaced by null first.
IComponentUI& ComponentUI() { return CurrentUI ? *CurrentUI : JobUI; }
void SetComponentUI(IComponentUI* ui) { CurrentUI = ui; }

namespace {

// Forwards to whatever provider is current at the time of the call. It must not be installed with
// SetComponentUI in this same copy of the library, since ComponentUI() would then return it and
// each call would recurse without end.
class CProgramUI final : public IComponentUI {
 public:
  void Fatal(const std::string& text) override { ComponentUI().Fatal(text); }
  bool Continue(const std::string& text) override { return ComponentUI().Continue(text); }
  CLoadErrorAnswer LoadError(const std::string& className, const std::string& name, const std::string& message,
                             bool canDelete) override {
    return ComponentUI().LoadError(className, name, message, canDelete);
  }
  CLoadErrorAnswer Damaged(const std::string& className, const std::string& name, const std::string& message,
                           bool canDelete) override {
    return ComponentUI().Damaged(className, name, message, canDelete);
  }
};

}  // namespace

// The object lives until the program ends, so a library can keep the pointer it was handed.
IComponentUI& ProgramComponentUI() {
  static CProgramUI ui;
  return ui;
}

// Gives write access to the one shared set. A replacement text needs its %s, or the message
// appears without the file name.
CComponentTexts& ComponentTexts() {
  static CComponentTexts texts;
  return texts;
}

}  // namespace core
