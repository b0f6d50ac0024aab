// How source views are opened: a window per file of a processor's project, and the hooks
// through which the projects and the debugger open, show and follow them.
#pragma once

#include <functional>
#include <string>

class QWidget;
class CDevicesManager;
class CProcessor;
class CProjectsManager;
class CRunProjects;
class CSrcView;

// Opens a window (a CForm holding a CSrcView) for the file of the processor's project, or
// brings an open one to the front. Null when the view could not start.
using CSourceWindowOpener = std::function<CSrcView*(CProcessor& processor, const std::string& file)>;

// The default opener: a top-level form under parent (the main window puts its forms in its
// document area instead).
CSrcView* OpenSourceWindow(CProcessor& processor, const std::string& file, QWidget* parent = nullptr);

// Opens (or shows) the source view of a file of the named processor's project, as the
// main window's open command does; false when no view could be opened.
bool OpenProjectSource(CProjectsManager& projects, const std::string& processor, const std::string& file);

// Wires the projects and run control to the source views: a project opens a file through
// opener, the current execution point opens its file and is shown when a run stops, and
// the disassembly requests reach the views.
void BindSourceViews(CRunProjects& runProjects, CProjectsManager& projects, CDevicesManager& devices,
                     CSourceWindowOpener opener);
