// The statement loop (ExecuteScript with the read marks and the per-frame
// budget), control flow (IF, LABEL, GOTO, GOSUB, RETURN, FOR, NEXT, MACRO,
// @, ENDMACRO, END), the general statements of the interpreter and the entry
// points through which windows and buttons jump into the script.
#include <cstdio>
#include <cstring>
#include <string>

#include "engine/interfaces.h"
#include "engine/path_util.h"
#include "lib/base/shell.h"
#include "script/adv_script.h"
#include "script/script_messages.h"

bool CAdvScript::StepScript() {
  if (CurrentToken == TK_EOF && RunFlag && Active) GetToken();
  return ExecuteScript();
}

void CAdvScript::UpdateReadMarks() {
  if (ReadPos == LastMarkedPos) return;
  LastMarkedPos = ReadPos;
  if (!ReadMarks || !MarkBase || ReadMarksSize <= 16) return;
  const auto pos = reinterpret_cast<uintptr_t>(ReadPos);
  const auto base = reinterpret_cast<uintptr_t>(MarkBase);
  if (pos < base) return;
  const uintptr_t offset = pos - base;
  const uintptr_t byte = offset / 8;
  if (byte >= static_cast<uintptr_t>(ReadMarksSize) - 16) return;
  bool seen = false;
  for (int i = 0; i < 16; ++i) seen = seen || ReadMarks[byte + i] != 0;
  AlreadyRead = seen;
  ReadMarks[byte] |= static_cast<uint8_t>(1u << (offset % 8));
}

bool CAdvScript::ExecuteScript() {
  if (!RunFlag || !Active) return false;
  StatementBudget = kStatementBudgetPerFrame;
  for (;;) {
    if (host_->SystemScreenOpen()) return true;
    if (!RunFlag) return false;
    UpdateReadMarks();
    // At the end of the text the frame's run ends; a jump from a window or
    // button can still move the reader.
    if (CurrentToken == TK_EOF && AtEndOfText()) return true;
    if (--StatementBudget < 0) return true;
    switch (Dispatch(CurrentToken)) {
      case Exit::Wait: return true;
      case Exit::Poll: host_->PollInput(); break;
      case Exit::Continue: break;
    }
  }
}

CAdvScript::Exit CAdvScript::NextTokenExit() {
  GetToken();
  return Exit::Poll;
}

// A statement of a command family that is not part of this interpreter yet:
// its arguments are passed over up to the end of the line.
CAdvScript::Exit CAdvScript::SkipLine() {
  do {
    GetToken();
  } while (CurrentToken != TK_LINE_END && CurrentToken != TK_EOF);
  return Exit::Poll;
}

