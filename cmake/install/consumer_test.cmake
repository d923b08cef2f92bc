# Installs the build tree into a prefix of its own, builds the consumer project against it
# and runs its programs and the installed orvtool. Script mode:
#   -DBUILD=<build tree> -DWORK=<scratch folder> -DCONSUMER=<consumer sources> -DLIBDIR=<lib folder name>
file(REMOVE_RECURSE ${WORK})
set(prefix ${WORK}/prefix)

function(step)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "${ARGN}: ${status}\n${out}${err}")
  endif()
  set(out "${out}" PARENT_SCOPE)
endfunction()

step(${CMAKE_COMMAND} --install ${BUILD} --prefix ${prefix})
foreach(file include/orvlib.h include/pellix/pellix.h include/pellix/pellix_idl.h bin/orvtool
             include/pellix/entry_points.h
             ${LIBDIR}/liborvlib.so.0 ${LIBDIR}/libpellix.so.0 ${LIBDIR}/cmake/orvlib/orvlibConfig.cmake
             ${LIBDIR}/cmake/pellix/pellixConfig.cmake ${LIBDIR}/pkgconfig/orvlib.pc ${LIBDIR}/pkgconfig/pellix.pc)
  if(NOT EXISTS ${prefix}/${file})
    message(FATAL_ERROR "the install lacks ${file}")
  endif()
endforeach()

step(${CMAKE_COMMAND} -S ${CONSUMER} -B ${WORK}/consumer -DCMAKE_PREFIX_PATH=${prefix} -DCMAKE_BUILD_TYPE=Release)
step(${CMAKE_COMMAND} --build ${WORK}/consumer)
step(${WORK}/consumer/container_consumer ${WORK}/consumer.orv)
message(STATUS "${out}")
step(${WORK}/consumer/component_consumer ${WORK}/consumer.spc)
message(STATUS "${out}")
step(${WORK}/consumer/module_consumer)
message(STATUS "${out}")
# The installed tool finds its libraries through its run path, the component included.
step(${prefix}/bin/orvtool verify ${WORK}/consumer.orv)
message(STATUS "${out}")
step(${prefix}/bin/orvtool dump ${WORK}/consumer.spc --subfile 0)
if(NOT out MATCHES "200\t4\n")
  message(FATAL_ERROR "the installed orvtool reads back\n${out}")
endif()

find_program(PKG_CONFIG pkg-config)
if(PKG_CONFIG)
  set(ENV{PKG_CONFIG_PATH} ${prefix}/${LIBDIR}/pkgconfig)
  step(${PKG_CONFIG} --libs orvlib pellix)
  if(NOT out MATCHES "-lorvlib" OR NOT out MATCHES "-lpellix")
    message(FATAL_ERROR "pkg-config --libs answers ${out}")
  endif()
  step(${PKG_CONFIG} --variable=includedir orvlib)
  string(STRIP "${out}" includedir)
  if(NOT EXISTS ${includedir}/orvlib.h OR NOT EXISTS ${includedir}/pellix/pellix.h)
    message(FATAL_ERROR "pkg-config's include folder ${includedir} lacks the headers")
  endif()
endif()
