# libheif built from Debian's source package (bookworm-backports; Debian 12 itself has 1.15, which reads
# no photo with an HDR gain map), as static libraries for the photo decoder and for the tests' tools. The
# program then needs no libheif package: its HEVC (libde265) and AV1 (dav1d) decoders are built in, against
# Debian 12's own libde265 and dav1d.
#
# QUILLMOOR_SYSTEM_LIBHEIF: build against an installed libheif 1.19 or newer instead (its plugins, and its
# heif-enc and heif-dec for the tests, from PATH).
include(ExternalProject)

option(QUILLMOOR_SYSTEM_LIBHEIF "Build against the system's libheif (1.19 or newer) instead of carrying one" OFF)
set(QUILLMOOR_LIBHEIF_DEBIAN_VERSION "1.19.7-1~bpo12+1" CACHE STRING "Debian version of the libheif source package")
set(QUILLMOOR_DEPS_CACHE "${PROJECT_BINARY_DIR}/_deps" CACHE PATH
    "Where the libheif source package is fetched and unpacked")
string(REGEX REPLACE "-[^-]*$" "" QUILLMOOR_LIBHEIF_VERSION "${QUILLMOOR_LIBHEIF_DEBIAN_VERSION}")
set(QUILLMOOR_LIBHEIF_SOURCE "${QUILLMOOR_DEPS_CACHE}/libheif-${QUILLMOOR_LIBHEIF_VERSION}")

# The project's hardening (CMakeLists.txt) for libheif's objects as well: they end up in the decoder.
list(JOIN QUILLMOOR_HARDENING_COMPILE_FLAGS " " hardening)
list(JOIN QUILLMOOR_HARDENING_OPTIMISED_FLAGS " " optimised)
set(QUILLMOOR_LIBHEIF_FLAGS "-fPIC ${hardening} ${optimised}")
unset(hardening)
unset(optimised)

find_package(PkgConfig REQUIRED)
find_package(Threads REQUIRED)

# The source, fetched once (tools/fetch-libheif-source.sh does nothing when it is there).
function(quillmoor_fetch_libheif_source)
    execute_process(
        COMMAND "${PROJECT_SOURCE_DIR}/tools/fetch-libheif-source.sh" "${QUILLMOOR_DEPS_CACHE}/debian"
                "${QUILLMOOR_LIBHEIF_DEBIAN_VERSION}" "${QUILLMOOR_LIBHEIF_SOURCE}"
        RESULT_VARIABLE status)
    if(NOT status EQUAL 0)
        message(FATAL_ERROR "The libheif source package could not be fetched (see above). "
                            "Configure with -DQUILLMOOR_SYSTEM_LIBHEIF=ON to use an installed libheif 1.19.")
    endif()
endfunction()

# quillmoor_add_libheif(<target> [ENCODER] [TOOLS]): the static library as an imported target <target>,
# built by the external project <target>_build into <build>/_deps/<target>. ENCODER adds x265's HEVC
# encoder; TOOLS adds heif-enc and heif-dec (installed into <prefix>/bin).
function(quillmoor_add_libheif target)
    cmake_parse_arguments(PARSE_ARGV 1 arg "ENCODER;TOOLS" "" "")
    if(NOT EXISTS "${QUILLMOOR_LIBHEIF_SOURCE}/CMakeLists.txt")
        quillmoor_fetch_libheif_source()
    endif()
    set(prefix "${PROJECT_BINARY_DIR}/_deps/${target}")
    set(codecs libde265 dav1d)
    set(x265 OFF)
    if(arg_ENCODER)
        list(APPEND codecs x265)
        set(x265 ON)
    endif()
    pkg_check_modules(${target}_CODECS REQUIRED IMPORTED_TARGET ${codecs})
    # The library alone, or with libheif's example programs (heif-enc, heif-dec and their kin).
    set(tools OFF)
    set(targets --target heif)
    set(products "${prefix}/lib/libheif.a")
    if(arg_TOOLS)
        set(tools ON)
        set(targets)
        list(APPEND products "${prefix}/bin/heif-enc" "${prefix}/bin/heif-dec")
    endif()
    ExternalProject_Add(${target}_build
        SOURCE_DIR "${QUILLMOOR_LIBHEIF_SOURCE}"
        BINARY_DIR "${prefix}-build"
        INSTALL_DIR "${prefix}"
        CMAKE_ARGS
            -DCMAKE_INSTALL_PREFIX=<INSTALL_DIR> -DCMAKE_INSTALL_LIBDIR=lib -DCMAKE_BUILD_TYPE=Release
            -DCMAKE_C_FLAGS=${QUILLMOOR_LIBHEIF_FLAGS} -DCMAKE_CXX_FLAGS=${QUILLMOOR_LIBHEIF_FLAGS}
            -DCMAKE_C_COMPILER_LAUNCHER=${CMAKE_C_COMPILER_LAUNCHER}
            -DCMAKE_CXX_COMPILER_LAUNCHER=${CMAKE_CXX_COMPILER_LAUNCHER}
            -DCMAKE_POSITION_INDEPENDENT_CODE=ON -DBUILD_SHARED_LIBS=OFF -DBUILD_TESTING=OFF
            -DENABLE_PLUGIN_LOADING=OFF
            -DWITH_LIBDE265=ON -DWITH_LIBDE265_PLUGIN=OFF -DWITH_DAV1D=ON -DWITH_DAV1D_PLUGIN=OFF
            -DWITH_X265=${x265} -DWITH_X265_PLUGIN=OFF
            -DWITH_AOM_DECODER=OFF -DWITH_AOM_ENCODER=OFF -DWITH_SvtEnc=OFF -DWITH_RAV1E=OFF
            -DWITH_OpenH264_DECODER=OFF -DWITH_KVAZAAR=OFF -DWITH_FFMPEG_DECODER=OFF
            -DWITH_JPEG_DECODER=OFF -DWITH_JPEG_ENCODER=OFF
            -DWITH_OpenJPEG_DECODER=OFF -DWITH_OpenJPEG_ENCODER=OFF -DWITH_OPENJPH_ENCODER=OFF
            -DWITH_LIBSHARPYUV=OFF -DWITH_GDK_PIXBUF=OFF -DWITH_FUZZERS=OFF
            -DWITH_EXAMPLES=${tools} -DCMAKE_DISABLE_FIND_PACKAGE_TIFF=ON
            -DCMAKE_DISABLE_FIND_PACKAGE_Doxygen=ON -DCMAKE_DISABLE_FIND_PACKAGE_SDL2=ON
        BUILD_COMMAND ${CMAKE_COMMAND} --build <BINARY_DIR> ${targets}
        BUILD_BYPRODUCTS ${products}
        USES_TERMINAL_CONFIGURE ON USES_TERMINAL_BUILD ON)

    file(MAKE_DIRECTORY "${prefix}/include")
    add_library(${target} STATIC IMPORTED GLOBAL)
    set_target_properties(${target} PROPERTIES
        IMPORTED_LOCATION "${prefix}/lib/libheif.a"
        INTERFACE_INCLUDE_DIRECTORIES "${prefix}/include"
        INTERFACE_COMPILE_DEFINITIONS LIBHEIF_STATIC_BUILD
        INTERFACE_LINK_LIBRARIES "PkgConfig::${target}_CODECS;Threads::Threads")
    add_dependencies(${target} ${target}_build)
    set(${target}_PREFIX "${prefix}" PARENT_SCOPE)
endfunction()
