# The image libraries fhost reads and writes with, built from Debian's own source packages, which
# scripts/setup.sh fetches with apt into build/third_party: zlib (`zlib`), libpng (`libpng1.6`) and
# libjpeg-turbo (`libjpeg-turbo`), each with Debian's patches. Not our code: built without the
# suite's warnings (and so without -Werror), only the C sources the host needs, with the
# configuration written here instead of their own build's. Included by host/CMakeLists.txt (the
# cross build) and by host/fuzz/CMakeLists.txt (the native fuzz build, which links the machine's
# own zlib instead).
#
#   fhost_add_zlib(TARGET [OPTIONS ...])     a static zlib with its headers as PUBLIC includes
#   fhost_add_libpng(TARGET [OPTIONS ...])   a static libpng the same way (the caller links a zlib)
#   fhost_add_libjpeg(TARGET [OPTIONS ...])  a static libjpeg (decompression) the same way
# OPTIONS are extra compile options (the fuzz build's sanitizers).

get_filename_component(_fhost_top ${CMAKE_CURRENT_LIST_DIR}/.. ABSOLUTE)
set(SUITE_ZLIB_DIR ${_fhost_top}/build/third_party/zlib CACHE PATH
    "zlib's source: Debian's zlib, unpacked by scripts/setup.sh")
set(SUITE_LIBPNG_DIR ${_fhost_top}/build/third_party/libpng CACHE PATH
    "libpng's source: Debian's libpng1.6, unpacked by scripts/setup.sh")
set(SUITE_LIBJPEG_DIR ${_fhost_top}/build/third_party/libjpeg-turbo CACHE PATH
    "libjpeg-turbo's source: Debian's libjpeg-turbo, unpacked by scripts/setup.sh")

# Drops the suite's warning options that the folder's settings gave the target.
function(_fhost_third_party_options target)
  get_target_property(_options ${target} COMPILE_OPTIONS)
  if(_options)
    list(REMOVE_ITEM _options -Wall -Wextra -Werror)
    set_property(TARGET ${target} PROPERTY COMPILE_OPTIONS ${_options})
  endif()
  target_compile_options(${target} PRIVATE ${ARGN})
endfunction()

# Stops the configure when `package`'s source is not complete in the folder ${dir_var} names: the
# stamp scripts/setup.sh leaves and the given files.
function(_fhost_need_source name dir_var package)
  foreach(file .debian-source ${ARGN})
    if(NOT EXISTS ${${dir_var}}/${file})
      message(FATAL_ERROR "${name}'s source is not in ${${dir_var}} (or not complete): run scripts/setup.sh, "
                          "which fetches Debian's ${package} source there, or point ${dir_var} at such a tree.")
    endif()
  endforeach()
endfunction()

# The target's public headers, copied from `dir` into a folder of the target's own, whose path it
# leaves in ${include} (a macro: in the caller's scope): the library's other headers stay out of
# its users' way.
macro(_fhost_public_headers target dir)
  set(include ${CMAKE_CURRENT_BINARY_DIR}/${target}-include)
  foreach(_header ${ARGN})
    configure_file(${dir}/${_header} ${include}/${_header} COPYONLY)
  endforeach()
endmacro()

# zlib compresses every PNG fhost writes, on one thread per block, and a whole run of a large
# picture spends most of its time there: built here rather than taken from Debian's MinGW-w64
# package (an older compiler's build), and on x86 with UNALIGNED_OK, whose match search compares two
# bytes at a time (the processor reads them at any address; -fno-strict-aliasing keeps the compiler
# from assuming otherwise). A 24-megapixel photograph deflates in 1.24 s instead of 1.42 s, to the
# same bytes.
function(fhost_add_zlib target)
  cmake_parse_arguments(ARG "" "" "OPTIONS" ${ARGN})
  _fhost_need_source(zlib SUITE_ZLIB_DIR zlib zlib.h zconf.h)
  _fhost_public_headers(${target} ${SUITE_ZLIB_DIR} zlib.h zconf.h)
  set(sources adler32.c compress.c crc32.c deflate.c inflate.c inffast.c inftrees.c trees.c uncompr.c zutil.c)
  list(TRANSFORM sources PREPEND ${SUITE_ZLIB_DIR}/)
  add_library(${target} STATIC ${sources})
  target_include_directories(${target} SYSTEM PUBLIC ${include})
  target_include_directories(${target} PRIVATE ${SUITE_ZLIB_DIR})
  if(CMAKE_SYSTEM_PROCESSOR MATCHES "^(x86|x86_64|i[3-6]86|AMD64)$")
    target_compile_definitions(${target} PRIVATE UNALIGNED_OK)
    target_compile_options(${target} PRIVATE -fno-strict-aliasing)
  endif()
  _fhost_third_party_options(${target} ${ARG_OPTIONS})
endfunction()

