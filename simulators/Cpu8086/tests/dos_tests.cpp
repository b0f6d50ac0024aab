// The DOS services of Cpu8086: a program that creates, writes, reopens and reads a file in
// its I/O folder and echoes a typed line, run against a scripted console; names that
// would lead out of the folder; a console read given up when the run is stopped; two
// processors with their own files and consoles.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <thread>

#include "simulators/Cpu8086/cpu8086.h"
#include "simulators/Cpu8086/dosfiles.h"
#include "simulators/Cpu80x86/tests/tools.h"
#include "simulators/Cpu80x86/tests/x86_host.h"

using cpu8086::CProcessor;
using cpu8086::ScriptedConsole;
using R = CProcessor::Reg;

namespace {

// Records AX and CF after every INT instruction.
class IntWatch final : public x86test::Sink<cpu::IBeforeExecute> {
 public:
  CProcessor* Cpu = nullptr;
  std::uint16_t LastIp = 0xFFFF;
  std::vector<std::pair<std::uint16_t, bool>> Results;
  bool BeforeExecute(cpu::CMemoryData*, unsigned kind, unsigned) override {
    if (kind != cpu::KindRunEntry && Cpu->Memory()[LastIp] == 0xCD)
      Results.emplace_back(Cpu->Register(R::AX), (Cpu->Register(R::FL) & 1) != 0);
    LastIp = Cpu->Register(R::IP);
    return ++Count > 10000;
  }
  int Count = 0;
};

struct Dos {
  CProcessor* Cpu = new CProcessor("dos");
  ScriptedConsole* Console = new ScriptedConsole;
  x86test::Texts Messages;
  IntWatch Watch;

  Dos(const std::vector<std::uint8_t>& program, const std::string& folder) {
    Cpu->SetConsole(std::unique_ptr<cpu8086::ConsoleProvider>(Console));
    Cpu->Data.SendText = &Messages;
    Cpu->PowerOn();
    std::memcpy(Cpu->Memory(), program.data(), program.size());
    std::strncpy(Cpu->Data.Params->Buffer, folder.c_str(), 255);
    Watch.Cpu = Cpu;
    Cpu->Data.BeforeExecute = &Watch;
  }
  ~Dos() { Cpu->Release(); }
};

const char* const Program = R"(
  mov ah, 3Ch          ; create data.txt
  mov dx, fname
  int 21h
  mov bx, ax
  mov ah, 40h          ; write the message
  mov cx, msglen
  mov dx, msg
  int 21h
  mov ah, 3Eh          ; close
  int 21h
  mov ax, 3D00h        ; open again for reading
  mov dx, fname
  int 21h
  mov bx, ax
  mov ah, 3Fh          ; read it back
  mov cx, 100
  mov dx, buf
  int 21h
  mov ah, 3Eh
  int 21h
  mov ah, 3Fh          ; read a line from the console
  xor bx, bx
  mov cx, 80
  mov dx, line
  int 21h
  mov cx, ax           ; echo it
  mov ah, 40h
  mov bx, 1
  mov dx, line
  int 21h
  mov ax, 3D00h        ; a name that climbs out of the folder
  mov dx, evil
  int 21h
  mov ax, 3D00h        ; one through a link that leads outside
  mov dx, linked
  int 21h
  mov ah, 3Eh          ; closing the console handle fails
  mov bx, 1
  int 21h
  mov ax, 4C07h
  int 21h
fname  db "data.txt", 0
evil   db "sub/../../outside.txt", 0
linked db "sub/out/secret.txt", 0
msg    db "hello file", 13, 10
msglen equ $ - msg
buf    times 100 db 0
line   times 80 db 0
)";

