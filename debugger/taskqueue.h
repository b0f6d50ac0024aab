// The main-thread task queue: the only way the simulation worker hands work to the main
// thread. The worker posts a task and waits until the main thread has run it; the main
// thread runs tasks whenever it pumps the queue. The Qt event loop pumps it from a queued
// call that the wake handler posts; headless programs and tests pump it themselves. The
// main thread never blocks on the worker without pumping this queue.
#pragma once

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

class CMainThreadQueue {
 public:
  // The constructing thread becomes the main thread.
  CMainThreadQueue();
  CMainThreadQueue(const CMainThreadQueue&) = delete;
  CMainThreadQueue& operator=(const CMainThreadQueue&) = delete;

  bool IsMainThread() const { return std::this_thread::get_id() == FMainThread; }

  // Runs the task on the main thread and returns after it ran. On the main thread itself
  // the task runs at once.
  void Call(const std::function<void()>& task);
  // Queues the task for the main thread without waiting.
  void Post(std::function<void()> task);

  // Runs every queued task (main thread); returns how many ran.
  int Pump();
  // Pumps until done() is true, sleeping between checks until a task arrives or Wake
  // is called (main thread).
  void PumpUntil(const std::function<bool()>& done);
  // Pumps until done() is true or the time is over; false on time-out.
  bool PumpUntil(const std::function<bool()>& done, std::chrono::milliseconds limit);
  // Wakes a PumpUntil so that it tests its condition again (any thread).
  void Wake();

  // Called (from the posting thread) whenever a task is queued: the GUI posts a queued
  // call to Pump here so that its event loop serves the worker.
  void SetWakeHandler(std::function<void()> handler);

 private:
  struct CTask {
    std::function<void()> Run;
    bool* Done;  // set when a waiting caller gave it, under the mutex
  };

  std::thread::id FMainThread;
  std::mutex FMutex;
  std::condition_variable FArrived;  // a task was queued or Wake was called
  std::condition_variable FRan;      // a waited-for task ran
  std::deque<CTask> FTasks;
  unsigned FWakes = 0;
  std::function<void()> FWakeHandler;
};
