#ifndef _GNU_SOURCE
#define _GNU_SOURCE
#endif
#include "platform/workfolder.h"

#include <sched.h>
#include <unistd.h>

#include <exception>
#include <thread>

bool RunInFolder(const std::string& folder, const std::function<void()>& work) {
  bool inFolder = false;
  std::exception_ptr error;
  // A thread shares the program's file-system context (its current folder among it) until
  // it takes a copy of its own; changing the copy's folder changes no other thread's.
  std::thread thread([&] {
    inFolder = unshare(CLONE_FS) == 0 && chdir(folder.c_str()) == 0;
    try {
      work();
    } catch (...) {
      error = std::current_exception();
    }
  });
  thread.join();
  if (error) std::rethrow_exception(error);
  return inFolder;
}
