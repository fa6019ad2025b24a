// What differs between the two deliverables; the build chooses one profile.
#pragma once

#include <cstdint>

#if defined(VORPELIX_PROFILE_X64)
constexpr std::int32_t kVendorVersion = 1005;
constexpr std::int32_t kTailSize = 0;
// The Windows deliverable reads the "Gate" switch at every sample instead of once per call.
constexpr bool kGatePerSample = true;
#else
constexpr std::int32_t kVendorVersion = 1006;
constexpr std::int32_t kTailSize = 1;
constexpr bool kGatePerSample = false;
#endif
