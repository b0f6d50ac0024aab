// Work that must find files by relative names in a given folder, without making that folder
// current for the whole program: other threads go on resolving names against the program's
// own current folder meanwhile.
#pragma once

#include <functional>
#include <string>

// Runs work on a thread of its own whose current folder is folder, and waits for it; an
// exception thrown by work comes back to the caller. False when the thread could not be
// given a folder of its own (work then ran with the program's current folder).
bool RunInFolder(const std::string& folder, const std::function<void()>& work);
