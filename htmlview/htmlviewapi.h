// The boundary between the HTML viewer host (a control of the control library) and the
// viewer library HTMLView.so: two interfaces of operations in a fixed order and one entry
// point. The host calls the viewer's operations 2, 4 and 6 to 12; 3 (history) and 5 (find)
// serve the viewer's own keys. Result codes: 0 success, 0x80004005 failure.
#pragma once

#include <atomic>
#include <cstdint>

namespace htmlview {
constexpr int32_t S_Ok = 0;
constexpr int32_t E_Fail = int32_t(0x80004005u);
constexpr int32_t E_NoInterface = int32_t(0x80004002u);
constexpr int32_t BufferSize = 1024;
}  // namespace htmlview

// What the viewer reports to its host.
class IHTMLViewerEvents {
 public:
  virtual int32_t QueryInterface(const void* iid, void** object) = 0;
  virtual uint32_t AddRef() = 0;
  virtual uint32_t Release() = 0;
  // The page or the place on it changed.
  virtual int32_t HistoryChanged() = 0;
  // A link was clicked; the host sets *handled to non-zero when it took care of the link,
  // else the viewer follows a link to a file or a place itself.
  virtual int32_t HotSpotClick(const char* link, int32_t* handled) = 0;
  // A key the viewer does not use: the key code and the modifier bits of the key event.
  virtual int32_t KeyDown(uintptr_t key, intptr_t modifiers) = 0;
};

class IHTMLViewer {
 public:
  virtual int32_t QueryInterface(const void* iid, void** object) = 0;  // 0
  virtual uint32_t AddRef() = 0;                                       // 1
  virtual uint32_t Release() = 0;                                      // 2
  // Moves through the history: -1 back, +1 forward.
  virtual int32_t GoHistory(int32_t delta) = 0;  // 3
  // The host's widget (an opaque QWidget*) the viewer draws in.
  virtual int32_t SetParentWindow(void* window) = 0;  // 4
  // Selects the next (or previous) occurrence of the text, from the top again at the end.
  virtual int32_t Find(const char* text, int32_t backward) = 0;                             // 5
  virtual int32_t SetEventHandler(IHTMLViewerEvents* handler) = 0;                          // 6
  virtual int32_t GetTitle(char* buffer, int32_t size) = 0;                                 // 7
  virtual int32_t GetCurrentFile(char* buffer, int32_t size) = 0;                           // 8
  virtual int32_t LoadFile(const char* name) = 0;                                           // 9
  virtual int32_t GetTarget(char* buffer, int32_t size) = 0;                                // 10
  virtual int32_t GoToTarget(const char* target) = 0;                                       // 11
  virtual int32_t SetBounds(int32_t left, int32_t top, int32_t width, int32_t height) = 0;  // 12
};

// Reference counting and the (empty) interface query of the objects on both sides.
template <class Interface>
class CHTMLViewObject : public Interface {
 public:
  int32_t QueryInterface(const void*, void** object) override {
    if (object) *object = nullptr;
    return htmlview::E_NoInterface;
  }
  uint32_t AddRef() override { return ++FRefs; }
  uint32_t Release() override {
    const uint32_t r = --FRefs;
    if (r == 0) delete this;
    return r;
  }

 protected:
  virtual ~CHTMLViewObject() = default;

 private:
  std::atomic<uint32_t> FRefs{1};
};

using CCreateHTMLViewer = int32_t (*)(IHTMLViewer** viewer);
extern "C" int32_t CreateHTMLViewer(IHTMLViewer** viewer);
