// Views, the view container and the frame: the window's root view, which renders its views into a
// pixmap and shows it in a native child window.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

#include "backend.h"
#include "cbaseobject.h"
#include "cbitmap.h"

namespace VSTGUI {

class CFrame;
class CViewContainer;

// What a frame reports to the editor that owns it.
class VSTGUIEditorInterface {
public:
    virtual ~VSTGUIEditorInterface() = default;
    virtual bool beginEdit(std::int32_t index) = 0;
    virtual bool endEdit(std::int32_t index) = 0;
};

class CView : public CBaseObject {
public:
    explicit CView(const CRect& size);
    ~CView() override;

    const CRect& getViewSize() const { return size; }

    // UI thread. Takes a reference to the image; null removes it.
    void setBackground(CBitmap* bitmap);
    CBitmap* getBackground() const { return background; }

    // Any thread: the frame repaints views marked dirty on its next idle pass.
    void setDirty(bool state = true) { dirty.store(state, std::memory_order_release); }
    bool isDirty() const { return dirty.load(std::memory_order_acquire); }
    bool takeDirty() { return dirty.exchange(false, std::memory_order_acq_rel); }

    // UI thread. Draws the view's own pixels; `clip` bounds what may change.
    virtual void draw(platform::Pixmap& target, const CRect& clip);

    // UI thread, from the frame's pointer dispatch. onMouseDown returns true to receive the moves
    // and the release of the gesture it starts.
    virtual bool onMouseDown(const CPoint& /*where*/, std::uint32_t /*modifiers*/) { return false; }
    virtual void onMouseMoved(const CPoint& /*where*/, std::uint32_t /*modifiers*/) {}
    virtual void onMouseUp(const CPoint& /*where*/, std::uint32_t /*modifiers*/) {}
    virtual bool onWheel(const CPoint& /*where*/, float /*steps*/, std::uint32_t /*modifiers*/) { return false; }
    virtual void onMouseEntered() {}
    virtual void onMouseExited() {}

    CViewContainer* getParentView() const { return parent; }
    CFrame* getFrame() const;

protected:
    friend class CViewContainer;
    CRect size;
    CBitmap* background = nullptr;
    CViewContainer* parent = nullptr;
    std::atomic<bool> dirty{true};
};

class CViewContainer : public CView {
public:
    explicit CViewContainer(const CRect& size) : CView(size) {}
    ~CViewContainer() override;

    // UI thread. Appends the view (list order is drawing order) and takes over the caller's
    // reference to it. False, and nothing taken, for a null view or one already in a container.
    bool addView(CView* view);
    const std::vector<CView*>& getViews() const { return children; }
    // The last-added view that contains the point, or null.
    CView* getViewAt(const CPoint& where) const;

    void draw(platform::Pixmap& target, const CRect& clip) override;

protected:
    std::vector<CView*> children;
};

class CFrame : public CViewContainer, public platform::WindowClient {
public:
    // With a non-null parent the frame opens its native child window at once; with none it
    // renders without a window.
    CFrame(const CRect& size, void* parent, VSTGUIEditorInterface* editor);
    ~CFrame() override;

    VSTGUIEditorInterface* getEditor() const { return editor; }
    void* getParent() const { return parentWindow; }
    platform::PlatformWindow* getPlatformWindow() const { return window.get(); }

    // UI thread. Repaints only the views marked dirty since the last pass (everything the first
    // time) and presents what changed.
    void idle();
    // UI thread. Repaints everything; the finished frame, for tests and snapshots.
    const platform::Pixmap& render();
    const platform::Pixmap& getPixmap() const { return pixmap; }

    // UI thread. Edit gestures of the frame's controls, passed to the editor; the frame keeps
    // count of those begun and not yet ended.
    bool beginEdit(std::int32_t index);
    bool endEdit(std::int32_t index);

    // UI thread, before the owner lets go of the frame: ends every gesture in progress with its
    // end-edit and drops the pointer capture; from then on the frame takes no pointer events and
    // passes no gesture message on, not even from a gesture that is still on the stack.
    void close();
    bool isClosed() const { return closed; }

    // platform::WindowClient, UI thread.
    void onPointer(const platform::PointerEvent& event) override;
    void onExposed() override;

private:
    void repaint(const CRect& region);
    void present(const CRect& region);
    void setCapture(CView* view);
    void setHover(CView* view);

    void* parentWindow;
    VSTGUIEditorInterface* editor;
    platform::Pixmap pixmap;
    bool painted = false;
    CView* capture = nullptr;
    CView* hover = nullptr;
    std::vector<std::int32_t> openEdits;  // tags of the begin-edits not yet ended, oldest first
    bool closed = false;
    std::unique_ptr<platform::PlatformWindow> window;
};

}  // namespace VSTGUI
