# The built program run as a user runs it: help, a bad file, and with the real samples an
# import, verify and plot. Script mode; under Wine the component is registered first.
#   -DTOOL=<orvtool> -DMODULE=<pellix module> -DEMULATOR=<runner or empty> -DWINDOWS=<bool>
#   -DSAMPLES=<folder of SPC files> -DWORK=<scratch folder>
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK})

# run(<expected status> <output regex> <arguments>...)
function(run expected pattern)
  execute_process(COMMAND ${EMULATOR} ${TOOL} ${ARGN} WORKING_DIRECTORY ${WORK}
                  RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT status STREQUAL "${expected}" OR NOT "${out}${err}" MATCHES "${pattern}")
    message(FATAL_ERROR "orvtool ${ARGN}: status ${status} (expected ${expected})\n${out}${err}")
  endif()
  message(STATUS "orvtool ${ARGN}: ${status}")
endfunction()

run(0 "verify" --help)
run(2 "orvtool: missing.orv: no such file" info missing.orv)

if(NOT IS_DIRECTORY "${SAMPLES}")
  message(STATUS "no samples at ${SAMPLES}: import not run")
  return()
endif()
if(WINDOWS)
  execute_process(COMMAND ${EMULATOR} regsvr32 /s ${MODULE} RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "regsvr32 ${MODULE} failed")
  endif()
endif()
run(0 "wrote series.orv: 2 spectra from 2 SPC files" import series.orv ${SAMPLES}/ebroAVII.spc ${SAMPLES}/ebroAVIJ.spc)
run(0 "series.orv: sound: 2 subfiles" verify series.orv)
run(0 "wrote series.svg: 2 spectra" plot series.orv series.svg)
run(1 "BENZENE.SPC: an SPC file; verify checks containers" verify ${SAMPLES}/BENZENE.SPC)
# Standard output carries the same bytes as a file (on Windows no LF becomes CR LF).
run(0 "wrote series.csv: 2 spectra" export series.orv series.csv)
execute_process(COMMAND ${EMULATOR} ${TOOL} export series.orv - WORKING_DIRECTORY ${WORK}
                RESULT_VARIABLE status OUTPUT_FILE ${WORK}/piped.csv ERROR_VARIABLE err)
file(SHA256 ${WORK}/series.csv written)
file(SHA256 ${WORK}/piped.csv piped)
if(NOT status EQUAL 0 OR NOT written STREQUAL piped)
  message(FATAL_ERROR "export to - (status ${status}) differs from export to a file\n${err}")
endif()
if(WINDOWS)
  execute_process(COMMAND ${EMULATOR} regsvr32 /s /u ${MODULE})
endif()
if(NOT EXISTS ${WORK}/series.svg)
  message(FATAL_ERROR "plot wrote no series.svg")
endif()