CAdvScript::Exit CAdvScript::Dispatch(int32_t token) {
  if (token < kFirstStatementCode || token > kLastStatementCode) return NextTokenExit();
  switch (token) {
    case TK_NAME: return StmtAssign();
    case TK_NUMBER:
    case TK_STRING: return NextTokenExit();
    case TK_IF: return StmtIf();
    case TK_LABEL: GetToken(); return NextTokenExit();
    case TK_GOTO: return StmtGoto();
    case TK_GOSUB: return StmtGosub();
    case TK_RETURN: return StmtReturn();
    case TK_END: break;
    case TK_FOR: return StmtFor();
    case TK_NEXT: return StmtNext();
    case TK_RAND: return StmtRand();
    case TK_QUIT: host_->RequestQuit(); return Exit::Wait;
    case TK_WWW: return StmtWww();
    case TK_SCENETITLE: return StmtSceneTitle();
    case TK_RESET: ResetToTitle("TITLE"); return Exit::Wait;
    case TK_GETUSERCONFIG: return StmtGetUserConfig();
    case TK_MOUSECURSOR_SET: return StmtMouseCursorSet();
    case TK_MOUSECURSOR_RESET: DeleteTasksByKey(kMouseCursorTaskKey); return NextTokenExit();
    case TK_MACRO: return StmtMacroDefinition();
    case TK_ENDMACRO: return StmtEndMacro();
    case TK_MACRO_CALL: return StmtMacroCall();
    case TK_DEBUGVARIABLE: return StmtDebugVariable();
    case TK_DEBUGKAMISAMA: return StmtDebugKamisama();
    case TK_GOSSAMORIK: return StmtGossamorik();
    case TK_RESUME_SCORE: return StmtScoreResume();
    // Quick load (script_save.cpp): the saved statement runs next frame.
    case TK_QLOADSYSTEM: return LoadGameState(100) ? Exit::Wait : NextTokenExit();
    // The save and load screens (the thumbnail is taken first).
    case TK_SAVESYSTEM: OpenSettingsScreen("saveconfig", true); return NextTokenExit();
    case TK_LOADSYSTEM: OpenSettingsScreen("loadconfig", true); return NextTokenExit();
    case TK_CONFIGSYSTEM: OpenSettingsScreen("mainconfig", true); return NextTokenExit();
    // The scene and medal lists, the scene marks, the auto-save load and the
    // end of play (scene_commands.cpp).
    case TK_SCENEOPEN:
    case TK_SCENECLOSE:
    case TK_SCENEREPLAYSYSTEM:
    case TK_MEDALOPEN:
    case TK_MEDALCLOSE:
    case TK_AUTOLOADSYSTEM:
    case TK_SCENE:
    case TK_SCENEEND:
    case TK_GETSCENEREPLAY:
    case TK_PLAYEND: return StmtSceneCommand(token);
    // Gallery, scene and medal tables (system_screen_commands.cpp).
    case TK_SETGALLERYDATAALL:
    case TK_SETGALLERYDATA:
    case TK_ADDGALLERYDATA:
    case TK_RESETGALLERYDATA:
    case TK_SETSCENEREPLAYDATAALL:
    case TK_ADDSCENEDATA:
    case TK_RESETSCENEDATA:
    case TK_RESETMEDALDATA:
    case TK_ADDMEDALDATA:
    case TK_GETMEDALNUMBER: return StmtSystemScreenTables(token);
    // The galleries (system_screen_commands.cpp).
    case TK_GALLERYSYSTEM:
    case TK_GALLERYOPEN:
    case TK_GALLERYCLOSE: return StmtGallery(token);
    // Message lines, waits, window and replace statements (message_commands.cpp).
    case TK_MESSAGE: return StmtMessage();
    case TK_MESSAGE_WAIT: return StmtMessageWait();
    case TK_WAIT: return StmtWait(false);
    case TK_WAITMS: return StmtWait(true);
    case TK_RESUME_WAIT: return StmtWaitResume();
    case TK_KWAIT: return StmtKWait(false);
    case TK_KWAITMS: return StmtKWait(true);
    case TK_RESUME_KWAIT: return StmtKWaitResume();
    case TK_KEYWAIT: return StmtKeyWait();
    case TK_WINDOWOPEN: return StmtWindowOpen(true);
    case TK_WINDOWCLOSE: return StmtWindowOpen(false);
    case TK_WINDOWLOAD: return StmtWindowLoad();
    case TK_SETREPLACETEXT: return StmtSetReplaceText();
    case TK_REMOVEREPLACETEXT: return StmtRemoveReplaceText();
    case TK_TRANSITION: return StmtTransition();
    case TK_WAITBGM: return StmtWaitBgm();
    case TK_NTEXT: return StmtScrollComment();
    case TK_CLEARNTEXT:
      GetToken();
      DeleteTasksByKey(kScrollCommentTaskKey);
      return Exit::Poll;

    // Money, items, the date and status bars (lifesim_commands.cpp).
    case TK_MONEY_OPEN: return StmtLifeSim(token);
    case TK_MONEY_CLOSE: return StmtLifeSim(token);
    case TK_MONEY_SET: return StmtLifeSim(token);
    case TK_MONEY_ADD: return StmtLifeSim(token);
    case TK_MONEY_SUB: return StmtLifeSim(token);
    case TK_REPAYMENT_ADD: return StmtLifeSim(token);
    case TK_REPAYMENT_SUB: return StmtLifeSim(token);
    case TK_MINIMONEY_OPEN: return StmtLifeSim(token);
    case TK_MINIMONEY_CLOSE: return StmtLifeSim(token);
    case TK_MINIMONEY_ADD: return StmtLifeSim(token);
    case TK_MINIMONEY_SUB: return StmtLifeSim(token);
    case TK_ITEM_SOLDOUT: return StmtLifeSim(token);
    case TK_ITEM_PRICEUP: return StmtLifeSim(token);
    case TK_ITEM_GET: return StmtLifeSim(token);
    case TK_ITEM_DELETE: return StmtLifeSim(token);
    case TK_DATE_SET: return StmtLifeSim(token);
    case TK_DATE_OPEN: return StmtLifeSim(token);
    case TK_DATE_CLOSE: return StmtLifeSim(token);
    case TK_DATE_ADD: return StmtLifeSim(token);
    case TK_LIFEBAR_LOAD: return StmtLifeSim(token);
    case TK_LIFEBAR_POSITION: return StmtLifeSim(token);
    case TK_LIFEBAR_SET: return StmtLifeSim(token);
    case TK_LIFEBAR_SETAUTO: return StmtLifeSim(token);
    case TK_LIFEBAR_SETDIRECT: return StmtLifeSim(token);
    case TK_LIFEBAR_SETMAX: return StmtLifeSim(token);
    case TK_LIFEBAR_SETLEVEL: return StmtLifeSim(token);
    case TK_LIFEBAR_ADD: return StmtLifeSim(token);
    case TK_LIFEBAR_SUB: return StmtLifeSim(token);
    case TK_LIFEBAR_OPEN: return StmtLifeSim(token);
    case TK_LIFEBAR_CLOSE: return StmtLifeSim(token);
    case TK_LIFEBAR_LEVELMODE: return StmtLifeSim(token);
    case TK_LIFEBAR_SOUNDMODE: return StmtLifeSim(token);
    // Calendars, schedule, shop, icon picker and click map (lifesim_commands.cpp).
    case TK_CALENDAR:
    case TK_CALENDARTIME:
    case TK_CALENDARSHOW:
    case TK_CALENDARHIDE:
    case TK_CALENDAR_OPEN:
    case TK_CALENDAR_CLOSE:
    case TK_SCHEDULE:
    case TK_SCHEDULE2:
    case TK_SHOPMODE_BUY:
    case TK_SHOPMODE_SELL:
    case TK_ITEMMODE:
    case TK_SHOPMODE_SELL + 1:  // the shop's wait
    case TK_ITEMMODE + 1:       // the item listing's wait
    case TK_SELECT_ICON_INIT:
    case TK_SELECT_ICON_ADD:
    case TK_SELECT_MOUSECLICK:
    case TK_SELECT_MOUSECLICK + 1:  // the click wait
      return StmtLifeSimScreen(token);

    // Choices and buttons (choice_commands.cpp).
    case TK_SELECT: return StmtChoice(token);
    case TK_GETSELECT: return StmtChoice(token);
    case TK_GETBUTTON: return StmtChoice(token);
    case TK_BUTTONSELECT: return StmtChoice(token);
    case TK_BUTTON: return StmtChoice(token);
    case TK_BUTTON + 1: return StmtChoice(token);
    case TK_GETBUTTONSELECT: return StmtChoice(token);
    case TK_GETBUTTONREALTIME: return StmtChoice(token);
    case TK_SETBUTTON: return StmtChoice(token);
    case TK_ADDBUTTON: return StmtChoice(token);
    case TK_ADDDISABLEBUTTON: return StmtChoice(token);
    case TK_ADDTEXTSELECT: return StmtChoice(token);
    case TK_CLEARBUTTON: return StmtChoice(token);
    case TK_GBASESELECT: return StmtChoice(token);
    case TK_GBASESELECT + 1: return StmtChoice(token);
    case TK_ADDSELECT: return StmtChoice(token);
    // Layers, layer paths and work blocks (layer_commands.cpp).
    case TK_LAYERLOAD: return StmtLayer(token);
    case TK_LAYERTYPE: return StmtLayer(token);
    case TK_LAYERCHANGE: return StmtLayer(token);
    case TK_LAYERRELEASE: return StmtLayer(token);
    case TK_LAYERFADEIN: return StmtLayer(token);
    case TK_LAYERFADEOUT: return StmtLayer(token);
    case TK_LAYERMOVE: return StmtLayer(token);
    case TK_LAYERMOVEPASS: return StmtLayer(token);
    case TK_LAYER_MOVE: return StmtLayer(token);
    case TK_LAYERLOOPMOVEPASS: return StmtLayer(token);
    case TK_LAYERZOOM: return StmtLayer(token);
    case TK_LAYERZOOMPASS: return StmtLayer(token);
    case TK_LAYERLOOPZOOMPASS: return StmtLayer(token);
    case TK_LAYER_SCALE: return StmtLayer(token);
    case TK_LAYERANGLE: return StmtLayer(token);
    case TK_LAYERANGLEPASS: return StmtLayer(token);
    case TK_LAYERLOOPANGLEPASS: return StmtLayer(token);
    case TK_LAYERMOTION: return StmtLayer(token);
    case TK_LAYERSKIN: return StmtLayer(token);
    case TK_LAYERANIMATION: return StmtLayer(token);
    case TK_LAYERADDANIMATION: return StmtLayer(token);
    case TK_LAYERMODE: return StmtLayer(token);
    case TK_LAYERCOLOR: return StmtLayer(token);
    case TK_LAYERALPHA: return StmtLayer(token);
    case TK_LAYERALPHAPASS: return StmtLayer(token);
    case TK_LAYERLOOPALPHAPASS: return StmtLayer(token);
    case TK_LAYERPLAYSPEED: return StmtLayer(token);
    case TK_LAYEREFFECT: return StmtLayer(token);
    case TK_LAYERPOSITION: return StmtLayer(token);
    case TK_LAYERRELEASEALL: return StmtLayer(token);
    case TK_LAYERSHAKE: return StmtLayer(token);
    case TK_LAYERPASTE: return StmtLayer(token);
    case TK_LAYERHITPASTE: return StmtLayer(token);
    case TK_LAYERPRIORITY: return StmtLayer(token);
    case TK_LAYERCENTER: return StmtLayer(token);
    case TK_LAYERCAMERAENABLE: return StmtLayer(token);
    case TK_LAYERCAMERADISABLE: return StmtLayer(token);
    case TK_LAYER3DENABLE: return StmtLayer(token);
    case TK_LAYER3DDISABLE: return StmtLayer(token);
    case TK_LAYER_LOAD: return StmtLayer(token);
    case TK_LAYER_LOAD_OVERLAP: return StmtLayer(token);
    case TK_LAYER_LOAD_PASTE: return StmtLayer(token);
    case TK_LAYER_LOAD_PASTE_MUL: return StmtLayer(token);
    case TK_LAYER_LOAD_PARTS: return StmtLayer(token);
    case TK_LAYER_FADEOUT: return StmtLayer(token);
    case TK_LAYER_POSITION_SET: return StmtLayer(token);
    case TK_LAYER_REFERENCE_SET: return StmtLayer(token);
    case TK_LAYER_LOCKMOUSE_SET: return StmtLayer(token);
    case TK_LAYER_ALLPASS_SPEED: return StmtLayer(token);
    case TK_LAYER_MOVEPASS_PLAY: return StmtLayer(token);
    case TK_LAYER_MOVEPASS_PUSH: return StmtLayer(token);
    case TK_LAYER_MOVEPASS_ADD: return StmtLayer(token);
    case TK_LAYER_MOVEPASS_TYPE: return StmtLayer(token);
    case TK_LAYER_MOVEPASS_INIT: return StmtLayer(token);
    case TK_LAYER_MOVEPASS_CLEAR: return StmtLayer(token);
    case TK_LAYER_SCALEPASS_PLAY: return StmtLayer(token);
    case TK_LAYER_SCALEPASS_PUSH: return StmtLayer(token);
    case TK_LAYER_SCALEPASS_ADD: return StmtLayer(token);
    case TK_LAYER_SCALEPASS_TYPE: return StmtLayer(token);
    case TK_LAYER_SCALEPASS_INIT: return StmtLayer(token);
    case TK_LAYER_SCALEPASS_CLEAR: return StmtLayer(token);
    case TK_LAYER_ANIME_PLAY: return StmtLayer(token);
    case TK_LAYER_ANIME_PUSH: return StmtLayer(token);
    case TK_LAYER_ANIME_ADD: return StmtLayer(token);
    case TK_LAYER_ANIME_INIT: return StmtLayer(token);
    case TK_LAYER_ANIME_CLEAR: return StmtLayer(token);
    case TK_LAYER_ANIME_LIPSYNC: return StmtLayer(token);
    case TK_CG: return StmtPicture(token);
    case TK_CGFAST: return StmtPicture(token);
    case TK_SETCGEFFECTTIME: return StmtPicture(token);
    case TK_SETCGWAITTIME: return StmtPicture(token);
    case TK_SETCGLAYER: return StmtPicture(token);
    case TK_BG: return StmtPicture(token);
    case TK_BGFAST: return StmtPicture(token);
    case TK_SETBGEFFECTTIME: return StmtPicture(token);
    case TK_SETBGWAITTIME: return StmtPicture(token);
    case TK_SETBGLAYER: return StmtPicture(token);
    case TK_RESUME_CG: return StmtPictureWait();
    case TK_RESUME_BG: return StmtPictureWait();
    case TK_MOVIE: return StmtMovie();
    case TK_RESUME_MOVIE: return StmtMovieWait();
    case TK_CHARA: return StmtChara();
    case TK_CHARAOFF: return StmtCharaOff();
    case TK_CHARA_FOLDER: return StmtCharaText(token);
    case TK_CHARA_NAME: return StmtCharaText(token);
    case TK_CHARA_SIZE: return StmtCharaText(token);
    case TK_CHARA_CLOTHES: return StmtCharaText(token);
    case TK_SCREENFILTERMONO: return StmtScreenFilter(token);
    case TK_SCREENFILTERGAUSS: return StmtScreenFilter(token);
    case TK_SCREENFILTERGAUSSFAST: return StmtScreenFilter(token);
    case TK_SCREENFILTERHSB: return StmtScreenFilter(token);
    case TK_SCREENFILTERRGB: return StmtScreenFilter(token);
    case TK_SCREENFILTERREMOVE: return StmtScreenFilter(token);
    case TK_SCREENFILTERMOTIONBLUR: return StmtScreenFilter(token);
    // Faces, window parts and effect pictures (picture_commands.cpp).
    case TK_FACE: return StmtFace(token);
    case TK_FACELOAD: return StmtFace(token);
    case TK_FACEANIMATION: return StmtFace(token);
    case TK_FACEADDANIMATION: return StmtFace(token);
    case TK_FACESKIN: return StmtFace(token);
    case TK_WINDOWPARTSLOAD: return StmtFace(token);
    case TK_EFFECT: return StmtEffect(token);
    case TK_SETEFFECTLAYER: return StmtEffect(token);
    // Screen effects and cameras (screen_commands.cpp).
    case TK_BLACK: return StmtScreen(token);
    case TK_BLACKOUT: return StmtScreen(token);
    case TK_BLACKIN: return StmtScreen(token);
    case TK_WHITEOUT: return StmtScreen(token);
    case TK_WHITEIN: return StmtScreen(token);
    case TK_FLASH: return StmtScreen(token);
    case TK_SCREENCOLOR: return StmtScreen(token);
    case TK_SCREENWHITEIN: return StmtScreen(token);
    case TK_SCREENWHITEOUT: return StmtScreen(token);
    case TK_SCREENBLACKIN: return StmtScreen(token);
    case TK_SCREENBLACKOUT: return StmtScreen(token);
    case TK_SCREENFLASH: return StmtScreen(token);
    case TK_SCREENVIBRATION: return StmtScreen(token);
    case TK_SCREENWHITEINMS: return StmtScreen(token);
    case TK_SCREENWHITEOUTMS: return StmtScreen(token);
    case TK_SCREENBLACKINMS: return StmtScreen(token);
    case TK_SCREENBLACKOUTMS: return StmtScreen(token);
    case TK_SCREENFLASHMS: return StmtScreen(token);
    case TK_SCREENVIBRATIONMS: return StmtScreen(token);
    case TK_SCREENPOSITION: return StmtScreen(token);
    case TK_SCREENMOVEPASS: return StmtScreen(token);
    case TK_SCREENZOOMPASS: return StmtScreen(token);
    case TK_CAMERAMOVEPASS: return StmtScreen(token);
    case TK_CAMERALOOPMOVEPASS: return StmtScreen(token);
    case TK_CAMERAZOOMPASS: return StmtScreen(token);
    case TK_CAMERALOOPZOOMPASS: return StmtScreen(token);
    case TK_CAMERASHAKE: return StmtScreen(token);
    case TK_CAMERALOOPSHAKE: return StmtScreen(token);
    case TK_SETCAMERACENTER: return StmtScreen(token);
    case TK_SHAKE: return StmtScreen(token);
    // Sound commands (sound_commands.cpp).
    case TK_BGM: return StmtSound(token);
    case TK_BGMONCE: return StmtSound(token);
    case TK_SE: return StmtSound(token);
    case TK_LOOPSE: return StmtSound(token);
    case TK_BGSE: return StmtSound(token);
    case TK_HSE: return StmtSound(token);
    case TK_BGHSE: return StmtSound(token);
    case TK_VOICE: return StmtSound(token);
    case TK_BGVOICE: return StmtSound(token);
    case TK_VOICETABLE: return StmtSound(token);

    // Meters, glass mode, item screen, medal and staff roll (meter_commands.cpp).
    case TK_VIBEMOTION:
    case TK_DVSOPEN:
    case TK_DVSCLOSE:
    case TK_DVSENABLE:
    case TK_DVSDISABLE:
    case TK_DVSON:
    case TK_DVSOFF:
    case TK_DVSLOW:
    case TK_DVSMID:
    case TK_DVSHIGH:
    case TK_DVSGOTO:
    case TK_DVSGOSUB:
    case TK_OTOKOGIOPEN:
    case TK_OTOKOGICLOSE:
    case TK_OTOKOGISHOW:
    case TK_OTOKOGIHIDE:
    case TK_OTOKOGILEVEL:
    case TK_SSGSTART:
    case TK_SSGEND:
    case TK_SSGCOLOR:
    case TK_SSGALPHA:
    case TK_SSGITEMOPEN:
    case TK_SSGITEMCLOSE:
    case TK_SSGITEMADD:
    case TK_SSGITEMADD2:
    case TK_SSGITEMREMOVE:
    case TK_SSGITEMRESET:
    case TK_SSGITEMGOTO:
    case TK_SSGDEFAULTITEMGOTO:
    case TK_SSGITEMENABLE:
    case TK_SSGITEMDISABLE:
    case TK_MEDAL:
    case TK_ADDSTAFFROLLNAME:
    case TK_ADDSTAFFROLLCATEGORY:
    case TK_ADDSTAFFROLLSPACER:
    case TK_CLOSESTAFFROLLSYSTEM: return StmtMeter(token);

    // Keywords that do nothing by themselves: their arguments are then read
    // as further statements. PRINT, INPUT, LAYERADDMOVEPASS, STAFFROLLSYSTEM
    // and MISSIONSELECTSTART have no statement and are passed over the same
    // way.
    case TK_THEN:
    case TK_TO:
    case TK_STEP:
    case TK_INT:
    case TK_PRINT:
    case TK_INPUT:
    case TK_LAYERADDMOVEPASS:
    case TK_STAFFROLLSYSTEM:
    case TK_MISSIONSELECTSTART:
    case TK_GETBGSELECT:
    case TK_MONEY:
    case TK_VIBEOPEN:
    case TK_VIBECLOSE:
    case TK_VIBEENABLE:
    case TK_VIBEDISABLE:
    case TK_VIBEON:
    case TK_VIBEOFF:
    case TK_DVSRETURN:
    case TK_OTOKOGIENABLE:
    case TK_OTOKOGIDISABLE:
    case TK_OTOKOGION:
    case TK_OTOKOGIOFF:
    case TK_OTOKOGILOW:
    case TK_OTOKOGIMID:
    case TK_OTOKOGIHIGH:
    case TK_OTOKOGIGOTO:
    case TK_OTOKOGIGOSUB:
    case TK_OTOKOGIRETURN:
    case TK_LAYERCOLORPASS:
    case TK_CALENDAROFF:
    case TK_CALENDAR_SET:
    case TK_SCREENCOLORPASS:
    case TK_SCREENLOOPMOVEPASS:
    case TK_SCREENLOOPZOOMPASS:
    case TK_MEDALHOLDER:
    case TK_ADDSTAFFROLLIMAGE:
    case TK_LAYER_RELEASE:
    case TK_LAYER_DELETE:
    case TK_LAYER_SCALE_SET:
    case TK_LAYER_DRAWMODE_SET:
    case TK_LAYER_ALPHAPASS_PLAY:
    case TK_LAYER_ALPHAPASS_PUSH:
    case TK_LAYER_ALPHAPASS_ADD:
    case TK_LAYER_ALPHAPASS_TYPE:
    case TK_LAYER_ALPHAPASS_INIT:
    case TK_LAYER_ALPHAPASS_CLEAR:
    case TK_LAYER_COLORPASS_PLAY:
    case TK_LAYER_COLORPASS_PUSH:
    case TK_LAYER_COLORPASS_ADD:
    case TK_LAYER_COLORPASS_TYPE:
    case TK_LAYER_COLORPASS_INIT:
    case TK_LAYER_COLORPASS_CLEAR:
    case TK_LAYER_ANGLEPASS_ADD:
    case TK_LAYER_ANGLEPASS_TYPE:
    case TK_LAYER_ANGLEPASS_INIT:
    case TK_LAYER_ANGLEPASS_CLEAR:
    case TK_LAYER_EFFECT:
    case TK_LAYER_TRANSITION:
    case TK_LAYER_MOVIE_LOAD:
    case TK_LAYER_MOVIE_SPEED_SET:
    case TK_LAYER_ANIME_MEPACHI:
    case TK_LAYER_ANIME_KUCHIPAKU:
    case TK_LAYER_ANIME_LOAD:
    case TK_LAYER_PARTS_LOAD:
    case TK_SSGITEMREFRESH:
    case 4146:
    case 4171:
    case 4322:
    case 4430:
    case 4431:
    case 4432:
    case 4469:
    case 4489: return NextTokenExit();

    // The system menus react to the mouse (ON) or slide away and ignore it (OFF).
    case TK_ADVMENUON:
    case TK_ADVMENUOFF:
      // The autosave follows the same switch.
      MenusEnabled = token == TK_ADVMENUON;
      for (AdvSystemMenu* menu : {TopMenu, BottomMenu})
        if (menu) menu->Enabled = MenusEnabled;
      return NextTokenExit();

    default: return SkipLine();
  }
  // END: the frame's run ends here; the next frame reads the token after it.
  CurrentToken = TK_EOF;
  return Exit::Wait;
}

