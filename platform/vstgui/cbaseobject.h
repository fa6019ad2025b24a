// Reference counting and messages shared by every object of the toolkit.
#pragma once

#include <atomic>
#include <cstdint>

namespace VSTGUI {

using CMessageResult = std::int32_t;
enum : CMessageResult { kMessageUnknown = 0, kMessageNotified = 1 };

// Starts with one reference, owned by whoever created it; the last forget() deletes it. Any
// thread may remember and forget.
class CBaseObject {
public:
    CBaseObject() = default;
    virtual ~CBaseObject() = default;
    CBaseObject(const CBaseObject&) = delete;
    CBaseObject& operator=(const CBaseObject&) = delete;

    void remember() { references.fetch_add(1, std::memory_order_relaxed); }
    void forget() {
        if (references.fetch_sub(1, std::memory_order_acq_rel) == 1)
            delete this;
    }
    std::int32_t getNbReference() const { return references.load(std::memory_order_relaxed); }

    // Messages are told apart by the address of their text, never by its contents.
    virtual CMessageResult notify(CBaseObject* /*sender*/, const char* /*message*/) { return kMessageUnknown; }

private:
    std::atomic<std::int32_t> references{1};
};

// Points `field` at `next`, holding a reference to it and giving up the one to the old object.
template <typename T>
void replaceReference(T*& field, T* next) {
    if (next)
        next->remember();
    if (field)
        field->forget();
    field = next;
}

// An image of the deliverable, named by its integer id.
class CResourceDescription {
public:
    explicit CResourceDescription(int id) : resourceId(id) {}
    int id() const { return resourceId; }

private:
    int resourceId;
};

}  // namespace VSTGUI
