# Shared build settings of the project's own targets.

# Warnings as errors on our own code only.
function(vorpelix_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic -Werror)
endfunction()

# The two deliverable profiles: Vorpelix (Linux and macOS) and Vorpelix_x64 (Windows). The Linux
# build makes both, for the tests; the Windows cross build only its own.
if(VORPELIX_WINDOWS)
  set(VORPELIX_PROFILES Vorpelix_x64)
else()
  set(VORPELIX_PROFILES Vorpelix Vorpelix_x64)
endif()

function(vorpelix_profile_definitions target profile)
  if(profile STREQUAL "Vorpelix_x64")
    target_compile_definitions(${target} PUBLIC VORPELIX_PROFILE_X64=1)
  elseif(NOT profile STREQUAL "Vorpelix")
    message(FATAL_ERROR "unknown profile ${profile}")
  endif()
endfunction()

# The Windows resources (images, version record, manifest) compiled into a target.
set(VORPELIX_IMAGE_DIR ${PROJECT_SOURCE_DIR}/resources CACHE PATH
  "Folder of the editor images bmp00128.png to bmp00131.png")

function(vorpelix_windows_resources target)
  set(script ${PROJECT_SOURCE_DIR}/resources/Vorpelix.rc)
  set(depends ${PROJECT_SOURCE_DIR}/resources/Vorpelix.manifest)
  foreach(id 128 129 130 131)
    list(APPEND depends ${VORPELIX_IMAGE_DIR}/bmp00${id}.png)
  endforeach()
  target_sources(${target} PRIVATE ${script})
  set_source_files_properties(${script} PROPERTIES OBJECT_DEPENDS "${depends}")
  target_include_directories(${target} PRIVATE
    $<$<COMPILE_LANGUAGE:RC>:${VORPELIX_IMAGE_DIR};${PROJECT_SOURCE_DIR}/resources>)
endfunction()
