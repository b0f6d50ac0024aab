// The HTML viewer control: shows a page ("file#target", relative to a base folder) through
// the viewer library HTMLView.so, reports history changes and link clicks to its owner and
// hands unused keys to its window. Without the library the control shows nothing.
#pragma once

#include <functional>
#include <string>

#include "controls/flatsunken.h"
#include "core/paths.h"

class IHTMLViewer;

namespace controls {

// Owns one reference each to the viewer and to its event handler, both given up in the destructor.
// Each notification goes first to a std::function and then to a streamed method reference, so both
// kinds of owner can listen at once.
class CHTMLViewer : public CTransparentControl {
  Q_OBJECT
  Q_PROPERTY(QString FileName READ GetFileNameQ WRITE SetFileNameQ)
  Q_PROPERTY(QString File READ GetFileQ STORED false)
  Q_PROPERTY(QString Language READ GetLanguage WRITE SetLanguage)
  Q_PROPERTY(int BaseDir READ GetBaseDir WRITE SetBaseDir)
  Q_PROPERTY(core::CMethodRef OnHTMLChanged MEMBER OnHTMLChangedRef)
  Q_PROPERTY(core::CMethodRef OnHotSpotClick MEMBER OnHotSpotClickRef)
 public:
  Q_INVOKABLE explicit CHTMLViewer(QWidget* owner = nullptr);
  ~CHTMLViewer() override;

  const std::string& FileName() const { return FFileName; }
  void SetFileName(const std::string& name);
  QString GetFileNameQ() const { return QString::fromStdString(FFileName); }
  void SetFileNameQ(const QString& name) { SetFileName(name.toStdString()); }
  const std::string& File() const { return FFile; }
  QString GetFileQ() const { return QString::fromStdString(FFile); }
  QString GetLanguage() const { return FLanguage; }
  void SetLanguage(const QString& name);
  int GetBaseDir() const { return int(BaseDir); }
  // Does not reload the page; the new base is used from the next time a path is resolved.
  void SetBaseDir(int base) { BaseDir = static_cast<core::CBaseDir>(base); }
  bool HasViewer() const { return FViewer != nullptr; }
  // Borrowed pointer, valid as long as the control lives; null when no viewer could be created.
  IHTMLViewer* Viewer() const { return FViewer; }

  void Loaded() override;
  // Does nothing while the file name is empty or there is no viewer.
  void LoadHTML();
  void DoHistoryChange();
  // handled carries the viewer's value in and the handlers' answer back out.
  void DoHotSpotClick(const std::string& link, bool& handled);
  void DoKeyDown(int key, int modifiers);

  core::CBaseDir BaseDir = core::CBaseDir::bdNone;
  std::function<void(const std::string& fileName)> OnHTMLChanged;
  std::function<void(CHTMLViewer*, const std::string& link, bool& handled)> OnHotSpotClick;
  core::CMethodRef OnHTMLChangedRef;
  core::CMethodRef OnHotSpotClickRef;

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  class CHTMLViewerEventHandler;
  std::string BasePath() const;
  IHTMLViewer* FViewer = nullptr;
  CHTMLViewerEventHandler* FHandler = nullptr;
  // The full name including the target, while FFile holds the file part alone. LoadHTML compares
  // against FFile to decide whether a page has to be loaded.
  std::string FFileName;
  std::string FFile;
  QString FLanguage;
};

}  // namespace controls