CAdvScript::Exit CAdvScript::StmtAssign() {
  ScriptSymbol* v = ResolveVariable();
  if (CurrentToken != '=') {
    ReportError(kMsgMissingEquals);
    return Exit::Poll;
  }
  GetToken();
  const float value = EvalExpression();
  v->Value = value;
  return Exit::Poll;
}

CAdvScript::Exit CAdvScript::StmtIf() {
  GetToken();
  const float c = EvalExpression();
  if (CurrentToken == TK_THEN) {
    GetToken();
    if (c != 0.0f) return Exit::Continue;
    while (CurrentToken != TK_LINE_END && CurrentToken != TK_EOF) GetToken();
    return Exit::Poll;
  }
  if (CurrentToken == '{') {
    GetToken();
    if (c != 0.0f) return Exit::Continue;
    int depth = 0;
    while (!(CurrentToken == '}' && depth < 1)) {
      // A block that is never closed ends at the end of the text.
      if (CurrentToken == TK_EOF && AtEndOfText()) break;
      if (CurrentToken == '{') {
        ++depth;
      } else if (CurrentToken == '}') {
        --depth;
      }
      GetToken();
    }
    return Exit::Poll;
  }
  ReportError(kMsgBadIf);
  return Exit::Poll;
}

bool CAdvScript::JumpToNamedLabel(const char* name) {
  char label[128];
  CopyTextField(label, sizeof label, name);
  StrCatChecked(label, ":");
  ScriptSymbol* r = FindSymbol(label, kSymbolMustExist);
  if (!r) return false;
  StartAt(PositionOfLine(TruncateToInt(r->Value)));
  return true;
}

