# Test fixtures that several programs use (suites of different folders and
# the benches), each compiled once into a library of its own rather than
# into every program again. They include nothing of the program.
function(zorbe_fixture_library name src)
  add_library(${name} STATIC "${PROJECT_SOURCE_DIR}/${src}")
  target_include_directories(${name} PUBLIC "${PROJECT_SOURCE_DIR}")
  target_link_libraries(${name} PUBLIC ${ARGN})
endfunction()

# An Ogg Vorbis and Ogg Opus encoder (the sound suite, bench_sound).
zorbe_fixture_library(zorbe_fixture_ogg tests/lib_sound/ogg_fixture.cpp zorbe_vorbis_encoder zorbe::opus)
# Coded WAVE and MP3 files from libsndfile's encoders (the sound suite, the
# coded-sound fuzz target's seeds).
zorbe_fixture_library(zorbe_fixture_sndfile tests/lib_sound/sndfile_fixture.cpp zorbe_fixture_ogg zorbe::sndfile)
# A Theora (with Vorbis) clip encoder (the movie, media-object and program
# suites, bench_movie).
zorbe_fixture_library(zorbe_fixture_ogv tests/lib_movie/ogv_fixture.cpp zorbe::theoraenc zorbe::theora
                      zorbe_vorbis_encoder)
set(ZORBE_FIXTURE_SOURCES "${PROJECT_SOURCE_DIR}/tests/lib_sound/ogg_fixture.cpp"
    "${PROJECT_SOURCE_DIR}/tests/lib_sound/sndfile_fixture.cpp"
    "${PROJECT_SOURCE_DIR}/tests/lib_movie/ogv_fixture.cpp")
