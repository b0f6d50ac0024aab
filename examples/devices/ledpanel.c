/* LedPanel: a sample outside device library for Tarlin, in plain C.
 *
 * It offers two devices. "LED bar" shows eight LEDs: link its "Leds" resource to a port
 * of the processor (for example "$cpu.P1 -> $bar.Leds") and the bar follows what the
 * program writes there, read after every simulation step. "Key panel" holds eight keys:
 * link its "Keys" resource the other way ("$cpu.P3 <- $keys.Keys") and the keys pressed
 * (set through the device state, "Keys=<number>") reach the processor.
 *
 * Both draw themselves in the window Tarlin gives them (SetParentHWND): the bar its LEDs,
 * the panel its keys.
 *
 * Copy this file to start a library of your own: keep the 25 exports, change the device
 * table, the resources, what UpdateDevice does and what Paint draws. */
#include <stdio.h>
#include <string.h>

#include "debugger/outside/devicemodel.h"

#define EXPORT __attribute__((visibility("default")))
#define MAX_INSTANCES 32

enum { LedBar = 1, KeyPanel = 2 };
enum { LedsResource = 1, KeysResource = 1 };

/* One instance of a device: its kind, its current value and the window it draws in. */
typedef struct Instance {
  int32_t Id;
  int Kind;
  uint8_t Value;
  int Used;
  CModelWindow* Window;
} Instance;

static Instance Instances[MAX_INSTANCES];
static int32_t Host;
static CReadResourceEvent ReadResource;
static CWriteResourceEvent WriteResource;
static int32_t NextId = 100;

static Instance* Find(int32_t device) {
  for (int i = 0; i < MAX_INSTANCES; ++i)
    if (Instances[i].Used && Instances[i].Id == device) return &Instances[i];
  return NULL;
}

static Instance* Add(int32_t id, int kind) {
  for (int i = 0; i < MAX_INSTANCES; ++i)
    if (!Instances[i].Used) {
      Instances[i].Id = id;
      Instances[i].Kind = kind;
      Instances[i].Value = 0;
      Instances[i].Used = 1;
      Instances[i].Window = NULL;
      return &Instances[i];
    }
  return NULL;
}

/* Asks Tarlin to draw the device again. */
static void Redraw(Instance* d) {
  if (d->Window) d->Window->Invalidate(d->Window);
}

EXPORT CModelBool InitModel(void) {
  memset(Instances, 0, sizeof Instances);
  Add(LedBar, LedBar);
  Add(KeyPanel, KeyPanel);
  return 1;
}

EXPORT void DoneModel(void) { memset(Instances, 0, sizeof Instances); }

EXPORT int32_t GetCountDeviceDescribe(void) { return 2; }

EXPORT CModelBool GetDeviceDescribe(CDeviceDescribe* table) {
  table[0].Id = LedBar;
  table[0].Flags = DeviceWantsUpdate | DeviceDockCaption;
  snprintf(table[0].Name, sizeof table[0].Name, "LED bar");
  table[1].Id = KeyPanel;
  table[1].Flags = DeviceDockCaption;
  snprintf(table[1].Name, sizeof table[1].Name, "Key panel");
  return 1;
}

EXPORT CModelBool InitDevice(int32_t device) { return Find(device) != NULL; }

EXPORT void ResetDevice(int32_t device) {
  Instance* d = Find(device);
  if (d && d->Kind == LedBar) {
    d->Value = 0;
    Redraw(d);
  }
}

EXPORT CModelBool DoneDevice(int32_t device) { return Find(device) != NULL; }

EXPORT int32_t CreateDevice(int32_t device) {
  Instance* from = Find(device);
  Instance* d = from ? Add(NextId, from->Kind) : NULL;
  return d ? NextId++ : 0;
}

EXPORT void DestroyDevice(int32_t device) {
  Instance* d = Find(device);
  if (d) d->Used = 0;
}

/* Eight cells of 24 pixels in a row, bit 7 on the left as the value reads in binary. */
#define CELL 24

/* The bar draws its LEDs, lit red for the bits that are set; the panel its keys, dark while
 * pressed, each with its bit number. */
static void Paint(void* context, CModelCanvas* canvas) {
  const Instance* d = (const Instance*)context;
  for (int i = 0; i < 8; ++i) {
    const int bit = 7 - i, on = (d->Value >> bit) & 1, x = i * CELL;
    if (d->Kind == LedBar) {
      canvas->Ellipse(canvas, x + 3, 7, CELL - 6, CELL - 6, on ? 0xE01818 : 0x4A1010, 0x202020);
    } else {
      char label[2] = {(char)('0' + bit), 0};
      canvas->FillRect(canvas, x + 2, 4, CELL - 4, CELL, 0x303030);
      canvas->FillRect(canvas, x + 3, 5, CELL - 6, CELL - 2, on ? 0x606060 : 0xE8E8E8);
      canvas->Text(canvas, x + 8, 9, label, on ? 0xFFFFFF : 0x000000);
    }
  }
}

