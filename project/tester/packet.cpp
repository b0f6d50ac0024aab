#include "project/tester/packet.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <filesystem>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "core/inilist.h"
#include "core/logsupport.h"
#include "core/paths.h"
#include "core/strconv.h"
#include "core/stringlist.h"
#include "core/textforms.h"
#include "core/texttable.h"
#include "platform/runfiles.h"

using core::AssignToString;
using core::ChangeExt;
using core::CIniList;
using core::CopyFiles;
using core::FileLinesText;
using core::CStringList;
using core::GetAbsolutePath;
using core::GetCurrentDir;
using core::GetExt;
using core::GetFileName;
using core::GetFilePath;
using core::GetName;
using core::IsFileExists;
using core::IsMatchWildCard;
using core::IsPathExists;
using core::StringToAssign;
using core::Trim;

namespace fs = std::filesystem;

namespace {
// Stored names may use "\" as the folder separator.
std::string Slashed(std::string name) {
  std::replace(name.begin(), name.end(), '\\', '/');
  return name;
}

// The folder with exactly one final "/".
std::string WithSlash(const std::string& folder) {
  std::string f = folder;
  while (f.size() > 1 && f.back() == '/') f.pop_back();
  return f.empty() || f.back() == '/' ? f : f + "/";
}

// Regular files of a folder, names only, sorted.
std::vector<std::string> FilesOf(const std::string& folder) {
  std::vector<std::string> names;
  std::error_code ec;
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
    if (it->is_regular_file(ec)) names.push_back(it->path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

std::vector<std::string> FoldersOf(const std::string& folder) {
  std::vector<std::string> names;
  std::error_code ec;
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
    if (it->is_directory(ec)) names.push_back(it->path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

using CFileId = std::pair<std::uint64_t, std::uint64_t>;

CFileId IdOf(const struct stat& st) { return {std::uint64_t(st.st_dev), std::uint64_t(st.st_ino)}; }

// Copies all of one open file into another; false when a read or a write failed.
bool CopyData(int from, int to) {
  char buffer[65536];
  for (;;) {
    const ssize_t n = ::read(from, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return n == 0;
    for (ssize_t done = 0; done < n;) {
      const ssize_t w = ::write(to, buffer + done, size_t(n - done));
      if (w < 0 && errno == EINTR) continue;
      if (w <= 0) return false;
      done += w;
    }
  }
}

// The folder is the source folder or holds it.
bool HoldsFolder(const std::string& folder, const std::string& source) {
  // A name that cannot be resolved is not taken for the folder above everything.
  std::error_code ef, es;
  const fs::path f = fs::weakly_canonical(folder, ef), s = fs::weakly_canonical(source, es);
  if (ef || es || f.empty() || s.empty()) return false;
  auto fi = f.begin(), si = s.begin();
  for (; fi != f.end() && !fi->empty(); ++fi, ++si)
    if (si == s.end() || si->empty() || *fi != *si) return false;
  return true;
}

// Emptying a folder that holds the sources deletes them; a folder that lies in the source
// folder loses the sources kept in it, and its own files are taken for programs.
bool Overlaps(const std::string& folder, const std::string& source) {
  return HoldsFolder(folder, source) || HoldsFolder(source, folder);
}

bool ReadNumber(const std::string& text, long& value) {
  char* end = nullptr;
  value = std::strtol(text.c_str(), &end, 10);
  return !text.empty() && end && *end == 0;
}
}  // namespace

namespace {

// One row per code: its name, English text, Russian text; code 0 shows nothing.
// clang-format off
constexpr core::CTextRow kPacketReports[] = {
    core::NoTextRow(0),
    {pktmsg::Line, "%-24s %-4s %-4s %-4s %-4s", "%-24s %-4s %-4s %-4s %-4s"},
    {pktmsg::Processor, "Processor: %s", "Процессор: %s"},
    {pktmsg::Translator, "Translator: %s", "Транслятор: %s"},
    {pktmsg::SourceFolder, "Source folder: %s", "Каталог исходных файлов: %s"},
    {pktmsg::SourceExt, "Source extension: %s", "Расширение исходных файлов: %s"},
    {pktmsg::Heading, "Program                  Pass Comp Load Run", "Программа                Прош Трн  Загр Исп"},
    {pktmsg::Rule, "------------------------ ---- ---- ---- ----", "------------------------ ---- ---- ---- ----"},
    {pktmsg::Passed, "Passed: %d", "Пройдено: %d"},
    {pktmsg::NotCompiled, "Not compiled: %d", "Не транслировано: %d"},
    {pktmsg::NotLoaded, "Not loaded: %d", "Не загружено: %d"},
    {pktmsg::NotExecuted, "Not executed: %d", "Не выполнено: %d"},
    {pktmsg::Elapsed, "Elapsed: %d min %d s %d ms", "Время: %d мин %d с %d мс"},
    {pktmsg::Legend, "Codes:", "Коды:"},
    {pktmsg::LegendPassed, "  +   the program passed every pass", "  +   программа прошла все проходы"},
    {pktmsg::LegendBuild, "  C1  the build reported errors;  C2  a translator was stopped on its time-out", "  C1  сборка сообщила об ошибках;  C2  транслятор остановлен по времени"},
    {pktmsg::LegendLoad, "  L1  no program was loaded;  L3  not exactly one stop point, or the check file disagrees", "  L1  программа не загружена;  L3  точка останова не одна или файл проверки не совпал"},
    {pktmsg::LegendRun, "  E1  a check point failed or a device reported an error;  E2  the program did not stop in time", "  E1  не выполнена точка проверки или устройство сообщило об ошибке;  E2  программа не остановилась вовремя"},
    {pktmsg::FailedSources, "The sources of the failed programs are in NotCompiled, NotLoaded and NotExecuted of the result folder.", "Исходные файлы непрошедших программ лежат в NotCompiled, NotLoaded и NotExecuted каталога результатов."},
    {pktmsg::ReportEnd, "End of the packet report.", "Конец отчета пакета."},
    {pktmsg::NoWorkFolder, "No work folder is given", "Не задан временный каталог"},
    {pktmsg::NoPasses, "The pass count must be at least 1", "Количество проходов должно быть не меньше 1"},
    {pktmsg::Overlapping, "The folder %s is, holds or lies in the source folder %s", "Каталог %s совпадает с каталогом исходных файлов %s, содержит его или лежит в нем"},
    {pktmsg::ReportInFolder, "The report %s would lie in the folder %s, whose files the packet takes or replaces", "Отчет %s оказался бы в каталоге %s, файлы которого пакет берет или заменяет"},
    {pktmsg::NoReportName, "No report file is set in the packet testing settings", "В настройке пакетного тестирования не задан файл отчета"},
    {pktmsg::Outside, "%s lies outside the packet's folder %s", "%s лежит вне каталога пакета %s"},
    {pktmsg::HoldsInput, "The folder %s holds the file %s that the packet reads", "Каталог %s содержит файл %s, который читает пакет"},
    {pktmsg::ReportOverInput, "The report %s would replace the file %s that the packet reads", "Отчет %s заменил бы файл %s, который читает пакет"},
    {pktmsg::ReportNotAFile, "The report %s is not written: something other than a file stands at its name", "Отчет %s не записан: на его месте стоит не обычный файл"},
    {pktmsg::WorkFileInTheWay, "The work folder %s holds its own %s, which the copy of a program would replace", "Временный каталог %s содержит свой файл %s, который заменила бы копия программы"},
};
// clang-format on
static_assert(core::TextRowsComplete(kPacketReports, pktmsg::Count),
              "every packet report text needs one row with its English and Russian text, in code order");

}  // namespace

const std::vector<std::string>& DefaultPacketReports() {
  static const std::vector<std::string> table = core::TextColumn(kPacketReports, false);
  return table;
}

std::vector<std::string> PacketReportsIn(bool russian) { return core::TextColumn(kPacketReports, russian); }

std::string FormatTableText(const std::string& format, const std::vector<std::string>& values) {
  std::string out;
  size_t next = 0;
  for (size_t i = 0; i < format.size(); ++i) {
    if (format[i] != '%') {
      out += format[i];
      continue;
    }
    const size_t start = i++;
    if (i < format.size() && format[i] == '%') {
      out += '%';
      continue;
    }
    bool left = false, zero = false;
    for (; i < format.size() && (format[i] == '-' || format[i] == '0'); ++i) (format[i] == '-' ? left : zero) = true;
    size_t width = 0;
    for (; i < format.size() && std::isdigit(static_cast<unsigned char>(format[i])) && width < 1000; ++i)
      width = width * 10 + size_t(format[i] - '0');
    if (i >= format.size() || (format[i] != 's' && format[i] != 'd')) {
      out += format.substr(start, i - start + (i < format.size()));  // not a conversion of these tables
      continue;
    }
    std::string v = next < values.size() ? values[next] : std::string();
    ++next;
    // Widths count characters, not the bytes of their UTF-8 forms.
    const size_t length = size_t(std::count_if(v.begin(), v.end(), [](char c) { return (c & 0xC0) != 0x80; }));
    if (length < width) {
      const std::string pad(width - length, zero && !left && format[i] == 'd' ? '0' : ' ');
      v = left ? v + pad : pad + v;
    }
    out += v;
  }
  return out;
}

std::vector<std::string> WritePacketSettings(const CPacketSettings& s) {
  return {AssignToString("FilesMask", s.FilesMask, true),
          AssignToString("TempDir", s.TempDir, true),
          AssignToString("ResultDir", s.ResultDir, true),
          AssignToString("ReportName", s.ReportName, true),
          AssignToString("AppendReport", s.AppendReport ? "true" : "false", true),
          AssignToString("CompileDelay", std::to_string(s.CompileDelay), true),
          AssignToString("ExecuteDelay", std::to_string(s.ExecuteDelay), true),
          AssignToString("PassCount", std::to_string(s.PassCount), true)};
}

bool ReadPacketSettings(const std::vector<std::string>& lines, CPacketSettings& s, std::vector<std::string>& messages) {
  const size_t before = messages.size();
  for (size_t i = 0; i < lines.size(); ++i) {
    const std::string& line = lines[i];
    if (line.empty()) continue;
    const std::string where = "Line " + std::to_string(i + 1) + ": ";
    if (line.find(" = ") == std::string::npos) {
      messages.push_back(where + "a setting line needs \" = \"");
      continue;
    }
    std::string name, value;
    StringToAssign(line, name, value);
    long number = 0;
    const bool isNumber = ReadNumber(value, number) && number >= 0 && number <= 32767;
    auto setNumber = [&](int& field) {
      if (isNumber)
        field = int(number);
      else
        messages.push_back(where + name + " is not a number from 0 to 32767");
    };
    if (name == "FilesMask") {
      s.FilesMask = value;
    } else if (name == "TempDir") {
      s.TempDir = value;
    } else if (name == "ResultDir") {
      s.ResultDir = value;
    } else if (name == "ReportName") {
      s.ReportName = value;
    } else if (name == "AppendReport") {
      s.AppendReport = value == "true";
    } else if (name == "CompileDelay") {
      setNumber(s.CompileDelay);
    } else if (name == "ExecuteDelay") {
      setNumber(s.ExecuteDelay);
    } else if (name == "PassCount") {
      setNumber(s.PassCount);
    } else {
      messages.push_back(where + "unknown setting " + name);
    }
  }
  return messages.size() == before;
}

std::string PacketReportText(const std::vector<std::string>& reports, int index) {
  if (index > 0 && index < int(reports.size()) && !reports[size_t(index)].empty()) return reports[size_t(index)];
  const auto& table = DefaultPacketReports();
  return index > 0 && index < int(table.size()) ? table[size_t(index)] : std::string();
}

std::string CPacketTester::Text(int index) const { return PacketReportText(Reports, index); }

std::string CPacketTester::Absolute(const std::string& name) const {
  const std::string n = Slashed(name);
  if (StartDir.empty()) return n.empty() ? GetCurrentDir() : n;
  return n.empty() ? StartDir : GetAbsolutePath(StartDir, n);
}

void CPacketTester::Progress(int cmd, int data, const std::string& text) {
  if (OnProgressCmd) OnProgressCmd(cmd, data, text);
}

std::string CPacketTester::ElapsedText(std::uint64_t ms) const {
  return FormatTableText(Text(pktmsg::Elapsed),
                         {std::to_string(ms / 60000), std::to_string(ms / 1000 % 60), std::to_string(ms % 1000)});
}

void CPacketTester::BeginVerify(int count) {
  if (!Clock)
    Clock = [] {
      return std::uint64_t(
          std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
              .count());
    };
  if (!Now)
    Now = [] {
      const std::time_t t = std::time(nullptr);
      std::tm local{};
      localtime_r(&t, &local);
      char buffer[64];
      std::strftime(buffer, sizeof buffer, "%x %X", &local);
      return std::string(buffer);
    };
  // The report is replaced or appended to in the same place, whatever start folder a later
  // desktop of the packet brings; an old one goes only when the new one is written, once
  // the packet's checks have shown that the report's place is no source.
  ReportPath = Settings.ReportName.empty() ? std::string() : Absolute(Settings.ReportName);
  PacketReport.assign(7, std::string());
  PacketReport[0] = "[" + Now() + "]";
  CountPassed = CountNotCompiled = CountNotLoaded = CountNotExecuted = 0;
  PacketRefused = ReportRefused = false;
  Written.clear();
  Target.SetBatchMode(true);
  Progress(1, count, "");
  StartTime = Clock();
}

void CPacketTester::DoVerify() {
  if (PacketReport.empty()) return;
  // Without a processor nothing is tested, and the packet must not look passed.
  if (!Target.CheckProcessors()) {
    PacketRefused = true;
    return;
  }
  const std::string mask = Slashed(Settings.FilesMask);
  WorkDir = Slashed(Settings.TempDir);
  const size_t slash = mask.rfind('/');
  SourceDir = slash == std::string::npos ? std::string() : mask.substr(0, slash);
  const std::string pattern = slash == std::string::npos ? mask : mask.substr(slash + 1);
  SourceExt = GetExt(pattern);
  if (!SourceExt.empty() && SourceExt[0] == '.') SourceExt.erase(0, 1);

  auto& r = PacketReport;
  r.emplace_back();
  r.push_back(FormatTableText(Text(pktmsg::Processor), {Target.ProcessorName()}));
  r.push_back(FormatTableText(Text(pktmsg::Translator), {Target.TranslatorCmd("*." + SourceExt)}));
  r.push_back(FormatTableText(Text(pktmsg::SourceFolder), {Absolute(SourceDir)}));
  r.push_back(FormatTableText(Text(pktmsg::SourceExt), {SourceExt}));
  r.emplace_back();
  r.push_back(Text(pktmsg::Heading));
  r.push_back(Text(pktmsg::Rule));

  // With neither a source folder nor a work folder the current project is tested in place.
  const bool currentProject = SourceDir.empty() && WorkDir.empty();
  const std::string source = Absolute(SourceDir);
  const std::string work = currentProject ? source : (WorkDir.empty() ? std::string() : Absolute(WorkDir));
  const std::string results = Absolute(Settings.ResultDir);
  const std::string resultFolders[3] = {results + "/NotCompiled", results + "/NotLoaded", results + "/NotExecuted"};
  auto refuse = [&](const std::string& line) {
    r.push_back(line);
    PacketRefused = true;
    Progress(3, 1, "");
  };
  // Every missing folder is named at once, so that one look at the report says what to make.
  std::vector<std::string> absent;
  auto missing = [&](const std::string& folder) {
    if (!IsPathExists(folder)) absent.push_back(FormatTableText(FolderMissing, {folder}));
  };
  missing(source);
  if (!currentProject && WorkDir.empty())
    absent.push_back(Text(pktmsg::NoWorkFolder));
  else if (work != source)
    missing(work);
  for (const std::string& folder : resultFolders) missing(folder);
  if (!absent.empty()) {
    r.insert(r.end(), absent.begin(), absent.end() - 1);
    return refuse(absent.back());
  }
  // Nothing is deleted from a folder that is, holds or lies in the source folder. The
  // current project is tested without a source folder: its result folders may lie in the
  // start folder, which merely stands in for one.
  if (!currentProject && Overlaps(work, source))
    return refuse(FormatTableText(Text(pktmsg::Overlapping), {work, source}));
  for (const std::string& folder : resultFolders)
    if (currentProject ? HoldsFolder(folder, source) : Overlaps(folder, source))
      return refuse(FormatTableText(Text(pktmsg::Overlapping), {folder, source}));
  // The work and result folders are the packet's own: inside its folder (after every link),
  // holding none of the files it reads.
  if (!currentProject) {
    const std::string line = RefusedFolder(work);
    if (!line.empty()) return refuse(line);
  }
  for (const std::string& folder : resultFolders) {
    const std::string line = RefusedFolder(folder);
    if (!line.empty()) return refuse(line);
  }
  // No passes would report every program passed without building it.
  if (Settings.PassCount < 1) return refuse(Text(pktmsg::NoPasses));
  // The report is appended to at the end: in the source folder it could replace a source or
  // be taken for a program; in the work or a result folder it would be deleted or copied
  // over. It is then not written at all.
  if (!ReportPath.empty()) {
    const std::string reportFolder = GetFilePath(ReportPath);
    // The current project is tested in place: its start folder is no source folder.
    std::vector<std::string> taken(std::begin(resultFolders), std::end(resultFolders));
    if (!currentProject) taken.insert(taken.end(), {source, work});
    for (const std::string& folder : taken)
      if (HoldsFolder(folder, reportFolder)) {
        ReportRefused = true;
        return refuse(FormatTableText(Text(pktmsg::ReportInFolder), {ReportPath, folder}));
      }
    // Nor does it leave the packet's folder, replace a file the packet reads, or open a
    // FIFO or a device that would hold the run.
    const std::string base = PacketBase();
    std::string line;
    struct stat st {};
    if (!HoldsFolder(base, reportFolder))
      line = FormatTableText(Text(pktmsg::Outside), {ReportPath, base});
    else if (const std::string* input = ReplacedInput(ReportPath, Inputs))
      line = FormatTableText(Text(pktmsg::ReportOverInput), {ReportPath, *input});
    else if (::lstat(ReportPath.c_str(), &st) == 0 && !S_ISREG(st.st_mode))
      line = FormatTableText(Text(pktmsg::ReportNotAFile), {ReportPath});
    if (!line.empty()) {
      ReportRefused = true;
      return refuse(line);
    }
  }

  SourceDir = WithSlash(source);
  WorkDir = WithSlash(work);
  SourceExt = "." + SourceExt;
  Target.SetTranslatorTimeout(std::max(0, Settings.CompileDelay) * 1000);
  ExecuteTimeout = unsigned(std::max(0, Settings.ExecuteDelay)) * 1000u;
  if (currentProject) {
    Progress(2, Settings.PassCount, "");
    const std::string file = GetFileName(Target.ProjectName());
    Progress(4, 0, file);
    ResultCopyMode = 1;
    VerifyCurrentProjectN(GetName(file));
    return;
  }
  // From here on the work and result folders are used through descriptors of the folders
  // that were checked, never again by their names.
  std::string vanished;
  auto hold = [&](COpenFolder& held, const std::string& folder) {
    std::error_code ec;
    const fs::path real = fs::canonical(folder, ec);
    if (vanished.empty() && (ec || !held.Open(real.string()))) vanished = folder;
  };
  hold(WorkFolder, work);
  for (int i = 0; i < 3; ++i) hold(ResultFolders[i], resultFolders[i]);
  if (!vanished.empty()) {
    ReleaseFolders();
    return refuse(FormatTableText(FolderMissing, {vanished}));
  }
  std::vector<std::string> files;
  for (const std::string& f : FilesOf(SourceDir))
    if (IsMatchWildCard(pattern, f)) files.push_back(GetName(f));
  const std::vector<std::string> folders = FoldersOf(SourceDir);
  std::vector<std::vector<std::string>> folderFiles;
  for (const std::string& folder : folders) folderFiles.push_back(FilesOf(SourceDir + folder));
  // What the work folder held before the packet stays there, so it must not stand where a
  // program's copy goes: that program would be built from it.
  std::set<std::string> copies;
  for (const std::string& name : files) copies.insert(name + SourceExt);
  for (const std::vector<std::string>& names : folderFiles) copies.insert(names.begin(), names.end());
  KeptWorkFiles.clear();
  for (const std::string& name : WorkFolder.Entries()) {
    if (copies.count(name)) {
      ReleaseFolders();
      return refuse(FormatTableText(Text(pktmsg::WorkFileInTheWay), {work, name}));
    }
    if (CFileId id; WorkFolder.Identity(name, id)) KeptWorkFiles.push_back(id);
  }
  // Results of an earlier packet go: the copies of programs it made there (files of the mask,
  // and in a program's folder the names of that program's files), nothing else.
  for (const COpenFolder& result : ResultFolders) {
    for (const std::string& name : result.Entries())
      if (IsMatchWildCard(pattern, name)) RemoveOwn(result, name);
    for (size_t i = 0; i < folders.size(); ++i) {
      COpenFolder program;
      if (!program.OpenIn(result, folders[i])) continue;
      for (const std::string& name : program.Entries())
        if (std::binary_search(folderFiles[i].begin(), folderFiles[i].end(), name)) RemoveOwn(program, name);
    }
  }

  Progress(2, int(files.size() + folders.size()) * Settings.PassCount, "");

  ResultCopyMode = 2;
  for (const std::string& name : files) {
    Progress(4, 0, name + SourceExt);
    ClearWorkDir();
    CopyInto(SourceDir + name + SourceExt, WorkFolder, name + SourceExt);
    Target.NewProject(ChangeExt(WorkDir + name + SourceExt, "esi"));
    Target.AddProjectFile(WorkDir + name + SourceExt);
    VerifyCurrentProjectN(name);
  }
  ResultCopyMode = 3;
  for (const std::string& folder : folders) {
    Progress(4, 0, folder);
    ClearWorkDir();
    Target.NewProject(WorkDir + folder + ".esi");
    const std::string from = SourceDir + folder + "/";
    const std::vector<std::string> all = FilesOf(from);
    std::vector<std::string> project;
    if (std::find(all.begin(), all.end(), "tester.ini") != all.end()) {
      // Only what the masks of its AddToProject sections match, mask by mask.
      CIniList ini;
      try {
        ini.LoadFromFile(from + "tester.ini");
      } catch (const std::exception&) {
        ini.Clear();
      }
      for (int s = 0; s < ini.GetSectionsCount(); ++s) {
        if (ini.GetSectionName(s) != "AddToProject") continue;
        int last = 0;
        const int first = ini.GetSectionRange(s, last);
        for (int k = first + 1; first >= 0 && k <= last && k < ini.Count(); ++k) {
          const std::string m = ini[k];
          if (m.empty()) continue;
          for (const std::string& f : all)
            if (IsMatchWildCard(Slashed(m), f)) project.push_back(f);
        }
      }
    } else {
      project = all;
    }
    for (const std::string& f : all) CopyInto(from + f, WorkFolder, f);
    for (const std::string& f : project) Target.AddProjectFile(WorkDir + f);
    VerifyCurrentProjectN(folder);
  }
  ClearWorkDir();
  ReleaseFolders();
}

void CPacketTester::ReleaseFolders() {
  WorkFolder.Close();
  for (COpenFolder& folder : ResultFolders) folder.Close();
}

// Deletes what the packet put into the work folder (copies and what the builds made of
// them); files that were there before the packet began stay.
void CPacketTester::ClearWorkDir() {
  for (const std::string& name : WorkFolder.Entries()) {
    CFileId id;
    if (WorkFolder.Identity(name, id) &&
        std::find(KeptWorkFiles.begin(), KeptWorkFiles.end(), id) == KeptWorkFiles.end())
      RemoveOwn(WorkFolder, name);
  }
}

// Deletes a file the packet made (in this run or an earlier one); its inode may come back
// for someone else's file, which is then no file of the packet's.
void CPacketTester::RemoveOwn(const COpenFolder& folder, const std::string& name) {
  CFileId id;
  if (folder.Identity(name, id) && folder.Remove(name)) Written.erase(id);
}

// Copies a regular file into a held work or result folder. What stands at the name is
// replaced, by a new file and never through a link, only when the packet itself wrote it
// in this run: anything else there (a user's file, a link, a folder) stays, and the copy is
// left out, as any copy that fails.
void CPacketTester::CopyInto(const std::string& from, const COpenFolder& folder, const std::string& name) {
  const int in = OpenRegularFile(from);
  if (in < 0) return;
  struct stat st {};
  const bool taken = ::fstatat(folder.Fd(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0;
  CReplacingFile out(false);
  if (folder.IsOpen() && (!taken || Written.count(IdOf(st))) && out.Open(name, folder.Fd()) &&
      CopyData(in, out.Descriptor()) && ::fstat(out.Descriptor(), &st) == 0 && out.Commit(taken))
    Written.insert(IdOf(st));
  ::close(in);
}

// A work or result folder the packet may not use: empty when it may, else the report line.
std::string CPacketTester::RefusedFolder(const std::string& folder) const {
  const std::string base = PacketBase();
  if (!HoldsFolder(base, folder) || HoldsFolder(folder, base))
    return FormatTableText(Text(pktmsg::Outside), {folder, base});
  for (const std::string& input : Inputs)
    if (!input.empty() && HoldsFolder(folder, GetFilePath(Absolute(input))))
      return FormatTableText(Text(pktmsg::HoldsInput), {folder, Absolute(input)});
  return {};
}

// The program's check file gives the expected numbers of set points and check points; a
// file that does not hold two numbers disagrees.
bool CPacketTester::CheckFileDisagrees(const std::string& name) {
  const std::string file = SourceDir + name + ".cfg";
  if (!IsFileExists(file)) return false;
  CStringList lines;
  try {
    lines.LoadFromFile(file);
  } catch (const std::exception&) {
    return true;
  }
  long sets = 0, checks = 0;
  if (lines.Count() < 2 || !ReadNumber(Trim(lines[0]), sets) || !ReadNumber(Trim(lines[1]), checks)) return true;
  return sets != Target.SetPoints() || checks != Target.CheckPoints();
}

bool CPacketTester::VerifyCurrentProject(const std::string& name) {
  Target.ClearTranslatorTimedOut();
  Target.Build();
  if (Target.TranslatorTimedOut()) return AddFileReport(name, NotCompiled, 2), false;
  if (Target.ErrorCount() > 0) return AddFileReport(name, NotCompiled, 1), false;
  Target.ReLoad();
  if (!Target.IsLoaded()) return AddFileReport(name, NotLoaded, 1), false;
  if (Target.StopPoints() != 1 || CheckFileDisagrees(name)) return AddFileReport(name, NotLoaded, 3), false;
  Target.ClearVerifyFailed();
  Target.ClearDeviceError();
  if (!Target.WaitForStopWithin(ExecuteTimeout)) return AddFileReport(name, NotExecuted, 2), false;
  Target.Run();
  if (!Target.WaitForStopWithin(ExecuteTimeout)) return AddFileReport(name, NotExecuted, 2), false;
  if (Target.VerifyFailed() || Target.DeviceError()) return AddFileReport(name, NotExecuted, 1), false;
  return true;
}

void CPacketTester::VerifyCurrentProjectN(const std::string& name) {
  for (int pass = 1; pass <= Settings.PassCount; ++pass) {
    if (!VerifyCurrentProject(name)) {
      Progress(3, Settings.PassCount - pass + 1, "");
      return;
    }
    Progress(3, 1, "");
  }
  AddFileReport(name, Passed, 0);
}

void CPacketTester::AddFileReport(const std::string& name, CReportType type, int code) {
  static const char* const letters[4] = {"+", "C", "L", "E"};
  int* const counters[4] = {&CountPassed, &CountNotCompiled, &CountNotLoaded, &CountNotExecuted};
  ++*counters[type];
  if (type != Passed) CopyFiles(ResultFolders[type - 1], name);
  std::vector<std::string> values(5);
  values[0] = name;
  values[size_t(type) + 1] = type == Passed ? std::string(letters[0]) : letters[type] + std::to_string(code);
  PacketReport.push_back(FormatTableText(Text(pktmsg::Line), values));
}

void CPacketTester::CopyFiles(const COpenFolder& target, const std::string& name) {
  if (ResultCopyMode == 2) {
    CopyInto(SourceDir + name + SourceExt, target, name + SourceExt);
  } else if (ResultCopyMode == 3) {
    // The program's folder is made there; anything else standing at its name stays.
    COpenFolder copies;
    if (::mkdirat(target.Fd(), name.c_str(), 0777) != 0 && errno != EEXIST) return;
    if (!copies.OpenIn(target, name)) return;
    for (const std::string& f : FilesOf(SourceDir + name)) CopyInto(SourceDir + name + "/" + f, copies, f);
  }
}

void CPacketTester::EndVerify() {
  if (PacketReport.empty()) return;
  const std::uint64_t elapsed = Clock() - StartTime;
  Target.Stop();
  Target.WaitForStop();
  Target.SetBatchMode(false);
  auto& r = PacketReport;
  r[2] = FormatTableText(Text(pktmsg::Passed), {std::to_string(CountPassed)});
  r[3] = FormatTableText(Text(pktmsg::NotCompiled), {std::to_string(CountNotCompiled)});
  r[4] = FormatTableText(Text(pktmsg::NotLoaded), {std::to_string(CountNotLoaded)});
  r[5] = FormatTableText(Text(pktmsg::NotExecuted), {std::to_string(CountNotExecuted)});
  r[6] = ElapsedText(elapsed);
  for (int entry : {0, int(pktmsg::Legend), int(pktmsg::LegendPassed), 0, int(pktmsg::LegendBuild),
                    int(pktmsg::LegendLoad), int(pktmsg::LegendRun), 0, int(pktmsg::FailedSources),
                    int(pktmsg::ReportEnd)})
    r.push_back(entry ? Text(entry) : std::string());
  if (!ReportPath.empty() && !ReportRefused) {
    // Written whole under a new name and renamed into place; appending keeps what a regular
    // file there held. Something else standing there now (it was checked at the start) is
    // left alone and no report is written.
    std::string text;
    struct stat st {};
    const bool exists = ::lstat(ReportPath.c_str(), &st) == 0;
    // An old report that cannot be read is kept rather than lost.
    const bool keep = exists && (!S_ISREG(st.st_mode) || (Settings.AppendReport && !ReadRegularFile(ReportPath, text)));
    if (!keep) {
      CStringList lines;
      lines.AddStrings(r);
      WriteReplacingFile(ReportPath, text + FileLinesText(lines));
    }
  }
  Progress(5, 0, "");
}
