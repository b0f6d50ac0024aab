// Path arithmetic of the tool chain: splitting a path into folder, name and extension,
// joining a folder and a relative path, making a path relative to a folder, and the file
// tests. The separator is '/'; a path that begins with '/' is absolute. A folder in
// "folder form" ends with '/'.
#pragma once

#include "asm/engine/tolm_string.h"

namespace Tolm {

// The path up to and including its last '/'; "" when it has none.
CString GetPathDir(const CString& path);
// The part after the last '/' (the whole path when it has none).
CString GetPathName(const CString& path);
// The path without its extension, then extension (which brings its own dot). The extension
// is the text from the last '.' when no '/' follows that dot.
CString SetPathExt(const CString& path, const char* extension);
// A non-empty path gets a trailing '/' when it has none.
CString FolderForm(const CString& path);
// Folder form of path resolved against the folder base: an absolute path stands as it is;
// a relative one is joined to base with its "." and ".." steps resolved (".." above the root
// of an absolute base stays at the root).
CString MakeAbsolutePath(const CString& base, const CString& path);
// Folder form of path expressed relative to the folder base with ".." steps; "" when both are
// the same; path itself when the two share no folder.
CString MakeRelativePath(const CString& base, const CString& path);
// A file name resolved against a folder: MakeAbsolutePath(base, GetPathDir(file)) followed
// by GetPathName(file).
CString MakePathBeside(const CString& base, const CString& file);
// An entry of that name exists and is not a folder.
bool FileExists(const CString& path);
// Deletes the file when FileExists; the result of the deletion, false when there was nothing.
bool DeleteFileIfExists(const CString& path);
// The process's current folder (without a trailing '/', except for the root).
CString GetCurrentFolder();

}  // namespace Tolm
