// The scroll bars: their shared model, layout and skinned rails, the
// windowless bar with its page-click repeat on a control timer, and the
// windowed twin on window timer 1.
#include "myscrollbar.h"

#include <algorithm>

#include "mydrawing.h"
#include "myinput.h"

namespace {

int64_t Max64(int64_t a, int64_t b) { return a > b ? a : b; }

// The modifier keys' division of the line step.
int64_t ModifiedStep(int64_t step) {
  // Both keys together divide by 1000. The division truncates, so with Shift a step of 25 becomes
  // 2 and a step below 10 becomes 0, which leaves the position where it is.
  const int keys = GetModifierKeys();
  if (keys & 2) step /= 10;   // Shift
  if (keys & 4) step /= 100;  // Ctrl
  return step;
}

}  // namespace

TmyScrollParts::TmyScrollParts(bool isVertical)
    : vertical(isVertical),
      reversed(false),
      // Nothing stored yet: the constructors' SetRange lays the bar out.
      min(0),
      max(0),
      pageSize(0),
      position(0),
      anchorX(0),
      anchorY(0),
      firstArrow(nullptr),
      secondArrow(nullptr),
      thumb(nullptr),
      clickX(0),
      clickY(0),
      lineStep(1),
      minThumbLength(5) {}

// Needs a bar whose client area is already known. The sizes given here are provisional squares,
// since Layout sets the final places and the thumb's length once a range is stored. The thumb is
// made last, so a non-null thumb means that both arrows exist too.
void TmyScrollParts::Create(TmyControl* bar) {
  RECT rc;
  bar->GetClientRect(&rc);
  const int side = std::min(rc.right - rc.left, rc.bottom - rc.top);
  firstArrow = new Tmy_Btn2("", bar, rc.left, rc.top, side, side);
  if (vertical) {
    secondArrow = new Tmy_Btn2("", bar, rc.left, rc.bottom - side, side, side);
    thumb = new Tmy_Btn2("", bar, rc.left, rc.top + side, side, side);
  } else {
    secondArrow = new Tmy_Btn2("", bar, rc.right - side, rc.top, side, side);
    thumb = new Tmy_Btn2("", bar, rc.left + side, rc.top, side, side);
  }
  // The parts restyle together, apart from the bar.
  firstArrow->GetStyle()->MakeUnique();
  // The first arrow must own its style block before the other two take it over; in the other order
  // they would be tied to the block it had before.
  thumb->GetStyle()->Assign(firstArrow->GetStyle(), true);
  secondArrow->GetStyle()->Assign(firstArrow->GetStyle(), true);
  firstArrow->SetKind(vertical ? kGlyphTriangleUp : kGlyphTriangleLeft);
  secondArrow->SetKind(vertical ? kGlyphTriangleDown : kGlyphTriangleRight);
  thumb->SetCaption("");
  thumb->SetPressable(0);
}

// The order matters: the page is limited by the corrected maximum and the position by the
// corrected page. Since the page ends up at most max - min, max - page is never below min and the
// two position checks cannot conflict. For 0..100 with page 150 and position 20, the page becomes
// 100 and the position 0.
void TmyScrollParts::Clamp(int64_t* newMin, int64_t* newMax, int64_t* newPage, int64_t* newPosition) const {
  if (*newMax < *newMin) *newMax = *newMin;
  if (*newPage > *newMax - *newMin) *newPage = *newMax - *newMin;
  // A negative page would let the position pass the maximum.
  if (*newPage < 0) *newPage = 0;
  if (*newPosition < *newMin) *newPosition = *newMin;
  if (*newPosition > *newMax - *newPage) *newPosition = *newMax - *newPage;
}

// Returns false when the clamped value equals the stored one. The callers then skip both layout
// and event, so an OnChange handler that sets the same position again does not start a loop.
bool TmyScrollParts::StorePosition(int64_t p) {
  if (p > max - pageSize) p = max - pageSize;
  if (p < min) p = min;
  if (p == position) return false;
  position = p;
  return true;
}

bool TmyScrollParts::StorePageSize(int64_t p) {
  if (p > max - min) p = max - min;
  if (p < 0) p = 0;
  pageSize = p;
  // Same test as position > max - pageSize. With max 100 and position 95, a page of 10 gives 10 >
  // 5, and the caller has to move the position back to 90.
  return p > max - position;
}

