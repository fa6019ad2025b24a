# Shared build settings of the project's own targets.

# Warnings as errors on our own code only.
function(vorpelix_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic -Werror)
endfunction()

# The two deliverable profiles: Vorpelix (Linux and macOS) and Vorpelix_x64 (Windows).
set(VORPELIX_PROFILES Vorpelix Vorpelix_x64)

function(vorpelix_profile_definitions target profile)
  if(profile STREQUAL "Vorpelix_x64")
    target_compile_definitions(${target} PUBLIC VORPELIX_PROFILE_X64=1)
  elseif(NOT profile STREQUAL "Vorpelix")
    message(FATAL_ERROR "unknown profile ${profile}")
  endif()
endfunction()