ScriptSymbol* CAdvScript::ReturnEntry(const char* prefix, int32_t depth, int mode) {
  char name[32];
  std::snprintf(name, sizeof name, "%s:%d", prefix, static_cast<int>(depth));
  return FindSymbol(name, mode);
}

ScriptSymbol* CAdvScript::PushReturnEntry(int32_t GameStateBlock::*depth, const char* prefix) {
  const int32_t next = block_->*depth + 1;
  block_->*depth = next;
  return ReturnEntry(prefix, next, kSymbolFindOrCreate);
}

CAdvScript::Exit CAdvScript::JumpToTokenLabel(const char* missing_message) {
  if (CurrentToken != TK_NAME) {
    ReportError(missing_message);
    return Exit::Poll;
  }
  return JumpToNamedLabel(TokenText) ? Exit::Poll : Exit::Wait;
}

CAdvScript::Exit CAdvScript::CallTokenLabel(int32_t GameStateBlock::*depth, const char* prefix,
                                            const char* missing_message) {
  ScriptSymbol* entry = PushReturnEntry(depth, prefix);
  GetToken();
  entry->Value = static_cast<float>(LineOfPosition(CurrentPosition()) + 2);
  return JumpToTokenLabel(missing_message);
}

CAdvScript::Exit CAdvScript::ReturnToCaller(int32_t GameStateBlock::*depth, const char* prefix,
                                            const char* unmatched_message) {
  const int32_t current = block_->*depth;
  if (current < 1) {
    ReportError(unmatched_message);
    return Exit::Wait;
  }
  ScriptSymbol* entry = ReturnEntry(prefix, current, kSymbolMustExist);
  if (!entry) return Exit::Wait;
  block_->*depth = current - 1;
  StartAt(PositionOfLine(TruncateToInt(entry->Value)));
  return Exit::Poll;
}