TEST(Cpu8086Dos, FilesConsoleAndExit) {
  if (!x86test::HaveTool("nasm")) GTEST_SKIP() << "nasm is not installed";
  const std::vector<std::uint8_t> image = x86test::Assemble(Program);
  ASSERT_FALSE(image.empty());
  x86test::TempDir top;
  const std::string folder = top.Path + "/io";
  ASSERT_EQ(mkdir(folder.c_str(), 0755), 0);
  ASSERT_EQ(mkdir((folder + "/sub").c_str(), 0755), 0);
  ASSERT_EQ(mkdir((top.Path + "/secret").c_str(), 0755), 0);
  std::ofstream(top.Path + "/outside.txt") << "x";
  std::ofstream(top.Path + "/secret/secret.txt") << "x";
  ASSERT_EQ(symlink((top.Path + "/secret").c_str(), (folder + "/sub/out").c_str()), 0);

  Dos dos(image, folder);
  dos.Console->Type("typed line\nrest\n");
  dos.Cpu->Run();

  const std::vector<std::pair<std::uint16_t, bool>> expected = {
      {6, false},       // create: handle 6
      {0x4006, false},  // write: AX unchanged
      {0x3E06, false},  // close
      {6, false},       // open: handle 6 again
      {12, false},      // read: 12 bytes
      {0x3E0C, false},  // close
      {11, false},      // console read: one line with its line feed
      {0x400B, false},  // console write
      {2, true},        // the climbing name fails
      {2, true},        // so does the link
      {0x3E02, true},   // handle 1 is not a file
  };
  EXPECT_EQ(dos.Watch.Results, expected);
  EXPECT_EQ(x86test::ReadFile(folder + "/data.txt"),
            std::vector<std::uint8_t>({'h', 'e', 'l', 'l', 'o', ' ', 'f', 'i', 'l', 'e', 13, 10}));
  EXPECT_EQ(dos.Console->Output(), "typed line\n");
  ASSERT_FALSE(dos.Messages.Items.empty());
  EXPECT_EQ(dos.Messages.Items.back(), std::make_pair(0u, std::string("Program terminated, with exit code: 7")));
  // The run ended on the INT of function 4Ch; the console and files are closed.
  EXPECT_EQ(dos.Cpu->Memory()[dos.Cpu->Register(R::IP)], 0xCD);
  EXPECT_FALSE(dos.Cpu->HandleOpen(1));
  EXPECT_EQ(dos.Console->Closes(), 1);
  const std::vector<std::string> titles = dos.Console->Titles();
  ASSERT_GE(titles.size(), 3u);
  EXPECT_EQ(titles[0], "Console Cpu8086");
  EXPECT_EQ(titles[1], "Console Cpu8086 [waiting input...]");
  EXPECT_EQ(titles[2], "Console Cpu8086");
}

TEST(Cpu8086Dos, NamesAreKeptInsideTheFolder) {
  x86test::TempDir top;
  const std::string folder = top.Path + "/io";
  ASSERT_EQ(mkdir(folder.c_str(), 0755), 0);
  EXPECT_EQ(cpu8086::ResolveDosName(folder, "a.txt"), folder + "/a.txt");
  EXPECT_EQ(cpu8086::ResolveDosName(folder + "/", "A.TXT"), folder + "/A.TXT");
  for (const char* bad : {"../a.txt", "..\\a.txt", "/etc/passwd", "sub/a.txt", "x/../../a", "", "..", "."})
    EXPECT_EQ(cpu8086::ResolveDosName(folder, bad), "") << bad;
  EXPECT_EQ(cpu8086::ResolveDosName(top.Path + "/missing", "a.txt"), "");
  // An empty folder means the start folder, not the root.
  cpu8086::SetStartFolder(folder.c_str());
  EXPECT_EQ(cpu8086::ResolveDosName("", "b.bin"), folder + "/b.bin");
  cpu8086::SetStartFolder("");
}

