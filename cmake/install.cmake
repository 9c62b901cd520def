# What `make install` and the Debian packages install: the three programs, the samples, the
# man pages, and the kit as one library (liblintel.a, its headers under include/lintel/, a
# CMake package giving lintel::lintel, and lintel.pc).
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

install(TARGETS talvern_program kestride_program lintel_monitor
        RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(DIRECTORY ${PROJECT_SOURCE_DIR}/samples/ DESTINATION ${CMAKE_INSTALL_DATADIR}/talvern/samples)
install(FILES ${PROJECT_SOURCE_DIR}/man/talvern.1 ${PROJECT_SOURCE_DIR}/man/kestride.1
              ${PROJECT_SOURCE_DIR}/man/lintel-monitor.1
        DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${PROJECT_SOURCE_DIR}/man/lintel.7 DESTINATION ${CMAKE_INSTALL_MANDIR}/man7)

# The kit for door authors: the objects of every layer a door links, in one archive. The
# layers are the project's static libraries that `lintel` links, found by walking its links, so
# a new layer needs no edit here.
function(lintel_static_closure out target)
  set(seen)
  set(layers)
  set(queue ${target})
  while(queue)
    list(POP_FRONT queue current)
    if(NOT TARGET ${current} OR current IN_LIST seen)
      continue()
    endif()
    list(APPEND seen ${current})
    get_target_property(imported ${current} IMPORTED)
    if(imported)
      continue()
    endif()
    get_target_property(type ${current} TYPE)
    if(type STREQUAL "STATIC_LIBRARY")
      list(APPEND layers ${current})
      get_target_property(links ${current} LINK_LIBRARIES)
    else()
      get_target_property(links ${current} INTERFACE_LINK_LIBRARIES)
    endif()
    if(links)
      list(APPEND queue ${links})
    endif()
  endwhile()
  set(${out} ${layers} PARENT_SCOPE)
endfunction()

lintel_static_closure(lintel_kit_layers lintel)
set(lintel_kit_objects)
foreach(layer ${lintel_kit_layers})
  list(APPEND lintel_kit_objects $<TARGET_OBJECTS:${layer}>)
endforeach()
add_library(lintel_kit STATIC ${lintel_kit_objects})
set_target_properties(lintel_kit PROPERTIES OUTPUT_NAME lintel LINKER_LANGUAGE CXX)
install(TARGETS lintel_kit ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR})

# The headers keep their folders, so a door includes <lintel/input_line.h>,
# <display/write_text.h>, <platform/...> as the kit itself does.
foreach(folder platform display getsys putsys lintel)
  install(DIRECTORY ${PROJECT_SOURCE_DIR}/${folder}/
          DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/lintel/${folder}
          FILES_MATCHING PATTERN "*.h")
endforeach()
install(FILES ${PROJECT_BINARY_DIR}/generated/platform/program_version.h
        DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/lintel/platform)

set(lintel_cmake_dir ${CMAKE_INSTALL_LIBDIR}/cmake/lintel)
configure_package_config_file(${PROJECT_SOURCE_DIR}/cmake/lintelConfig.cmake.in
                              ${PROJECT_BINARY_DIR}/generated/lintelConfig.cmake
                              INSTALL_DESTINATION ${lintel_cmake_dir}
                              PATH_VARS CMAKE_INSTALL_LIBDIR CMAKE_INSTALL_INCLUDEDIR)
write_basic_package_version_file(${PROJECT_BINARY_DIR}/generated/lintelConfigVersion.cmake
                                 COMPATIBILITY SameMinorVersion)
install(FILES ${PROJECT_BINARY_DIR}/generated/lintelConfig.cmake
              ${PROJECT_BINARY_DIR}/generated/lintelConfigVersion.cmake
        DESTINATION ${lintel_cmake_dir})
configure_file(${PROJECT_SOURCE_DIR}/cmake/lintel.pc.in ${PROJECT_BINARY_DIR}/generated/lintel.pc
               @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/generated/lintel.pc
        DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
