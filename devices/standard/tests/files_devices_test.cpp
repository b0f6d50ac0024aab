// The terminal and the EEPROM: their files, the terminal's handshake and screen, and the
// EEPROM's two-wire protocol driven bit by bit as a master on the other end would.
#include <gtest/gtest.h>

#include "core/paths.h"
#include "devices/standard/at24cxx.h"
#include "devices/standard/terminal.h"
#include "testhost.h"

using core::AppContext;

using namespace bptest;
using bp::CFlash;
using bp::CTerminal;

namespace {

// Makes a temporary folder the start folder for a test.
struct StartFolder {
  CTempDir Dir;
  std::string Saved = AppContext().StartPath;
  StartFolder() { AppContext().StartPath = Dir.Path; }
  ~StartFolder() { AppContext().StartPath = Saved; }
};

// ---- Terminal

struct Terminal : ::testing::Test {
  StartFolder Start;
  CTerminal* D = new CTerminal("term");
  CHost Host;
  void SetUp() override { Host.Attach(D->Data); }
  void TearDown() override { D->Release(); }
  void Configure(const std::string& text) {
    ASSERT_EQ(D->SetConfig(text.c_str()), S_OK);
    ASSERT_EQ(D->PowerOn(), S_OK);
  }
  // The program clears TI (unless told not to) and writes SBUF.
  void Send(std::uint8_t c, bool clearTI = true) {
    if (clearTI) Byte(D->TI) = 0;
    Byte(D->SBUF) = c;
    D->SBUF->AfterWrite->AfterWrite(0, 0);
  }
  // The program reads SBUF; -1 when the terminal handed out nothing.
  int Receive() {
    Byte(D->SBUF) = 0xEE;
    D->SBUF->BeforeRead->BeforeRead(0, 0);
    return Byte(D->SBUF) == 0xEE ? -1 : Byte(D->SBUF);
  }
};

TEST_F(Terminal, BinaryAndTextOutput) {
  struct Case {
    const char* Settings;
    std::string File;
  } cases[] = {
      {"1\r\n1\r\n\r\n0\r\nout.bin\r\n0\r\n0", std::string("A\r\nB", 4)},
      {"1\r\n1\r\n\r\n0\r\nout.bin\r\n1\r\n0", std::string("A\r\nB", 4)},  // 13 skipped, 10 written as CR LF
  };
  for (const Case& c : cases) {
    Configure(c.Settings);
    for (std::uint8_t b : {65, 13, 10, 66}) Send(b);
    Send(67, false);  // TI still at the receive level: the byte is lost
    EXPECT_EQ(Byte(D->TI), 1);
    D->SetSettings({});  // closes the file
    EXPECT_EQ(Start.Dir.Read("out.bin"), c.File) << c.Settings;
  }
}

TEST_F(Terminal, ScreenShowsEveryByteOnce) {
  Configure("1\r\n1\r\n\r\n0\r\n\r\n0\r\n0");
  Host.Updates.Flags.clear();
  for (std::uint8_t b : {65, 13, 10, 66, 67}) Send(b);
  bp::CTerminalScreen s = D->Screen();
  EXPECT_EQ(std::vector<std::string>(s.Lines.begin(), s.Lines.end()), (std::vector<std::string>{"A", "BC"}));
  EXPECT_EQ(s.Current, 1u);
  EXPECT_EQ(Host.Updates.Flags.size(), 5u);
  // Asking again shows the same screen: nothing is repeated.
  EXPECT_EQ(D->Screen().Lines, s.Lines);
  D->PowerOn();
  EXPECT_TRUE(D->Screen().Lines.empty());
}

// A long output keeps only the last lines, a line that never ends wraps, and a view that
// saw the screen at some version gets only the lines changed since.
TEST_F(Terminal, LongOutputStaysBoundedAndChangesAreTheTail) {
  using Screen = bp::CTerminalScreen;
  Configure("1\r\n1\r\n\r\n0\r\n\r\n0\r\n0");
  const std::size_t lines = Screen::MaxLines + 500;
  for (std::size_t i = 0; i < lines; ++i) {
    Send('a' + i % 26);
    Send(10);
  }
  bp::CTerminalChanges c;
  D->ScreenChanges(~0ull, 0, c);  // a view that never saw the screen gets all of it
  EXPECT_EQ(c.Lines.size(), Screen::MaxLines);
  EXPECT_EQ(c.First, lines - Screen::MaxLines);
  EXPECT_EQ(c.From, c.First);
  EXPECT_EQ(c.Current, lines);
  EXPECT_EQ(c.Lines.back(), std::string(1, char('a' + (lines - 1) % 26)));
  const std::uint64_t clears = c.Clears, seen = c.Version;
  D->ScreenChanges(clears, seen, c);
  EXPECT_TRUE(c.Lines.empty());
  Send('x');
  Send('y');
  D->ScreenChanges(clears, seen, c);
  EXPECT_EQ(c.From, lines);
  EXPECT_EQ(c.Lines, std::vector<std::string>{"xy"});
  // A line without an end goes on in the next line at the width limit.
  for (std::size_t i = 2; i < Screen::MaxWidth + 3; ++i) Send('z');
  D->ScreenChanges(clears, seen, c);
  ASSERT_EQ(c.Lines.size(), 2u);
  EXPECT_EQ(c.Lines[0].size(), Screen::MaxWidth);
  EXPECT_EQ(c.Lines[1], "zzz");
  EXPECT_LE(D->Screen().Lines.size(), Screen::MaxLines);
  // After a power-on the view starts again from an empty screen.
  D->PowerOn();
  D->ScreenChanges(clears, c.Version, c);
  EXPECT_NE(c.Clears, clears);
  EXPECT_TRUE(c.Lines.empty());
  EXPECT_EQ(c.From, 0u);
}

TEST_F(Terminal, CompareModeExposesTheResult) {
  Start.Dir.Write("expect.txt", "AB\r\nC");
  Configure("1\r\n1\r\n\r\n0\r\nexpect.txt\r\n1\r\n1");
  EXPECT_EQ(Byte(D->Equ), 1);
  for (std::uint8_t b : {65, 66, 13, 10}) Send(b);
  EXPECT_TRUE(D->Equal());
  EXPECT_EQ(Byte(D->Equ), 1);
  Send('X');
  EXPECT_FALSE(D->Equal());
  EXPECT_EQ(Byte(D->Equ), 0);
  EXPECT_EQ(Host.Write.Calls.back().first, static_cast<const void*>(&Byte(D->TI)));
  Send('C');  // no comparison after the first mismatch
  EXPECT_FALSE(D->Equal());
  EXPECT_EQ(Start.Dir.Read("expect.txt"), "AB\r\nC");
  // Reopened: equal again; running past the end of the expected file is a mismatch.
  D->PowerOn();
  EXPECT_EQ(Byte(D->Equ), 1);
  for (std::uint8_t b : {65, 66, 10, 67}) Send(b);
  EXPECT_TRUE(D->Equal());
  Send('D');
  EXPECT_FALSE(D->Equal());
}

TEST_F(Terminal, InputFileAndTypedKeys) {
  Start.Dir.Write("in.txt", "abc");
  Configure("1\r\n1\r\nin.txt\r\n0\r\n\r\n0\r\n0");
  for (int expected : {97, 98, 99}) {
    ASSERT_EQ(Byte(D->RI), 1);  // raised again at once after each read
    EXPECT_EQ(Receive(), expected);
  }
  // The input is used up: RI keeps the ready level and further reads give the last byte
  // again; once the program clears RI, reads leave SBUF alone.
  EXPECT_EQ(Byte(D->RI), 1);
  EXPECT_EQ(Receive(), 99);
  EXPECT_EQ(Receive(), 99);
  Byte(D->RI) = 0;
  EXPECT_EQ(Receive(), -1);
  EXPECT_EQ(Byte(D->RI), 0);
  // Typed keys: Enter gives 10, printable keys themselves, control keys nothing.
  EXPECT_TRUE(D->TypeKey(13));
  EXPECT_EQ(Byte(D->RI), 1);
  EXPECT_EQ(Receive(), 10);
  Byte(D->RI) = 0;
  EXPECT_FALSE(D->TypeKey(27));
  EXPECT_EQ(Byte(D->RI), 0);
  EXPECT_EQ(Receive(), -1);
  EXPECT_TRUE(D->TypeKey('z'));
  EXPECT_EQ(Receive(), 'z');
}

TEST_F(Terminal, NoInputNoByte) {
  Configure("1\r\n1\r\n\r\n0\r\n\r\n0\r\n0");
  EXPECT_EQ(Byte(D->RI), 0);
  Byte(D->RI) = 1;
  EXPECT_EQ(Receive(), -1);
}

TEST_F(Terminal, TextInputAndInvertedModes) {
  Start.Dir.Write("in.txt", "a\r\nb");
  Configure("0\r\n0\r\nin.txt\r\n1\r\n\r\n0\r\n0");
  EXPECT_EQ(Byte(D->RI), 0);  // "1 -> 0": low reports a byte
  EXPECT_EQ(Byte(D->TI), 0);
  Byte(D->RI) = 1;  // a read while RI is 1 leaves SBUF alone
  EXPECT_EQ(Receive(), -1);
  Byte(D->RI) = 0;
  EXPECT_EQ(Receive(), 'a');
  EXPECT_EQ(Receive(), 10);  // CR LF read as one line end
  EXPECT_EQ(Receive(), 'b');
  EXPECT_EQ(Byte(D->RI), 0);  // the end of the input leaves RI at the ready level
  EXPECT_EQ(Receive(), 'b');
  ASSERT_EQ(D->GetConfig(), S_OK);
  EXPECT_STREQ(D->Data.ConfigText, "0\r\n0\r\nin.txt\r\n1\r\n\r\n0\r\n0\r\n");
}

// ---- AT24Cxx

// A bus master driving SCL and SDA of the device through the host's writes.
struct Master {
  CFlash& D;
  std::vector<bool> Acks;
  void Scl(std::uint8_t v) { WriteLine(&D.Channel.SCL->Data, v); }
  void Sda(std::uint8_t v) { WriteLine(&D.Channel.SDA->Data, v); }
  std::uint8_t Line() const { return Byte(&D.Channel.SDA->Data, true) & Byte(&D.Channel.SDA->Data); }
  void Start() {
    Sda(1);
    Scl(1);
    Sda(0);
    Scl(0);
  }
  void Stop() {
    Sda(0);
    Scl(1);
    Sda(1);
  }
  void Write(std::uint8_t b) {
    for (int i = 7; i >= 0; --i) {
      Sda((b >> i) & 1);
      Scl(1);
      Scl(0);
    }
    Sda(1);
    Scl(1);
    Acks.push_back(Line() == 0);  // the device pulls SDA low during the ninth clock
    Scl(0);
  }
  std::uint8_t Read(bool ack) {
    Sda(1);
    std::uint8_t b = 0;
    for (int i = 0; i < 8; ++i) {
      Scl(1);
      b = static_cast<std::uint8_t>(b << 1 | Line());
      Scl(0);
    }
    Sda(ack ? 0 : 1);
    Scl(1);
    Scl(0);
    Sda(1);
    return b;
  }
};

struct Eeprom : ::testing::Test {
  StartFolder Start;
  CFlash* D = new CFlash("ee");
  CHost Host;
  Master M{*D, {}};
  void SetUp() override { Host.Attach(D->Data); }
  void TearDown() override {
    if (D) D->Release();
  }
  std::uint8_t* Mem() const { return D->Memory->Bytes(); }
  void Configure(const std::string& text) {
    ASSERT_EQ(D->SetConfig(text.c_str()), S_OK);
    D->PowerOn();
  }
};

TEST_F(Eeprom, WriteThenRandomAndSequentialRead) {
  Configure("256\r\n");
  EXPECT_EQ(Names(D->Data), (std::vector<std::string>{"EEPROM", "SCL", "SDA"}));
  EXPECT_EQ(D->Data.Registers, &D->Channel.SCL->Data);
  M.Start();
  for (std::uint8_t b : {0xA0, 0x10, 0x11, 0x22, 0x33}) M.Write(b);
  M.Stop();
  EXPECT_EQ(M.Acks, std::vector<bool>(5, true));
  EXPECT_EQ(Mem()[0x10], 0x11);
  EXPECT_EQ(Mem()[0x11], 0x22);
  EXPECT_EQ(Mem()[0x12], 0x33);
  EXPECT_EQ(D->Channel.Address, 0x13u);
  // Random read: word address, repeated START, read control byte.
  M.Start();
  M.Write(0xA0);
  M.Write(0x11);
  M.Start();
  M.Write(0xA1);
  EXPECT_EQ(M.Read(true), 0x22);
  EXPECT_EQ(M.Read(false), 0x33);
  EXPECT_EQ(D->Channel.St, bp::CI2CChanel::NotAcknowledged);
  M.Scl(1);  // clocks without START or STOP change nothing
  M.Scl(0);
  EXPECT_EQ(D->Channel.St, bp::CI2CChanel::NotAcknowledged);
  M.Stop();
  EXPECT_EQ(D->Channel.St, bp::CI2CChanel::Idle);
  EXPECT_EQ(D->Channel.Address, 0x12u);
}

TEST_F(Eeprom, AddressingWrapsToTheSize) {
  struct Case {
    int Size;
    std::uint8_t Control, Word;
    std::uint32_t Index;
  } cases[] = {{2048, 0xAA, 0x10, 0x510}, {256, 0xAA, 0x10, 0x10}, {1, 0xFE, 0x77, 0}, {1000, 0x00, 0xFF, 0xFF}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Size);
    Configure(std::to_string(c.Size) + "\r\n");
    M.Start();
    M.Write(c.Control);
    M.Write(c.Word);
    M.Write(0x5C);
    M.Stop();
    EXPECT_EQ(Mem()[c.Index], 0x5C);
    EXPECT_EQ(M.Acks.back(), true);
  }
  // A STOP in the middle of a byte drops it.
  Configure("16\r\n");
  std::vector<std::uint8_t> before(Mem(), Mem() + 16);
  M.Start();
  M.Write(0xA0);
  M.Write(0x02);
  M.Sda(0);
  M.Scl(1);
  M.Scl(0);
  M.Stop();
  EXPECT_EQ(std::vector<std::uint8_t>(Mem(), Mem() + 16), before);
}

