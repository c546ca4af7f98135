# How long the longest tests take on two cores, in seconds (the third column
# of Testing/Temporary/CTestCostData.txt after a whole run of the test build;
# round figures are enough). CTest starts the costliest tests first, so that
# the jobs of a run end together instead of one long test starting last and
# running alone at the end. CTest's own record of a folder's earlier runs
# takes over once there is one; these figures order a fresh clone's first
# run (CI, tools/test). A test missing here costs what nothing says (the
# end-to-end cases a little more than the rest: see tests/CMakeLists.txt).
# (A global property, so that the folders beside this one read it too.)
set_property(GLOBAL PROPERTY ZORBE_TEST_COSTS
  Playthrough.FromTheTitleThroughBothAnswersToTheEndingAndBackWithASaveAndALoad 125
  lib_soft_shard_4_of_4 57
  lib_graphics_gl2_shard_4_of_4 55
  Renderers/CoveredShowcaseTest.AWaitingLineOverTheShowcaseIsLeftStillAndEveryChangeIsDrawn/gl3 53
  ScreenDepthTest.ASixteenBitGamePlaysInTheColoursOfItsThirtyTwoBitSelf 50
  lib_soft_shard_3_of_4 48
  LayerClick.ATurnedZoomedLayerIsNamedExactlyWhereItIsDrawn 48
  fuzz_script_slot 47
  lib_soft_at_scalar_kernels_1_of_2 44
  lib_graphics_gl2_shard_3_of_4 44
  lib_graphics_gl3_shard_3_of_4 42
  app_shard_6_of_8 42
  lib_soft_at_sse2_kernels_1_of_2 42
  lib_soft_at_scalar_kernels_2_of_2 40
  bench_smoke_playthrough 40
  app_shard_2_of_8 40
  lib_soft_at_sse2_kernels_2_of_2 39
  SampleSceneReplay.TheSceneMenuUnlocksASeenSceneAndItsReplayComesBack 38
  lib_graphics_gl3_shard_4_of_4 37
  lib_graphics_gl3_shard_1_of_4 37
  SampleGame.QuickSaveAtTheAnswerThenQuickLoadInANewRunShowsTheSameLine 37
  SampleGame.TheLifeSimDayRunsThroughItsScheduleAndShop 37
  PlayersKeys.TheScheduleTheShopAndAQuestionByKeysAlone 37
  app_shard_3_of_8 34
  lib_graphics_gl2_shard_1_of_4 32
  app_shard_7_of_8 31
  NewGameSaves.ALineSaveQuitStartLoad 31
  lib_graphics_gl3_shard_2_of_4 30
  app_shard_4_of_8 30
  ProgressKeptReadMarks.LinesReadBeforeAQuitWithoutASaveStayRead 29
  fuzz_xml 28
  screens_shard_3_of_4 28
  lib_graphics_at_sse2_kernels_1_of_2 27
  SampleReadMarks.SkipRunsThroughReadLinesAndStopsAtTheFirstUnreadOne 27
  SaveLoadPages.SavesIntoSlotThreeWithItsThumbnailAndLoadsItBack 27
  lib_soft_shard_1_of_4 26
  engine_shard_2_of_4 26
  SystemScreenReturn.EscapeFromEachScreenGivesTheLineBackAsItWas 26
  fuzz_scenario 25
  lib_font_shard_3_of_4 24
  app_shard_8_of_8 23
  lib_graphics_at_scalar_kernels_1_of_2 23
  SampleSounds.EveryInterfaceSoundIsHeardWholeAndAPickNeverSoundsCancel 22
  app_shard_1_of_8 21
  lib_graphics_gl2_shard_2_of_4 21
  lib_graphics_gl3_window 20
  SampleGallery.LockedBeforePlayUnlockedAfterItAndTheViewerShowsThePicture 20
  lib_soft_shard_2_of_4 20
  lib_model_gl2_shard_1_of_2 19
  engine_shard_1_of_4 17
  KeyLight.EveryScreenShowsTheOneButtonTheKeysLight 17
  engine_shard_3_of_4 17
  lib_model_gl2_shard_2_of_2 16
  KeysTest.InPlayRightClickHidesTheWindowEscapeOpensTheMenuAndTheKeysSaveTheGame 16
  CardTextFit.TheTemplatesSceneTitleStaysInItsPlaceOnItsSaveCard 16
  FirstGame.TheGuidesGamePlaysToItsEndThroughTheChoice 16
  check_unity_names 16
  engine_shard_4_of_4 15
  KeysOnScreens.TheGalleryByKeysAloneEscapeClosesThePictureThenTheGallery 15
  GamePointer.TheGamesOwnPointerOutlivesALoadAndTheSystemsStaysHidden 15)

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
