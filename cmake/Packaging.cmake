# Installing and the Debian package: the two programs, the translation table where the
# installed program looks for it, and the desktop's entry, MIME type, icons and thumbnailer.
#   cmake --install BUILD --prefix /usr     cpack -G DEB (in the build folder)

include(GNUInstallDirs)

set(PICMETRA_ICON_SIZES 16 22 24 32 48 64 128 256)
set(PICMETRA_ICON_ROOT ${CMAKE_BINARY_DIR}/icons/hicolor)

# The PNG sizes of the icons, drawn from their SVGs.
add_executable(make_icons tools/make_icons.cpp)
target_link_libraries(make_icons PRIVATE Qt6::Gui Qt6::Svg)
set(PICMETRA_ICON_PNGS)
foreach(icon picmetra:apps application-x-picmetra-project:mimetypes)
  string(REPLACE ":" ";" parts ${icon})
  list(GET parts 0 name)
  list(GET parts 1 context)
  set(outputs)
  foreach(size ${PICMETRA_ICON_SIZES})
    list(APPEND outputs ${PICMETRA_ICON_ROOT}/${size}x${size}/${context}/${name}.png)
  endforeach()
  add_custom_command(OUTPUT ${outputs}
    COMMAND make_icons ${PROJECT_SOURCE_DIR}/packaging/icons/${name}.svg ${PICMETRA_ICON_ROOT}
            ${context} ${name} ${PICMETRA_ICON_SIZES}
    DEPENDS make_icons ${PROJECT_SOURCE_DIR}/packaging/icons/${name}.svg
    COMMENT "Drawing the ${name} icon")
  list(APPEND PICMETRA_ICON_PNGS ${outputs})
  install(FILES packaging/icons/${name}.svg
          DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/${context})
endforeach()
add_custom_target(icons ALL DEPENDS ${PICMETRA_ICON_PNGS})
install(DIRECTORY ${PICMETRA_ICON_ROOT} DESTINATION ${CMAKE_INSTALL_DATADIR}/icons)

install(TARGETS picmetra picmetra-cli RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
# Beside the program the table is the described one; an installed program finds it in its
# data folder (../share/picmetra from the program) and keeps the user's changes in the user's
# own copy.
install(FILES ${PICMETRA_TRANSLATE_DAT} DESTINATION ${CMAKE_INSTALL_DATADIR}/picmetra)
install(FILES packaging/picmetra.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES packaging/picmetra-mime.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/mime/packages
        RENAME picmetra.xml)
install(FILES packaging/picmetra.thumbnailer DESTINATION ${CMAKE_INSTALL_DATADIR}/thumbnailers)
install(FILES packaging/copyright DESTINATION ${CMAKE_INSTALL_DOCDIR})

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME picmetra)
set(CPACK_PACKAGE_VENDOR Tervalo)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "measure distances, areas and angles on pictures")
set(CPACK_PACKAGE_DESCRIPTION
  "Picmetra opens a photo, a scan, a building plan or a page of a PDF, calibrates a scale\n\
from a known distance or the plan's drawing scale and measures distances, slanted\n\
distances, paths, polygons, rectangles, ellipses, angles and counts over it. Every result\n\
shows beside its drawing and in a results list with totals. Projects keep the picture with\n\
the drawing; exports go to CSV, pictures, SVG, EMF, DXF for CNC, PDF and paper, also true\n\
to scale.\n\
.\n\
The package also holds picmetra-cli for batch work with project files and a thumbnailer\n\
that shows projects with their drawing in file managers.")
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "Picmetra developers <picmetra@tervalo.invalid>")
set(CPACK_DEBIAN_PACKAGE_SECTION graphics)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Loaded at run time, so dpkg-shlibdeps cannot see them: the window system, the offscreen
# platform of picmetra-cli, and the picture formats beyond Qt's own.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "qt6-qpa-plugins, qt6-image-formats-plugins")
# Qt's own dialog texts in the interface language.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "qt6-translations-l10n")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_STRIP_FILES ON)
include(CPack)
