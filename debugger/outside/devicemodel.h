/* The export table of an outside device library ("device model"): a shared object written
 * in plain C that Tarlin loads by path and drives through 25 exported functions. Include
 * this header in the library, export every function below with default visibility and
 * build it with -fvisibility=hidden otherwise. Records are packed and little-endian; their
 * sizes never change. "bool" results are one byte, zero meaning false. */
#ifndef TARLIN_DEVICEMODEL_H
#define TARLIN_DEVICEMODEL_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef uint8_t CModelBool;

/* Flags of a device description. */
enum {
  DeviceInUse = 1,       /* set and cleared by the host */
  DeviceWantsUpdate = 2, /* UpdateDevice after every simulation step */
  DeviceDockCaption = 4  /* the window's container shows a dock caption */
};

#pragma pack(push, 1)
typedef struct CDeviceDescribe {
  int32_t Id; /* handle the library expects in every per-device call */
  int32_t Flags;
  char Name[4096]; /* zero-terminated */
} CDeviceDescribe;

typedef struct CResourceDescribe {
  int32_t Id;    /* used in links and passed back in callbacks */
  int32_t Count; /* number of elements */
  int32_t Width; /* bits per element */
  int32_t Reserved;
  char Name[128]; /* zero-terminated */
} CResourceDescribe;

typedef struct CModelSize {
  int32_t cx, cy;
} CModelSize;
#pragma pack(pop)

/* The window a device draws in. SetParentHWND hands the library a pointer to this record
 * (null when the window goes); the record and its functions stay valid until then. The
 * library installs a paint routine with SetPaint; Tarlin calls it whenever the window needs
 * drawing, with a canvas of the window's size already filled with the window's background.
 * A library that installs none gets its state lines shown instead.
 *
 * The paint routine runs on the thread that drives the library at that moment: between
 * runs the window's own thread, during a run the simulation thread, right after
 * UpdateDevice. So it never runs at the same time as another call into the library. */
typedef struct CModelCanvas CModelCanvas;
typedef void (*CModelPaintProc)(void* context, CModelCanvas* canvas);

typedef struct CModelWindow {
  uint32_t Size; /* bytes of this record as Tarlin knows it; later fields are added at the end */
  void* Host;    /* Tarlin's */
  /* Installs (or, with a null paint, removes) the routine that draws the device; context is
   * handed back to it. */
  void (*SetPaint)(struct CModelWindow* window, CModelPaintProc paint, void* context);
  /* Asks for the window to be drawn again soon; any thread may call it. */
  void (*Invalidate)(struct CModelWindow* window);
} CModelWindow;

/* Colours are 0x00RRGGBB; the top byte is ignored. Coordinates are pixels of the window,
 * (0, 0) at its top left corner; what falls outside the canvas is clipped. */
struct CModelCanvas {
  uint32_t Size; /* bytes of this record as Tarlin knows it */
  void* Host;    /* Tarlin's */
  int32_t Width, Height;
  int32_t Stride;   /* bytes from one row of Pixels to the next */
  uint32_t* Pixels; /* Height rows of Width pixels, 0xFFRRGGBB, top row first: write them freely */
  void (*FillRect)(CModelCanvas* canvas, int32_t x, int32_t y, int32_t width, int32_t height, uint32_t color);
  /* The ellipse inside the rectangle, filled, with a one-pixel outline in the second colour. */
  void (*Ellipse)(CModelCanvas* canvas, int32_t x, int32_t y, int32_t width, int32_t height, uint32_t fill,
                  uint32_t outline);
  void (*Line)(CModelCanvas* canvas, int32_t x1, int32_t y1, int32_t x2, int32_t y2, uint32_t color);
  /* UTF-8 text in the window's font, its top left corner at (x, y); answers the width drawn. */
  int32_t (*Text)(CModelCanvas* canvas, int32_t x, int32_t y, const char* text, uint32_t color);
};

/* Kinds of SetEventHandler and the callbacks they install. The first argument of every
 * callback is the host handle that SetEventHandler received. */
enum { EventReadResource = 1, EventWriteResource = 2, EventResourceListChanged = 4, EventChangeSize = 8 };
typedef CModelBool (*CReadResourceEvent)(int32_t host, int32_t device, int32_t resource, uint32_t index, char* buffer,
                                         uint32_t count);
typedef CModelBool (*CWriteResourceEvent)(int32_t host, int32_t device, int32_t resource, uint32_t index,
                                          const char* buffer, uint32_t count);
typedef CModelBool (*CResourceListChangedEvent)(int32_t host, int32_t device);
typedef CModelBool (*CChangeSizeEvent)(int32_t host, int32_t device, int32_t width, int32_t height);
/* The callback as SetEventHandler receives it; cast it to the type of its kind. */
typedef void (*CModelEvent)(void);

/* The exports, in the order the host binds them. SetParentHWND's window is a CModelWindow;
 * SetMainWindowHWND's is opaque. */
typedef CModelBool (*InitModelProc)(void);
typedef void (*DoneModelProc)(void);
typedef int32_t (*GetCountDeviceDescribeProc)(void);
typedef CModelBool (*GetDeviceDescribeProc)(CDeviceDescribe* table);
typedef CModelBool (*InitDeviceProc)(int32_t device);
typedef void (*ResetDeviceProc)(int32_t device);
typedef CModelBool (*DoneDeviceProc)(int32_t device);
typedef int32_t (*CreateDeviceProc)(int32_t device);
typedef void (*DestroyDeviceProc)(int32_t device);
typedef void (*SetParentHWNDProc)(int32_t device, CModelWindow* window);
typedef int32_t (*GetCountResourceDescribeProc)(int32_t device);
typedef CModelBool (*GetResourceDescribeProc)(int32_t device, CResourceDescribe* table);
typedef CModelBool (*SetEventHandlerProc)(int32_t host, int32_t kind, CModelEvent callback);
typedef int32_t (*GetStateSizeProc)(int32_t device);
typedef void (*GetStateProc)(int32_t device, char* buffer);
typedef CModelBool (*SetStateProc)(int32_t device, const char* text);
typedef CModelBool (*SetStartPathProc)(const char* folder);
typedef CModelBool (*SetMainWindowHWNDProc)(void* window);
typedef void (*UpdateDeviceProc)(int32_t device);
/* (device, resource, device element, element count, bit offset, bit count); the result is
 * not read. */
typedef int32_t (*ResourceAccessProc)(int32_t device, int32_t resource, int32_t element, int32_t count, int32_t bit,
                                      int32_t bits);
typedef CModelBool (*SetLanguageProc)(const char* language);
typedef void (*SetSizeProc)(int32_t device, CModelSize* size);
typedef CModelBool (*GetHelpIndexProc)(char* buffer, int32_t size);
typedef void (*SetDeviceLanguageProc)(int32_t device, const char* language);

#ifdef __cplusplus
}
#endif

#endif