/* The window Tarlin gives a device comes with a way to draw into it. */
EXPORT void SetParentHWND(int32_t device, CModelWindow* window) {
  Instance* d = Find(device);
  if (!d) return;
  d->Window = window;
  if (window) window->SetPaint(window, Paint, d);
}

EXPORT int32_t GetCountResourceDescribe(int32_t device) { return Find(device) ? 1 : 0; }

EXPORT CModelBool GetResourceDescribe(int32_t device, CResourceDescribe* table) {
  Instance* d = Find(device);
  if (!d) return 0;
  memset(table, 0, sizeof *table);
  table[0].Id = d->Kind == LedBar ? LedsResource : KeysResource;
  table[0].Count = 1;
  table[0].Width = 8;
  snprintf(table[0].Name, sizeof table[0].Name, "%s", d->Kind == LedBar ? "Leds" : "Keys");
  return 1;
}

EXPORT CModelBool SetEventHandler(int32_t host, int32_t kind, CModelEvent callback) {
  Host = host;
  if (kind == EventReadResource) ReadResource = (CReadResourceEvent)callback;
  if (kind == EventWriteResource) WriteResource = (CWriteResourceEvent)callback;
  return 1;
}

/* The state is one line: "Leds=<value>" or "Keys=<value>". */
EXPORT int32_t GetStateSize(int32_t device) {
  (void)device;
  return 32;
}

EXPORT void GetState(int32_t device, char* buffer) {
  Instance* d = Find(device);
  if (d)
    snprintf(buffer, 32, "%s=%u", d->Kind == LedBar ? "Leds" : "Keys", (unsigned)d->Value);
  else
    buffer[0] = 0;
}

static void SendKeys(Instance* d) {
  if (WriteResource) WriteResource(Host, d->Id, KeysResource, 0, (const char*)&d->Value, 1);
}

EXPORT CModelBool SetState(int32_t device, const char* text) {
  Instance* d = Find(device);
  unsigned value = 0;
  if (!d) return 0;
  if (text[0] == 0) return 1; /* nothing stored yet */
  if (sscanf(text, d->Kind == LedBar ? "Leds=%u" : "Keys=%u", &value) != 1 || value > 255) return 0;
  d->Value = (uint8_t)value;
  if (d->Kind == KeyPanel) SendKeys(d);
  Redraw(d);
  return 1;
}

EXPORT CModelBool SetStartPath(const char* folder) {
  (void)folder;
  return 1;
}

EXPORT CModelBool SetMainWindowHWND(void* window) {
  (void)window;
  return 1;
}

/* After every simulation step the bar reads the linked port. */
EXPORT void UpdateDevice(int32_t device) {
  Instance* d = Find(device);
  uint8_t value;
  if (d && d->Kind == LedBar && ReadResource && ReadResource(Host, device, LedsResource, 0, (char*)&value, 1))
    d->Value = value;
}

/* The processor is about to read the keys: hand them over fresh. */
EXPORT int32_t BeforeReadResource(int32_t device, int32_t resource, int32_t element, int32_t count, int32_t bit,
                                  int32_t bits) {
  Instance* d = Find(device);
  (void)resource, (void)element, (void)count, (void)bit, (void)bits;
  if (d && d->Kind == KeyPanel) SendKeys(d);
  return 0;
}

/* The processor wrote the port: the bar need not wait for the end of the step. */
EXPORT int32_t AfterWriteResource(int32_t device, int32_t resource, int32_t element, int32_t count, int32_t bit,
                                  int32_t bits) {
  (void)resource, (void)element, (void)count, (void)bit, (void)bits;
  UpdateDevice(device);
  return 0;
}

EXPORT CModelBool SetLanguage(const char* language) {
  (void)language;
  return 1;
}

/* The row of eight cells, whatever size the user gives the window. */
EXPORT void SetSize(int32_t device, CModelSize* size) {
  (void)device;
  size->cx = 8 * CELL;
  size->cy = 32;
}

EXPORT CModelBool GetHelpIndex(char* buffer, int32_t size) {
  (void)buffer;
  (void)size;
  return 0;
}

EXPORT void SetDeviceLanguage(int32_t device, const char* language) {
  (void)device;
  (void)language;
}
