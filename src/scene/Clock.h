#pragma once

// The clock a scene renderer reads the frame time from, and a manual clock
// that only moves when a caller ticks it. Nothing in the library ticks a
// renderer's clock: a caller that wants animation ticks it or installs a
// clock of its own.

namespace scene {

template <class T>
class IClock {
 public:
  virtual ~IClock() = default;
  virtual T time() const = 0;
  virtual void tick() = 0;
  virtual void setTime(T time) = 0;
  virtual void setStep(T step) = 0;
  virtual T step() const = 0;
  // Both answer the time at the call.
  virtual T pause() = 0;
  virtual T resume() = 0;
  virtual bool isPaused() const = 0;
  // Whether the clock follows the wall clock by itself.
  virtual bool isRealTime() const = 0;
};

// Advances by its step on every tick unless paused.
template <class T>
class FakeClock : public IClock<T> {
 public:
  T time() const override { return time_; }
  void tick() override {
    if (!paused_) time_ += step_;
  }
  void setTime(T time) override { time_ = time; }
  void setStep(T step) override { step_ = step; }
  T step() const override { return step_; }
  T pause() override {
    paused_ = true;
    return time_;
  }
  T resume() override {
    paused_ = false;
    return time_;
  }
  bool isPaused() const override { return paused_; }
  bool isRealTime() const override { return false; }

 private:
  T step_ = T(0.1);
  T time_ = T(0);
  bool paused_ = false;
};

}  // namespace scene
