// The gestures in which the toolkits of the two deliverables differ; the build picks the profile.
#pragma once

namespace VSTGUI::profile {

#if defined(VORPELIX_PROFILE_X64)
// The Windows toolkit toggles a switch on the press, and its default-value press on a knob frames
// its own edit inside the knob's.
inline constexpr bool kSwitchTogglesOnPress = true;
inline constexpr bool kDefaultValueNestsEdit = true;
#else
inline constexpr bool kSwitchTogglesOnPress = false;
inline constexpr bool kDefaultValueNestsEdit = false;
#endif

}  // namespace VSTGUI::profile
