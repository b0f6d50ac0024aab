// Small helpers shared by the forms of the views' dialogs (not for other users).
#pragma once

#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSpinBox>

#include "controls/dialogs/dialogsupport.h"
#include "core/appcontext.h"
#include "views/selectmodels.h"
#include "views/settings.h"

namespace views::dlg {
QLabel* AddLabel(QWidget* parent, const QString& text, int x, int y, int w = 150);
QSpinBox* AddSpin(QWidget* parent, int x, int y, int low, int high, int w = 80);
QLineEdit* AddEdit(QWidget* parent, int x, int y, int w);
QListWidget* AddList(QWidget* parent, int x, int y, int w, int h);
QPushButton* AddPageButton(QWidget* parent, const QString& caption, int x, int y, int w);
std::string Text(const QLineEdit* e);
CNames Items(const QListWidget* box);
void SetItems(QListWidget* box, const CNames& items);
void ToStrings(const CNames& names, core::CStrings& list);
// The settings of a dialog that chooses lists: its caption, columns and the two lists.
void ListsToSettings(CViewSettings& s, const std::string& caption, int columns, const CNames& first,
                     const CNames& second);
// A dialog's settings file, chosen relative to the start folder; failures are reported.
bool SaveSettings(const core::CAppContext& app, QWidget* owner, CSettingsKind kind, controls::CQtFileDialog& dialog,
                  CViewSettings& s);
bool LoadSettings(const core::CAppContext& app, QWidget* owner, CSettingsKind kind, controls::CQtFileDialog& dialog,
                  CViewSettings& current);
}  // namespace views::dlg
