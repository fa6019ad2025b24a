// The plug-in's editor: its four images, its redraw timer, and the window of five knobs, five
// value labels and three switches that shows and changes the effect's parameters.
#pragma once

#include <atomic>

#include "Parameters.h"
#include "platform/vstgui/vstgui.h"

struct ADEditorProbe;

enum : int {
    kBitmapBackground = 128,
    kBitmapSwitch = 129,
    kBitmapBlank = 130,
    kBitmapKnob = 131,
};

class ADEditor : public AEffGUIEditor, public VSTGUI::IControlListener, public VSTGUI::CBaseObject {
public:
    // `effect` is the owning effect, which deletes the editor.
    explicit ADEditor(void* effect);
    ~ADEditor() override;

    // UI thread. Builds the window inside the host's parent window `ptr`; false, with nothing
    // left behind, when no native window results (no parent, or one that is no window).
    bool open(void* ptr) override;
    // UI thread. Ends the gestures in progress, then takes the window down.
    void close() override;
    // The host's idle does nothing: the redraw timer drives all repainting.
    void idle() override;

    // Any thread, the host's audio thread included: shows a parameter's new value.
    void setParameter(VstInt32 index, float value) override;

    // UI thread, from the controls.
    void valueChanged(VSTGUI::CControl* control) override;
    void MouseOver(VSTGUI::CControl* control) override;
    void MouseLeave(VSTGUI::CControl* control) override;

    // The redraw timer's ticks.
    VSTGUI::CMessageResult notify(VSTGUI::CBaseObject* sender, const char* message) override;
    // UI thread: one redraw pass.
    virtual void MyIdle();

private:
    friend struct ADEditorProbe;

    // The label text of a knob parameter: the effect's display text, with " %" for the gains and
    // the dry path, cut to the buffer.
    void labelText(VstInt32 index, char (&text)[32]);
    // Clears windowOpen, waits for parameter updates already under way, ends the gestures in
    // progress and releases the frame.
    void releaseWindow();
    // Releases the images and the timer.
    void releaseResources();

    VSTGUI::CBitmap* backgroundBitmap = nullptr;
    VSTGUI::CBitmap* switchBitmap = nullptr;
    VSTGUI::CBitmap* blankBitmap = nullptr;
    VSTGUI::CBitmap* knobBitmap = nullptr;
    VSTGUI::CVSTGUITimer* redrawTimer = nullptr;

    // setParameter may run on any thread while open and close run on the UI thread. An update
    // first counts itself in `updatesInFlight`, then reads `windowOpen`, and touches views only
    // when it is set; close clears `windowOpen` and then waits until no update is counted before
    // it releases the views. Both sides use sequentially consistent order, so either the update
    // sees the window closed or close sees the update and waits for it. The update itself never
    // waits (the audio thread may run it); close waits at most for one update's fixed work.
    // open stores every view pointer before it sets `windowOpen`.
    std::atomic<bool> windowOpen{false};
    std::atomic<int> updatesInFlight{0};

    VSTGUI::CTextLabel* labels[kNumParams] = {};
    VSTGUI::CControl* controls[kNumParams] = {};
};
