// Images by resource id, decoded once per module while any bitmap holds them.
#include "cbitmap.h"

#include <iterator>
#include <map>
#include <mutex>

namespace VSTGUI {

namespace {

// The decoded images of the module by id. An entry only watches its pixels: the last bitmap to
// let go frees them, and what is left of the entry (a few words) goes with the next lookup or
// with the module itself, so an unloaded module leaves nothing behind.
class SharedImages {
public:
    std::shared_ptr<const platform::Pixmap> get(int id) {
        // Decoding under the lock keeps it to once per id while the pixels are held, however many
        // threads create editors at once; decoding calls nothing of the host's.
        std::lock_guard guard(lock);
        // A bitmap may let go of its pixels at any moment without the lock: what counts is
        // whether they can still be taken.
        if (auto found = entries.find(id); found != entries.end())
            if (auto held = found->second.lock())
                return held;
        for (auto it = entries.begin(); it != entries.end();)
            it = it->second.expired() ? entries.erase(it) : std::next(it);
        auto decoded = std::make_shared<platform::Pixmap>();
        if (!platform::loadImageResource(id, *decoded))
            decoded->resize(0, 0);
        entries.emplace(id, decoded);
        return decoded;
    }

private:
    std::mutex lock;
    std::map<int, std::weak_ptr<const platform::Pixmap>> entries;
};

SharedImages sharedImages;

}  // namespace

CBitmap::CBitmap(const CResourceDescription& description) : image(sharedImages.get(description.id())) {}

}  // namespace VSTGUI
