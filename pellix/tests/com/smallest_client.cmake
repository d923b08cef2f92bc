# The smallest client run as its user runs it, against the machine-wide registration: a
# sample's spectra, a missing file's message, and the class unknown once unregistered.
#   -DCLIENT=<program> -DMODULE=<pellix.dll> -DEMULATOR=<runner> -DSAMPLES=<folder of SPC files>

# run(<expected status> <output regex> <arguments>...)
function(run expected pattern)
  execute_process(COMMAND ${EMULATOR} ${CLIENT} ${ARGN}
                  RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT status STREQUAL "${expected}" OR NOT "${out}" MATCHES "${pattern}")
    message(FATAL_ERROR "client ${ARGN}: status ${status} (expected ${expected})\n${out}${err}")
  endif()
  message(STATUS "client ${ARGN}: ${out}")
endfunction()

execute_process(COMMAND ${EMULATOR} regsvr32 /s ${MODULE} RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "regsvr32 ${MODULE} failed")
endif()
if(EXISTS "${SAMPLES}/BENZENE.SPC")
  run(0 "^1 spectra\r?\n$" ${SAMPLES}/BENZENE.SPC)
else()
  message(STATUS "no samples at ${SAMPLES}: only the failures are run")
endif()
run(1 "^failed: Unable to open file\r?\n$" missing.spc)
execute_process(COMMAND ${EMULATOR} regsvr32 /s /u ${MODULE})
run(1 "^failed: 0x80040154\r?\n$" missing.spc)