// Stores the values unchecked, so the caller must have run Clamp on them first.
bool TmyScrollParts::StoreRange(int64_t newMin, int64_t newMax, int64_t newPage, int64_t newPosition) {
  min = newMin;
  max = newMax;
  pageSize = newPage;
  if (newPosition == position) return false;
  position = newPosition;
  return true;
}

// PageDirection compares this point with the thumb on each repeat, so paging stops once the thumb
// reaches the pointer and goes on when the held pointer is moved further along the track.
void TmyScrollParts::TrackPointer(int keys, int x, int y) {
  if (!(keys & MK_LBUTTON)) return;
  clickX = x;
  clickY = y;
}

bool TmyScrollParts::TakeAnchor(int keys, int x, int y) {
  if (keys & MK_LBUTTON) return false;
  anchorX = x;
  anchorY = y;
  return true;
}

void TmyScrollParts::SetArrowColour(int colour) {
  // The button's setter gives its held look the same colour.
  for (Tmy_Btn2* arrow : {firstArrow, secondArrow}) {
    if (arrow) arrow->SetIndicatorColor(static_cast<COLORREF>(colour));
  }
}

void TmyScrollParts::Layout(TmyControl* bar, bool mirrorBySpan) {
  // A layout asked for before Create has nothing to place.
  if (!thumb) return;
  const int64_t range = max - min;
  RECT rc;
  bar->GetClientRect(&rc);
  const int width = rc.right - rc.left, height = rc.bottom - rc.top;
  const int side = std::min(width, height);
  firstArrow->Move(rc.left, rc.top);
  firstArrow->Resize(side, side);
  if (vertical) {
    secondArrow->Move(rc.left, rc.bottom - side);
    secondArrow->Resize(side, side);
    thumb->Resize(side, thumb->GetBoundsHeight());
  } else {
    secondArrow->Move(rc.right - side, rc.top);
    secondArrow->Resize(side, side);
    thumb->Resize(thumb->GetBoundsWidth(), side);
  }
  // An empty range ends here too, because Clamp then makes the page 0 as well. Past this point
  // both range and span are above 0, which the divisions below rely on.
  if (range == pageSize || !bar->IsEnabled()) {
    thumb->SetVisible(false);
    firstArrow->SetEnabled(false);
    secondArrow->SetEnabled(false);
    return;
  }
  firstArrow->SetEnabled(true);
  secondArrow->SetEnabled(true);
  thumb->SetVisible(true);

  const int firstLength = vertical ? firstArrow->GetBoundsHeight() : firstArrow->GetBoundsWidth();
  const int secondLength = vertical ? secondArrow->GetBoundsHeight() : secondArrow->GetBoundsWidth();
  int track = (vertical ? height : width) - firstLength - secondLength;
  // Also a negative track: a bar shorter than its arrows.
  if (static_cast<unsigned>(track) > 10000) track = minThumbLength;
  // The thumb takes the page's share of the track. A bar 200 long with arrows of 16 and no border
  // has a track of 168; page 10 of range 100 gives 168 * 10 / 100 = 16. The two limits below keep
  // a small page from shrinking the thumb to nothing.
  int64_t length = track * pageSize / range;
  length = Max64(length, 2 * bar->GetBorderWidth(-1, -1));
  length = Max64(length, minThumbLength);
  const int thumbLength = static_cast<int>(length);
  const int64_t span = range - pageSize;
  const int64_t free = track - thumbLength;
  // Adding span / 2 rounds to the nearest pixel. With track 168, thumb 16, range 0..100 and page
  // 10, free is 152 and span 90, so position 45 gives offset 76 and, after an arrow of 16, start
  // 92.
  int64_t offset;
  if (reversed && mirrorBySpan) offset = (free * (span - (position - min)) + span / 2) / span;
  else offset = (free * (position - min) + span / 2) / span;
  // The two ways of mirroring differ only in how a half pixel rounds. With free 5, span 2 and
  // position 1 above min, the span way gives 3, while this one gives 5 - 3 = 2.
  if (reversed && !mirrorBySpan) offset = free - offset;
  const int start = static_cast<int>(offset) + firstLength + (vertical ? rc.top : rc.left);

  if (vertical) {
    if (thumb->GetBoundsHeight() != thumbLength) thumb->Resize(side, thumbLength);
    if (thumb->GetLeft() != rc.left || thumb->GetTop() != start) thumb->Move(rc.left, start);
  } else {
    if (thumb->GetBoundsWidth() != thumbLength) thumb->Resize(thumbLength, side);
    if (thumb->GetLeft() != start || thumb->GetTop() != rc.top) thumb->Move(start, rc.top);
  }
}

