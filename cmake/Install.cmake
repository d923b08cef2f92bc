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

# pellix: the public headers as they lie in pellix/include (pellix/pellix.h, the interface,
# and pellix/entry_points.h, the module's exported functions), with the interface as widl
# generates it beside them (pellix_idl.h, and pellix_idl_i.c for the identifiers). Windows
# supplies the COM declarations; on Linux they are the module's stand-ins (pellix/posix),
# whose system folder stands in for the system headers that the generated files include.
set(pellix_include_dirs ${CMAKE_INSTALL_INCLUDEDIR})
if(NOT WIN32)
  list(APPEND pellix_include_dirs ${CMAKE_INSTALL_INCLUDEDIR}/pellix/posix/system)
endif()
set_property(TARGET pellix APPEND PROPERTY INTERFACE_INCLUDE_DIRECTORIES "$<INSTALL_INTERFACE:${pellix_include_dirs}>")
if(WIN32)
  set_property(TARGET pellix APPEND PROPERTY INTERFACE_LINK_LIBRARIES "$<INSTALL_INTERFACE:ole32;oleaut32;uuid>")
endif()
install(TARGETS pellix EXPORT pellixTargets
  RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR}
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR})
if(WIN32)
  install(DIRECTORY ${PROJECT_SOURCE_DIR}/pellix/include/ DESTINATION ${CMAKE_INSTALL_INCLUDEDIR} PATTERN posix EXCLUDE)
else()
  install(DIRECTORY ${PROJECT_SOURCE_DIR}/pellix/include/ DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
endif()
install(FILES ${PROJECT_BINARY_DIR}/pellix/com/generated/pellix/pellix_idl.h
              ${PROJECT_BINARY_DIR}/pellix/com/generated/pellix/pellix_idl_i.c
        DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/pellix)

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
  set(PELLIX_PKG_CFLAGS "-I\${includedir}")
else()
  set(PELLIX_PKG_LIBS "-L\${libdir} -lpellix")
  set(PELLIX_PKG_CFLAGS "-I\${includedir} -I\${includedir}/pellix/posix/system")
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
