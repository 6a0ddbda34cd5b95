# Fails when a source or test file speaks of the documents the code was
# written from instead of saying what the code does and why.
#   cmake -DROOT=<source dir> -P CheckComments.cmake
file(GLOB_RECURSE files LIST_DIRECTORIES false
     "${ROOT}/src/*.h" "${ROOT}/src/*.cpp" "${ROOT}/tests/*.h" "${ROOT}/tests/*.cpp"
     "${ROOT}/bench/*.h" "${ROOT}/bench/*.cpp" "${ROOT}/fuzz/*.cpp")
set(pattern "([Tt]he|[Oo]ur) design([^a-z]|$)|[Dd]esign's|[Tt]he spec([^a-z]|$)")
set(found "")
foreach(f IN LISTS files)
  file(STRINGS "${f}" hits REGEX "${pattern}")
  foreach(h IN LISTS hits)
    file(RELATIVE_PATH rel "${ROOT}" "${f}")
    string(STRIP "${h}" h)
    string(APPEND found "\n  ${rel}: ${h}")
  endforeach()
endforeach()
if(found)
  message(FATAL_ERROR "Comments that cite the documents rather than the code:${found}")
endif()
