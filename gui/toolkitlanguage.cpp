#include "gui/toolkitlanguage.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

#include <memory>
#include <vector>

namespace gui {

namespace {

std::vector<std::unique_ptr<QTranslator>>& Loaded() {
  static std::vector<std::unique_ptr<QTranslator>> loaded;
  return loaded;
}

// The locale of a language named in English, as the language files are named.
bool LocaleOf(const std::string& language, QLocale& locale) {
  const QString name = QString::fromStdString(language);
  for (int l = QLocale::C + 1; l <= QLocale::LastLanguage; ++l)
    if (QLocale::languageToString(QLocale::Language(l)).compare(name, Qt::CaseInsensitive) == 0) {
      locale = QLocale(QLocale::Language(l));
      return true;
    }
  return false;
}

}  // namespace

bool SetToolkitLanguage(const std::string& language) {
  QCoreApplication* app = QCoreApplication::instance();
  for (std::unique_ptr<QTranslator>& t : Loaded())
    if (app) app->removeTranslator(t.get());
  Loaded().clear();
  QLocale locale;
  if (!app || !LocaleOf(language, locale)) return false;
  if (locale.language() == QLocale::English) return true;
  const QString folder = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
  bool found = false;
  // "qt" gathers Qt's modules (qtbase for the dialogs); "qscintilla" is the editor's.
  for (const char* file : {"qt", "qscintilla"}) {
    auto t = std::make_unique<QTranslator>();
    if (!t->load(locale, QString::fromLatin1(file), QStringLiteral("_"), folder)) continue;
    found = found || std::string(file) == "qt";
    app->installTranslator(t.get());
    Loaded().push_back(std::move(t));
  }
  return found;
}

}  // namespace gui
