// The editor as the toolkit renders it without a window: an effect of this test's profile in the
// test process, with the given parameter values, its frame rendered into a pixmap.
#pragma once

#include <array>
#include <cstdint>

#include "ADEditor.h"
#include "Plugins.h"
#include "ScalderEdit.h"
#include "XSession.h"

namespace vorpelix::test {

#if defined(VORPELIX_PROFILE_X64)
inline const Profile& kThisProfile = kVorpelixX64;
#else
inline const Profile& kThisProfile = kVorpelix;
#endif

using ParameterValues = std::array<float, 8>;

// A fresh effect's values (program "Init").
constexpr ParameterValues kInitValues = {0.0f, 0.25f, 0.5f, 0.5f, 0.0f, 1.0f, 1.0f, 0.0f};

inline Picture headlessEditor(const ParameterValues& values) {
    ScalderEdit effect([](AEffect*, VstInt32 opcode, VstInt32, VstIntPtr, void*, float) -> VstIntPtr {
        return opcode == audioMasterVersion ? 2400 : 0;
    });
    AEffect* e = effect.getAeffect();
    e->dispatcher(e, effSetSampleRate, 0, 0, nullptr, 44100.0f);  // as the bundled host starts it
    for (int i = 0; i < 8; ++i)
        e->setParameter(e, i, values[static_cast<std::size_t>(i)]);
    // The window backend without windows takes any parent for one.
    e->dispatcher(e, effEditOpen, 0, 0, reinterpret_cast<void*>(std::uintptr_t{0x4000}), 0.0f);
    const auto& pixmap = static_cast<AEffGUIEditor*>(effect.getEditor())->getFrame()->render();
    Picture p;
    p.width = pixmap.width;
    p.height = pixmap.height;
    for (std::uint32_t argb : pixmap.pixels)
        p.pixels.push_back(argb & 0xffffff);
    e->dispatcher(e, effEditClose, 0, 0, nullptr, 0.0f);
    return p;
}

}  // namespace vorpelix::test
