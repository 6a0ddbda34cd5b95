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

# kestrine_test(<folder> [GUI] [LINKS <targets>...])
# One test executable per source folder: every .cpp under tests/<folder>.
function(kestrine_test folder)
  cmake_parse_arguments(ARG "GUI" "" "LINKS" ${ARGN})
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
  if(ARG_GUI)
    target_compile_definitions(${name} PRIVATE KESTRINE_TEST_GUI=1)
    # Each GUI test executable gets a display of its own (see the script).
    add_test(NAME ${folder} COMMAND "${PROJECT_SOURCE_DIR}/scripts/with-own-display" $<TARGET_FILE:${name}>)
  else()
    add_test(NAME ${folder} COMMAND ${name})
  endif()
  set_tests_properties(${folder} PROPERTIES TIMEOUT 900)
endfunction()
