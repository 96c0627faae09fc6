# Runs the include checker on two small trees written under WORK: one whose includes all point down, which it
# must accept, and one where a model file includes an app header, which it must refuse by naming that file.
#   cmake -DCHECKER=<check_includes.cmake> -DTABLE=<allowed_includes.txt> -DWORK=<scratch dir> -P ...
file(REMOVE_RECURSE "${WORK}")

function(write_tree dir upward)
  file(WRITE "${dir}/common/log.h" "#pragma once\n#include \"platform/platform.h\"\n")
  file(WRITE "${dir}/platform/platform.h" "#pragma once\n#include <string>\n")
  file(WRITE "${dir}/model/fragment.cpp" "#include \"model/fragment.h\"\n#include \"common/log.h\"\n")
  file(WRITE "${dir}/app/driver.h" "#pragma once\n#include \"model/fragment.h\"\n")
  if(upward)
    file(APPEND "${dir}/model/fragment.cpp" "  #  include \"app/driver.h\" // reaches up\n")
  endif()
endfunction()

function(run_checker dir result output)
  execute_process(COMMAND "${CMAKE_COMMAND}" -DROOT=${dir} -DTABLE=${TABLE} -P "${CHECKER}"
                  RESULT_VARIABLE code OUTPUT_VARIABLE out ERROR_VARIABLE err)
  set(${result} "${code}" PARENT_SCOPE)
  set(${output} "${out}${err}" PARENT_SCOPE)
endfunction()

write_tree("${WORK}/down" FALSE)
run_checker("${WORK}/down" code text)
if(NOT code EQUAL 0)
  message(FATAL_ERROR "the checker refused a tree whose includes point down:\n${text}")
endif()

write_tree("${WORK}/up" TRUE)
run_checker("${WORK}/up" code text)
if(code EQUAL 0)
  message(FATAL_ERROR "the checker accepted an upward include:\n${text}")
endif()
if(NOT text MATCHES "model/fragment.cpp: includes app/driver.h")
  message(FATAL_ERROR "the checker failed without naming the upward include:\n${text}")
endif()
file(REMOVE_RECURSE "${WORK}")
message(STATUS "the checker accepts downward and refuses upward includes")
