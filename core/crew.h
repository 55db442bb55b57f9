// Helper threads for the long loops of a drawing (the stretches of a long
// run, the text of a hardcopy's long runs): started when a loop first needs
// them and kept for the loops after it, one crew for the whole program.
#pragma once
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

class Crew {
 public:
  Crew() = default;
  Crew(const Crew&) = delete;
  Crew& operator=(const Crew&) = delete;
  ~Crew();

  // Runs job(t) for every t in [0, parts): part 0 on this thread, the
  // others on the crew's, or here as well (after part 0) when no thread can
  // be had.  Returns when every part has returned.  Not reentrant: a job
  // never calls run.
  void run(int parts, const std::function<void(int)>& job);

 private:
  void serve(int id, unsigned seen);

  std::mutex mutex_;
  std::condition_variable wake_, done_;
  std::vector<std::thread> threads_;
  const std::function<void(int)>* job_ = nullptr;
  int helpers_ = 0, left_ = 0;
  unsigned round_ = 0;
  bool quit_ = false;
};

// The program's crew.
Crew& crew();
