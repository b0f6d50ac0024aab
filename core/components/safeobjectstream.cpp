/*
 * Writes a component tree to memory and reads it back, with a question for faulty components.
 * While ReadRoot runs, OnError gathers the refused ones in FDrop; they are handed on or destroyed
 * after it has returned, provided they still belong to the tree read.
 */
#include "core/components/safeobjectstream.h"

#include <algorithm>

#include "core/components/componentmodel.h"
#include "core/components/componentstream.h"

namespace core {

void CSafeObjectStream::WriteComponent(QObject* root) {
  FData.clear();
  WriteComponentStream(root, FData);
}

QObject* CSafeObjectStream::ReadComponent(QObject* root) {
  FDrop.clear();
  CComponentReader reader(FData.data(), FData.size());
  QObject* current = root;
  // With no root given, the first component named stands for it and so is not offered for
  // deletion.
  reader.OnName = [&](QObject* component) {
    if (!current) current = component;
  };
  reader.OnError = [&](QObject* component, const std::string& className, const std::string& name,
                       const std::string& message, bool damaged) {
    QObject* concerned = component;
    // A component already marked for dropping raises no second question.
    if (concerned && std::find(FDrop.begin(), FDrop.end(), concerned) != FDrop.end()) return true;
    // Only a component of the tree below the root can be dropped.
    const bool canDelete = concerned && concerned != current;
    const std::string shownClass = concerned ? ComponentClassName(concerned) : className;
    const std::string shownName = concerned ? ComponentName(concerned) : name;
    const CLoadErrorAnswer answer = damaged ? ComponentUI().Damaged(shownClass, shownName, message, canDelete)
                                            : ComponentUI().LoadError(shownClass, shownName, message, canDelete);
    if (answer == CLoadErrorAnswer::Abort) return false;
    if (answer == CLoadErrorAnswer::Delete && canDelete) FDrop.emplace_back(concerned);
    return true;
  };
  QObject* result;
  try {
    result = reader.ReadRoot(root);
  } catch (...) {
    FDrop.clear();
    throw;
  }
  std::vector<QPointer<QObject>> drop;
  drop.swap(FDrop);
  // Last marked goes first; an entry whose component died with its parent has become null and is
  // skipped.
  for (auto it = drop.rbegin(); it != drop.rend(); ++it) {
    QObject* component = it->data();
    if (!component || !IsOwnedBy(component, result)) continue;
    if (OnDelete)
      OnDelete(component);
    else
      delete component;
  }
  return result;
}

}  // namespace core
