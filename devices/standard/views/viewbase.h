// The base of every view of the device library: the contract object the host holds
// (CViewBase, behind win::IDeviceView) and the window it embeds (CViewWindow). A view's
// settings are text lines whose first line names a background picture; the window
// negotiates its size with the host through SizeChanging and offers a pop-up menu with
// the align-to-grid, sizes and properties commands.
#pragma once

#include <QPointer>
#include <QSize>

#include <string>
#include <vector>

#include "controls/flatsunken.h"
#include "devices/standard/framework.h"

class QLabel;
class QMenu;
class QAction;

namespace bp {

class CViewWindow;

// The commands of a view's pop-up menu.
enum CMenuFlags : unsigned {
  mfAlign = 0x01,       // align to grid
  mfSizes = 0x02,       // common sizes
  mfProperties = 0x04,  // the view's properties (ShowProperties)
  mfSnapEnd = 0x08,     // aligning snaps the right and bottom edges too
  mfCommand1 = 0x10,
  mfCommand2 = 0x20,
  mfCommand3 = 0x40,
};

class CViewBase : public CUnknownData<win::IDeviceView> {
 public:
  win::CDeviceViewData Data{};

  // device: the device the view shows; the view holds a reference to it, so the device
  // outlives its views.
  explicit CViewBase(CDeviceBase* device);
  ~CViewBase() override;

  HRESULT GetConfig() override;
  HRESULT SetConfig(const char* text) override;
  HRESULT SetSize(SIZE* size) override;
  HRESULT Update(int flags) override;
  HRESULT SetParentWindow(HWND parent) override;

  CViewWindow* Window() const { return FWindow; }
  CDeviceBase* Device() const { return FDevice; }

  // The creator gives the view its window (a child of the host's window).
  void SetWindow(CViewWindow* window) { FWindow = window; }

 private:
  CDeviceBase* FDevice;
  QPointer<CViewWindow> FWindow;
};

class CViewWindow : public controls::CTransparentControl {
  Q_OBJECT
 public:
  CViewWindow(QWidget* parent, CViewBase* view, unsigned menuFlags);
  ~CViewWindow() override;

  // The settings lines; line 0 is the background picture's file name.
  const std::vector<std::string>& Config() const { return FConfig; }
  // Replaces the lines and applies them (the change handler of the lines).
  void SetConfigLines(std::vector<std::string> lines);
  // Runs StoreConfig and gives the lines.
  const std::vector<std::string>& StoredConfig();

  virtual void ApplyConfig();
  virtual void StoreConfig();
  // The properties command; true when the view changed.
  virtual bool ShowProperties() { return false; }
  // A proposed client size: a picture imposes its own, then the host may change it.
  virtual void AdjustSize(QSize& size);
  virtual void UpdateFromDevice(int flags) { (void)flags; }

  CViewBase* View() const { return FView; }
  QLabel* Picture() const { return FPicture; }
  const std::string& PictureName() const { return FPictureName; }
  QMenu* Menu() const { return FMenu; }
  // The commands in menu order, with the index of each one's caption in MenuItemNames.
  const std::vector<std::pair<QAction*, int>>& Commands() const { return FCommands; }
  // Counts pictures loaded from files (a name applied again is not loaded again).
  int PictureLoads() const { return FPictureLoads; }

  // The menu's align and sizes commands (the dialogs, then the children except the picture).
  void AlignCommand();
  void SizesCommand();

  // The children the layout commands move: every child widget except the picture.
  bool IsLayoutChild(QWidget* child) const;

  // Retexts the menu from the system object's MenuItemNames.
  Q_SCRIPTABLE void AfterLanguageChanged();

 protected:
  // A subclass command of the menu (flags 0x10, 0x20, 0x40).
  virtual void Command(unsigned flag) { (void)flag; }
  void resizeEvent(QResizeEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;
  // Places the window at (0, 0) with the size after AdjustSize.
  void ProposeSize(QSize size);

  std::vector<std::string> FConfig;

 private:
  CViewBase* FView;
  unsigned FMenuFlags;
  QMenu* FMenu = nullptr;
  std::vector<std::pair<QAction*, int>> FCommands;
  QLabel* FPicture = nullptr;
  std::string FPictureName;
  bool FPictureApplied = false;
  int FPictureLoads = 0;
  bool FAdjusting = false;
};

// Library-wide layout choices of the sizes command (-1 no change, -2 smallest,
// -3 largest, else a size).
struct CSizeChoices {
  int Width = 32, Height = 32;
};
CSizeChoices& SizeChoices();

// The view settings lines of a text (CR LF or LF); null or empty gives no lines.
std::vector<std::string> ViewLines(const char* text);

// The visibility mark of view item lines: "+" shown, "-" hidden.
std::string VisibleToString(const std::string& text, bool visible);
std::string StringToVisible(const std::string& text, bool& visible);

// Whether windows can be made (a widget application runs in the process).
bool WidgetsAvailable();

}  // namespace bp