// Changes only the place and size across the bar. The place along the track is left to Layout,
// which the border setters run straight afterwards.
void TmyScrollParts::RefitThumb(TmyControl* bar) {
  if (!thumb) return;
  RECT rc;
  bar->GetClientRect(&rc);
  if (vertical) {
    thumb->Move(rc.left, thumb->GetTop());
    thumb->Resize(rc.right - rc.left, thumb->GetBoundsHeight());
  } else {
    thumb->Move(thumb->GetLeft(), rc.top);
    thumb->Resize(thumb->GetBoundsWidth(), rc.bottom - rc.top);
  }
}

int64_t TmyScrollParts::ArrowDelta(TmyControl* arrow) const {
  const int64_t step = ModifiedStep(lineStep);
  // Reversing swaps the roles of the arrows. A negative line step turns both directions round once
  // more.
  const bool decreases = (arrow == firstArrow) != reversed;
  return decreases ? -step : step;
}

// Compares the last press point with the thumb as last laid out, both in the bar's coordinates.
// With the thumb from 92 to 108, a press at 150 gives 1, or -1 on a reversed bar; both edges count
// as on the thumb.
int TmyScrollParts::PageDirection() const {
  const int click = vertical ? clickY : clickX;
  const int first = vertical ? thumb->GetTop() : thumb->GetLeft();
  const int last = first + (vertical ? thumb->GetBoundsHeight() : thumb->GetBoundsWidth());
  int direction = click < first ? -1 : click > last ? 1 : 0;
  return reversed ? -direction : direction;
}

// The pointer is measured in the thumb's own coordinates, so once the thumb has followed it, the
// same anchor yields only the movement still to be made. With 152 free pixels and a span of 90, 20
// pixels give 20 * 90 / 152 = 11. One pixel gives 0, but the anchor stays, so a second one makes
// it 1.
int64_t TmyScrollParts::DragDelta(TmyControl* bar, int x, int y, bool snapToLine) const {
  const int pixels = vertical ? y - anchorY : x - anchorX;
  RECT rc;
  bar->GetClientRect(&rc);
  const int length = vertical ? rc.bottom - rc.top : rc.right - rc.left;
  const int firstLength = vertical ? firstArrow->GetBoundsHeight() : firstArrow->GetBoundsWidth();
  const int thumbLength = vertical ? thumb->GetBoundsHeight() : thumb->GetBoundsWidth();
  // A bar too short for arrows and thumb gets a huge divisor: the drag
  // barely moves it.
  unsigned dragTrack = static_cast<unsigned>(length - 2 * firstLength - thumbLength);
  // Keeps the division below from dividing by zero when the thumb fills the whole track.
  if (dragTrack == 0) dragTrack = 1;
  int64_t delta = pixels * (max - min - pageSize) / static_cast<int64_t>(dragTrack);
  if (snapToLine) {
    // Whole line steps, to the nearest; a 0 step leaves the delta alone.
    const int32_t low = static_cast<int32_t>(lineStep);
    // Widened to 64 bits before negating, as the lowest 32-bit value has no positive counterpart
    // in 32 bits.
    const int64_t m = low < 0 ? -static_cast<int64_t>(low) : low;
    if (m != 0) delta = ((m / 2 + delta) / m) * m;
  }
  if (lineStep < 0) delta = -delta;
  if (reversed) delta = -delta;
  return delta;
}

