# The Debian package: `cmake --build build --target package` makes build/quillmoor_<version>_amd64.deb
# (CPack's DEB generator) from the install rules of every folder, under /usr.
#
# Depends: what dpkg-shlibdeps finds the executables linked against (the decoder carries libheif, with its
# HEVC and AV1 decoders built in: it needs only Debian 12's libde265 and dav1d), and what it cannot see:
# the converter's own packages. The program carries the converter copied from the build machine's
#   ImageMagick (an embedded resource, not an ELF file of the package) and runs it against that
#   ImageMagick's libraries and coder modules: the package that holds the converter, and the one that
#   holds its HEIC coder (heic.so), at least in the version it was copied from.

# The Debian package holding a file, and that package's version without the Debian revision; empty
# when dpkg does not know the file.
function(quillmoor_owning_package file name_variable version_variable)
    execute_process(COMMAND dpkg-query -S "${file}"
                    OUTPUT_VARIABLE owner RESULT_VARIABLE status ERROR_QUIET OUTPUT_STRIP_TRAILING_WHITESPACE)
    set(name "")
    set(version "")
    if(status EQUAL 0 AND owner MATCHES "^([^:, ]+)(:[^:]+)?: ")
        set(name ${CMAKE_MATCH_1})
        execute_process(COMMAND dpkg-query -W -f=\${Version} ${name}
                        OUTPUT_VARIABLE full_version ERROR_QUIET OUTPUT_STRIP_TRAILING_WHITESPACE)
        # "8:6.9.11.60+dfsg-1.6+deb12u16" -> "8:6.9.11.60"
        if(full_version MATCHES "^([0-9]+:)?[0-9][0-9.]*")
            set(version ${CMAKE_MATCH_0})
        endif()
    endif()
    set(${name_variable} "${name}" PARENT_SCOPE)
    set(${version_variable} "${version}" PARENT_SCOPE)
endfunction()

function(quillmoor_converter_dependencies result_variable)
    file(GLOB heic_coders /usr/lib/*/ImageMagick-*/modules-*/coders/heic.so)
    list(GET heic_coders 0 heic_coder)
    set(dependencies)
    # Found on Debian 12: imagemagick-6.q16 holds /usr/bin/convert-im6.q16, libmagickcore-6.q16-6 heic.so.
    foreach(pair IN ITEMS "${QUILLMOOR_EMBEDDED_CONVERTER}=imagemagick-6.q16"
                          "${heic_coder}=libmagickcore-6.q16-6")
        string(REPLACE "=" ";" pair "${pair}")
        list(GET pair 0 file)
        list(GET pair 1 fallback)
        quillmoor_owning_package("${file}" name version)
        if(name STREQUAL "")
            message(STATUS "Debian package: no package owns ${file}; depending on ${fallback}")
            list(APPEND dependencies ${fallback})
        elseif(version STREQUAL "")
            list(APPEND dependencies ${name})
        else()
            list(APPEND dependencies "${name} (>= ${version})")
        endif()
    endforeach()
    list(REMOVE_DUPLICATES dependencies)
    set(${result_variable} ${dependencies} PARENT_SCOPE)
endfunction()

quillmoor_converter_dependencies(converter_dependencies)
list(JOIN converter_dependencies ", " CPACK_DEBIAN_PACKAGE_DEPENDS)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME quillmoor)
set(CPACK_PACKAGE_VENDOR Tarnwick)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_DEBIAN_PACKAGE_RELEASE ${QUILLMOOR_DEBIAN_RELEASE})
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_PACKAGE_CONTACT "Tarnwick <support@tarnwick.example>")
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${CPACK_PACKAGE_CONTACT}")
set(CPACK_PACKAGE_HOMEPAGE_URL https://tarnwick.example/)
set(CPACK_DEBIAN_PACKAGE_SECTION graphics)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "convert HEIC photos into JPEG files in batches")
# Lines under 80 characters, as Debian wants them; an empty line parts the paragraphs.
string(JOIN "\n" CPACK_PACKAGE_DESCRIPTION
    "Quillmoor converts the HEIC photos that phones take into JPEG files. Fill"
    "its list with the file dialog, a whole folder tree, drag and drop from the"
    "file manager or the sample files, choose where the results go and a JPEG"
    "quality, and start: Quillmoor runs ImageMagick's converter on every photo,"
    "several at once, with a progress bar, and names the files it could not"
    "convert, with the reason."
    ""
    "Each JPEG keeps its photo's colour profile, Exif and XMP data, and is"
    "written whole or not at all. Photos are read by a decoder process of"
    "their own with libheif 1.19, so current iPhone photos (with an HDR gain"
    "map) convert.")
# Stripped executables; the control files with the modes Debian expects.
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_DEBIAN_COMPRESSION_TYPE xz)
# The package is made from the build; a source package is not made.
set(CPACK_SOURCE_GENERATOR "")

include(CPack)
