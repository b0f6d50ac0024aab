// The views of the devices and the property commands of the devices: what CreateView
// and Properties() of the device classes run. Without a widget application in the
// process no view is made (E_FAIL) and no dialog is shown.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "devices/standard/terminal.h"
#include "devices/standard/views/freecontrols.h"
#include "devices/standard/views/linelist.h"
#include "devices/standard/views/viewbase.h"
#include "devices/standard/views/viewlines.h"

namespace bp {

class CMonitorBase;
class CPorts;
class CKeyboard;
class CSDIndicators;
class CTerminal;
class CFlash;

// ---- the indicator panel of "Monitor" and "Ports"

class CPanelWindow : public CViewWindow {
  Q_OBJECT
 public:
  struct CIndicator {
    std::string Name;
    CFreeLabel* Label;
    std::size_t Line;
    std::uint32_t Shown;
    bool Signed;
    dev::CResourceData* Resource;
    std::size_t Index;  // the register's place in the chain
  };
  CPanelWindow(QWidget* parent, CViewBase* view, CMonitorBase* device);
  ~CPanelWindow() override;

  void ApplyConfig() override;
  void StoreConfig() override;
  bool ShowProperties() override;
  void UpdateFromDevice(int flags) override;
  const std::vector<CIndicator>& Indicators() const { return FIndicators; }

  // The panel-line editor of the view list dialog.
  bool EditLine(std::string& line);

 private:
  void DestroyIndicators();
  // The device's registers were rebuilt since the lines were applied: the host recreates
  // the views, until then the panel follows the new registers itself.
  void FollowRebuild();
  CMonitorBase* FDevice;
  const dev::CResourceData* FHead = nullptr;
  CPorts* FPorts;
  std::vector<CIndicator> FIndicators;
};

// ---- the keyboard view

class CKeyboardWindow : public CViewWindow {
  Q_OBJECT
 public:
  struct CButton {
    CFreeButton* Control;
    std::size_t Line;
    std::uint16_t HotKey;
    dev::CResourceData* Bit;
  };
  // Lines of the settings before the button lines.
  static constexpr std::size_t FirstButtonLine = 6;

  CKeyboardWindow(QWidget* parent, CViewBase* view, CKeyboard* device);
  ~CKeyboardWindow() override;

  void ApplyConfig() override;
  void StoreConfig() override;
  bool ShowProperties() override;

  const std::vector<CButton>& Buttons() const { return FButtons; }
  CFreeHotKey* HotKeyField() const { return FField; }
  // The hot-key field command of the view list dialog.
  bool FieldCommand();
  bool EditLine(std::string& line);
  // A key combination pressed or released: the first button bound to it.
  bool HotKey(std::uint16_t code, bool down);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void keyReleaseEvent(QKeyEvent* event) override;

 private:
  void DestroyButtons();
  void FollowRebuild();
  void PlaceField();
  void Press(const CButton& b, bool down);
  CKeyboard* FDevice;
  const dev::CResourceData* FHead = nullptr;
  std::vector<CButton> FButtons;
  CFreeHotKey* FField = nullptr;
  bool FShowField = false;
  int FFieldX = 0, FFieldY = 0, FFieldW = 24, FFieldH = 24;
};

// ---- the seven-segment view

class CSDWindow : public CViewWindow {
  Q_OBJECT
 public:
  CSDWindow(QWidget* parent, CViewBase* view, CSDIndicators* device);

  void ApplyConfig() override;
  void StoreConfig() override;
  bool ShowProperties() override;
  void AdjustSize(QSize& size) override;
  void UpdateFromDevice(int flags) override;

  const QImage& Image() const { return FImage; }
  int L = 8, W = 2, I = 1;
  std::int32_t SegmentColor = 0x00FF00, BackColor = 0;
  // Digits drawn by the last update (first, last; last < first: none).
  int DrawnFirst = 0, DrawnLast = -1;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  void BuildImage();
  CSDIndicators* FDevice;
  QImage FImage;
};

// ---- the terminal view

class CTerminalWindow : public CViewWindow {
  Q_OBJECT
 public:
  CTerminalWindow(QWidget* parent, CViewBase* view, CTerminal* device);
  void UpdateFromDevice(int flags) override;
  CLineList* List() const { return FList; }

 protected:
  void resizeEvent(QResizeEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  CTerminal* FDevice;
  CLineList* FList;
  // What the list shows: the screen's clear count and version, and the screen number of
  // the list's first item.
  std::uint64_t FClears = ~std::uint64_t(0), FVersion = 0, FFirst = 0;
  CTerminalChanges FChanges;
};

// ---- what the devices call

HRESULT CreatePanelView(CMonitorBase& device, const char* type, HWND parent, win::CDeviceViewData** view);
HRESULT CreateKeyboardView(CKeyboard& device, const char* type, HWND parent, win::CDeviceViewData** view);
HRESULT CreateSDView(CSDIndicators& device, const char* type, HWND parent, win::CDeviceViewData** view);
HRESULT CreateTerminalView(CTerminal& device, const char* type, HWND parent, win::CDeviceViewData** view);

void MonitorProperties(CMonitorBase& device);
void KeyboardProperties(CKeyboard& device);
void SDIndicatorsProperties(CSDIndicators& device);
void TerminalProperties(CTerminal& device);
void FlashProperties(CFlash& device);

}  // namespace bp
