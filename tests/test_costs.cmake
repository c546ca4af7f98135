# How long the longest tests take on two cores, in seconds (the third column
# of Testing/Temporary/CTestCostData.txt after a whole run of the test build;
# round figures are enough). CTest starts the costliest tests first, so that
# the jobs of a run end together instead of one long test starting last and
# running alone at the end. CTest's own record of a folder's earlier runs
# takes over once there is one; these figures order a fresh clone's first
# run (CI, tools/test). A test missing here costs what nothing says (the
# end-to-end cases a little more than the rest: see tests/CMakeLists.txt).
# A parameterised case goes by its whole CTest name, its parameter included
# (quoted: it holds spaces).
# (A global property, so that the folders beside this one read it too.)
set_property(GLOBAL PROPERTY ZORBE_TEST_COSTS
  Playthrough.FromTheTitleThroughBothAnswersToTheEndingAndBackWithASaveAndALoad 146
  fuzz_script_slot 69
  ScreenDepthTest.ASixteenBitGamePlaysInTheColoursOfItsThirtyTwoBitSelf 62
  "Renderers/CoveredShowcaseTest.AWaitingLineOverTheShowcaseIsLeftStillAndEveryChangeIsDrawn/gl3  # GetParam() = gl3" 52
  bench_smoke_playthrough 45
  "Renderers/StillFrameTest.EveryFrameLeftOutIsTheFrameAFullDrawGives/software  # GetParam() = software" 44
  app_shard_6_of_8 42
  app_shard_2_of_8 40
  fuzz_scenario 39
  "Backends/GpuSampleGame.TheFirstSceneOnGlMatchesTheSoftwareRenderer/gl2  # GetParam() = gl2" 39
  SampleGame.TheLifeSimDayRunsThroughItsScheduleAndShop 38
  "Backends/GpuSampleGame.TheFirstSceneOnGlMatchesTheSoftwareRenderer/gl3  # GetParam() = gl3" 38
  SampleGame.QuickSaveAtTheAnswerThenQuickLoadInANewRunShowsTheSameLine 37
  bench_smoke_gpu_filters 37
  lib_graphics_gl3_shard_4_of_4 37
  lib_graphics_gl3_shard_1_of_4 37
  "Renderers/ScreenModeSwitch.FromAWindowOnASmallerDisplayEveryWayShowsTheWholePicture/gl2  # GetParam() = gl2" 37
  PlayersKeys.TheScheduleTheShopAndAQuestionByKeysAlone 36
  lib_soft_shard_4_of_4 36
  "Renderers/FullScreenStarts.EachCopyShowsTheWholeTitleWithEvenBars/gl2  # GetParam() = gl2" 36
  SampleSceneReplay.TheSceneMenuUnlocksASeenSceneAndItsReplayComesBack 35
  app_shard_4_of_8 34
  bench_smoke_gpu_device 34
  app_shard_3_of_8 33
  "Renderers/FullScreenStarts.EachCopyShowsTheWholeTitleWithEvenBars/gl3  # GetParam() = gl3" 32
  NewGameSaves.ALineSaveQuitStartLoad 30
  app_shard_7_of_8 30
  lib_graphics_gl2_shard_4_of_4 30
  lib_graphics_gl3_shard_2_of_4 30
  "Renderers/ScreenModeSwitch.FromAWindowOnASmallerDisplayEveryWayShowsTheWholePicture/gl3  # GetParam() = gl3" 30
  screens_shard_3_of_4 29
  lib_font_shard_3_of_4 29
  "Renderers/ScreenModeSwitch.FromAFullScreenStartTheSwitchesKeepTheTitleAndTheLine/gl2  # GetParam() = gl2" 29
  bench_smoke_engine_loop 28
  lib_soft_at_sse2_kernels_1_of_2 28
  SystemScreenReturn.EscapeFromEachScreenGivesTheLineBackAsItWas 28
  SampleReadMarks.SkipRunsThroughReadLinesAndStopsAtTheFirstUnreadOne 27
  lib_soft_shard_3_of_4 27
  check_unity_names 27
  lib_graphics_at_sse2_kernels_1_of_2 27
  ProgressKeptReadMarks.LinesReadBeforeAQuitWithoutASaveStayRead 26
  "Displays/VirtualFullScreen.ShowsTheWholePictureLetterboxedAtTheStartAndAfterAWindow/gl2_1024x768  # GetParam() = gl2 1024x768" 26
  "Renderers/ScreenModeSwitch.FromAFullScreenStartTheSwitchesKeepTheTitleAndTheLine/gl3  # GetParam() = gl3" 26
  lib_soft_at_sse2_kernels_2_of_2 25
  app_shard_8_of_8 24
  lib_soft_at_scalar_kernels_1_of_2 24
  app_shard_1_of_8 23
  bench_smoke_gl3_draw 22
  SaveLoadPages.SavesIntoSlotThreeWithItsThumbnailAndLoadsItBack 22
  "Renderers/CoveredShowcaseTest.AWaitingLineOverTheShowcaseIsLeftStillAndEveryChangeIsDrawn/software  # GetParam() = software" 22
  "Displays/VirtualFullScreen.ShowsTheWholePictureLetterboxedAtTheStartAndAfterAWindow/gl3_1024x768_openbox  # GetParam() = gl3 1024x768 openbox" 28
  "Displays/VirtualFullScreen.ShowsTheWholePictureLetterboxedAtTheStartAndAfterAWindow/software_1280x720_openbox  # GetParam() = software 1280x720 openbox" 20
  SampleSounds.EveryInterfaceSoundIsHeardWholeAndAPickNeverSoundsCancel 20
  lib_graphics_gl3_window 20
  lib_soft_shard_2_of_4 20
  "Renderers/ScreenModeSwitch.FromAFullScreenStartTheSwitchesKeepTheTitleAndTheLine/software  # GetParam() = software" 20
  KeyLight.EveryScreenShowsTheOneButtonTheKeysLight 19
  KeysOnScreens.TheGalleryByKeysAloneEscapeClosesThePictureThenTheGallery 18
  SampleGallery.LockedBeforePlayUnlockedAfterItAndTheViewerShowsThePicture 18
  "Renderers/ScreenModeSwitch.FromAWindowOnASmallerDisplayEveryWayShowsTheWholePicture/software  # GetParam() = software" 18
  engine_shard_1_of_4 17
  CardTextFit.TheTemplatesSceneTitleStaysInItsPlaceOnItsSaveCard 16
  KeysTest.InPlayRightClickHidesTheWindowEscapeOpensTheMenuAndTheKeysSaveTheGame 16
  FirstGame.TheGuidesGamePlaysToItsEndThroughTheChoice 16
  find_unreferenced 15
  fuzz_xml 15
  GamePointer.TheGamesOwnPointerOutlivesALoadAndTheSystemsStaysHidden 15
  lib_model_gl2_shard_2_of_2 15
  lib_graphics_gl2_shard_2_of_4 15
  lib_graphics_gl3_shard_3_of_4 15
  engine_shard_4_of_4 15
  "Displays/VirtualFullScreen.ShowsTheWholePictureLetterboxedAtTheStartAndAfterAWindow/software_1600x1000  # GetParam() = software 1600x1000" 15
  "Renderers/ScreenModeSwitch.OnATallerDisplayEverySwitchShowsThePictureInItsPlace/gl2  # GetParam() = gl2" 15
  lib_soft_at_scalar_kernels_2_of_2 14
  bench_playthrough_run 14
  lib_soft_shard_1_of_4 14
  app_shard_5_of_8 14
  lib_model_gl2_shard_1_of_2 14
  lib_graphics_gl2_shard_3_of_4 14
  "Displays/VirtualFullScreen.ShowsTheWholePictureLetterboxedAtTheStartAndAfterAWindow/software_1024x768  # GetParam() = software 1024x768" 14
  "Renderers/ScreenModeSwitch.OnATallerDisplayEverySwitchShowsThePictureInItsPlace/gl3  # GetParam() = gl3" 14
  lib_graphics_gl2_shard_1_of_4 13
  engine_shard_2_of_4 13
  ScreenModeKeys.AQuickAltEnterSwitchesAndItsEnterNeverReachesTheGame 13
  screens_shard_1_of_4 13
  screens_shard_2_of_4 13
  engine_shard_3_of_4 13
  lib_graphics_at_scalar_kernels_1_of_2 13
  "EveryWayOut/ProgressKept.TheGlobalFlagOutlivesThisWayOut/SystemMenuEnd  # GetParam() = SystemMenuEnd" 13
  SampleSettingsScreen.SlidersChangeTheSettingsAndTheyOutliveARestart 12
  KeysOnScreens.TheSettingsScreenByKeysAloneAndItsValuesOutliveARestart 12)

# Gives each test of the current folder that the table names its cost.
function(zorbe_apply_test_costs)
  get_property(costs GLOBAL PROPERTY ZORBE_TEST_COSTS)
  while(costs)
    list(POP_FRONT costs name seconds)
    if(TEST "${name}")
      set_tests_properties("${name}" PROPERTIES COST ${seconds})
    endif()
  endwhile()
endfunction()

# Writes a CTest script that gives the table's costs to the tests CTest finds
# in the test programs as it runs (gtest_discover_tests): include it in the
# folder's TEST_INCLUDE_FILES after the discovery's own script. A name that
# is no test there is passed over.
function(zorbe_write_discovered_test_costs file)
  set(script "# Written by tests/test_costs.cmake.\n")
  get_property(costs GLOBAL PROPERTY ZORBE_TEST_COSTS)
  while(costs)
    list(POP_FRONT costs name seconds)
    if(name MATCHES "\\.")
      string(APPEND script "set_tests_properties([==[${name}]==] PROPERTIES COST ${seconds})\n")
    endif()
  endwhile()
  file(WRITE "${file}" "${script}")
endfunction()
