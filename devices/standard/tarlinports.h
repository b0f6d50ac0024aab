// The client side of the port link, as an outside program sees it: load Baseparts.so,
// bind CreateTarlinPorts by name, open a port by the name of a register of a "Ports"
// device, and exchange values with it while the simulation runs.
#pragma once

#include "plugin/interfaces.h"
#include "plugin/types.h"

class ITarlinPort : public IUnknown {
 public:
  // Queues a write of the port's input. E_FAIL when the queue is full (the server has
  // not taken the entries written before) or the port is not connected.
  virtual HRESULT Put(int value) = 0;
  // Sends a read request unless one is pending and takes the reply when it has come:
  // S_OK with *value set, E_FAIL (value untouched) while no reply is there.
  virtual HRESULT TryGet(int* value) = 0;
  // Sends a read request unless one is pending and waits for the reply, at most
  // PortGetTimeoutMs; after that it returns 0 and the request stays pending, so a late
  // reply is taken by the next TryGet or Get. Use TryGet to tell a timeout from a value.
  virtual int Get() = 0;

 protected:
  ~ITarlinPort() = default;
};

class ITarlinPorts : public IUnknown {
 public:
  // Opens the port of that name (case kept); E_FAIL with *port null when its queues
  // cannot be opened. The port holds one reference for the caller and does not depend
  // on the port set.
  virtual HRESULT GetPort(const char* name, ITarlinPort** port) = 0;

 protected:
  ~ITarlinPorts() = default;
};

// Exported by Baseparts.so: TARLIN_EXTERN_C HRESULT CreateTarlinPorts(ITarlinPorts** ports).
using CreateTarlinPortsProc = HRESULT (*)(ITarlinPorts** ports);
inline constexpr const char* CreateTarlinPortsName = "CreateTarlinPorts";

inline constexpr int PortGetTimeoutMs = 5000;
