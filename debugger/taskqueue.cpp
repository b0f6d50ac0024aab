/*
 * Moves work from other threads onto the thread that constructed the queue. Call and Post append
 * to FTasks under FMutex, signal FArrived and run the wake handler; Pump takes tasks from the
 * front and runs them, and FRan then releases a waiting Call. Both PumpUntil forms alternate Pump
 * with a test of the condition and sleep on FArrived in between.
 */
#include "debugger/taskqueue.h"

#include <algorithm>

CMainThreadQueue::CMainThreadQueue() : FMainThread(std::this_thread::get_id()) {}

void CMainThreadQueue::SetWakeHandler(std::function<void()> handler) {
  std::lock_guard<std::mutex> lock(FMutex);
  FWakeHandler = std::move(handler);
}

void CMainThreadQueue::Call(const std::function<void()>& task) {
  if (IsMainThread()) {
    task();
    return;
  }
  bool done = false;
  std::function<void()> wake;
  {
    std::unique_lock<std::mutex> lock(FMutex);
    FTasks.push_back(CTask{task, &done});
    // Copied under the lock but called after it is released, so a handler that enters the queue
    // does not deadlock on FMutex.
    wake = FWakeHandler;
  }
  FArrived.notify_all();
  if (wake) wake();
  std::unique_lock<std::mutex> lock(FMutex);
  FRan.wait(lock, [&] { return done; });
}

void CMainThreadQueue::Post(std::function<void()> task) {
  std::function<void()> wake;
  {
    std::lock_guard<std::mutex> lock(FMutex);
    FTasks.push_back(CTask{std::move(task), nullptr});
    wake = FWakeHandler;
  }
  FArrived.notify_all();
  if (wake) wake();
}

int CMainThreadQueue::Pump() {
  int ran = 0;
  for (;;) {
    CTask task;
    {
      std::lock_guard<std::mutex> lock(FMutex);
      if (FTasks.empty()) break;
      task = std::move(FTasks.front());
      FTasks.pop_front();
    }
    // A task that throws still releases its waiting caller.
    struct CRelease {
      CMainThreadQueue* Q;
      bool* Done;
      ~CRelease() {
        if (!Done) return;
        {
          // Setting the flag under the mutex keeps the notification from falling between the
          // waiter's test and its sleep. Done points into the waiter's stack frame, so it is not
          // touched after this block.
          std::lock_guard<std::mutex> lock(Q->FMutex);
          *Done = true;
        }
        Q->FRan.notify_all();
      }
    } release{this, task.Done};
    task.Run();
    ++ran;
  }
  return ran;
}

void CMainThreadQueue::Wake() {
  {
    std::lock_guard<std::mutex> lock(FMutex);
    ++FWakes;
  }
  FArrived.notify_all();
}

void CMainThreadQueue::PumpUntil(const std::function<bool()>& done) {
  for (;;) {
    unsigned wakes;
    {
      std::lock_guard<std::mutex> lock(FMutex);
      // Taken before Pump: if FWakes is 4 here and a Wake during done() makes it 5, the wait below
      // returns at once.
      wakes = FWakes;
    }
    Pump();
    if (done()) return;
    std::unique_lock<std::mutex> lock(FMutex);
    // The short time-out only guards against a condition that changes without a Wake.
    FArrived.wait_for(lock, std::chrono::milliseconds(20), [&] { return !FTasks.empty() || FWakes != wakes; });
  }
}

bool CMainThreadQueue::PumpUntil(const std::function<bool()>& done, std::chrono::milliseconds limit) {
  const auto end = std::chrono::steady_clock::now() + limit;
  for (;;) {
    unsigned wakes;
    {
      std::lock_guard<std::mutex> lock(FMutex);
      wakes = FWakes;
    }
    Pump();
    if (done()) return true;
    const auto now = std::chrono::steady_clock::now();
    // Tested after Pump and done(), so even a zero limit gets one full pass.
    if (now >= end) return false;
    std::unique_lock<std::mutex> lock(FMutex);
    FArrived.wait_until(lock, std::min(end, now + std::chrono::milliseconds(20)),
                        [&] { return !FTasks.empty() || FWakes != wakes; });
  }
}
