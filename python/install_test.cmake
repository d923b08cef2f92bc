# Installs the Python package as a user would, into a user base of its own, then imports it
# from another folder with no library path: both modules and their libraries must come from
# that user base. Script mode:
#   -DBUILD=<build tree> -DUSER_BASE=<scratch user base> -DPYTHON=<interpreter>
file(REMOVE_RECURSE ${USER_BASE})

function(step)
  execute_process(COMMAND ${CMAKE_COMMAND} -E env --unset=LD_LIBRARY_PATH --unset=PYTHONPATH
                          PYTHONUSERBASE=${USER_BASE} ${ARGN}
                  WORKING_DIRECTORY / RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "${ARGN}: ${status}\n${out}${err}")
  endif()
  set(out "${out}" PARENT_SCOPE)
endfunction()

step(${CMAKE_COMMAND} --install ${BUILD} --component python --prefix ${USER_BASE})
step(${PYTHON} -c "import orvlib, pellix
print(orvlib._capi.lib._name)
print(pellix._com._runtime._name)
pellix.SpcFile().close()")
string(STRIP "${out}" out)
string(REPLACE "\n" ";" paths "${out}")
foreach(path ${paths})
  file(REAL_PATH "${path}" real)
  file(REAL_PATH "${USER_BASE}" base)
  string(FIND "${real}" "${base}/" at)
  if(NOT at EQUAL 0)
    message(FATAL_ERROR "the installed package loads ${path}, which is not under ${USER_BASE}")
  endif()
endforeach()
message(STATUS "the installed package loads ${out}")
