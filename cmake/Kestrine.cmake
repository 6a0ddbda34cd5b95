# kestrine_library(<folder> [LINKS <targets>...])
# One static library per source folder; its links name the subsystems it may use.
# Every .cpp and .h of the folder (not of sub-folders) belongs to it.
function(kestrine_library folder)
  cmake_parse_arguments(ARG "" "" "LINKS" ${ARGN})
  string(REPLACE "/" "_" name "kestrine_${folder}")
  file(GLOB sources CONFIGURE_DEPENDS
       "${CMAKE_CURRENT_SOURCE_DIR}/*.cpp" "${CMAKE_CURRENT_SOURCE_DIR}/*.h")
  add_library(${name} STATIC ${sources})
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
  # main() lives in the support library and learns there whether to make a QApplication.
  set(support kestrine_test_support)
  if(ARG_GUI)
    set(support kestrine_test_support_gui)
  endif()
  target_link_libraries(${name} PRIVATE ${support} ${ARG_LINKS})
  if(ARG_GUI)
    target_compile_definitions(${name} PRIVATE KESTRINE_TEST_GUI=1)
  endif()
  add_test(NAME ${folder} COMMAND ${name})
  set_tests_properties(${folder} PROPERTIES TIMEOUT 900)
endfunction()
