// Event delegates and the owning typed lists built on them.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "myevent.h"
#include "mylist.h"
#include "mystring.h"

namespace {

struct Sender {
  int id = 0;
};

class Listener {
public:
  void OnClick(Sender* s) { calls.push_back("click " + std::to_string(s->id)); }
  int OnValue(Sender*, int v) { return v * 2; }
  int Peek(Sender*, int v) const { return v + base; }
  void OnText(Sender*, TmyString text, int) {
    text += " (seen)";  // the handler's own copy
    seen = std::string(text.GetText());
  }
  std::vector<std::string> calls;
  std::string seen;
  int base = 100;
};

struct Padding {
  virtual ~Padding() = default;
  int pad[3] = {1, 2, 3};
};

// A handler on the second base: the object pointer must be adjusted.
struct SecondBase {
  virtual ~SecondBase() = default;
  void OnPoint(Sender*, int x, int y) { got = this; sum = x + y; }
  SecondBase* got = nullptr;
  int sum = 0;
};

struct Window : Padding, SecondBase {};

}  // namespace

TEST(Event, UnboundInvokeCallsNothingAndGivesANeutralResult) {
  TmyEvent<void(Sender*)> onClick;
  TmyEvent<int(Sender*, int)> onValue;
  Sender s;
  EXPECT_FALSE(onClick.IsBound());
  onClick.Invoke(&s);
  EXPECT_EQ(onValue.Invoke(&s, 21), 0);
}

TEST(Event, BoundInvokeCallsTheHandlerWithTheSenderAndReturnsItsResult) {
  Listener l;
  Sender s{7};
  TmyEvent<void(Sender*)> onClick;
  onClick.Bind(&Listener::OnClick, &l);
  EXPECT_TRUE(onClick.IsBound());
  onClick.Invoke(&s);
  EXPECT_EQ(l.calls, std::vector<std::string>{"click 7"});
  TmyEvent<int(Sender*, int)> onValue;
  onValue.Bind(&Listener::OnValue, &l);
  EXPECT_EQ(onValue.Invoke(&s, 21), 42);
  onValue.Bind(&Listener::Peek, &l);  // const handlers bind too
  EXPECT_EQ(onValue.Invoke(&s, 1), 101);
}

TEST(Event, ANullHandlerWithATargetCountsAsUnbound) {
  Listener l;
  TmyEvent<void(Sender*)> onClick;
  void (Listener::*none)(Sender*) = nullptr;
  onClick.Bind(none, &l);
  EXPECT_FALSE(onClick.IsBound());
  Sender s;
  onClick.Invoke(&s);  // nothing happens
  EXPECT_TRUE(l.calls.empty());
}

TEST(Event, RebindingCallsOnlyTheNewHandlerAndResetUnbinds) {
  Listener first, second;
  Sender s{1};
  TmyEvent<void(Sender*)> onClick;
  onClick.Bind(&Listener::OnClick, &first);
  onClick.Bind(&Listener::OnClick, &second);
  onClick.Invoke(&s);
  EXPECT_TRUE(first.calls.empty());
  EXPECT_EQ(second.calls.size(), 1u);
  onClick.Reset();
  EXPECT_FALSE(onClick.IsBound());
  onClick.Invoke(&s);
  EXPECT_EQ(second.calls.size(), 1u);
}

TEST(Event, AHandlerOfASecondBaseGetsTheAdjustedObject) {
  Window w;
  Sender s;
  TmyEvent<void(Sender*, int, int)> onDblClick;
  onDblClick.Bind(&SecondBase::OnPoint, &w);
  onDblClick.Invoke(&s, 3, 4);
  EXPECT_EQ(w.got, static_cast<SecondBase*>(&w));
  EXPECT_NE(static_cast<void*>(w.got), static_cast<void*>(&w));  // really a different address
  EXPECT_EQ(w.sum, 7);
  // The same through a member pointer of the derived class.
  Window w2;
  void (Window::*derived)(Sender*, int, int) = &Window::OnPoint;
  onDblClick.Bind(derived, &w2);
  onDblClick.Invoke(&s, 1, 1);
  EXPECT_EQ(w2.got, static_cast<SecondBase*>(&w2));
}

TEST(Event, AStringArgumentIsTheHandlersOwnCopy) {
  Listener l;
  Sender s;
  TmyEvent<void(Sender*, TmyString, int)> onStatus;
  onStatus.Bind(&Listener::OnText, &l);
  TmyString text("Recording");
  onStatus.Invoke(&s, text, 0);
  EXPECT_EQ(l.seen, "Recording (seen)");
  EXPECT_EQ(text, "Recording");
}

// ---------------------------------------------------------------------------
// Typed list with an element that owns a string, like the band table.

namespace {

struct BandLike {
  static inline int destroyed = 0;
  BandLike() : name(16) {}
  ~BandLike() { ++destroyed; }
  int64_t start = 0, end = 0;
  TmyString name;
};

}  // namespace

TEST(TypeListInstances, DestroyingTheListReleasesEveryElement) {
  BandLike::destroyed = 0;
  EXPECT_EQ(BandLike().name.GetCapacity(), 17u);  // room for 16 characters
  BandLike::destroyed = 0;
  {
    TmyTypeList<BandLike> bands;
    const char* names[] = {"160m", "80m", "40m"};
    for (const char* n : names) {
      auto* b = new BandLike;
      b->name = n;
      bands.Insert(b, static_cast<unsigned>(-1));
    }
    EXPECT_EQ(bands.Get(2)->name, "40m");
    bands.Delete(3);  // past the end: nothing
    EXPECT_EQ(BandLike::destroyed, 0);
  }
  EXPECT_EQ(BandLike::destroyed, 3);
}

namespace {

// Two objects, each with a handler that knows which object it belongs to:
// a call of one object's handler on the other is a torn binding. The
// bindings replaced while the other thread raises the event must stay
// callable too.
struct Marked {
  int id;
  void First(int) { wrong.fetch_add(id == 1 ? 0 : 1); }
  void Second(int) { wrong.fetch_add(id == 2 ? 0 : 1); }
  static inline std::atomic<int> wrong{0};
};

int TornCallsWhileRebinding(TmySharedEvent<void(int)>& event) {
  Marked a{1}, b{2};
  Marked::wrong = 0;
  event.Bind(&Marked::First, &a);
  std::atomic<bool> done{false};
  std::atomic<int> raised{0};
  std::thread raiser([&] {
    while (!done.load()) {
      event.Invoke(0);
      raised.fetch_add(1);
    }
  });
  while (raised.load() == 0) std::this_thread::yield();
  for (int i = 0; i < 50000; ++i) {
    if (i & 1) event.Bind(&Marked::First, &a);
    else event.Bind(&Marked::Second, &b);
  }
  done = true;
  raiser.join();
  return Marked::wrong.load();
}

}  // namespace

TEST(Event, ASharedEventBoundAgainWhileAnotherThreadRaisesItCallsWholeBindings) {
  TmySharedEvent<void(int)> shared;
  EXPECT_EQ(TornCallsWhileRebinding(shared), 0);
  EXPECT_TRUE(shared.IsBound());
  shared.Reset();
  EXPECT_FALSE(shared.IsBound());
  EXPECT_EQ(shared.GetTarget(), nullptr);
  shared.Invoke(0);
}