CAdvScript::Exit CAdvScript::StmtGoto() {
  GetToken();
  return JumpToTokenLabel(kMsgLabelMissing);
}

CAdvScript::Exit CAdvScript::StmtGosub() { return CallTokenLabel(&GameStateBlock::GosubDepth, "GS", kMsgLabelMissing); }

CAdvScript::Exit CAdvScript::StmtReturn() {
  return ReturnToCaller(&GameStateBlock::GosubDepth, "GS", kMsgReturnWithoutGosub);
}

CAdvScript::Exit CAdvScript::StmtFor() {
  ScriptSymbol* entry = PushReturnEntry(&GameStateBlock::ForDepth, "FS");
  entry->Value = static_cast<float>(LineOfPosition(CurrentPosition()) + 1);
  GetToken();
  if (CurrentToken != TK_NAME) {
    ReportError(kMsgMissingVariable);
    return Exit::Poll;
  }
  ScriptSymbol* v = ResolveVariable();
  if (CurrentToken != '=') {
    ReportError(kMsgMissingEquals);
    return Exit::Poll;
  }
  GetToken();
  v->Value = EvalExpression();
  if (CurrentToken != TK_TO) {
    ReportError(kMsgMissingTo);
    return Exit::Poll;
  }
  GetToken();
  EvalExpression();
  if (CurrentToken == TK_STEP) {
    GetToken();
    EvalExpression();
  }
  return Exit::Poll;
}

