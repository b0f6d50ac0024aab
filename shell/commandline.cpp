#include "shell/commandline.h"

namespace {

const char NoName[] = "no name";

bool IsCommand(const std::string& arg) { return arg.size() > 2 && arg[0] == '-' && arg[1] == '-'; }

std::string CommandName(const std::string& arg) {
  std::string name = arg.substr(2);
  for (char& c : name)
    if (c == '-') c = ' ';
  return name;
}

// How deep the command lines of packet lists may nest.
constexpr int kMaxPacketNesting = 8;
// How deep the interpreter runs now: 1 in the program's own command line, more in the
// command lines of packet entries.
int RunDepth = 0;
struct CRunDepth {
  CRunDepth() { ++RunDepth; }
  ~CRunDepth() { --RunDepth; }
  CRunDepth(const CRunDepth&) = delete;
  CRunDepth& operator=(const CRunDepth&) = delete;
};

// The commands that take a value; the interpreter stops at one given without it.
bool NeedsValue(const std::string& name) {
  static const char* const names[] = {"load",         "platforms",    "devices",      "disassemblers",
                                      "processor",    "platform",     "language",     "set project",
                                      "project name", "save project", "load project", "get tests",
                                      "set tests",    "get packet",   "set packet",   "packet testing"};
  for (const char* n : names)
    if (name == n) return true;
  return false;
}

// A fatal start-up failure ends the commands and the program; the desktop stays as it is.
bool Aborted(ICommandHost& host, bool job) {
  if (job) host.EndJobMode();
  return false;
}

}  // namespace

std::vector<CCommandSection> ParseCommandLine(const std::vector<std::string>& args) {
  std::vector<CCommandSection> sections(1);
  sections[0].Name = NoName;
  for (const std::string& arg : args) {
    if (IsCommand(arg))
      sections.push_back({CommandName(arg), {}});
    else
      sections.back().Values.push_back(arg);
  }
  return sections;
}

std::vector<std::string> SplitCommandText(const std::string& text) {
  std::vector<std::string> args;
  std::string current;
  bool quoted = false, any = false;
  for (char c : text) {
    if (c == '"') {
      quoted = !quoted;
      any = true;
    } else if (c == ' ' && !quoted) {
      if (any) args.push_back(current);
      current.clear();
      any = false;
    } else {
      current += c;
      any = true;
    }
  }
  if (any) args.push_back(current);
  return args;
}

