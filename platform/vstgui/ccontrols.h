// Controls: the control base with its value and edit gestures, the film-strip knob, the on/off
// switch, and the text label.
#pragma once

#include <atomic>
#include <cstdint>

#include "cview.h"

namespace VSTGUI {

class CControl;

// Receives what the user does to a control. UI thread.
class IControlListener {
public:
    virtual ~IControlListener() = default;
    // The user gave the control a new value.
    virtual void valueChanged(CControl* control) = 0;
    // The pointer entered or left the control with no button held.
    virtual void MouseOver(CControl* /*control*/) {}
    virtual void MouseLeave(CControl* /*control*/) {}
};

class CControl : public CView {
public:
    // Control on Linux and Windows (Command on macOS), with no other modifier.
    static constexpr std::uint32_t kDefaultValueModifier = platform::kModControl;

    CControl(const CRect& size, IControlListener* listener, std::int32_t tag, CBitmap* background);

    // Any thread. Bounds the value to 0..1 (NaN to 0) and marks the control dirty when it
    // changed; tells no listener.
    virtual void setValue(float value);
    float getValue() const { return value.load(std::memory_order_relaxed); }
    float getMin() const { return 0.0f; }
    float getMax() const { return 1.0f; }

    virtual void setDefaultValue(float v) { defaultValue = v; }
    float getDefaultValue() const { return defaultValue; }
    std::int32_t getTag() const { return tag; }
    IControlListener* getListener() const { return listener; }

    // UI thread: the start and end of a gesture, reported through the frame.
    void beginEdit();
    void endEdit();
    // UI thread. With exactly kDefaultValueModifier held, gives the control its default value and
    // reports it when that changed it; true when the modifier was held.
    virtual bool checkDefaultValue(std::uint32_t modifiers);

    void onMouseEntered() override;
    void onMouseExited() override;

protected:
    // Sets the value from a user action and tells the listener when it changed.
    bool setValueFromUser(float v);

    IControlListener* listener;
    std::int32_t tag;
    std::atomic<float> value{0.0f};
    float defaultValue = 0.5f;
};

// Shows sub-image floor(value * (subPixmaps - 1)) of a vertical strip. A drag is linear whatever
// the host's knob mode: each pixel up or right adds 1/200 of the range (1/2000 with Shift held);
// a wheel step adds 1/100 (1/1000 with Shift).
class CAnimKnob : public CControl {
public:
    static constexpr double kPixelsPerRange = 200.0;
    static constexpr double kFineFactor = 10.0;
    static constexpr double kWheelStep = 0.01;

    CAnimKnob(const CRect& size, IControlListener* listener, std::int32_t tag, std::int32_t subPixmaps,
              CCoord heightOfOneImage, CBitmap* background, const CPoint& offset);

    int subImage() const;

    void draw(platform::Pixmap& target, const CRect& clip) override;
    bool onMouseDown(const CPoint& where, std::uint32_t modifiers) override;
    void onMouseMoved(const CPoint& where, std::uint32_t modifiers) override;
    void onMouseUp(const CPoint& where, std::uint32_t modifiers) override;
    bool onWheel(const CPoint& where, float steps, std::uint32_t modifiers) override;

private:
    std::int32_t subPixmaps;
    CCoord heightOfOneImage;
    CPoint offset;
    CPoint anchor;
    float anchorValue = 0.0f;
    bool fine = false;
};

// Shows the upper half of its image unless its value is 1.0, then the lower half. A click sets
// 1.0 to 0.0 and any other value to 1.0.
class COnOffButton : public CControl {
public:
    COnOffButton(const CRect& size, IControlListener* listener, std::int32_t tag, CBitmap* background,
                 std::int32_t style = 0);

    bool isOn() const { return getValue() == getMax(); }

    void draw(platform::Pixmap& target, const CRect& clip) override;
    bool onMouseDown(const CPoint& where, std::uint32_t modifiers) override;
    void onMouseUp(const CPoint& where, std::uint32_t modifiers) override;

private:
    void toggle();
};

// One line of text. Without a background image it fills its rectangle with the back colour and
// frames it with a 1 pixel line; the text is centred.
class CTextLabel : public CView {
public:
    // Texts longer than this are cut.
    static constexpr std::size_t kMaxTextLength = 31;

    CTextLabel(const CRect& size, const char* text = nullptr, CBitmap* background = nullptr,
               std::int32_t style = 0);

    // Any thread. Copies the text; marks the label dirty only when the text differs.
    void setText(const char* text);
    // Any thread. The text as one whole, never half of an old and half of a new one.
    void getText(char (&out)[kMaxTextLength + 1]) const;

    void draw(platform::Pixmap& target, const CRect& clip) override;

    const char* fontName = "Arial";
    double fontSize = 12.0;
    CColor fontColor = kWhiteCColor;
    CColor backColor = kBlackCColor;
    CColor frameColor = kBlackCColor;

private:
    // The text is published whole through a small ring of slots, each guarded by a sequence
    // number, so that writers on any thread (the host's audio thread included) never wait for
    // one another and the drawing thread never reads a half-written text. A writer takes the
    // next ticket and claims the slot ticket % kSlots for itself alone; when another writer
    // still holds that slot, or it holds the published text, the writer takes another ticket.
    // It fills the slot between an odd and an even sequence number and then raises `latest` to
    // its ticket unless a newer text is already there. A reader takes `latest`, copies that
    // slot and keeps the copy only if the slot held exactly that ticket, complete, before and
    // after the copy; otherwise it starts over with the newer `latest`.
    static constexpr int kSlots = 8;
    static constexpr int kWords = (kMaxTextLength + 1) / 8;
    struct Slot {
        std::atomic<bool> busy{false};
        std::atomic<std::uint64_t> sequence{0};
        std::atomic<std::uint64_t> words[kWords];
    };
    bool tryRead(std::uint64_t ticket, char (&out)[kMaxTextLength + 1]) const;
    void write(const char (&text)[kMaxTextLength + 1]);

    Slot slots[kSlots];
    std::atomic<std::uint64_t> nextTicket{0};
    std::atomic<std::uint64_t> latest{0};
};

}  // namespace VSTGUI
