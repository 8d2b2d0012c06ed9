// A thread of the decoder's own that does one job at a time while the decoder goes on: the
// streams find the edges of the next slice while their readers read this one. The job and the
// caller touch nothing in common between Start and Wait, so the result is the same as with the
// job done on the caller, which is what happens where no thread can be had (WebAssembly built
// without threads, or a system that refuses one).
#pragma once

#include <atomic>
#include <cstdint>
#include <exception>
#include <functional>
#include <thread>

namespace decode {

class SliceWorker {
 public:
  enum class Where { Alongside, OnCaller };
  // job is what each Start runs.
  SliceWorker(Where where, std::function<void()> job);
  // Waits for a job begun.
  ~SliceWorker();
  SliceWorker(const SliceWorker&) = delete;
  SliceWorker& operator=(const SliceWorker&) = delete;

  // Begins the job; none may be begun and not waited for.
  void Start();
  // Until the job begun is done, rethrowing what it threw; at once when none is begun.
  void Wait();
  Where Place() const { return where_; }

 private:
  enum class State : std::uint32_t { Idle, Begun, Done, Stop };
  void Loop();
  // Until state_ is no longer `was`: a short spin first, since a slice's job takes some tens of
  // microseconds and a sleeping thread takes as long again to wake.
  State AwaitChange(State was);

  Where where_;
  std::function<void()> job_;
  std::atomic<State> state_{State::Idle};
  std::exception_ptr error_;
  bool begun_ = false;  // the caller's own: a job is begun and not waited for
  std::thread thread_;
};

}  // namespace decode