bool ExecuteCommandLine(ICommandHost& host, const std::vector<std::string>& args) {
  const CRunDepth depth;
  const std::string folder = host.CurrentFolder();
  const std::vector<CCommandSection> sections = ParseCommandLine(args);
  bool result = true, next = true, splash = true, job = false, failed = false;

  for (size_t s = 0; s < sections.size() && next; ++s) {
    const std::string& name = sections[s].Name;
    const std::vector<std::string>& values = sections[s].Values;
    if (NeedsValue(name) && values.empty()) {
      // The command's value would otherwise be the next command's header: stop here.
      host.ReportMissingValue(name);
      // A packet run without its list tests nothing: it must not pass for a tested packet.
      if (name == "packet testing") result = false;
      next = false;
      break;
    }
    const std::string value = values.empty() ? std::string() : values.front();
    if (name == "no splash") {
      splash = false;
    } else if (name == "show exception") {
      host.SetShowExceptions();
    } else if (name == "show catch") {
      host.SetShowCatch();
    } else if (name == "job") {
      host.StartJobMode();
      job = true;
    } else if (name == "student") {
      host.SetStudentMode();
    } else if (name == "load") {
      host.SetDesktopFileName(value);
      next = host.OpenStartDesktop(true);
      if (host.StartAborted()) return Aborted(host, job);
    } else if (name == "default") {
      host.SetDesktopFileName({});
      next = host.OpenStartDesktop(true);
      if (host.StartAborted()) return Aborted(host, job);
    } else if (name == "save") {
      host.WriteDesktop();
    } else if (name == "make" || name == "build") {
      const bool ok = name == "make" ? host.Make() : host.Build();
      result = !ok;
      failed = failed || !ok;
    } else if (name == "set variables") {
      host.SetVariables(values);
    } else if (name == "platforms") {
      host.SetPlatformsDir(value);
    } else if (name == "devices") {
      host.SetDevicesRoot(value);
    } else if (name == "disassemblers") {
      host.SetDisAssemblersRoot(value);
    } else if (name == "processor") {
      host.SetProcessor(value);
    } else if (name == "platform") {
      host.SetPlatform(value);
    } else if (name == "language") {
      host.SetLanguage(value);
    } else if (name == "set project") {
      host.SetProject(value);
    } else if (name == "project name") {
      host.SetProjectName(value);
    } else if (name == "save project") {
      host.SaveProjectList(value);
    } else if (name == "load project") {
      host.LoadProjectList(value);
    } else if (name == "get tests") {
      host.GetTests(value);
    } else if (name == "set tests") {
      host.SetTests(value);
    } else if (name == "get packet") {
      host.GetPacket(value);
    } else if (name == "set packet") {
      host.SetPacket(value);
    } else if (name == "testing") {
      result = false;
      host.Testing(folder);
      host.ClearOnExit();
    } else if (name == "packet testing") {
      result = false;
      std::vector<std::string> lines;
      // With a list that cannot be read nothing would be tested: the run must not pass for a
      // tested packet.
      if (!host.ReadLines(value, lines)) {
        host.SetFailed();
        next = false;
        break;
      }
      bool first = true, begun = false;
      std::string failedEntry;
      for (const std::string& entry : lines) {
        if (entry.empty()) continue;
        if (!first) host.ClearOnExit();
        first = false;
        bool ok;
        if (entry[0] == '-') {
          // A list that names itself (or two that name each other) would nest without end.
          if (RunDepth > kMaxPacketNesting) {
            host.SetFailed();
            ok = false;
          } else {
            ok = ExecuteCommandLine(host, SplitCommandText(entry));
          }
        } else {
          host.SetDesktopFileName(entry);
          ok = host.OpenStartDesktop(true);
        }
        if (host.StartAborted()) return Aborted(host, job);
        if (!ok) {
          failedEntry = entry;
          next = false;
          break;
        }
        if (!begun) host.BeginVerify(int(lines.size()));
        begun = true;
        host.DoVerify();
      }
      if (begun) {
        host.EndVerify();
        host.ClearOnExit();
      }
      // The programs of that entry and the rest went untested: the packet is no success.
      if (!failedEntry.empty()) host.PacketEntryFailed(value, failedEntry);
    } else if (name == "run") {
      result = true;
    } else if (name == "quit" || name == "exit") {
      result = false;
    }
  }

  if (job) host.EndJobMode();
  if (job && failed) {
    // Nobody waits in front of an unattended run: a failed make or build ends it with
    // a failure status instead of keeping the hidden window open.
    host.SetFailed();
    result = false;
  }
  if (!result) {
    host.ClearOnExit();
    return false;
  }
  if (!host.IsDesktopLoaded()) {
    if (!sections[0].Values.empty()) host.SetDesktopFileName(sections[0].Values.front());
    if (splash) host.ShowSplash();
    std::string file = host.GetDesktopFileName();
    bool chosen = true;
    if (file.empty()) {
      file = host.GetLastDesktop();
      chosen = host.ChooseDesktop(file);
      if (chosen) host.SetDesktopFileName(file);
    }
    if (chosen) {
      if (splash) host.RefreshSplash();
      result = host.OpenStartDesktop(true) && !host.StartAborted();
    } else {
      result = false;
    }
  }
  // A job ends when its commands are done, the desktop named without a command opened: no
  // one is there to go on with its window. An entry of a packet list hands the decision back
  // to its list.
  if (result && job && RunDepth == 1) {
    host.ClearOnExit();
    result = false;
  }
  return result;
}
