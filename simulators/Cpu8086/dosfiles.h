// Opening the files a DOS program names, beneath its I/O folder. No step of the name may be
// a symbolic link, so neither a link inside the folder nor one whose target does not exist
// yet can lead a created file outside it.
#pragma once

#include <cstdio>
#include <string>

namespace cpu8086 {

// Opens name (folders separated by '/' or '\') beneath folder with an fopen mode ("rb",
// "wb", "r+b" or "w+b"). The folder itself may be reached through links; nothing below it
// is. Null when the name is refused, leaves the folder, or the file cannot be opened.
std::FILE* OpenBeneath(const std::string& folder, const std::string& name, const char* mode);

// The same walk without the kernel's help, one component at a time with O_NOFOLLOW from a
// descriptor of the folder; OpenBeneath uses it where openat2 is missing. -1 on failure.
int OpenBeneathByWalk(int folderFd, const std::string& name, int flags);

}  // namespace cpu8086