void TmyScrollParts::PaintSkinned(TmyControl* bar, HDC dc, bool railsInsideOnly, int64_t markLow, int64_t markHigh) {
  const int width = bar->GetWidth(), height = bar->GetHeight();
  const RECT all = {0, 0, width, height};
  FillRectColor(dc, &all, static_cast<COLORREF>(bar->GetFaceColor()));
  // DC_PEN is a stock object and needs no deleting; its colour belongs to the device context, so
  // both pen and colour are put back at the end.
  HGDIOBJ previousPen = SelectObject(dc, GetStockObject(DC_PEN));
  const COLORREF previousColour =
      SetDCPenColor(dc, static_cast<COLORREF>(bar->IsEnabled() ? bar->GetTextColor() : bar->GetDisabledTextColor()));
  const int cross = vertical ? width : height;
  // The rails lie symmetrically about the middle: for a cross size of 16 they are at 6 and 9,
  // which leaves 7 and 8 for the marked band. At a cross size of 3 they would fall at -1 and 3,
  // outside the bar, which railsInsideOnly suppresses.
  const int c1 = cross / 2 - 2;
  const int c2 = (cross - 1) - (cross / 2 - 2);
  const int from = vertical ? firstArrow->GetBottom() : firstArrow->GetRight();
  const int to = vertical ? secondArrow->GetTop() : secondArrow->GetLeft();
  auto line = [&](int c, int a, int b) {
    if (vertical) {
      MoveToEx(dc, c, a, nullptr);
      LineTo(dc, c, b);
    } else {
      MoveToEx(dc, a, c, nullptr);
      LineTo(dc, b, c);
    }
  };
  for (int c : {c1, c2}) {
    if (!railsInsideOnly || (c >= 0 && c < cross)) line(c, from, to);
  }
  // Equal marks mean no band, and an empty range would divide by zero. On a track of 168 pixels
  // starting at 16, marks 25 and 50 in 0..100 run from 58 to 100.
  if (markLow != markHigh && max != min) {
    const int64_t trackPixels = to - from;
    const int p1 = static_cast<int>(trackPixels * (markLow - min) / (max - min)) + from;
    int p2 = static_cast<int>(trackPixels * (markHigh - min) / (max - min)) + from;
    // LineTo leaves out its end point, so a band of equal ends would draw nothing; this keeps a
    // narrow one visible at one pixel.
    if (p1 == p2) p2 = p1 + 1;
    for (int c = c1 + 1; c < c2; ++c) line(c, p1, p2);
  }
  SetDCPenColor(dc, previousColour);
  SelectObject(dc, previousPen);
}

// ---------------------------------------------------------------------------

Tmy_ScrollBar::Tmy_ScrollBar(TmyControl* parent, bool vertical, int x, int y, int width, int height, int align)
    : Tmy_Panel(parent, x, y, width, height), parts(vertical), repeatTimer(-1), markLow(0), markHigh(0), pageStep(0) {
  RegisterTypeId(this, 6, "ScrollBar");
  // The buttons must exist before their events are bound and before SetRange lays them out. The
  // position stays 0 in that call, so no OnChange is raised.
  parts.Create(this);
  parts.firstArrow->OnPress.Bind(&Tmy_ScrollBar::ArrowClicked, this);
  parts.secondArrow->OnPress.Bind(&Tmy_ScrollBar::ArrowClicked, this);
  parts.thumb->OnMouseMove.Bind(&Tmy_ScrollBar::ThumbMove, this);
  parts.thumb->OnMouseUp.Bind(&Tmy_ScrollBar::ThumbUp, this);
  SetRange(0, 100, 10, 0, 0, 0);
  SetAlign(align);
  if (IsSkinned()) SetSkinned(true);
}

Tmy_ScrollBar::~Tmy_ScrollBar() {
  if (repeatTimer != -1) StopTimer(repeatTimer);
}

Tmy_Btn2* Tmy_ScrollBar::GetButton(int which) const {
  if (which == 0) return parts.firstArrow;
  if (which == 1) return parts.thumb;
  return parts.secondArrow;
}

bool Tmy_ScrollBar::IsTracking() {
  return (parts.thumb && GetCaptureChild() == parts.thumb) || (parts.firstArrow && parts.firstArrow->IsPressed()) ||
         (parts.secondArrow && parts.secondArrow->IsPressed());
}

void Tmy_ScrollBar::UpdateThumb() { parts.Layout(this, false); }

void Tmy_ScrollBar::DoOnChange() { OnChange.Invoke(this); }

int Tmy_ScrollBar::DoOnEraseBackground(HDC dc) {
  (void)dc;
  return 1;
}

