// TmyEvent: the event delegate behind every On... member of the program. It
// names one handler, a member function of some object, and calls it when the
// owner raises the event; by convention the first argument is the sender.
//
//   TmyEvent<void(TmyControl* sender, int x, int y)> OnDblClick;
//   OnDblClick.Bind(&TMyWindow::ListDblClick, this);
//   OnDblClick.Invoke(this, x, y);   // nothing happens while unbound
#pragma once

#include <atomic>
#include <cstring>
#include <memory>
#include <type_traits>
#include <utility>
#include <vector>

template <class Signature>
class TmyEvent;

template <class R, class... Args>
class TmyEvent<R(Args...)> {
public:
  TmyEvent() = default;

  // Binds a member function of the object's class (or of one of its bases;
  // the object pointer is adjusted to that base). Replaces any binding.
  template <class C, class D>
  void Bind(R (C::*handler)(Args...), D* object) {
    static_assert(std::is_base_of_v<C, D> || std::is_same_v<C, D>, "the handler must belong to the object's class");
    using Fn = R (C::*)(Args...);
    static_assert(sizeof(Fn) <= sizeof(code), "member-function pointer larger than expected");
    C* adjusted = object;  // the adjustment to a second base happens here
    target = adjusted;
    memset(code, 0, sizeof code);
    memcpy(code, &handler, sizeof(Fn));
    hasCode = handler != nullptr;
    invoker = &Call<C>;
  }
  template <class C, class D>
  void Bind(R (C::*handler)(Args...) const, D* object) {
    // Const handlers go through the same path as plain ones.
    static_assert(std::is_base_of_v<C, D> || std::is_same_v<C, D>, "the handler must belong to the object's class");
    using Fn = R (C::*)(Args...) const;
    static_assert(sizeof(Fn) <= sizeof(code), "member-function pointer larger than expected");
    C* adjusted = object;
    target = adjusted;
    memset(code, 0, sizeof code);
    memcpy(code, &handler, sizeof(Fn));
    hasCode = handler != nullptr;
    invoker = &CallConst<C>;
  }

  void Reset() {
    target = nullptr;
    memset(code, 0, sizeof code);
    hasCode = false;
    invoker = nullptr;
  }

  // A target without a handler (or the reverse) does not count as bound.
  bool IsBound() const { return target != nullptr && hasCode; }
  // The object bound (null when none), so that it can tell whether the
  // binding is still its own.
  const void* GetTarget() const { return target; }

  // Calls the handler when bound and returns its result; unbound, nothing
  // is called and a value-initialised result (0, false, null) comes back.
  R Invoke(Args... args) const {
    if (!IsBound()) {
      if constexpr (std::is_void_v<R>) return;
      else return R{};
    }
    return invoker(target, code, std::forward<Args>(args)...);
  }

private:
  template <class C>
  static R Call(void* object, const unsigned char* stored, Args... args) {
    R (C::*fn)(Args...);
    memcpy(&fn, stored, sizeof fn);
    return (static_cast<C*>(object)->*fn)(std::forward<Args>(args)...);
  }
  template <class C>
  static R CallConst(void* object, const unsigned char* stored, Args... args) {
    R (C::*fn)(Args...) const;
    memcpy(&fn, stored, sizeof fn);
    return (static_cast<const C*>(object)->*fn)(std::forward<Args>(args)...);
  }

  void* target = nullptr;
  // The member-function pointer as the compiler stores it: code address and
  // this-adjustment.
  alignas(void*) unsigned char code[2 * sizeof(void*)] = {};
  bool hasCode = false;
  R (*invoker)(void*, const unsigned char*, Args...) = nullptr;
};

// An event raised on several threads at once (stream threads beside the GUI
// thread) that one thread may bind again while they run. A binding is never
// changed in place: Bind publishes a whole new one and keeps the ones it
// replaced until the event itself goes, so a thread raising the event calls
// either the old handler on its old object or the new one on the new,
// never a torn mix of the two. Bind and Reset run on one thread only.
template <class Signature>
class TmySharedEvent;

template <class R, class... Args>
class TmySharedEvent<R(Args...)> {
public:
  TmySharedEvent() = default;
  TmySharedEvent(const TmySharedEvent&) = delete;
  TmySharedEvent& operator=(const TmySharedEvent&) = delete;

  template <class Handler, class D>
  void Bind(Handler handler, D* object) {
    auto next = std::make_unique<TmyEvent<R(Args...)>>();
    next->Bind(handler, object);
    current.store(next.get(), std::memory_order_release);
    bindings.push_back(std::move(next));
  }
  void Reset() { current.store(nullptr, std::memory_order_release); }

  bool IsBound() const {
    const TmyEvent<R(Args...)>* e = current.load(std::memory_order_acquire);
    return e && e->IsBound();
  }
  const void* GetTarget() const {
    const TmyEvent<R(Args...)>* e = current.load(std::memory_order_acquire);
    return e ? e->GetTarget() : nullptr;
  }
  R Invoke(Args... args) const {
    const TmyEvent<R(Args...)>* e = current.load(std::memory_order_acquire);
    if (!e) {
      if constexpr (std::is_void_v<R>) return;
      else return R{};
    }
    return e->Invoke(std::forward<Args>(args)...);
  }

private:
  std::atomic<const TmyEvent<R(Args...)>*> current{nullptr};
  // Every binding published, the current one last.
  std::vector<std::unique_ptr<TmyEvent<R(Args...)>>> bindings;
};