function(fhost_add_libpng target)
  cmake_parse_arguments(ARG "" "" "OPTIONS" ${ARGN})
  _fhost_need_source(libpng SUITE_LIBPNG_DIR libpng1.6 png.h scripts/pnglibconf.h.prebuilt)
  _fhost_public_headers(${target} ${SUITE_LIBPNG_DIR} png.h pngconf.h)
  configure_file(${SUITE_LIBPNG_DIR}/scripts/pnglibconf.h.prebuilt ${include}/pnglibconf.h COPYONLY)
  set(sources png.c pngerror.c pngget.c pngmem.c pngpread.c pngread.c pngrio.c pngrtran.c pngrutil.c
      pngset.c pngtrans.c pngwio.c pngwrite.c pngwtran.c pngwutil.c
      intel/intel_init.c intel/filter_sse2_intrinsics.c)  # SSE2 row filters: every target has SSE2
  list(TRANSFORM sources PREPEND ${SUITE_LIBPNG_DIR}/)
  add_library(${target} STATIC ${sources})
  target_include_directories(${target} SYSTEM PUBLIC ${include})
  target_include_directories(${target} PRIVATE ${SUITE_LIBPNG_DIR})
  target_compile_definitions(${target} PRIVATE PNG_INTEL_SSE_OPT=1)
  _fhost_third_party_options(${target} ${ARG_OPTIONS})
endfunction()

function(fhost_add_libjpeg target)
  cmake_parse_arguments(ARG "" "" "OPTIONS" ${ARGN})
  set(src ${SUITE_LIBJPEG_DIR})
  _fhost_need_source(libjpeg-turbo SUITE_LIBJPEG_DIR libjpeg-turbo jpeglib.h jconfig.h.in)
  # Its configuration headers, as its own build would write them for 8-bit samples, the libjpeg 6b
  # interface Debian ships, arithmetic coding and the memory source, and no SIMD (the portable C code).
  file(STRINGS ${src}/CMakeLists.txt _version REGEX "^set\\(VERSION ")
  string(REGEX REPLACE "^set\\(VERSION ([0-9.]+)\\).*" "\\1" VERSION "${_version}")
  file(STRINGS ${src}/CMakeLists.txt _year REGEX "^set\\(COPYRIGHT_YEAR ")
  string(REGEX REPLACE "^set\\(COPYRIGHT_YEAR \"([^\"]*)\"\\).*" "\\1" COPYRIGHT_YEAR "${_year}")
  string(REPLACE "." ";" _parts "${VERSION}")
  list(GET _parts 0 _major)
  list(GET _parts 1 _minor)
  list(GET _parts 2 _revision)
  math(EXPR LIBJPEG_TURBO_VERSION_NUMBER "${_major} * 1000000 + ${_minor} * 1000 + ${_revision}")
  set(JPEG_LIB_VERSION 62)
  set(BITS_IN_JSAMPLE 8)
  set(C_ARITH_CODING_SUPPORTED 1)
  set(D_ARITH_CODING_SUPPORTED 1)
  set(MEM_SRCDST_SUPPORTED 1)
  set(WITH_SIMD 0)
  set(RIGHT_SHIFT_IS_UNSIGNED 0)
  set(BUILD "debian")
  set(INLINE "__inline__ __attribute__((always_inline))")
  set(THREAD_LOCAL "__thread")
  set(CMAKE_PROJECT_NAME "libjpeg-turbo")  # (this function's own)
  set(SIZE_T ${CMAKE_SIZEOF_VOID_P})
  set(HAVE_BUILTIN_CTZL 0)
  set(HAVE_INTRIN_H 0)
  _fhost_public_headers(${target} ${src} jpeglib.h jmorecfg.h jerror.h)
  configure_file(${src}/jconfig.h.in ${include}/jconfig.h)
  configure_file(${src}/jconfigint.h.in ${include}/jconfigint.h)
  configure_file(${src}/jversion.h.in ${include}/jversion.h)
  set(sources jaricom.c jcomapi.c jdapimin.c jdapistd.c jdarith.c jdatasrc.c jdcoefct.c jdcolor.c jddctmgr.c
      jdhuff.c jdicc.c jdinput.c jdmainct.c jdmarker.c jdmaster.c jdmerge.c jdphuff.c jdpostct.c jdsample.c
      jdtrans.c jerror.c jidctflt.c jidctfst.c jidctint.c jidctred.c jquant1.c jquant2.c jutils.c jmemmgr.c
      jmemnobs.c jsimd_none.c)
  list(TRANSFORM sources PREPEND ${src}/)
  add_library(${target} STATIC ${sources})
  target_include_directories(${target} SYSTEM PUBLIC ${include})
  target_include_directories(${target} PRIVATE ${src})
  _fhost_third_party_options(${target} ${ARG_OPTIONS})
endfunction()
