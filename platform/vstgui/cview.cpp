// Views, containers and the frame's painting and pointer dispatch.
#include "cview.h"

#include <algorithm>
#include <iterator>

#include "draw.h"

namespace VSTGUI {

// Builds the view tree and runs the frame at its root, which owns the pixmap the views are painted
// into and routes pointer events to them. Painting starts from per-view dirty flags: the idle pass
// takes a flag, clears that region, redraws whatever crosses it and shows the result in the
// window, if there is one. Pointer events go to the captured view while a gesture runs, otherwise
// to the topmost child under the pointer. Closing ends the open edits and drops capture and hover,
// and later events and edit calls return early.
CView::CView(const CRect& size) : size(size) {}

CView::~CView() {
    if (background)
        background->forget();
}

void CView::setBackground(CBitmap* bitmap) {
    replaceReference(background, bitmap);
    setDirty();
}

void CView::draw(platform::Pixmap& target, const CRect& clip) {
    if (background)
        draw::bitmap(target, size, clip, background->pixels(), CPoint(0, 0));
}

CFrame* CView::getFrame() const {
    const CView* view = this;
    while (view->parent)
        view = view->parent;
    // Null when the topmost ancestor is not a frame, as for a view that has not been added to one
    // yet.
    return dynamic_cast<CFrame*>(const_cast<CView*>(view));
}

CViewContainer::~CViewContainer() {
    for (CView* view : children)
        view->forget();
}

bool CViewContainer::addView(CView* view) {
    if (!view || view->parent)
        return false;
    // The parent is set only after the append, so if the vector throws, the view still counts as
    // free.
    children.push_back(view);
    view->parent = this;
    view->setDirty();
    return true;
}

CView* CViewContainer::getViewAt(const CPoint& where) const {
    // Searched backwards because later children are painted over earlier ones. Only direct
    // children are tested, so a nested container is returned itself.
    for (auto it = children.rbegin(); it != children.rend(); ++it)
        if ((*it)->getViewSize().pointInside(where))
            return *it;
    return nullptr;
}

void CViewContainer::draw(platform::Pixmap& target, const CRect& clip) {
    CView::draw(target, clip);
    for (CView* view : children)
        if (!draw::intersection(view->getViewSize(), clip).isEmpty())
            view->draw(target, clip);
}

CFrame::CFrame(const CRect& size, void* parent, VSTGUIEditorInterface* editor)
    : CViewContainer(size), parentWindow(parent), editor(editor) {
    const int width = static_cast<int>(size.getWidth());
    const int height = static_cast<int>(size.getHeight());
    pixmap.resize(width, height);
    // The window receives this frame as its client, so the pixmap already has its size by then.
    if (parent)
        window = platform::createWindow(parent, width, height, this);
}

CFrame::~CFrame() {
    // No event may reach a frame that is going.
    window.reset();
    setCapture(nullptr);
    // Done while the children still exist, because dropping the hover calls onMouseExited on the
    // view; the base destructor releases the children afterwards.
    setHover(nullptr);
}

void CFrame::repaint(const CRect& region) {
    const CRect clip = draw::intersection(region, CRect(0, 0, pixmap.width, pixmap.height));
    if (clip.isEmpty())
        return;
    const draw::PixelRect area = draw::pixelsOf(clip, pixmap);
    // Drawing blends over what is there, so the area is zeroed first; otherwise translucent pixels
    // would grow denser with each repaint. The whole tree is then drawn within the clip, which
    // restores views overlapping the region.
    for (int y = area.top; y < area.bottom; ++y)
        for (int x = area.left; x < area.right; ++x)
            pixmap.row(y)[x] = 0;
    draw(pixmap, clip);
}

void CFrame::present(const CRect& region) {
    if (window && !region.isEmpty())
        window->present(pixmap, region);
}

void CFrame::idle() {
    const CRect whole(0, 0, pixmap.width, pixmap.height);
    if (takeDirty() || !painted) {
        // A full repaint covers the children too, so their flags are taken as well. Taking them
        // before drawing means a setDirty that arrives from another thread meanwhile is kept for
        // the next pass.
        for (CView* view : children)
            view->takeDirty();
        painted = true;
        repaint(whole);
        present(whole);
        return;
    }
    for (CView* view : children) {
        if (!view->takeDirty())
            continue;
        repaint(view->getViewSize());
        present(draw::intersection(view->getViewSize(), whole));
    }
}

const platform::Pixmap& CFrame::render() {
    // Leaves the dirty flags and `painted` alone, so the next idle pass still paints and presents
    // as it would have.
    repaint(CRect(0, 0, pixmap.width, pixmap.height));
    return pixmap;
}

void CFrame::onExposed() {
    // Before the first paint there is nothing to show, so the first exposure runs a full pass;
    // later ones present the existing pixmap again.
    if (!painted) {
        idle();
        return;
    }
    present(CRect(0, 0, pixmap.width, pixmap.height));
}

bool CFrame::beginEdit(std::int32_t index) {
    if (closed)
        return false;
    // Recorded before the editor is called, so that a close made from inside that call also ends
    // this edit.
    openEdits.push_back(index);
    return editor ? editor->beginEdit(index) : false;
}

bool CFrame::endEdit(std::int32_t index) {
    if (closed)
        return false;
    const auto begun = std::find(openEdits.rbegin(), openEdits.rend(), index);
    // Removes the newest matching begin: with {3, 5, 3}, ending 3 leaves {3, 5}. The base() of a
    // reverse iterator points one element further on, hence the std::next. An end without a
    // recorded begin is still passed to the editor.
    if (begun != openEdits.rend())
        openEdits.erase(std::next(begun).base());
    return editor ? editor->endEdit(index) : false;
}

void CFrame::close() {
    if (closed)
        return;
    // Closed first: the host may answer an end-edit with anything, another close included.
    closed = true;
    std::vector<std::int32_t> ending;
    ending.swap(openEdits);
    // Newest first, so nested edits close from the inside out: {3, 5} ends 5, then 3.
    for (auto it = ending.rbegin(); it != ending.rend(); ++it)
        if (editor)
            editor->endEdit(*it);
    setCapture(nullptr);
    setHover(nullptr);
}

void CFrame::setCapture(CView* view) { replaceReference(capture, view); }

void CFrame::setHover(CView* view) {
    if (view == hover)
        return;
    // The new view is referenced and stored before either callback runs, so a callback that
    // changes the hover again finds consistent state. The old view is forgotten only after its
    // exit call.
    if (view)
        view->remember();
    CView* old = hover;
    hover = view;
    if (old) {
        old->onMouseExited();
        old->forget();
    }
    if (view)
        view->onMouseEntered();
}

void CFrame::onPointer(const platform::PointerEvent& event) {
    using Type = platform::PointerEvent::Type;
    if (closed)
        return;
    // An editor may close the window from a host callback made during the dispatch.
    remember();
    switch (event.type) {
    case Type::down:
        if (event.button == 1 && !capture) {
            if (CView* view = getViewAt(event.where)) {
                view->remember();
                // The handler may have closed the frame, which already dropped the capture;
                // setting it now would bring it back on a closed frame.
                if (view->onMouseDown(event.where, event.modifiers) && !closed)
                    setCapture(view);
                view->forget();
            }
        }
        break;
    case Type::move:
        if (capture) {
            // During a capture, a move without the low button bit is discarded, and the hover
            // stays as it was.
            if (event.buttons & 1u)
                capture->onMouseMoved(event.where, event.modifiers);
        } else {
            setHover(getViewAt(event.where));
        }
        break;
    case Type::up:
        if (event.button == 1 && capture) {
            CView* view = capture;
            view->remember();
            // Capture ends before the release is delivered, so the handler runs with none set; the
            // extra reference keeps the view valid until it returns.
            setCapture(nullptr);
            view->onMouseUp(event.where, event.modifiers);
            view->forget();
        }
        break;
    case Type::wheel:
        if (!capture)
            if (CView* view = getViewAt(event.where))
                view->onWheel(event.where, event.wheelDelta, event.modifiers);
        break;
    case Type::leave:
        if (!capture)
            setHover(nullptr);
        break;
    }
    // May drop the last reference and destroy the frame, so no member may be touched after it.
    forget();
}

}  // namespace VSTGUI