void Tmy_ScrollBar::SetRange(int64_t newMin, int64_t newMax, int64_t newPageSize, int64_t newPosition,
                             int64_t newMarkLow, int64_t newMarkHigh) {
  parts.Clamp(&newMin, &newMax, &newPageSize, &newPosition);
  // A mark of 0 is left as it is, even when 0 lies outside the range. In a range 20..80, marks 10
  // and 90 become 20 and 80.
  if (newMarkLow != 0 && newMarkLow < newMin) newMarkLow = newMin;
  if (newMarkHigh != 0 && newMarkHigh > newMax) newMarkHigh = newMax;
  if (newMin == parts.min && newMax == parts.max && newPageSize == parts.pageSize && newPosition == parts.position &&
      newMarkLow == markLow && newMarkHigh == markHigh)
    return;
  // Overwrites a step given through SetPageStep, so a separate step has to be set again after a
  // range change. The early return above leaves it alone when nothing differs.
  pageStep = newPageSize;
  markLow = newMarkLow;
  markHigh = newMarkHigh;
  if (parts.StoreRange(newMin, newMax, newPageSize, newPosition)) DoOnChange();
  UpdateThumb();
  // The marks may have changed without the thumb moving, and the band is painted by the bar
  // itself.
  Invalidate();
}

// Here the thumb is laid out before OnChange, so a handler finds it in its new place, unlike in
// SetRange.
void Tmy_ScrollBar::SetPosition(int64_t newPosition) {
  if (!parts.StorePosition(newPosition)) return;
  UpdateThumb();
  DoOnChange();
}

void Tmy_ScrollBar::SetPageSize(int64_t newPageSize) {
  const bool passesEnd = parts.StorePageSize(newPageSize);
  pageStep = parts.pageSize;
  // The target differs from the stored position whenever the page passes the end, so SetPosition
  // is sure to redo the layout; otherwise only the thumb's length needs refreshing.
  if (passesEnd) SetPosition(parts.max - parts.pageSize);
  else UpdateThumb();
}

// An end at 0 has no exemption here, unlike in SetRange: in a range 10..50 a low of 0 is stored as
// 10.
void Tmy_ScrollBar::SetMarkedRange(int64_t low, int64_t high) {
  if (low < parts.min) low = parts.min;
  if (high > parts.max) high = parts.max;
  if (low == markLow && high == markHigh) return;
  markLow = low;
  markHigh = high;
  Invalidate();
}

void Tmy_ScrollBar::SetReversed(bool on) {
  parts.reversed = on;
  UpdateThumb();
}

void Tmy_ScrollBar::SetMinThumbLength(int pixels) {
  parts.minThumbLength = pixels;
  UpdateThumb();
}

// OnChange, if the position moves, comes from SetPosition and so precedes OnUserScroll.
void Tmy_ScrollBar::ArrowClicked(TmyControl* sender) {
  SetPosition(parts.position + parts.ArrowDelta(sender));
  OnUserScroll.Invoke(this);
}

void Tmy_ScrollBar::PageStep() {
  SetPosition(parts.position + parts.PageDirection() * pageStep);
  OnUserScroll.Invoke(this);
}

void Tmy_ScrollBar::DoOnLButtonDown(int keys, int x, int y) {
  TmyControl::DoOnLButtonDown(keys, x, y);
  // PageStep reads the press point through PageDirection, so it must be stored first. Any earlier
  // repeat is stopped before its number is overwritten, as it could not be stopped afterwards.
  parts.clickX = x;
  parts.clickY = y;
  if (repeatTimer != -1) StopTimer(repeatTimer);
  repeatTimer = StartTimer(kRepeatDelay);
  PageStep();
}

void Tmy_ScrollBar::DoOnMouseMove(int keys, int x, int y) {
  TmyControl::DoOnMouseMove(keys, x, y);
  parts.TrackPointer(keys, x, y);
}

void Tmy_ScrollBar::DoOnTimer(int timerId) {
  // The test for -1 keeps a foreign timer call from matching when no repeat is running.
  if (timerId != repeatTimer || repeatTimer == -1) {
    TmyControl::DoOnTimer(timerId);
    return;
  }
  // Each tick ends its timer and starts a new one, which changes the long first delay into the
  // short period. PageStep comes last, so handlers run with the timer state already settled.
  StopTimer(repeatTimer);
  repeatTimer = -1;
  // Held while the press still belongs to the bar.
  if (GetParent() && GetParent()->GetCaptureChild() == this) repeatTimer = StartTimer(kRepeatPeriod);
  PageStep();
}