TEST_F(Eeprom, SizesBeyondTheLargestPartAreRefused) {
  Configure("16\r\n");
  // 2^31-1 bytes would be allocated, filled and written to the memory file.
  for (const char* text : {"2147483647\r\nbig.mem", "262145\r\n", "0\r\n", "-5\r\n"}) {
    SCOPED_TRACE(text);
    Host.Texts.Texts.clear();
    EXPECT_EQ(D->SetConfig(text), E_FAIL);
    ASSERT_EQ(Host.Texts.Texts.size(), 1u);
    EXPECT_NE(Host.Texts.Texts[0].second.find("size in bytes (1 to 262144)"), std::string::npos);
    EXPECT_EQ(D->Memory->Data.Count, 16u);  // the settings before stay
  }
  EXPECT_FALSE(D->ApplyProperties(CFlash::MaxSize + 1, "", false));
  EXPECT_EQ(D->Memory->Data.Count, 16u);
  Configure("262144\r\n");  // the largest part of the family
  EXPECT_EQ(D->Memory->Data.Count, 262144u);
  EXPECT_FALSE(std::filesystem::exists(Start.Dir.File("big.mem")));
}

TEST_F(Eeprom, FileSavedOnDeleteAndBeforeRenaming) {
  Start.Dir.Write("a.mem", "\x01\x02");  // shorter than the memory: only its bytes are read
  Configure("4\r\na.mem");
  EXPECT_EQ(std::string(reinterpret_cast<char*>(Mem()), 4), "\x01\x02\xFF\xFF");
  Mem()[3] = 0x44;
  // Another name: the contents reach the old file first, then the new file is read.
  Start.Dir.Write("b.mem", "\x09\x09\x09\x09");
  ASSERT_TRUE(D->ApplyProperties(4, "b.mem", false));
  EXPECT_EQ(Start.Dir.Read("a.mem"), "\x01\x02\xFF\x44");
  EXPECT_EQ(Mem()[0], 9);
  // A name differing only in case counts as unchanged.
  Mem()[0] = 7;
  ASSERT_TRUE(D->ApplyProperties(4, "B.MEM", false));
  EXPECT_EQ(Mem()[0], 7);
  // The size alone: the first bytes stay, no file is touched.
  ASSERT_TRUE(D->ApplyProperties(2, "b.mem", false));
  EXPECT_EQ(D->Memory->Data.Count, 2u);
  EXPECT_EQ(Mem()[0], 7);
  EXPECT_EQ(Start.Dir.Read("b.mem"), "\x09\x09\x09\x09");
  EXPECT_FALSE(D->ApplyProperties(0, "b.mem", false));
  ASSERT_TRUE(D->ApplyProperties(3, "b.mem", true));  // resized and cleared
  EXPECT_EQ(std::string(reinterpret_cast<char*>(Mem()), 3), "\xFF\xFF\xFF");
  Mem()[1] = 0x42;
  D->PowerOn();
  EXPECT_EQ(Mem()[1], 0x42);
  D->Release();
  D = nullptr;
  EXPECT_EQ(Start.Dir.Read("b.mem"), "\xFF\x42\xFF");
}

TEST_F(Eeprom, WithoutFileNothingIsWritten) {
  Configure("8\r\n");
  D->Release();
  D = nullptr;
  EXPECT_TRUE(std::filesystem::is_empty(Start.Dir.Path));
}

}  // namespace