// Links below the folder are never followed, not even one whose target does not exist yet
// (the file would be created outside). Both the kernel's walk and the fallback are checked.
TEST(Cpu8086Dos, CreatedFilesNeverFollowALink) {
  x86test::TempDir top;
  const std::string folder = top.Path + "/io";
  ASSERT_EQ(mkdir(folder.c_str(), 0755), 0);
  ASSERT_EQ(mkdir((folder + "/sub").c_str(), 0755), 0);
  ASSERT_EQ(symlink((top.Path + "/absolute.txt").c_str(), (folder + "/dangling.txt").c_str()), 0);
  ASSERT_EQ(symlink("../relative.txt", (folder + "/sub/rel.txt").c_str()), 0);
  ASSERT_EQ(symlink("sub", (folder + "/inner").c_str()), 0);
  const char* const names[] = {"dangling.txt", "sub\\rel.txt", "inner/x.txt", "sub/../ok.txt", "sub/../../a.txt"};
  // MOV AH,3Ch; XOR CX,CX; MOV DX,name; INT 21h for each name, then INT 10h ends the run.
  std::vector<std::uint8_t> image;
  const std::size_t code = 9 * std::size(names) + 2;
  std::string text;
  for (const char* name : names) {
    const std::size_t at = code + text.size();
    image.insert(image.end(), {0xB4, 0x3C, 0x31, 0xC9, 0xBA, std::uint8_t(at), std::uint8_t(at >> 8), 0xCD, 0x21});
    text += std::string(name) + '\0';
  }
  image.insert(image.end(), {0xCD, 0x10});
  image.insert(image.end(), text.begin(), text.end());
  Dos dos(image, folder);
  dos.Cpu->Run();
  const std::vector<std::pair<std::uint16_t, bool>> expected = {{2, true}, {2, true}, {2, true}, {6, false}, {2, true}};
  EXPECT_EQ(dos.Watch.Results, expected);
  EXPECT_FALSE(std::filesystem::exists(top.Path + "/absolute.txt"));
  EXPECT_FALSE(std::filesystem::exists(top.Path + "/relative.txt"));
  EXPECT_FALSE(std::filesystem::exists(folder + "/sub/x.txt"));
  EXPECT_TRUE(std::filesystem::exists(folder + "/ok.txt"));

  const int dir = open(folder.c_str(), O_PATH | O_DIRECTORY);
  ASSERT_GE(dir, 0);
  for (const char* name : {"dangling.txt", "sub/rel.txt", "inner/x.txt", "../a.txt", "sub/../../a.txt", "sub/..", ""}) {
    SCOPED_TRACE(name);
    const int fd = cpu8086::OpenBeneathByWalk(dir, name, O_WRONLY | O_CREAT | O_TRUNC);
    EXPECT_LT(fd, 0);
    if (fd >= 0) close(fd);
  }
  const int fd = cpu8086::OpenBeneathByWalk(dir, "sub/./../walked.txt", O_WRONLY | O_CREAT | O_TRUNC);
  EXPECT_GE(fd, 0);
  if (fd >= 0) close(fd);
  close(dir);
  EXPECT_TRUE(std::filesystem::exists(folder + "/walked.txt"));
  EXPECT_FALSE(std::filesystem::exists(top.Path + "/absolute.txt"));
}

TEST(Cpu8086Dos, OpenRulesWithoutTouchingFiles) {
  if (!x86test::HaveTool("nasm")) GTEST_SKIP() << "nasm is not installed";
  x86test::TempDir top;
  std::ofstream(top.Path + "/data.txt") << "abc";
  const auto image = x86test::Assemble(R"(
    mov ax, 3D00h
    mov dx, n1
    int 21h
    mov ax, 3D00h
    mov dx, n1
    int 21h
    mov ax, 3D04h
    mov dx, n1
    int 21h
    mov ax, 3D00h
    mov dx, n2
    int 21h
    mov ax, 3D00h
    mov dx, n3
    int 21h
    int 10h
  n1 db "data.txt", 0
  n2 db ".hidden", 0
  n3 db "c:x", 0
  )");
  ASSERT_FALSE(image.empty());
  Dos dos(image, top.Path);
  dos.Cpu->Run();
  const std::vector<std::pair<std::uint16_t, bool>> expected = {
      {6, false}, {7, false}, {2, true}, {2, true}, {2, true}};
  EXPECT_EQ(dos.Watch.Results, expected);
  EXPECT_TRUE(dos.Messages.Has("Supported only Int 21h"));
  EXPECT_EQ(dos.Cpu->Memory()[dos.Cpu->Register(R::IP)], 0xCD);
  EXPECT_TRUE(dos.Cpu->HandleOpen(7));
  dos.Cpu->PowerOn();  // closes them
  EXPECT_FALSE(dos.Cpu->HandleOpen(6));
  EXPECT_FALSE(dos.Cpu->HandleOpen(7));
}