CAdvScript::Exit CAdvScript::StmtNext() {
  const char* after = CurrentPosition();
  GetToken();
  ScriptSymbol* named = nullptr;
  if (CurrentToken == TK_NAME) named = ResolveVariable();

  const int32_t depth = block_->ForDepth;
  if (depth < 1) {
    ReportError(kMsgNextWithoutFor);
    return Exit::Wait;
  }
  ScriptSymbol* entry = ReturnEntry("FS", depth, kSymbolMustExist);
  if (!entry) return Exit::Wait;
  StartAt(PositionOfLine(TruncateToInt(entry->Value)));  // at FOR
  GetToken();
  if (CurrentToken != TK_NAME) {
    ReportError(kMsgMissingVariable);
    return Exit::Wait;
  }
  ScriptSymbol* v = ResolveVariable();
  if (named && std::strncmp(named->Name, v->Name, sizeof v->Name) != 0) {
    StartAt(after);
    ReportError(kMsgMismatchVariable);
    return Exit::Wait;
  }
  GetToken();  // over "="
  const float start = EvalExpression();
  GetToken();  // over TO
  const float end = EvalExpression();
  const bool descending = start > end;
  if (CurrentToken == TK_STEP) {
    GetToken();
    const float step = EvalExpression();
    v->Value = v->Value + step;
  } else {
    v->Value = v->Value + 1.0f;
  }
  const float value = v->Value;
  const bool finished = descending ? value < end : value > end;
  if (finished) {
    StartAt(after);
    if (CurrentToken == TK_NAME) ResolveVariable();
    block_->ForDepth = depth - 1;
  }
  return Exit::Poll;
}

