# tarrow_test_unity(<tests directory>)
# Each test program compiles runs of its test sources as batches, one
# translation unit each (cmake/test_unity.py says which sources may join one
# and why a batch means the same as its sources compiled alone); the other
# sources compile as before. The batches are planned at configure time and
# rewritten before every build from the sources' current text; a source that
# stops fitting fails that build and is planned alone by the next one.
option(TARROW_TEST_UNITY "Compile the test sources in batches" ON)
set(TARROW_TEST_UNITY_BATCH 8 CACHE STRING "Test sources per batch")

function(tarrow_test_unity dir)
  if(NOT TARROW_TEST_UNITY)
    return()
  endif()
  set(out ${CMAKE_BINARY_DIR}/test_unity)
  set(stamp ${out}/replan.stamp)
  file(GLOB old ${out}/*.json)
  if(old)
    file(REMOVE ${old})
  endif()
  if(NOT EXISTS ${stamp})
    file(WRITE ${stamp} "")
  endif()
  set_property(DIRECTORY ${CMAKE_SOURCE_DIR} APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${stamp})
  set(search --include ${CMAKE_SOURCE_DIR}/tests --include ${CMAKE_SOURCE_DIR}/src --include ${CMAKE_SOURCE_DIR}/tools)
  tarrow_collect_targets(${dir} targets)
  set(all)
  foreach(t ${targets})
    get_target_property(type ${t} TYPE)
    if(NOT type STREQUAL "EXECUTABLE")
      continue()
    endif()
    get_target_property(srcs ${t} SOURCES)
    get_target_property(srcdir ${t} SOURCE_DIR)
    set(abs)
    foreach(s ${srcs})
      if(NOT s MATCHES "^\\$<" AND NOT IS_ABSOLUTE ${s})
        set(s ${srcdir}/${s})
      endif()
      list(APPEND abs ${s})
    endforeach()
    execute_process(
      COMMAND ${Python3_EXECUTABLE} ${CMAKE_SOURCE_DIR}/cmake/test_unity.py plan --dir ${out} --name ${t}
              --batch ${TARROW_TEST_UNITY_BATCH} ${search} ${abs}
      OUTPUT_VARIABLE planned RESULT_VARIABLE rc)
    if(NOT rc EQUAL 0)
      message(FATAL_ERROR "cmake/test_unity.py could not plan ${t}")
    endif()
    string(STRIP "${planned}" planned)
    string(REPLACE "\n" ";" planned "${planned}")
    set_property(TARGET ${t} PROPERTY SOURCES ${planned})
    foreach(s ${planned})
      if(s MATCHES "^${out}/")
        list(APPEND all ${s})
      endif()
    endforeach()
  endforeach()
  if(all)
    add_custom_target(tarrow_test_unity
      COMMAND ${Python3_EXECUTABLE} ${CMAKE_SOURCE_DIR}/cmake/test_unity.py check --dir ${out} --stamp ${stamp}
      BYPRODUCTS ${all}
      COMMENT "Checking the test batches"
      VERBATIM)
  endif()
endfunction()