TEST(Cpu8086Dos, StopGivesUpAWaitingConsoleRead) {
  // MOV AH,3Fh; XOR BX,BX; MOV CX,5; MOV DX,100h; INT 21h; NOP
  const std::vector<std::uint8_t> image = {0xB4, 0x3F, 0x31, 0xDB, 0xB9, 0x05, 0x00,
                                           0xBA, 0x00, 0x01, 0xCD, 0x21, 0x90};
  Dos dos(image, "");
  dos.Cpu->Data.BeforeExecute = nullptr;  // free running, as Run without breakpoints
  std::thread runner([&] { dos.Cpu->Run(); });
  for (int i = 0; i < 2000 && !dos.Console->Waiting(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  ASSERT_TRUE(dos.Console->Waiting());
  dos.Cpu->Stop();
  runner.join();
  EXPECT_EQ(dos.Cpu->Register(R::IP), 10);  // back on the INT
  EXPECT_EQ(dos.Cpu->Data.Instructions, 4u);
  // Running again repeats the read; a longer line gives its first five characters.
  dos.Console->Type("abcdefgh\n");
  dos.Cpu->Data.BeforeExecute = &dos.Watch;
  dos.Watch.Count = 9998;  // two more instructions
  dos.Cpu->Run();
  EXPECT_EQ(dos.Cpu->Register(R::AX), 5);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(dos.Cpu->Memory() + 0x100), 5), "abcde");
}

TEST(Cpu8086Dos, UnsupportedFunctionEndsTheRunEachTime) {
  const std::vector<std::uint8_t> image = {0xB4, 0x02, 0xCD, 0x21};  // MOV AH,2; INT 21h
  Dos dos(image, "");
  dos.Cpu->Run();
  dos.Cpu->Run();
  ASSERT_EQ(dos.Messages.Items.size(), 2u);
  EXPECT_EQ(dos.Messages.Items[1],
            std::make_pair(2u, std::string("Supported only 3Dh, 3Eh, 3Ch, 40h, 3Fh, and 4Ch functions")));
  EXPECT_EQ(dos.Cpu->Register(R::IP), 2);
  EXPECT_EQ(dos.Cpu->Data.Instructions, 1u);
}

TEST(Cpu8086Dos, ProcessorsKeepTheirOwnFilesAndConsoles) {
  x86test::TempDir top;
  std::ofstream(top.Path + "/data.txt") << "abc";
  // MOV AX,3D00h; MOV DX,20h; INT 21h; then the name at 20h.
  std::vector<std::uint8_t> image = {0xB8, 0x00, 0x3D, 0xBA, 0x20, 0x00, 0xCD, 0x21};
  image.resize(0x20);
  for (char c : std::string("data.txt")) image.push_back(static_cast<std::uint8_t>(c));
  image.push_back(0);
  Dos a(image, top.Path), b(image, top.Path);
  a.Watch.Count = 10000 - 3;
  b.Watch.Count = 10000 - 3;
  a.Cpu->Run();
  b.Cpu->Run();
  EXPECT_EQ(a.Cpu->Register(R::AX), 6);
  EXPECT_EQ(b.Cpu->Register(R::AX), 6);  // its own table: its first handle too
  a.Cpu->PowerOn();
  EXPECT_FALSE(a.Cpu->HandleOpen(6));
  EXPECT_TRUE(b.Cpu->HandleOpen(6));
}

}  // namespace
