# Installing: headers, both libraries, orvtool, a CMake package for each library
# (find_package(orvlib) gives orvlib::orvlib, find_package(pellix) pellix::pellix) and
# pkg-config files. On Linux the libraries carry a versioned SONAME.
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

set_target_properties(orvlib pellix PROPERTIES VERSION ${PROJECT_VERSION} SOVERSION ${PROJECT_VERSION_MAJOR})

# The public header, from the source tree when building and from the prefix once installed.
set_target_properties(orvlib PROPERTIES INTERFACE_INCLUDE_DIRECTORIES
  "$<BUILD_INTERFACE:${PROJECT_SOURCE_DIR}/orvlib/include>;$<INSTALL_INTERFACE:${CMAKE_INSTALL_INCLUDEDIR}>")
install(TARGETS orvlib EXPORT orvlibTargets
  RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR}
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR})
# orvlib/include is the installed include tree, copied whole.
install(DIRECTORY ${PROJECT_SOURCE_DIR}/orvlib/include/ DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})

# pellix: a client needs the interface as widl generates it (com/interface.h, pellix_idl.h,
# and pellix_idl_i.c for the identifiers), over the platform's COM declarations: Windows'
# own, or on Linux the module's stand-ins, which it exports the BSTR functions for.
set(pellix_include ${CMAKE_INSTALL_INCLUDEDIR}/pellix)
set(pellix_platform ${PROJECT_SOURCE_DIR}/pellix/platform/$<IF:$<BOOL:${WIN32}>,windows,linux>)
set_property(TARGET pellix APPEND PROPERTY INTERFACE_INCLUDE_DIRECTORIES "$<INSTALL_INTERFACE:${pellix_include}>")
if(WIN32)
  set_property(TARGET pellix APPEND PROPERTY INTERFACE_LINK_LIBRARIES "$<INSTALL_INTERFACE:ole32;oleaut32;uuid>")
endif()
install(TARGETS pellix EXPORT pellixTargets
  RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR}
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR})
install(FILES ${PROJECT_SOURCE_DIR}/pellix/com/interface.h DESTINATION ${pellix_include}/com)
install(FILES ${pellix_platform}/com_base.h
              ${PROJECT_BINARY_DIR}/pellix/com/generated/pellix_idl.h
              ${PROJECT_BINARY_DIR}/pellix/com/generated/pellix_idl_i.c
        DESTINATION ${pellix_include})
if(NOT WIN32)
  install(DIRECTORY ${PROJECT_SOURCE_DIR}/pellix/platform/linux/com/include/ DESTINATION ${pellix_include})
  install(FILES ${PROJECT_SOURCE_DIR}/pellix/platform/linux/com/types.h
                ${PROJECT_SOURCE_DIR}/pellix/platform/linux/com/interfaces.h
                ${PROJECT_SOURCE_DIR}/pellix/platform/linux/com/runtime.h
                ${PROJECT_SOURCE_DIR}/pellix/platform/linux/com/widl_support.h
          DESTINATION ${pellix_include}/com)
endif()

foreach(package orvlib pellix)
  set(package_dir ${CMAKE_INSTALL_LIBDIR}/cmake/${package})
  install(EXPORT ${package}Targets NAMESPACE ${package}:: DESTINATION ${package_dir})
  configure_package_config_file(${CMAKE_CURRENT_LIST_DIR}/install/Config.cmake.in
    ${PROJECT_BINARY_DIR}/install/${package}Config.cmake INSTALL_DESTINATION ${package_dir})
  write_basic_package_version_file(${PROJECT_BINARY_DIR}/install/${package}ConfigVersion.cmake
    VERSION ${PROJECT_VERSION} COMPATIBILITY SameMajorVersion)
  install(FILES ${PROJECT_BINARY_DIR}/install/${package}Config.cmake
                ${PROJECT_BINARY_DIR}/install/${package}ConfigVersion.cmake
          DESTINATION ${package_dir})
endforeach()

if(WIN32)
  set(PELLIX_PKG_LIBS "-lole32 -loleaut32 -luuid")
else()
  set(PELLIX_PKG_LIBS "-L\${libdir} -lpellix")
endif()
# The prefix as seen from the pkg-config folder, so that an installed tree can be moved.
file(RELATIVE_PATH PKG_PREFIX_FROM_PCFILEDIR /prefix/${CMAKE_INSTALL_LIBDIR}/pkgconfig /prefix)
foreach(package orvlib pellix)
  configure_file(${CMAKE_CURRENT_LIST_DIR}/install/${package}.pc.in ${PROJECT_BINARY_DIR}/install/${package}.pc @ONLY)
  install(FILES ${PROJECT_BINARY_DIR}/install/${package}.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
endforeach()

# A consumer project built against an installed tree (Linux; quick enough for every run).
if(BUILD_TESTING AND NOT CMAKE_CROSSCOMPILING)
  add_test(NAME install.consumer
    COMMAND ${CMAKE_COMMAND} -DBUILD=${PROJECT_BINARY_DIR} -DWORK=${PROJECT_BINARY_DIR}/install-test
            -DCONSUMER=${CMAKE_CURRENT_LIST_DIR}/install/consumer -DLIBDIR=${CMAKE_INSTALL_LIBDIR}
            -P ${CMAKE_CURRENT_LIST_DIR}/install/consumer_test.cmake)
endif()
