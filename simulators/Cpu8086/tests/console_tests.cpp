// The console on the program's own terminal: lines handed out in pieces of at most the
// asked length, the end of input, and a waiting read given up by Cancel from another
// thread. Standard input is a pipe for the test.
#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <cstring>
#include <thread>

#include "simulators/Cpu8086/console.h"

namespace {

struct StdinPipe {
  int Saved = dup(STDIN_FILENO);
  int Write = -1;
  StdinPipe() {
    int fds[2];
    if (pipe(fds) == 0) {
      dup2(fds[0], STDIN_FILENO);
      close(fds[0]);
      Write = fds[1];
    }
  }
  ~StdinPipe() {
    if (Write >= 0) close(Write);
    dup2(Saved, STDIN_FILENO);
    close(Saved);
  }
  void Send(const char* text) {
    ASSERT_EQ(write(Write, text, std::strlen(text)), static_cast<ssize_t>(std::strlen(text)));
  }
  void End() {
    close(Write);
    Write = -1;
  }
};

TEST(TerminalConsole, LinesPiecesAndEnd) {
  StdinPipe in;
  cpu8086::TerminalConsole console;
  in.Send("abcdefgh\nxy\ntail");
  char buffer[32];
  EXPECT_EQ(console.ReadLine(buffer, 5), 5);
  EXPECT_EQ(std::string(buffer, 5), "abcde");
  EXPECT_EQ(console.ReadLine(buffer, 32), 4);
  EXPECT_EQ(std::string(buffer, 4), "fgh\n");
  EXPECT_EQ(console.ReadLine(buffer, 32), 3);
  in.End();
  EXPECT_EQ(console.ReadLine(buffer, 32), 4);  // the last line without its end
  EXPECT_EQ(std::string(buffer, 4), "tail");
  EXPECT_EQ(console.ReadLine(buffer, 32), 0);
}

TEST(TerminalConsole, CancelEndsAWaitingRead) {
  StdinPipe in;
  cpu8086::TerminalConsole console;
  long result = 1;
  std::thread reader([&] {
    char buffer[8];
    result = console.ReadLine(buffer, sizeof buffer);
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  console.Cancel();
  reader.join();
  EXPECT_EQ(result, -1);
  // After Resume reads wait again and get what was typed.
  console.Resume();
  in.Send("ok\n");
  char buffer[8];
  EXPECT_EQ(console.ReadLine(buffer, sizeof buffer), 3);
}

}  // namespace