void Tmy_ScrollBar::DoOnLButtonUp(int keys, int x, int y) {
  TmyControl::DoOnLButtonUp(keys, x, y);
  if (repeatTimer != -1) {
    StopTimer(repeatTimer);
    // The -1 marks that no timer is running; the press handler and the destructor rely on it to
    // avoid stopping one twice.
    repeatTimer = -1;
  }
}

void Tmy_ScrollBar::ThumbMove(TmyControl* sender, int keys, int x, int y) {
  (void)sender;
  // Moves without the button keep renewing the anchor, so a drag starts from the last point seen
  // over the thumb. Each step of the drag raises OnChange, while OnUserScroll waits for the
  // release.
  if (!parts.TakeAnchor(keys, x, y)) SetPosition(parts.position + parts.DragDelta(this, x, y, false));
}

void Tmy_ScrollBar::ThumbUp(TmyControl* sender, int keys, int x, int y) {
  (void)sender, (void)keys, (void)x, (void)y;
  OnUserScroll.Invoke(this);
}

void Tmy_ScrollBar::DoOnResize() {
  TmyControl::DoOnResize();
  UpdateThumb();
}

void Tmy_ScrollBar::DoOnEnabledChanged() {
  TmyControl::DoOnEnabledChanged();
  // Layout hides the thumb and disables the arrows on a disabled bar, and brings them back
  // afterwards.
  UpdateThumb();
}

void Tmy_ScrollBar::SetTextColor(int colour) {
  Tmy_Panel::SetTextColor(colour);
  // The arrows have a style block apart from the bar's, so the colour is handed to them
  // explicitly.
  parts.SetArrowColour(colour);
}

void Tmy_ScrollBar::SetBorderSize(int size) {
  // The base takes the new border first, because the refit and the layout read the client area and
  // border width that result from it.
  Tmy_Panel::SetBorderSize(size);
  parts.RefitThumb(this);
  UpdateThumb();
}

void Tmy_ScrollBar::SetBorderStyle(int style) {
  Tmy_Panel::SetBorderStyle(style);
  parts.RefitThumb(this);
  UpdateThumb();
}

void Tmy_ScrollBar::WMPaint(HDC dc) {
  if (!IsSkinned()) {
    Tmy_Panel::WMPaint(dc);
    return;
  }
  parts.PaintSkinned(this, dc, true, markLow, markHigh);
  // Goes past Tmy_Panel's painting, whose face-colour fill would cover the rails just drawn.
  TmyControl::WMPaint(dc);
}

// ---------------------------------------------------------------------------

TmyScrollBar::TmyScrollBar(HWND parentWindow, bool vertical, int x, int y, int width, int height, int align)
    : TmyPanel("", parentWindow, x, y, width, height, WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | WS_CLIPCHILDREN, 0),
      parts(vertical) {
  RegisterTypeId(this, 93, "_ScrollBar");
  SetBackColorFill(false);
  parts.Create(this);
  parts.firstArrow->OnPress.Bind(&TmyScrollBar::ArrowClicked, this);
  parts.secondArrow->OnPress.Bind(&TmyScrollBar::ArrowClicked, this);
  parts.thumb->OnMouseMove.Bind(&TmyScrollBar::ThumbMove, this);
  parts.thumb->OnMouseUp.Bind(&TmyScrollBar::ThumbUp, this);
  SetRange(0, 100, 10, 0);
  SetAlign(align);
  if (IsSkinned()) SetSkinned(true);
}

TmyScrollBar::~TmyScrollBar() {
  // The window may already be gone, and its timer with it.
  if (handle) KillTimer(kRepeatTimer);
}

// Unlike the windowless bar's test, a held arrow does not count here.
bool TmyScrollBar::IsTracking() { return parts.thumb && GetCaptureChild() == parts.thumb; }

void TmyScrollBar::UpdateThumb() { parts.Layout(this, true); }

void TmyScrollBar::DoOnChange() { OnChange.Invoke(this); }

int TmyScrollBar::DoOnEraseBackground(HDC dc) {
  (void)dc;
  return 1;
}

void TmyScrollBar::SetRange(int64_t newMin, int64_t newMax, int64_t newPageSize, int64_t newPosition) {
  parts.Clamp(&newMin, &newMax, &newPageSize, &newPosition);
  if (newMin == parts.min && newMax == parts.max && newPageSize == parts.pageSize && newPosition == parts.position)
    return;
  if (parts.StoreRange(newMin, newMax, newPageSize, newPosition)) DoOnChange();
  UpdateThumb();
}

