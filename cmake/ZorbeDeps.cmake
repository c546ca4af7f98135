# Every outside library comes from Debian's packages (tools/install-deps).
find_package(Threads REQUIRED)
find_package(PkgConfig REQUIRED)
find_package(ZLIB REQUIRED)
find_package(Boost REQUIRED)

function(zorbe_pkg name)
  pkg_check_modules(${name}_PC REQUIRED IMPORTED_TARGET ${ARGN})
  add_library(zorbe::${name} ALIAS PkgConfig::${name}_PC)
endfunction()

zorbe_pkg(sdl2 sdl2)
# GL entry points of the GPU back ends (the context itself comes from SDL).
zorbe_pkg(epoxy epoxy)
# The GL tests read the window back from the X server.
zorbe_pkg(x11 x11)
zorbe_pkg(fontconfig fontconfig)
zorbe_pkg(freetype freetype2)
zorbe_pkg(png libpng)
zorbe_pkg(jpeg libjpeg)
zorbe_pkg(tiff libtiff-4)
zorbe_pkg(vorbis vorbisfile vorbis ogg)
# The encoders make generated media: the tests' fixtures, the benches' and
# the sample tools' material. A build of the program alone needs neither.
set(ZORBE_NEEDS_ENCODERS OFF)
if(ZORBE_TESTS OR ZORBE_BENCH OR ZORBE_SAMPLE_TOOLS)
  set(ZORBE_NEEDS_ENCODERS ON)
  zorbe_pkg(vorbisenc vorbisenc)
endif()
zorbe_pkg(opus opusfile opus)
zorbe_pkg(theora theoradec theora)
zorbe_pkg(mpg123 libmpg123)
# Compressed WAVE codecs (platform/sndfile).
zorbe_pkg(sndfile sndfile)
zorbe_pkg(bullet bullet)
zorbe_pkg(pixman pixman-1)

# Movies: FFmpeg behind the movie source, the Theora encoder for the tests'
# and tools' generated clips.
zorbe_pkg(ffmpeg libavformat libavcodec libswscale libswresample libavutil)
# The program itself only compiles against FFmpeg's headers: the movie source
# loads the libraries when the first movie is opened.
add_library(zorbe_ffmpeg_headers INTERFACE)
target_include_directories(zorbe_ffmpeg_headers INTERFACE $<TARGET_PROPERTY:PkgConfig::ffmpeg_PC,INTERFACE_INCLUDE_DIRECTORIES>)
target_compile_options(zorbe_ffmpeg_headers INTERFACE $<TARGET_PROPERTY:PkgConfig::ffmpeg_PC,INTERFACE_COMPILE_OPTIONS>)
add_library(zorbe::ffmpeg_headers ALIAS zorbe_ffmpeg_headers)
if(ZORBE_NEEDS_ENCODERS)
  zorbe_pkg(theoraenc theoraenc)
endif()

# Libraries without a pkg-config file in Debian 12.
find_library(TINYXML_LIB tinyxml REQUIRED)
find_path(TINYXML_INC tinyxml.h REQUIRED)
add_library(zorbe::tinyxml INTERFACE IMPORTED)
target_link_libraries(zorbe::tinyxml INTERFACE ${TINYXML_LIB})
target_include_directories(zorbe::tinyxml INTERFACE ${TINYXML_INC})

find_package(box2d CONFIG QUIET)
if(TARGET box2d::box2d)
  add_library(zorbe::box2d ALIAS box2d::box2d)
else()
  find_library(BOX2D_LIB box2d REQUIRED)
  add_library(zorbe::box2d INTERFACE IMPORTED)
  target_link_libraries(zorbe::box2d INTERFACE ${BOX2D_LIB})
endif()

find_package(Poco REQUIRED COMPONENTS Foundation Net NetSSL Crypto)
add_library(zorbe::poco INTERFACE IMPORTED)
target_link_libraries(zorbe::poco INTERFACE Poco::Foundation)
# HTTPS and the downloads' HTTP: Poco's Net and NetSSL over Debian's OpenSSL
# (libssl-dev), linked only into the TLS module the program loads when it
# first needs them.
add_library(zorbe::poco_ssl INTERFACE IMPORTED)
target_link_libraries(zorbe::poco_ssl INTERFACE Poco::NetSSL Poco::Crypto Poco::Net Poco::Foundation)

if(ZORBE_TESTS)
  find_package(GTest REQUIRED)
endif()
if(ZORBE_BENCH)
  find_package(benchmark REQUIRED)
endif()
