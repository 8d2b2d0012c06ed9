#include "feed/SliceWorker.h"

#include <stdexcept>
#include <system_error>
#include <utility>

namespace decode {

namespace {

// Spins of about a hundred cycles each before a wait sleeps: some tens of microseconds.
constexpr int kSpins = 1000;

inline void Pause() {
#if defined(__x86_64__) || defined(__i386__)
  __builtin_ia32_pause();
#endif
}

#if defined(__EMSCRIPTEN__) && !defined(__EMSCRIPTEN_PTHREADS__)
constexpr bool kThreads = false;
#else
constexpr bool kThreads = true;
#endif

}  // namespace

SliceWorker::SliceWorker(Where where, std::function<void()> job)
    : where_(kThreads ? where : Where::OnCaller), job_(std::move(job)) {
  if (where_ != Where::Alongside) return;
  try {
    thread_ = std::thread([this] { Loop(); });
  } catch (const std::system_error&) {
    // No thread to be had: the same work, on the caller.
    where_ = Where::OnCaller;
  }
}

SliceWorker::~SliceWorker() {
  if (!thread_.joinable()) return;
  if (begun_) AwaitChange(State::Begun);
  state_.store(State::Stop, std::memory_order_release);
  state_.notify_one();
  thread_.join();
}

void SliceWorker::Start() {
  if (begun_) throw std::logic_error("SliceWorker started twice");
  begun_ = true;
  if (where_ == Where::OnCaller) {
    try {
      job_();
    } catch (...) {
      error_ = std::current_exception();
    }
    return;
  }
  state_.store(State::Begun, std::memory_order_release);
  state_.notify_one();
}

void SliceWorker::Wait() {
  if (!begun_) return;
  begun_ = false;
  if (where_ == Where::Alongside) {
    AwaitChange(State::Begun);
    state_.store(State::Idle, std::memory_order_relaxed);
  }
  if (error_) std::rethrow_exception(std::exchange(error_, nullptr));
}

SliceWorker::State SliceWorker::AwaitChange(State was) {
  for (int i = 0; i < kSpins; ++i) {
    const State now = state_.load(std::memory_order_acquire);
    if (now != was) return now;
    Pause();
  }
  for (;;) {
    state_.wait(was, std::memory_order_acquire);
    const State now = state_.load(std::memory_order_acquire);
    if (now != was) return now;
  }
}

void SliceWorker::Loop() {
  State state = State::Idle;
  for (;;) {
    // Done until the caller has seen it, then Idle: either way, nothing to do yet.
    while (state != State::Begun && state != State::Stop) state = AwaitChange(state);
    if (state == State::Stop) return;
    try {
      job_();
    } catch (...) {
      error_ = std::current_exception();
    }
    state_.store(State::Done, std::memory_order_release);
    state_.notify_one();
    state = State::Done;
  }
}

}  // namespace decode
