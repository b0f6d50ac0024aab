// Small helpers shared by the tester's windows (not for other users).
#pragma once

#include <QObject>
#include <QString>

#include <initializer_list>
#include <string>
#include <utility>

namespace testerwin {

inline QString Q(const std::string& s) { return QString::fromUtf8(s.data(), qsizetype(s.size())); }
inline std::string S(const QString& s) { return s.toUtf8().toStdString(); }
inline QString R(const char* text) { return QString::fromUtf8(text); }

// The form and its controls take the names their language block knows them by.
inline void NameControls(QObject* form, const char* className,
                         std::initializer_list<std::pair<QObject*, const char*>> names) {
  form->setObjectName(className);
  for (const auto& [o, n] : names) o->setObjectName(n);
}

}  // namespace testerwin