CAdvScript::Exit CAdvScript::StmtMacroDefinition() {
  do {
    GetToken();
  } while (CurrentToken != TK_ENDMACRO && CurrentToken != TK_EOF);
  if (CurrentToken == TK_EOF) {
    ReportError(kMsgMacroWithoutEnd);
    return Exit::Wait;
  }
  return NextTokenExit();
}

CAdvScript::Exit CAdvScript::StmtMacroCall() {
  return CallTokenLabel(&GameStateBlock::MacroDepth, "MS", kMsgMissingMacroName);
}

CAdvScript::Exit CAdvScript::StmtEndMacro() {
  return ReturnToCaller(&GameStateBlock::MacroDepth, "MS", kMsgEndMacroWithoutMacro);
}

CAdvScript::Exit CAdvScript::StmtRand() {
  GetToken();
  if (CurrentToken != TK_NAME) {
    ReportError(kMsgMissingVariable);
    return Exit::Poll;
  }
  ScriptSymbol* v = FindSymbol(TokenText, kSymbolFindOrCreate);
  GetToken();
  if (CurrentToken != ',') ReportError(kMsgMissingComma);
  GetToken();
  int64_t lo = TruncateToInt(EvalExpression());
  if (CurrentToken != ',') ReportError(kMsgMissingComma);
  GetToken();
  int64_t hi = TruncateToInt(EvalExpression());
  // Bounds given the wrong way round are swapped; hi = lo - 1 gives lo..lo-1,
  // an empty range, and 0.
  if (hi < lo - 1) std::swap(lo, hi);
  if (hi >= INT32_MAX) hi = INT32_MAX - 1;
  v->Value = static_cast<float>(host_->Rand().NextInRange(static_cast<int>(lo), static_cast<int>(hi + 1)));
  return Exit::Poll;
}

