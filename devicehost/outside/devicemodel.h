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

/* The exports, in the order the host binds them. The window handles are opaque. */
typedef CModelBool (*InitModelProc)(void);
typedef void (*DoneModelProc)(void);
typedef int32_t (*GetCountDeviceDescribeProc)(void);
typedef CModelBool (*GetDeviceDescribeProc)(CDeviceDescribe* table);
typedef CModelBool (*InitDeviceProc)(int32_t device);
typedef void (*ResetDeviceProc)(int32_t device);
typedef CModelBool (*DoneDeviceProc)(int32_t device);
typedef int32_t (*CreateDeviceProc)(int32_t device);
typedef void (*DestroyDeviceProc)(int32_t device);
typedef void (*SetParentHWNDProc)(int32_t device, void* window);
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
