// Controls and their gestures.
#include "ccontrols.h"

#include <cmath>
#include <cstring>

#include "draw.h"
#include "toolkitprofile.h"

namespace VSTGUI {

namespace {

// Turns pointer events into bounded value changes and draws the result. A gesture runs beginEdit,
// value changes, then endEdit: the frame hears the edit calls with the control's tag, the listener
// hears only changes that moved the value. Changes go through setValue, which stores an atomic and
// marks the view dirty, so drawing reads whatever value is current. The label has no value; it
// hands text between threads through a ring of slots with sequence numbers.
float bounded(float v, float low, float high) {
    if (v > high)
        return high;
    // Negated so that NaN, which fails every comparison, ends up as low instead of passing
    // through.
    if (!(v >= low))
        return low;
    return v;
}

}  // namespace

CControl::CControl(const CRect& size, IControlListener* listener, std::int32_t tag, CBitmap* background)
    : CView(size), listener(listener), tag(tag) {
    if (background)
        setBackground(background);
}

void CControl::setValue(float v) {
    const float next = bounded(v, getMin(), getMax());
    // The exchange compares and stores in one step, so of two threads setting the same new value
    // only one marks the control dirty.
    if (value.exchange(next, std::memory_order_relaxed) != next)
        setDirty();
}

bool CControl::setValueFromUser(float v) {
    const float before = getValue();
    setValue(v);
    // Compares the stored, bounded value: dragging on past the upper end keeps 1.0 at 1.0 and the
    // listener is not called again.
    if (getValue() == before)
        return false;
    if (listener)
        listener->valueChanged(this);
    return true;
}

void CControl::beginEdit() {
    if (CFrame* frame = getFrame())
        frame->beginEdit(tag);
}

void CControl::endEdit() {
    if (CFrame* frame = getFrame())
        frame->endEdit(tag);
}

bool CControl::checkDefaultValue(std::uint32_t modifiers) {
    if (modifiers != kDefaultValueModifier)
        return false;
    // The caller may already have an edit open, as CAnimKnob::onMouseDown does; with this profile
    // setting the frame then gets begin, begin, end, end.
    if constexpr (profile::kDefaultValueNestsEdit)
        beginEdit();
    setValueFromUser(getDefaultValue());
    if constexpr (profile::kDefaultValueNestsEdit)
        endEdit();
    return true;
}

void CControl::onMouseEntered() {
    if (listener)
        listener->MouseOver(this);
}

void CControl::onMouseExited() {
    if (listener)
        listener->MouseLeave(this);
}

CAnimKnob::CAnimKnob(const CRect& size, IControlListener* listener, std::int32_t tag, std::int32_t subPixmaps,
                     CCoord heightOfOneImage, CBitmap* background, const CPoint& offset)
    : CControl(size, listener, tag, background),
      subPixmaps(subPixmaps),
      heightOfOneImage(heightOfOneImage),
      offset(offset) {}

int CAnimKnob::subImage() const {
    if (subPixmaps < 1)
        return 0;
    // With 64 sub-images, 0.5 gives floor(31.5) = 31 and 1.0 gives 63, the last one.
    return static_cast<int>(std::floor(getValue() * static_cast<float>(subPixmaps - 1)));
}

void CAnimKnob::draw(platform::Pixmap& target, const CRect& clip) {
    if (!background)
        return;
    const CPoint source(offset.x, offset.y + subImage() * heightOfOneImage);
    draw::bitmap(target, size, clip, background->pixels(), source);
}

bool CAnimKnob::onMouseDown(const CPoint& where, std::uint32_t modifiers) {
    beginEdit();
    // Setting the default is a complete gesture, so its edit is closed here and not in onMouseUp,
    // and no drag anchor is taken.
    if (checkDefaultValue(modifiers)) {
        endEdit();
        return false;
    }
    anchor = where;
    anchorValue = getValue();
    fine = (modifiers & platform::kModShift) != 0;
    return true;
}

void CAnimKnob::onMouseMoved(const CPoint& where, std::uint32_t modifiers) {
    const bool nowFine = (modifiers & platform::kModShift) != 0;
    // With the old anchor the distance already dragged would be rescaled: 100 pixels worth 0.5
    // would suddenly count as 0.05 and the knob would jump.
    if (nowFine != fine) {
        // Changing the resolution mid-drag continues from where the knob stands.
        fine = nowFine;
        anchor = where;
        anchorValue = getValue();
        return;
    }
    // Measured from the anchor, not the previous event, so rounding does not pile up. y grows
    // downwards, hence the reversed subtraction. From 0.25, 30 pixels right and 10 up give 0.25 +
    // 40 / 200 = 0.45.
    const double pixels = (where.x - anchor.x) + (anchor.y - where.y);
    const double range = fine ? kPixelsPerRange * kFineFactor : kPixelsPerRange;
    setValueFromUser(static_cast<float>(anchorValue + pixels / range));
}

void CAnimKnob::onMouseUp(const CPoint& /*where*/, std::uint32_t /*modifiers*/) { endEdit(); }

bool CAnimKnob::onWheel(const CPoint& /*where*/, float steps, std::uint32_t modifiers) {
    const double step = (modifiers & platform::kModShift) ? kWheelStep / kFineFactor : kWheelStep;
    // Bounded before any edit opens, so a wheel step at the end of the range reports no empty
    // gesture.
    const float next = bounded(static_cast<float>(getValue() + steps * step), getMin(), getMax());
    if (next == getValue())
        return false;
    beginEdit();
    setValueFromUser(next);
    endEdit();
    return true;
}

COnOffButton::COnOffButton(const CRect& size, IControlListener* listener, std::int32_t tag, CBitmap* background,
                           std::int32_t /*style*/)
    : CControl(size, listener, tag, background) {}

void COnOffButton::draw(platform::Pixmap& target, const CRect& clip) {
    if (!background)
        return;
    const CCoord half = isOn() ? background->getHeight() * 0.5 : 0.0;
    draw::bitmap(target, size, clip, background->pixels(), CPoint(0, half));
}

void COnOffButton::toggle() { setValueFromUser(isOn() ? getMin() : getMax()); }

bool COnOffButton::onMouseDown(const CPoint& /*where*/, std::uint32_t /*modifiers*/) {
    beginEdit();
    if constexpr (profile::kSwitchTogglesOnPress) {
        toggle();
        endEdit();
        return false;
    }
    return true;
}

void COnOffButton::onMouseUp(const CPoint& where, std::uint32_t /*modifiers*/) {
    // Releasing outside the button leaves the value alone, but the edit opened by the press must
    // still be closed.
    if (size.pointInside(where))
        toggle();
    endEdit();
}

CTextLabel::CTextLabel(const CRect& size, const char* text, CBitmap* background, std::int32_t /*style*/)
    : CView(size) {
    if (background)
        setBackground(background);
    // Zero-filled and one longer than the copy limit, so strncpy always leaves a terminator.
    char initial[kMaxTextLength + 1] = {};
    if (text)
        std::strncpy(initial, text, kMaxTextLength);
    std::uint64_t words[kWords];
    std::memcpy(words, initial, sizeof words);
    for (int i = 0; i < kWords; ++i)
        slots[0].words[i].store(words[i], std::memory_order_relaxed);
    // The first text counts as ticket 0, complete at 2 * 0 + 2, which matches the initial latest:
    // a reader finds it before any write.
    slots[0].sequence.store(2, std::memory_order_release);
}

bool CTextLabel::tryRead(std::uint64_t ticket, char (&out)[kMaxTextLength + 1]) const {
    const Slot& slot = slots[ticket % kSlots];
    // Ticket 9 shares slot 1 with ticket 1 but completes at 20, not 4, so a reused slot cannot
    // pass for the older text.
    const std::uint64_t complete = 2 * ticket + 2;
    if (slot.sequence.load(std::memory_order_acquire) != complete)
        return false;
    // Acquire loads of the words keep the second look at the sequence after them; a word that a
    // newer writer stored (with release, after its odd sequence number) makes that look see it.
    std::uint64_t words[kWords];
    for (int i = 0; i < kWords; ++i)
        words[i] = slot.words[i].load(std::memory_order_acquire);
    if (slot.sequence.load(std::memory_order_relaxed) != complete)
        return false;
    std::memcpy(out, words, sizeof words);
    out[kMaxTextLength] = 0;
    return true;
}

void CTextLabel::getText(char (&out)[kMaxTextLength + 1]) const {
    // A failed read means the slot was reused, which happens only after a newer text was
    // published, so latest is loaded afresh each time.
    while (!tryRead(latest.load(std::memory_order_acquire), out)) {
    }
}

void CTextLabel::write(const char (&text)[kMaxTextLength + 1]) {
    std::uint64_t ticket = 0;
    Slot* slot = nullptr;
    for (;;) {
        ticket = nextTicket.fetch_add(1, std::memory_order_relaxed) + 1;
        slot = &slots[ticket % kSlots];
        bool free = false;
        if (!slot->busy.compare_exchange_strong(free, true, std::memory_order_acq_rel))
            continue;
        // Checked after the claim: while busy is held no other writer can publish this slot, so
        // the answer stays true. With latest at 3, ticket 11 lands on slot 3, gives it back and
        // moves on to 12.
        if (latest.load(std::memory_order_acquire) % kSlots != ticket % kSlots)
            break;
        slot->busy.store(false, std::memory_order_release);
    }
    slot->sequence.store(2 * ticket + 1, std::memory_order_relaxed);
    std::uint64_t words[kWords];
    std::memcpy(words, text, sizeof words);
    for (int i = 0; i < kWords; ++i)
        slot->words[i].store(words[i], std::memory_order_release);
    slot->sequence.store(2 * ticket + 2, std::memory_order_release);
    std::uint64_t current = latest.load(std::memory_order_relaxed);
    // latest only rises: if ticket 12 is published before 11 gets here, 11 leaves it alone and its
    // text is dropped.
    while (current < ticket &&
           !latest.compare_exchange_weak(current, ticket, std::memory_order_release, std::memory_order_relaxed)) {
    }
    // Held until the text is published, so no writer claims a slot that is about to be the
    // published one.
    slot->busy.store(false, std::memory_order_release);
}

void CTextLabel::setText(const char* text) {
    // The zero fill matters beyond the terminator: the comparison below covers the whole array, so
    // leftover bytes would make equal texts differ.
    char next[kMaxTextLength + 1] = {};
    if (text)
        std::strncpy(next, text, kMaxTextLength);
    // A writer never waits: if another writer keeps the current text out of reach, the new one
    // counts as different, which costs at most one repaint.
    char current[kMaxTextLength + 1];
    for (int attempt = 0; attempt < 4; ++attempt) {
        if (tryRead(latest.load(std::memory_order_acquire), current)) {
            if (std::memcmp(current, next, sizeof next) == 0)
                return;
            break;
        }
    }
    write(next);
    // Marked after the write, so the repaint it causes finds the new text.
    setDirty();
}

void CTextLabel::draw(platform::Pixmap& target, const CRect& clip) {
    if (background) {
        CView::draw(target, clip);
    } else {
        draw::fill(target, size, clip, backColor);
        draw::frame(target, size, clip, frameColor, 1);
    }
    char text[kMaxTextLength + 1];
    // Works on a private copy, so writers can go on while the text is drawn.
    getText(text);
    if (text[0])
        platform::drawText(target, size, draw::intersection(size, clip), text, fontName, fontSize, fontColor,
                           platform::TextAlign::center);
}

}  // namespace VSTGUI