CAdvScript::Exit CAdvScript::StmtWww() {
  GetToken();
  if (CurrentToken != TK_STRING) {
    ReportError(kMsgUrlMissing);
    return Exit::Poll;
  }
  DaDor::Shell_OpenUrl(TokenText);
  return NextTokenExit();
}

CAdvScript::Exit CAdvScript::StmtSceneTitle() {
  GetToken();
  std::memset(block_->SceneTitle, 0, sizeof block_->SceneTitle);
  if (CurrentToken != TK_STRING) {
    ReportError(kMsgSceneTitleMissing);
    return NextTokenExit();
  }
  // The first 32 bytes, never half a double-byte character.
  size_t n = 0;
  const size_t len = std::strlen(TokenText);
  while (n < len) {
    size_t step = IsSjisLeadByte(static_cast<unsigned char>(TokenText[n])) && n + 1 < len ? 2 : 1;
    if (n + step > 32) break;
    n += step;
  }
  std::memcpy(block_->SceneTitle, TokenText, n);
  return NextTokenExit();
}

ScriptSymbol* CAdvScript::NextResultVariable() {
  GetToken();
  if (CurrentToken != TK_NAME) {
    ReportError(kMsgMissingVariable);
    return nullptr;
  }
  ScriptSymbol* v = ResolveVariable();
  ResultVariable = v;
  return v;
}

CAdvScript::Exit CAdvScript::StmtGetUserConfig() {
  ScriptSymbol* v = NextResultVariable();
  if (!v) return Exit::Poll;
  v->Value = static_cast<float>(host_->UserSetting01());
  return NextTokenExit();
}

CAdvScript::Exit CAdvScript::StmtMouseCursorSet() {
  GetToken();
  std::string file;
  if (CurrentToken != TK_STRING) ReportError(kMsgFileNameMissing);
  file = TokenText;
  GetToken();
  if (CurrentToken != ',') ReportError(kMsgMissingComma);
  GetToken();
  const int x = TruncateToInt(EvalExpression());
  if (CurrentToken != ',') ReportError(kMsgMissingComma);
  GetToken();
  const int y = TruncateToInt(EvalExpression());
  GetToken();
  DeleteTasksByKey(kMouseCursorTaskKey);
  if (presentation_)
    presentation_->CreateMouseCursor(file, x == INT32_MIN ? INT32_MAX : -x, y == INT32_MIN ? INT32_MAX : -y);
  return Exit::Poll;
}

CAdvScript::Exit CAdvScript::StmtDebugVariable() {
  std::string text;
  do {
    GetToken();
    if (CurrentToken != TK_NAME) {
      ReportError(kMsgMissingVariable);
      break;
    }
    ScriptSymbol* v = ResolveVariable();
    ResultVariable = v;
    char line[200];
    std::snprintf(line, sizeof line, "%s=%d\n", v->Name, TruncateToInt(v->Value));
    text += line;
    GetToken();
  } while (CurrentToken == ',');
  Lib().MessageBox(EngineLibrary::BoxKind::Information, text);
  return Exit::Poll;
}

CAdvScript::Exit CAdvScript::StmtDebugKamisama() {
  ScriptSymbol* v = NextResultVariable();
  if (!v) return Exit::Poll;
  char line[200];
  std::snprintf(line, sizeof line, "%s:%d\n", v->Name, TruncateToInt(v->Value));
  Lib().MessageBox(EngineLibrary::BoxKind::Information, line);
  return NextTokenExit();
}

CAdvScript::Exit CAdvScript::StmtGossamorik() {
  GetToken();
  EvalExpression();
  SkipMode = false;
  SetVariable("_STGCLEAR", 0.0);
  host_->SetStorySkip(true);
  CurrentToken = TK_RESUME_SCORE;
  return Exit::Wait;
}

CAdvScript::Exit CAdvScript::StmtScoreResume() {
  const uint32_t score = block_->Score;
  SetVariable("_SCORE", static_cast<double>(score));
  SetVariable("_HISCORE", static_cast<double>(host_->HiScore()));
  SetVariable("_STGCLEAR", 0.0);
  return NextTokenExit();
}

// ---------------------------------------------------------------------------
// Entry points for windows and buttons

bool CAdvScript::JumpToLabel(const std::string& label) {
  std::string name = label;
  ToUpperSjis(name);
  JumpToNamedLabel(name.c_str());
  return true;
}

bool CAdvScript::CallLabel(const std::string& label) {
  std::string name = label;
  ToUpperSjis(name);
  ScriptSymbol* entry = PushReturnEntry(&GameStateBlock::GosubDepth, "GS");
  entry->Value = static_cast<float>(LineOfPosition(CurrentPosition()) + 2);
  JumpToNamedLabel(name.c_str());
  return true;
}

void CAdvScript::ClearLayers() {
  for (int i = 1; i < kLayerCount; ++i) {
    if (!Layers[i]) continue;
    Layers[i]->StartFadeOut(60);
    Layers[i] = nullptr;
    block_->LayerRecords[i].Used = 0;
  }
}
