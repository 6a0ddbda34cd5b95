# When a folder's file list changes, drop the target's autogen stamp so moc
# runs again: with Ninja, CMake's autogen step only watches the files it saw
# last time, and a new file's "#include \"x.moc\"" would otherwise fail.
function(kestrine_refresh_autogen name sources)
  string(SHA1 hash "${sources}")
  set(hash_file "${CMAKE_CURRENT_BINARY_DIR}/${name}_sources.sha1")
  set(old "")
  if(EXISTS "${hash_file}")
    file(READ "${hash_file}" old)
  endif()
  if(NOT old STREQUAL hash)
    file(REMOVE "${CMAKE_CURRENT_BINARY_DIR}/${name}_autogen/timestamp")
    file(WRITE "${hash_file}" "${hash}")
  endif()
endfunction()

# kestrine_library(<folder> [LINKS <targets>...])
# One static library per source folder; its links name the subsystems it may use.
# Every .cpp and .h of the folder (not of sub-folders) belongs to it.
function(kestrine_library folder)
  cmake_parse_arguments(ARG "" "" "LINKS" ${ARGN})
  string(REPLACE "/" "_" name "kestrine_${folder}")
  file(GLOB sources CONFIGURE_DEPENDS
       "${CMAKE_CURRENT_SOURCE_DIR}/*.cpp" "${CMAKE_CURRENT_SOURCE_DIR}/*.h")
  add_library(${name} STATIC ${sources})
  kestrine_refresh_autogen(${name} "${sources}")
  target_include_directories(${name} PUBLIC "${PROJECT_SOURCE_DIR}/src")
  target_link_libraries(${name} PUBLIC ${ARG_LINKS})
endfunction()

# kestrine_test(<folder> [GUI] [PARTS <n>] [LINKS <targets>...])
# One test executable per source folder: every .cpp under tests/<folder>.
# With PARTS, ctest runs its test classes as n tests <folder>-1of<n>, ...,
# so that a long suite shares out over the cores and a rerun repeats a part.
function(kestrine_test folder)
  cmake_parse_arguments(ARG "GUI" "PARTS" "LINKS" ${ARGN})
  string(REPLACE "/" "_" name "tst_${folder}")
  file(GLOB sources CONFIGURE_DEPENDS
       "${CMAKE_CURRENT_SOURCE_DIR}/${folder}/*.cpp" "${CMAKE_CURRENT_SOURCE_DIR}/${folder}/*.h")
  add_executable(${name} ${sources})
  kestrine_refresh_autogen(${name} "${sources}")
  # main() lives in the support library and learns there whether to make a QApplication.
  set(support kestrine_test_support)
  if(ARG_GUI)
    set(support kestrine_test_support_gui)
  endif()
  target_link_libraries(${name} PRIVATE ${support} ${ARG_LINKS})
  target_compile_options(${name} PRIVATE ${KESTRINE_TEST_CODE_OPTIONS})
  set_target_properties(${name} PROPERTIES KESTRINE_TEST_CODE ON)
  set(command $<TARGET_FILE:${name}>)
  if(ARG_GUI)
    target_compile_definitions(${name} PRIVATE KESTRINE_TEST_GUI=1)
    # Each GUI test executable gets a display of its own (see the script).
    set(command "${PROJECT_SOURCE_DIR}/scripts/with-own-display" ${command})
  endif()
  if(ARG_PARTS)
    foreach(part RANGE 1 ${ARG_PARTS})
      add_test(NAME ${folder}-${part}of${ARG_PARTS} COMMAND ${command} -part ${part}/${ARG_PARTS})
      set_tests_properties(${folder}-${part}of${ARG_PARTS} PROPERTIES TIMEOUT 900)
    endforeach()
  else()
    add_test(NAME ${folder} COMMAND ${command})
    set_tests_properties(${folder} PROPERTIES TIMEOUT 900)
  endif()
endfunction()

# Build speed. Each target compiles its sources in unity batches, and every
# target that links Qt Widgets reuses one precompiled header of the Qt and
# standard headers (cmake/pch). Turn either off for quick incremental work in
# one folder: -DKESTRINE_UNITY_BUILD=OFF, -DKESTRINE_PRECOMPILED_HEADER=OFF.
option(KESTRINE_UNITY_BUILD "Compile each target's sources in unity batches" ON)
set(KESTRINE_UNITY_BATCH_SIZE 8 CACHE STRING "Source files per unity batch")
if(KESTRINE_UNITY_BUILD)
  # GCC reports a type from an anonymous namespace inside a type with linkage
  # only when the pair is not in the main file. In a unity batch no .cpp is
  # the main file, so every report would be about a file's own types; the
  # check still runs with unity builds off.
  add_compile_options(-Wno-subobject-linkage)
endif()
option(KESTRINE_PRECOMPILED_HEADER "Reuse one precompiled header of Qt and standard headers" ON)