void TmyScrollBar::SetPosition(int64_t newPosition) {
  if (!parts.StorePosition(newPosition)) return;
  UpdateThumb();
  DoOnChange();
}

void TmyScrollBar::SetPageSize(int64_t newPageSize) {
  // As on the windowless bar, a page past the end leads to a real position change, so both
  // branches lay the thumb out once.
  if (parts.StorePageSize(newPageSize)) SetPosition(parts.max - parts.pageSize);
  else UpdateThumb();
}

void TmyScrollBar::SetReversed(bool on) {
  parts.reversed = on;
  UpdateThumb();
}

void TmyScrollBar::SetMinThumbLength(int pixels) {
  parts.minThumbLength = pixels;
  UpdateThumb();
}

void TmyScrollBar::ArrowClicked(TmyControl* sender) { SetPosition(parts.position + parts.ArrowDelta(sender)); }

// There is no separate page step here: a page size of 0 makes track presses move nothing. The only
// notification is the OnChange from SetPosition, when the position moves.
void TmyScrollBar::PageStep() { SetPosition(parts.position + parts.PageDirection() * parts.pageSize); }

void TmyScrollBar::DoOnLButtonDown(int keys, int x, int y) {
  TmyControl::DoOnLButtonDown(keys, x, y);
  parts.clickX = x;
  parts.clickY = y;
  SetTimer(kRepeatTimer, Tmy_ScrollBar::kRepeatDelay);
  PageStep();
}

void TmyScrollBar::DoOnMouseMove(int keys, int x, int y) {
  TmyControl::DoOnMouseMove(keys, x, y);
  parts.TrackPointer(keys, x, y);
}

// Whether the press still belongs to the bar is not tested here; the repeat depends on
// DoOnLButtonUp to end it.
void TmyScrollBar::DoOnTimer(int timerId) {
  if (timerId != static_cast<int>(kRepeatTimer)) {
    TmyControl::DoOnTimer(timerId);
    return;
  }
  // Runs until the release kills it.
  KillTimer(kRepeatTimer);
  SetTimer(kRepeatTimer, Tmy_ScrollBar::kRepeatPeriod);
  PageStep();
}

void TmyScrollBar::DoOnLButtonUp(int keys, int x, int y) {
  TmyControl::DoOnLButtonUp(keys, x, y);
  KillTimer(kRepeatTimer);
}

void TmyScrollBar::ThumbMove(TmyControl* sender, int keys, int x, int y) {
  (void)sender;
  // Snapping uses the line step, so with the default step of 1 the delta passes unchanged; with
  // step 5, a delta of 11 becomes (2 + 11) / 5 * 5 = 10.
  if (!parts.TakeAnchor(keys, x, y)) SetPosition(parts.position + parts.DragDelta(this, x, y, true));
}

void TmyScrollBar::ThumbUp(TmyControl* sender, int keys, int x, int y) {
  (void)sender, (void)keys, (void)x, (void)y;
  // Raised on release even when the position has not moved, so a handler must not take OnChange as
  // proof of a new value.
  DoOnChange();
}

void TmyScrollBar::DoOnResize() {
  TmyControl::DoOnResize();
  UpdateThumb();
}

void TmyScrollBar::DoOnEnabledChanged() {
  TmyControl::DoOnEnabledChanged();
  UpdateThumb();
}

void TmyScrollBar::SetTextColor(int colour) {
  TmyPanel::SetTextColor(colour);
  parts.SetArrowColour(colour);
}

void TmyScrollBar::SetBorderSize(int size) {
  TmyPanel::SetBorderSize(size);
  parts.RefitThumb(this);
  UpdateThumb();
}

void TmyScrollBar::SetBorderStyle(int style) {
  TmyPanel::SetBorderStyle(style);
  parts.RefitThumb(this);
  UpdateThumb();
}

void TmyScrollBar::WMPaint(HDC dc) {
  if (!IsSkinned()) {
    TmyPanel::WMPaint(dc);
    return;
  }
  // Equal marks switch the band off. The base call below skips TmyPanel's painting so that the
  // rails stay visible.
  parts.PaintSkinned(this, dc, false, 0, 0);
  TmyComponent::WMPaint(dc);
}
