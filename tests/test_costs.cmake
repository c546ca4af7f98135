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
  Playthrough.FromTheTitleThroughBothAnswersToTheEndingAndBackWithASaveAndALoad 140
  "Renderers/CoveredShowcaseTest.AWaitingLineOverTheShowcaseIsLeftStillAndEveryChangeIsDrawn/gl3  # GetParam() = gl3" 110
  "Renderers/StillFrameTest.EveryFrameLeftOutIsTheFrameAFullDrawGives/software  # GetParam() = software" 104
  "Renderers/CoveredShowcaseTest.AWaitingLineOverTheShowcaseIsLeftStillAndEveryChangeIsDrawn/software  # GetParam() = software" 71
  ScreenDepthTest.ASixteenBitGamePlaysInTheColoursOfItsThirtyTwoBitSelf 62
  app_shard_6_of_8 57
  app_shard_7_of_8 55
  bench_smoke_playthrough 55
  PlayersKeys.TheScheduleTheShopAndAQuestionByKeysAlone 46
  app_shard_5_of_8 46
  app_shard_1_of_8 45
  fuzz_scenario 43
  "Backends/GpuSampleGame.TheFirstSceneOnGlMatchesTheSoftwareRenderer/gl2  # GetParam() = gl2" 41
  "Renderers/DamageFrameTest.EveryFrameDrawnInPartIsTheFrameAWholeDrawGives/software  # GetParam() = software" 40
  SampleGame.TheLifeSimDayRunsThroughItsScheduleAndShop 40
  fuzz_script_slot 38
  lib_graphics_gl2_shard_2_of_4 38
  lib_soft_at_scalar_kernels_2_of_2 38
  "Backends/GpuSampleGame.TheFirstSceneOnGlMatchesTheSoftwareRenderer/gl3  # GetParam() = gl3" 37
  screens_shard_2_of_4 37
  check_unity_names 36
  lib_graphics_gl3_shard_3_of_4 36
  lib_model_gl2_shard_2_of_2 36
  "Renderers/FullScreenStarts.EachCopyShowsTheWholeTitleWithEvenBars/gl2  # GetParam() = gl2" 35
  "Renderers/ScreenModeSwitch.FromAFullScreenStartTheSwitchesKeepTheTitleAndTheLine/gl2  # GetParam() = gl2" 35
  SampleGame.QuickSaveAtTheAnswerThenQuickLoadInANewRunShowsTheSameLine 35
  SampleSceneReplay.TheSceneMenuUnlocksASeenSceneAndItsReplayComesBack 35
  NewGameSaves.ALineSaveQuitStartLoad 34
  lib_graphics_gl2_shard_3_of_4 34
  lib_soft_shard_1_of_4 34
  "Renderers/FullScreenStarts.EachCopyShowsTheWholeTitleWithEvenBars/gl3  # GetParam() = gl3" 33
  "Renderers/ScreenModeSwitch.FromAFullScreenStartTheSwitchesKeepTheTitleAndTheLine/gl3  # GetParam() = gl3" 33
  "Renderers/ScreenModeSwitch.FromAWindowOnASmallerDisplayEveryWayShowsTheWholePicture/gl2  # GetParam() = gl2" 33
  lib_graphics_gl2_shard_4_of_4 33
  lib_soft_at_sse2_kernels_2_of_2 33
  lib_model_gl2_shard_1_of_2 32
  "Displays/VirtualFullScreen.ShowsTheWholePictureLetterboxedAtTheStartAndAfterAWindow/gl2_1024x768  # GetParam() = gl2 1024x768" 31
  app_shard_2_of_8 31
  lib_font_shard_3_of_4 31
  ProgressKeptReadMarks.LinesReadBeforeAQuitWithoutASaveStayRead 30
  lib_graphics_gl2_shard_1_of_4 29
  lib_soft_shard_4_of_4 29
  "Renderers/ScreenModeSwitch.FromAWindowOnASmallerDisplayEveryWayShowsTheWholePicture/gl3  # GetParam() = gl3" 27
  SampleReadMarks.SkipRunsThroughReadLinesAndStopsAtTheFirstUnreadOne 27
  SampleSounds.EveryInterfaceSoundIsHeardWholeAndAPickNeverSoundsCancel 27
  SystemScreenReturn.EscapeFromEachScreenGivesTheLineBackAsItWas 27
  lib_graphics_gl3_shard_2_of_4 27
  lib_graphics_at_sse2_kernels_2_of_2 26
  app_shard_3_of_8 25
  lib_graphics_at_scalar_kernels_2_of_2 25
  lib_soft_shard_2_of_4 25
  fuzz_xml 24
  lib_graphics_gl3_shard_1_of_4 24
  lib_soft_at_scalar_kernels_1_of_2 24
  CardTextFit.TheTemplatesSceneTitleStaysInItsPlaceOnItsSaveCard 23
  "Renderers/ScreenModeSwitch.FromAFullScreenStartTheSwitchesKeepTheTitleAndTheLine/software  # GetParam() = software" 23
  SampleGallery.LockedBeforePlayUnlockedAfterItAndTheViewerShowsThePicture 23
  "Displays/VirtualFullScreen.ShowsTheWholePictureLetterboxedAtTheStartAndAfterAWindow/gl3_1024x768_openbox  # GetParam() = gl3 1024x768 openbox" 22
  "Renderers/ScreenModeSwitch.OnATallerDisplayEverySwitchShowsThePictureInItsPlace/gl2  # GetParam() = gl2" 22
  lib_graphics_gl3_shard_4_of_4 22
  FirstGame.TheGuidesGamePlaysToItsEndThroughTheChoice 21
  "Renderers/ScreenModeSwitch.FromAWindowOnASmallerDisplayEveryWayShowsTheWholePicture/software  # GetParam() = software" 20
  app_shard_8_of_8 20
  GamePointer.TheGamesOwnPointerOutlivesALoadAndTheSystemsStaysHidden 19
  "Displays/VirtualFullScreen.ShowsTheWholePictureLetterboxedAtTheStartAndAfterAWindow/software_1280x720_openbox  # GetParam() = software 1280x720 openbox" 18
  KeyLight.EveryScreenShowsTheOneButtonTheKeysLight 18
  KeysOnScreens.TheGalleryByKeysAloneEscapeClosesThePictureThenTheGallery 18
  KeysTest.InPlayRightClickHidesTheWindowEscapeOpensTheMenuAndTheKeysSaveTheGame 18
  SaveLoadPages.SavesIntoSlotThreeWithItsThumbnailAndLoadsItBack 18
  engine_shard_1_of_4 18
  engine_shard_4_of_4 18
  lib_graphics_shard_2_of_4 18
  lib_model_gl3_shard_1_of_2 18
  "Displays/VirtualFullScreen.ShowsTheWholePictureLetterboxedAtTheStartAndAfterAWindow/software_1600x1000  # GetParam() = software 1600x1000" 17
  "EveryWayOut/ProgressKept.TheGlobalFlagOutlivesThisWayOut/SystemMenuEnd  # GetParam() = SystemMenuEnd" 17
  "Displays/PointerOutside.KeysLightAndPickChoicesAndTheTopMenuStaysAway/bare  # GetParam() = bare" 16
  "Renderers/ScreenModeSwitch.OnATallerDisplayEverySwitchShowsThePictureInItsPlace/gl3  # GetParam() = gl3" 16
  "Renderers/TurnedLayerClick.ATurnedLayerIsNamedExactlyWhereItIsDrawn/gl2  # GetParam() = gl2" 16
  lib_graphics_at_scalar_kernels_1_of_2 16
  lib_soft_at_sse2_kernels_1_of_2 16
  "Displays/PointerOutside.KeysLightAndPickChoicesAndTheTopMenuStaysAway/openbox  # GetParam() = openbox" 15
  "Displays/VirtualFullScreen.ShowsTheWholePictureLetterboxedAtTheStartAndAfterAWindow/software_1024x768  # GetParam() = software 1024x768" 14
  KeysOnScreens.TheSettingsScreenByKeysAloneAndItsValuesOutliveARestart 14
  KeysTest.ArrowsLightTheChoiceBarsAsThePointerDoesAndEnterOrSpacePicks 14
  "Renderers/TurnedLayerClick.ATurnedLayerIsNamedExactlyWhereItIsDrawn/gl3  # GetParam() = gl3" 14
  ScreenModeKeys.AQuickAltEnterSwitchesAndItsEnterNeverReachesTheGame 14
  app_shard_4_of_8 14
  lib_graphics_gl3_window 14
  "Renderers/KeysAtOnce.TheMenuTheSaveScreenAndItsQuestionTakeEachKeyRightAfterTheyOpen/gl3  # GetParam() = gl3" 13
  SampleSettingsScreen.SlidersChangeTheSettingsAndTheyOutliveARestart 13
  adv_shard_3_of_4 13
  bench_smoke_gl3_draw 13
  lib_graphics_at_sse2_kernels_1_of_2 13
  "Errors/StoppedStoryMenu.EscapeAndTheCancelsOpenTheSystemMenuAndItsKeysQuit/after_lines_and_a_closed_window  # GetParam() = after_lines_and_a_closed_window" 12
  "EveryWayOut/ProgressKept.TheGlobalFlagOutlivesThisWayOut/TitleQuit  # GetParam() = TitleQuit" 12
  "Renderers/ShopCardCorners.ShowTheShopsPageBehindTheCard/gl2  # GetParam() = gl2" 12
  screens_shard_3_of_4 12
  screens_shard_4_of_4 12
  CardTextFit.ALongSceneTitleStaysInsideItsSaveCard 11
  "Errors/StoppedStoryMenu.EscapeAndTheCancelsOpenTheSystemMenuAndItsKeysQuit/after_lines_with_the_window_shown  # GetParam() = after_lines_with_the_window_shown" 11
  SampleGame.ClicksReachTheThirdMessageLineAndTheWindowShowsIt 11
  lib_model_gl3_shard_2_of_2 11
  screens_shard_1_of_4 11
  "Desktops/ScreenModePointer.OnATallerDisplayThePointerStaysWhereThePlayerPutsItThroughTheSwitches/openbox  # GetParam() = openbox" 10
  "Renderers/ScreenModeSwitch.OnATallerDisplayEverySwitchShowsThePictureInItsPlace/software  # GetParam() = software" 10
  "Renderers/ShopCardCorners.ShowTheShopsPageBehindTheCard/gl3  # GetParam() = gl3" 10
  SecondCopyTest.ACopyThatWouldWriteTheSameFilesIsRefusedAndLeavesThemAlone 10
  lib_base_shard_3_of_4 10
  lib_soft_shard_3_of_4 10
  "Desktops/ScreenModePointer.OnATallerDisplayThePointerStaysWhereThePlayerPutsItThroughTheSwitches/bare  # GetParam() = bare" 9
  "Errors/StoppedStoryMenu.EscapeAndTheCancelsOpenTheSystemMenuAndItsKeysQuit/before_the_first_line  # GetParam() = before_the_first_line" 9
  QuickSaveNotice.AQuickSaveShowsSaved 9
  "Renderers/KeysAtOnce.TheMenuTheSaveScreenAndItsQuestionTakeEachKeyRightAfterTheyOpen/software_openbox  # GetParam() = software_openbox" 9
  SampleGame.AQuickSaveThatCannotBeWrittenOnTheWayOutEndsWithStatusOne 9
  bench_smoke_soft_blit 9
  check_rules 9
  engine_shard_2_of_4 9
  find_unreferenced 9
  lib_graphics_shard_1_of_4 9
  ProgressKeptWithABox.SigtermWhileAMessageBoxIsUp 8
  "Renderers/TurnedLayerClick.ATurnedLayerIsNamedExactlyWhereItIsDrawn/software  # GetParam() = software" 8
  SampleSystemMenu.TheTopEdgeSlidesTheMenuInAndItsSkipButtonStartsSkipMode 8
  ZeroLengthInput.OneClickStartsTheGameAndEachEnterTapIsOnePress 8
)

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
