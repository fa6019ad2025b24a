// The plug-in editor base: a VST 2.4 editor whose window is a toolkit frame.
#pragma once

#include <cstdint>

#include "cview.h"
#include "platform/vst2/audioeffect.h"

class AEffGUIEditor : public AEffEditor, public VSTGUI::VSTGUIEditorInterface {
public:
    // Registers the editor with the effect (which sets the effect's has-editor flag).
    explicit AEffGUIEditor(void* effect);
    ~AEffGUIEditor() override;

    bool getRect(ERect** rect) override;
    // Stores the host's parent window; a derived editor builds the frame.
    bool open(void* ptr) override;
    // UI thread. Repaints the frame's changed views, unless there is no frame or the base is
    // inside its own idle processing.
    void idle() override;
    bool setKnobMode(VstInt32 mode) override;
    static VstInt32 getKnobMode() { return knobMode; }

    // UI thread: runs the calling thread's window events and timers, then the editor's idle().
    void hostIdle() override;
    // UI thread: the base's own idle processing (window events), during which idle() does nothing.
    virtual void doIdleStuff();

    // Any thread: a parameter of the effect changed.
    virtual void setParameter(VstInt32 /*index*/, float /*value*/) {}

    // VSTGUIEditorInterface: a control's gesture, passed on to the effect.
    bool beginEdit(std::int32_t index) override;
    bool endEdit(std::int32_t index) override;

    VSTGUI::CFrame* getFrame() const { return frame; }

protected:
    ERect rect{};
    VSTGUI::CFrame* frame = nullptr;
    bool inIdleStuff = false;
    std::uint64_t lastIdle = 0;
    static VstInt32 knobMode;
};