# moc reads every header it can reach through a target's include path to
# learn its macros and types, one to three seconds of CPU for each of some 280
# files in each build, nearly all of it in Qt's headers. moc is given only the
# include paths of this project, so it still learns our own types; Qt's it
# knows without their headers. Its output loses only the includes that Qt's
# headers ask for on behalf of Qt's own classes (Q_MOC_INCLUDE).
option(KESTRINE_MOC_OWN_HEADERS "Run moc with this project's include paths only" ON)
if(KESTRINE_MOC_OWN_HEADERS)
  set(KESTRINE_MOC "${CMAKE_BINARY_DIR}/moc-own-headers")
  file(GENERATE OUTPUT "${KESTRINE_MOC}"
       CONTENT "#!/bin/bash
args=()
for a in \"$@\"; do
  case $a in
    -I\"${PROJECT_SOURCE_DIR}\"|-I\"${PROJECT_SOURCE_DIR}\"/*|-I\"${PROJECT_BINARY_DIR}\"|-I\"${PROJECT_BINARY_DIR}\"/*) args+=(\"$a\") ;;
    -I*) ;;
    *) args+=(\"$a\") ;;
  esac
done
exec \"$<TARGET_FILE:Qt6::moc>\" \"\${args[@]}\"
"
       FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
endif()

# A precompiled header target <name>, compiled with <options> on top of the
# build's own. GCC refuses a precompiled header when a macro it was made with
# is missing, so it is made with the macros every Widgets program has; Qt
# Network and QCoro Network lend only their include paths (no QT_NETWORK_LIB).
function(_kestrine_pch_target name)
  add_library(${name} STATIC "${PROJECT_SOURCE_DIR}/cmake/pch/Precompiled.cpp")
  target_link_libraries(${name} PRIVATE Qt6::Widgets QCoro6::Core)
  target_include_directories(${name} PRIVATE
    $<TARGET_PROPERTY:Qt6::Network,INTERFACE_INCLUDE_DIRECTORIES>
    $<TARGET_PROPERTY:QCoro6::Network,INTERFACE_INCLUDE_DIRECTORIES>)
  target_compile_options(${name} PRIVATE ${ARGN})
  target_precompile_headers(${name} PRIVATE "${PROJECT_SOURCE_DIR}/cmake/pch/Precompiled.h")
  set_target_properties(${name} PROPERTIES AUTOMOC OFF UNITY_BUILD OFF)
endfunction()

# The sanitizer build compiles the test programs' own code unoptimised: it
# only drives the code under test, which keeps -O1, and -O0 compiles it about
# a third faster. GCC takes a precompiled header only at the optimisation level
# it was made with, so that code gets a header of its own.
set(KESTRINE_TEST_CODE_OPTIONS "")
if(KESTRINE_SANITIZE)
  set(KESTRINE_TEST_CODE_OPTIONS -O0)
endif()

if(KESTRINE_PRECOMPILED_HEADER)
  _kestrine_pch_target(kestrine_pch)
  if(KESTRINE_TEST_CODE_OPTIONS)
    _kestrine_pch_target(kestrine_pch_tests ${KESTRINE_TEST_CODE_OPTIONS})
  endif()
endif()

# Whether <target> links Qt6::Widgets, directly or through our libraries.
function(_kestrine_links_widgets target out)
  set(seen "")
  set(todo ${target})
  set(found FALSE)
  while(todo)
    list(POP_FRONT todo t)
    if(t IN_LIST seen OR NOT TARGET ${t})
      continue()
    endif()
    list(APPEND seen ${t})
    if(t STREQUAL "Qt6::Widgets")
      set(found TRUE)
      break()
    endif()
    get_target_property(imported ${t} IMPORTED)
    if(imported)
      continue()
    endif()
    get_target_property(links ${t} LINK_LIBRARIES)
    get_target_property(ilinks ${t} INTERFACE_LINK_LIBRARIES)
    foreach(l IN LISTS links ilinks)
      if(l AND NOT l MATCHES "NOTFOUND$" AND NOT l MATCHES "^\\$<")
        list(APPEND todo ${l})
      endif()
    endforeach()
  endwhile()
  set(${out} ${found} PARENT_SCOPE)
endfunction()

# Files that can't share a unity batch with some neighbour (the same name in
# two files' anonymous namespaces). Each listing moves a file to the next tier:
# a target's files are batched tier by tier, so a listed file is compiled with
# the other listed files of its target instead. A new clash shows as a
# redefinition in a Unity/unity_*.cxx: list the file named in the first error.
set(KESTRINE_UNITY_APART
  tests/viewer/tracks/tst_LinkageTrack.cpp
  tests/viewer/map/ContactReadoutTest.cpp
  tests/window/tst_RegionAxisBar.cpp
  tests/viewer/tracks/tst_LinkageTrack.cpp
  tests/viewer/map/ContactReadoutTest.cpp
  tests/window/tst_MainWindowHelpers.cpp
  tests/viewer/tracks/tst_CytobandTrackArea.cpp
  tests/viewer/model/tst_TileFetching.cpp
  tests/viewer/map/ContactMapOverlaysTest.cpp
  tests/genomewide/views/tst_LatePoiReplies.cpp
  tests/dashboard/tst_VariantTableView.cpp
  tests/window/tst_RegionAxisBar.cpp
  tests/window/tst_MainWindowHelpers.cpp
  tests/viewer/map/ContactStatisticsTest.cpp
  tests/curation/views/tst_SubmitCommunityAnnotationModal.cpp
  tests/window/tst_RegionActionButtons.cpp
  tests/window/tst_HybridOverlaySliderView.cpp
  tests/viewer/tracks/tst_LinkageTrack.cpp
  tests/viewer/model/tst_TileFetching.cpp
  tests/viewer/map/ContactReadoutTest.cpp
  tests/genomewide/views/tst_LatePoiReplies.cpp
  tests/curation/views/tst_EditorPanelView.cpp
  tests/app/tst_BirdLoadingView.cpp
  tests/viewer/tracks/tst_CytobandTrackArea.cpp
  tests/viewer/model/tst_Resolution.cpp
  tests/viewer/map/ContactMapOverlaysTest.cpp
  tests/signin/tst_ProfileEditSheet.cpp
  tests/reports/views/tst_ReportRow.cpp
  tests/genomewide/views/tst_KestrineLinkageMapView.cpp
  tests/dashboard/tst_VariantTableView.cpp
  tests/dashboard/tst_SampleSidebarView.cpp
  tests/app/tst_AppState.cpp
  src/samples/views/ShareSampleSheet.cpp
  src/curation/views/EditorPanelView.cpp
  src/assistant/views/TypingIndicatorBubble.cpp
  tests/viewer/tracks/tst_ChipTrackArea.cpp
  tests/viewer/model/tst_Reads.cpp
  tests/viewer/map/ContactMapLayoutTest.cpp
  src/app/HelpSheet.cpp
  tests/ui/tst_HoverableTextButton.cpp
  tests/reports/tst_reportsapi.cpp
  tests/dataservice/tst_sidecarmanager.cpp
  src/viewer/model/TrackData.cpp
  tests/cloud/tst_keychainsession.cpp
  src/ui/EmptyStateView.cpp
  src/dataservice/SidecarManager.cpp
  tests/backend/DemoReads.cpp
)

# Applies the unity batches and the shared precompiled header to every C++
# library and program defined under <dir>.
function(kestrine_speed_up_targets dir)
  get_property(targets DIRECTORY "${dir}" PROPERTY BUILDSYSTEM_TARGETS)
  foreach(t IN LISTS targets)
    get_target_property(type ${t} TYPE)
    if(NOT type MATCHES "^(STATIC_LIBRARY|EXECUTABLE|OBJECT_LIBRARY)$" OR t MATCHES "^kestrine_pch")
      continue()
    endif()
    if(KESTRINE_UNITY_BUILD)
      set_target_properties(${t} PROPERTIES UNITY_BUILD ON UNITY_BUILD_MODE GROUP)
      get_target_property(sources ${t} SOURCES)
      get_target_property(source_dir ${t} SOURCE_DIR)
      foreach(src IN LISTS sources)
        if(NOT src MATCHES "\\.cpp$")
          continue()
        endif()
        cmake_path(ABSOLUTE_PATH src BASE_DIRECTORY "${source_dir}" NORMALIZE OUTPUT_VARIABLE abs)
        cmake_path(RELATIVE_PATH abs BASE_DIRECTORY "${PROJECT_SOURCE_DIR}" OUTPUT_VARIABLE rel)
        set(tier 0)
        foreach(apart IN LISTS KESTRINE_UNITY_APART)
          if(apart STREQUAL rel)
            math(EXPR tier "${tier} + 1")
          endif()
        endforeach()
        list(LENGTH filled_${tier} n)
        math(EXPR batch "${n} / ${KESTRINE_UNITY_BATCH_SIZE}")
        list(APPEND filled_${tier} ${rel})
        set_source_files_properties(${src} TARGET_DIRECTORY ${t} PROPERTIES UNITY_GROUP "tier${tier}_${batch}")
      endforeach()
      foreach(tier RANGE 0 9)
        unset(filled_${tier})
      endforeach()
    endif()
    get_target_property(automoc ${t} AUTOMOC)
    if(automoc AND KESTRINE_MOC_OWN_HEADERS)
      set_target_properties(${t} PROPERTIES AUTOMOC_EXECUTABLE "${KESTRINE_MOC}")
    endif()
    if(KESTRINE_PRECOMPILED_HEADER)
      _kestrine_links_widgets(${t} widgets)
      get_target_property(test_code ${t} KESTRINE_TEST_CODE)
      if(widgets AND test_code AND KESTRINE_TEST_CODE_OPTIONS)
        target_precompile_headers(${t} REUSE_FROM kestrine_pch_tests)
      elseif(widgets)
        target_precompile_headers(${t} REUSE_FROM kestrine_pch)
      endif()
    endif()
  endforeach()
  get_property(subdirs DIRECTORY "${dir}" PROPERTY SUBDIRECTORIES)
  foreach(d IN LISTS subdirs)
    kestrine_speed_up_targets("${d}")
  endforeach()
endfunction()
