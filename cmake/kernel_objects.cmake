# The kernel objects of the program (tasks, semaphores, mailboxes, resources,
# queues, commands) are listed once in src/app/kernel_objects.txt; the build
# writes their ids and tables from it into the build tree.
find_package(Python3 REQUIRED COMPONENTS Interpreter)

set(TARROW_KOBJ_DATA ${CMAKE_SOURCE_DIR}/src/app/kernel_objects.txt)
set(TARROW_KOBJ_GEN ${CMAKE_SOURCE_DIR}/tools/gen_kernel_objects.py)
# One include folder per owning library, so each sees only its own.
set(TARROW_IDS_INCLUDE ${CMAKE_BINARY_DIR}/generated/platform)
set(TARROW_APP_TABLES_INCLUDE ${CMAKE_BINARY_DIR}/generated/app)
set(_ids ${TARROW_IDS_INCLUDE}/platform/p_ids.h)
set(_cmds ${TARROW_IDS_INCLUDE}/platform/p_cmd_ids.h)
set(_tables_h ${TARROW_APP_TABLES_INCLUDE}/app/a_kernel_objects.h)
set(_tables_cpp ${TARROW_APP_TABLES_INCLUDE}/app/a_kernel_objects.cpp)

add_custom_command(OUTPUT ${_ids} ${_cmds} ${_tables_h} ${_tables_cpp}
  COMMAND Python3::Interpreter ${TARROW_KOBJ_GEN} ${TARROW_KOBJ_DATA}
    --ids ${_ids} --cmds ${_cmds} --header ${_tables_h} --source ${_tables_cpp}
  DEPENDS ${TARROW_KOBJ_DATA} ${TARROW_KOBJ_GEN}
  COMMENT "Writing kernel object ids and tables from src/app/kernel_objects.txt")
add_custom_target(tarrow_kernel_objects_gen DEPENDS ${_ids} ${_cmds} ${_tables_h} ${_tables_cpp})

# The ids: task, semaphore, mailbox, resource and queue numbers
# ("platform/p_ids.h") and the commands ("platform/p_cmd_ids.h").
add_library(tarrow_ids INTERFACE)
target_include_directories(tarrow_ids INTERFACE ${TARROW_IDS_INCLUDE})
add_dependencies(tarrow_ids tarrow_kernel_objects_gen)

# The program's tables for the kernel ("app/a_kernel_objects.h"); tests link
# them too, so every test program runs on the program's own tables.
add_library(tarrow_app_tables STATIC ${_tables_cpp})
target_include_directories(tarrow_app_tables PUBLIC ${TARROW_APP_TABLES_INCLUDE} ${CMAKE_SOURCE_DIR}/src)
target_link_libraries(tarrow_app_tables PUBLIC tarrow_kernel tarrow_ids)

# Test and benchmark programs start on the same tables (installed before main).
add_library(tarrow_test_tables OBJECT ${CMAKE_SOURCE_DIR}/tests/support/install/app_tables.cpp)
target_link_libraries(tarrow_test_tables PUBLIC tarrow_app_tables)
