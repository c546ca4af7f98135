// The command reference: one section per command family, one row per
// command, in the order of the interpreter's tables.
#include "script/command_reference.h"

#include <cstdint>
#include <map>
#include <set>
#include <sstream>

#include "script/adv_script.h"
#include "script/keywords.h"

namespace {

// One example a command, written for what it does: a file argument names
// the kind of file the command takes, a number is one the command means
// (percentages as percentages, frames as frames), a label or variable is one
// a game would have. A test runs every example in a game with these files.
const std::map<std::string, std::string>& WrittenExamples() {
  static const std::map<std::string, std::string> kExamples = {
      {"IF", "IF VISITS > 1 THEN GOTO SUNSET"},
      {"LABEL", "LABEL SUNSET"},
      {"GOTO", "GOTO SUNSET"},
      {"GOSUB", "GOSUB SUNSET"},
      {"RETURN", "RETURN"},
      {"END", "END"},
      {"FOR", "FOR I = 1 TO 3"},
      {"NEXT", "NEXT I"},
      {"RAND", "RAND DICE, 1, 6"},
      {"QUIT", "QUIT"},
      {"WWW", "WWW \"https://www.example.com/\""},
      // SCENETITLE "第一話　公園にて"
      {"SCENETITLE",
       "SCENETITLE "
       "\"\xe7\xac\xac\xe4\xb8\x80\xe8\xa9\xb1\xe3\x80\x80\xe5\x85\xac\xe5\x9c\x92\xe3\x81\xab\xe3\x81\xa6\""},
      {"RESET", "RESET"},
      {"GETUSERCONFIG", "GETUSERCONFIG USERCHOICE"},
      {"MOUSECURSOR_SET", "MOUSECURSOR_SET \"system\\cursor\\star.png\", 16, 16"},
      {"MOUSECURSOR_RESET", "MOUSECURSOR_RESET"},
      {"MACRO", "MACRO GREET"},
      {"ENDMACRO", "ENDMACRO"},
      {"@", "@GREET"},
      {"DEBUGVARIABLE", "DEBUGVARIABLE VISITS,, DICE"},
      {"DEBUGKAMISAMA", "DEBUGKAMISAMA VISITS"},
      {"GOSSAMORIK", "GOSSAMORIK 1"},
      {"QLOADSYSTEM", "QLOADSYSTEM"},
      {"SAVESYSTEM", "SAVESYSTEM"},
      {"LOADSYSTEM", "LOADSYSTEM"},
      {"CONFIGSYSTEM", "CONFIGSYSTEM"},
      {"ADVMENUON", "ADVMENUON"},
      {"ADVMENUOFF", "ADVMENUOFF"},
      {"WAIT", "WAIT 30"},
      {"WAITMS", "WAITMS 500"},
      {"KWAIT", "KWAIT 120"},
      {"KWAITMS", "KWAITMS 2000"},
      {"KEYWAIT", "KEYWAIT"},
      {"WAITBGM", "WAITBGM"},
      {"WINDOWOPEN", "WINDOWOPEN"},
      {"WINDOWCLOSE", "WINDOWCLOSE"},
      {"WINDOWLOAD", "WINDOWLOAD \"system\\window\\night_frame.png\""},
      // SETREPLACETEXT "主人公", "タロウ"
      {"SETREPLACETEXT",
       "SETREPLACETEXT \"\xe4\xb8\xbb\xe4\xba\xba\xe5\x85\xac\", \"\xe3\x82\xbf\xe3\x83\xad\xe3\x82\xa6\""},
      // REMOVEREPLACETEXT "主人公"
      {"REMOVEREPLACETEXT", "REMOVEREPLACETEXT \"\xe4\xb8\xbb\xe4\xba\xba\xe5\x85\xac\""},
      {"TRANSITION", "TRANSITION \"system\\rule\\wipe.png\", 60, 64"},
      // NTEXT "ようこそ！"
      {"NTEXT", "NTEXT \"\xe3\x82\x88\xe3\x81\x86\xe3\x81\x93\xe3\x81\x9d\xef\xbc\x81\""},
      {"CLEARNTEXT", "CLEARNTEXT"},
      {"GALLERYSYSTEM", "GALLERYSYSTEM"},
      {"GALLERYOPEN", "GALLERYOPEN"},
      {"GALLERYCLOSE", "GALLERYCLOSE"},
      {"SETGALLERYDATAALL", "SETGALLERYDATAALL \"park.png\", \"evening.png\""},
      {"SETGALLERYDATA", "SETGALLERYDATA 2, \"ending.png\", \"ending_night.png\""},
      {"ADDGALLERYDATA", "ADDGALLERYDATA \"evening.png\""},
      {"RESETGALLERYDATA", "RESETGALLERYDATA"},
      {"SCENEREPLAYSYSTEM", "SCENEREPLAYSYSTEM"},
      // SETSCENEREPLAYDATAALL "公園の朝", "first.png", "公園の夕方", "second.png"
      {"SETSCENEREPLAYDATAALL",
       "SETSCENEREPLAYDATAALL \"\xe5\x85\xac\xe5\x9c\x92\xe3\x81\xae\xe6\x9c\x9d\", \"first.png\", "
       "\"\xe5\x85\xac\xe5\x9c\x92\xe3\x81\xae\xe5\xa4\x95\xe6\x96\xb9\", \"second.png\""},
      // ADDSCENEDATA "公園の朝", "first.png"
      {"ADDSCENEDATA", "ADDSCENEDATA \"\xe5\x85\xac\xe5\x9c\x92\xe3\x81\xae\xe6\x9c\x9d\", \"first.png\""},
      {"RESETSCENEDATA", "RESETSCENEDATA"},
      {"SCENEOPEN", "SCENEOPEN SCENE_MENU"},
      {"SCENECLOSE", "SCENECLOSE"},
      // SCENE "公園の朝"
      {"SCENE", "SCENE \"\xe5\x85\xac\xe5\x9c\x92\xe3\x81\xae\xe6\x9c\x9d\""},
      {"SCENEEND", "SCENEEND"},
      {"GETSCENEREPLAY", "GETSCENEREPLAY REPLAYING"},
      {"AUTOLOADSYSTEM", "AUTOLOADSYSTEM"},
      {"PLAYEND", "PLAYEND"},
      {"MEDALOPEN", "MEDALOPEN"},
      {"MEDALCLOSE", "MEDALCLOSE"},
      {"RESETMEDALDATA", "RESETMEDALDATA"},
      {"ADDMEDALDATA", "ADDMEDALDATA \"first\""},
      {"GETMEDALNUMBER", "GETMEDALNUMBER MEDALS"},
      {"MONEY_OPEN", "MONEY_OPEN"},
      {"MONEY_CLOSE", "MONEY_CLOSE"},
      {"MONEY_SET", "MONEY_SET 10000, 50000"},
      {"MONEY_ADD", "MONEY_ADD 500"},
      {"MONEY_SUB", "MONEY_SUB 300"},
      {"REPAYMENT_ADD", "REPAYMENT_ADD 1000"},
      {"REPAYMENT_SUB", "REPAYMENT_SUB 2000"},
      {"MINIMONEY_OPEN", "MINIMONEY_OPEN"},
      {"MINIMONEY_CLOSE", "MINIMONEY_CLOSE"},
      {"MINIMONEY_ADD", "MINIMONEY_ADD 100"},
      {"MINIMONEY_SUB", "MINIMONEY_SUB 50"},
      {"ITEM_SOLDOUT", "ITEM_SOLDOUT 3, 1"},
      {"ITEM_PRICEUP", "ITEM_PRICEUP 3"},
      {"ITEM_GET", "ITEM_GET 3"},
      {"ITEM_DELETE", "ITEM_DELETE 3"},
      {"DATE_SET", "DATE_SET 2024, 4, 1"},
      {"DATE_OPEN", "DATE_OPEN"},
      {"DATE_CLOSE", "DATE_CLOSE"},
      {"DATE_ADD", "DATE_ADD 1"},
      {"LIFEBAR_LOAD", "LIFEBAR_LOAD 0, \"Parts\\lifebar\\bar_frame.png\""},
      {"LIFEBAR_POSITION", "LIFEBAR_POSITION 0, 30, 180"},
      {"LIFEBAR_SET", "LIFEBAR_SET 0, 50"},
      {"LIFEBAR_SETAUTO", "LIFEBAR_SETAUTO 0, 80"},
      {"LIFEBAR_SETDIRECT", "LIFEBAR_SETDIRECT 0, 20"},
      {"LIFEBAR_SETMAX", "LIFEBAR_SETMAX 0, 100"},
      {"LIFEBAR_SETLEVEL", "LIFEBAR_SETLEVEL 0, 2"},
      {"LIFEBAR_ADD", "LIFEBAR_ADD 0, 10"},
      {"LIFEBAR_SUB", "LIFEBAR_SUB 0, 5"},
      {"LIFEBAR_OPEN", "LIFEBAR_OPEN 0"},
      {"LIFEBAR_CLOSE", "LIFEBAR_CLOSE 0"},
      {"LIFEBAR_LEVELMODE", "LIFEBAR_LEVELMODE 0, 1"},
      {"LIFEBAR_SOUNDMODE", "LIFEBAR_SOUNDMODE 0, 1"},
      {"CALENDAR", "CALENDAR \"Parts\\calendar\\hanging_page.png\", 1040, 360"},
      {"CALENDARTIME", "CALENDARTIME \"Parts\\calendar\\hanging_date.png\", 40, 100"},
      {"CALENDARSHOW", "CALENDARSHOW"},
      {"CALENDARHIDE", "CALENDARHIDE"},
      {"CALENDAR_OPEN", "CALENDAR_OPEN"},
      {"CALENDAR_CLOSE", "CALENDAR_CLOSE"},
      {"SCHEDULE", "SCHEDULE 4, 4, 4, 2, 4"},
      {"SCHEDULE2", "SCHEDULE2"},
      {"SHOPMODE_BUY", "SHOPMODE_BUY"},
      {"SHOPMODE_SELL", "SHOPMODE_SELL"},
      {"ITEMMODE", "ITEMMODE"},
      {"SELECT_ICON_INIT", "SELECT_ICON_INIT"},
      {"SELECT_ICON_ADD", "SELECT_ICON_ADD 0, \"map\\icon_bakery.png\", \"map\\icon_bakery_on.png\""},
      {"SELECT_MOUSECLICK", "SELECT_MOUSECLICK \"map\\town_areas.png\", 0, 0"},
      // SELECT ANSWER, "はい", "いいえ"
      {"SELECT", "SELECT ANSWER, \"\xe3\x81\xaf\xe3\x81\x84\", \"\xe3\x81\x84\xe3\x81\x84\xe3\x81\x88\""},
      {"GETSELECT", "GETSELECT PICK"},
      {"GETBUTTON", "GETBUTTON PICK"},
      {"BUTTONSELECT", "BUTTONSELECT PICK"},
      {"BUTTON",
       "BUTTON GIFT, \"system\\select\\gift_rose.png\", \"system\\select\\gift_rose_on.png\", 520, 110, "
       "\"system\\select\\gift_star.png\", \"system\\select\\gift_star_on.png\", 520, 230"},
      {"GBASESELECT",
       "GBASESELECT PLAN, \"system\\select\\plan_a.png\", \"system\\select\\plan_a_on.png\", "
       "\"system\\select\\plan_b.png\", \"system\\select\\plan_b_on.png\""},
      {"SETBUTTON", "SETBUTTON 0, 480, 340, \"system\\title\\newgame.png\", \"system\\title\\newgame_over.png\""},
      {"ADDBUTTON", "ADDBUTTON 1, 480, 420, \"system\\title\\load.png\", \"system\\title\\load_over.png\""},
      {"ADDDISABLEBUTTON", "ADDDISABLEBUTTON 2, 480, 500, \"system\\title\\extra_locked.png\""},
      // ADDTEXTSELECT 0, "パン屋に寄る"
      {"ADDTEXTSELECT",
       "ADDTEXTSELECT 0, \"\xe3\x83\x91\xe3\x83\xb3\xe5\xb1\x8b\xe3\x81\xab\xe5\xaf\x84\xe3\x82\x8b\""},
      {"ADDSELECT", "ADDSELECT 0, \"system\\select\\plan_a.png\", \"system\\select\\plan_a_on.png\""},
      {"CLEARBUTTON", "CLEARBUTTON"},
      {"GETBUTTONSELECT", "GETBUTTONSELECT PICK"},
      {"GETBUTTONREALTIME", "GETBUTTONREALTIME PICK"},
      {"GSELECT",
       "GSELECT REST, \"system\\select\\rest_bench.png\", \"system\\select\\rest_bench_on.png\", "
       "\"system\\select\\rest_fountain.png\", \"system\\select\\rest_fountain_on.png\""},
      {"GBASESELECT_CUSTOM",
       "GBASESELECT_CUSTOM PLAN, \"system\\select\\plan_base.png\", 400, 120, 40, 60, 0, 90, "
       "\"system\\select\\plan_a.png\", \"system\\select\\plan_a_on.png\", \"system\\select\\plan_b.png\", "
       "\"system\\select\\plan_b_on.png\""},
      {"ADDMISSION",
       "ADDMISSION 0, 150, 150, \"system\\select\\plan_bakery.png\", \"system\\select\\plan_bakery_on.png\""},
      {"ADDDISABLEMISSION", "ADDDISABLEMISSION 1, 150, 250, \"system\\select\\plan_books_locked.png\""},
      // ADDSSGSELECT 0, "走って逃げる"
      {"ADDSSGSELECT", "ADDSSGSELECT 0, \"\xe8\xb5\xb0\xe3\x81\xa3\xe3\x81\xa6\xe9\x80\x83\xe3\x81\x92\xe3\x82\x8b\""},
      {"SETBUTTONPOSITION", "SETBUTTONPOSITION 0, 150, 170"},
      {"GETBUTTONPOSITION", "GETBUTTONPOSITION 0, BX, BY"},
      // ADDBUTTONTITLE 0, 80, 24, "パン屋に寄る"
      {"ADDBUTTONTITLE",
       "ADDBUTTONTITLE 0, 80, 24, \"\xe3\x83\x91\xe3\x83\xb3\xe5\xb1\x8b\xe3\x81\xab\xe5\xaf\x84\xe3\x82\x8b\""},
      // ADDBUTTONDESC 0, 20, 100, "焼きたてのパンを買って帰る。"
      {"ADDBUTTONDESC",
       "ADDBUTTONDESC 0, 20, 100, "
       "\"\xe7\x84\xbc\xe3\x81\x8d\xe3\x81\x9f\xe3\x81\xa6\xe3\x81\xae\xe3\x83\x91\xe3\x83\xb3\xe3\x82\x92\xe8\xb2\xb7"
       "\xe3\x81\xa3\xe3\x81\xa6\xe5\xb8\xb0\xe3\x82\x8b\xe3\x80\x82\""},
      // ADDBUTTONDESCTITLE 0, 20, 14, "パン屋"
      {"ADDBUTTONDESCTITLE", "ADDBUTTONDESCTITLE 0, 20, 14, \"\xe3\x83\x91\xe3\x83\xb3\xe5\xb1\x8b\""},
      {"ADDBUTTONDESCBG", "ADDBUTTONDESCBG 0, 820, 150, \"system\\select\\plan_panel.png\""},
      {"ADDBUTTONMARK", "ADDBUTTONMARK 0, 370, 22, \"system\\select\\plan_mark.png\""},
      {"LAYERLOAD", "LAYERLOAD 10, \"chara\\hero.png\", 0, 20"},
      {"LAYERCHANGE", "LAYERCHANGE 10, \"chara\\hero_smile.png\""},
      {"LAYERTYPE", "LAYERTYPE 10, 1"},
      {"LAYERRELEASE", "LAYERRELEASE 10"},
      {"LAYERRELEASEALL", "LAYERRELEASEALL"},
      {"LAYERFADEIN", "LAYERFADEIN 10, 30"},
      {"LAYERFADEOUT", "LAYERFADEOUT 10, 30"},
      {"LAYERPOSITION", "LAYERPOSITION 10, -200, 20"},
      {"LAYERPRIORITY", "LAYERPRIORITY 10, 15"},
      {"LAYERCENTER", "LAYERCENTER 10, 160, 240"},
      {"LAYERMODE", "LAYERMODE 30, 1"},
      {"LAYERCOLOR", "LAYERCOLOR 10, 100, 70, 70"},
      {"LAYERALPHA", "LAYERALPHA 10, 50"},
      {"LAYERPLAYSPEED", "LAYERPLAYSPEED 12, 200"},
      {"LAYERMOTION", "LAYERMOTION 12, 1"},
      {"LAYERSHAKE", "LAYERSHAKE 10, 30, 8"},
      {"LAYERCAMERAENABLE", "LAYERCAMERAENABLE 10"},
      {"LAYERCAMERADISABLE", "LAYERCAMERADISABLE 10"},
      {"LAYER3DENABLE", "LAYER3DENABLE 10"},
      {"LAYER3DDISABLE", "LAYER3DDISABLE 10"},
      {"LAYERSKIN", "LAYERSKIN 12, \"night\""},
      {"LAYERANIMATION", "LAYERANIMATION 12, \"wait\""},
      {"LAYERADDANIMATION", "LAYERADDANIMATION 12, \"update\""},
      {"LAYEREFFECT", "LAYEREFFECT 10, 1, 4"},
      {"LAYERPASTE", "LAYERPASTE 0, \"bg\\poster.png\", 100, 80, 100, 0"},
      {"LAYERHITPASTE", "LAYERHITPASTE 12, \"effect\\paint.png\", 0, 0, 0, 0"},
      {"LAYERMOVE", "LAYERMOVE 10, 60, 200, 20"},
      {"LAYERZOOM", "LAYERZOOM 10, 60, 120, 120"},
      {"LAYERANGLE", "LAYERANGLE 10, 60, 15"},
      {"LAYER_SCALE", "LAYER_SCALE 10, 60, 100, 100, 150, 150"},
      {"LAYER_MOVE", "LAYER_MOVE 10, 1000, -200, 20, 200, 20, 2"},
      {"LAYERMOVEPASS", "LAYERMOVEPASS 10, 1, 30, -200, 20, 60, 200, 20"},
      {"LAYERLOOPMOVEPASS", "LAYERLOOPMOVEPASS 10, 1, 30, 0, 40, 30, 0, 20"},
      {"LAYERZOOMPASS", "LAYERZOOMPASS 10, 1, 60, 120, 120"},
      {"LAYERLOOPZOOMPASS", "LAYERLOOPZOOMPASS 10, 1, 30, 104, 104, 30, 100, 100"},
      {"LAYERANGLEPASS", "LAYERANGLEPASS 10, 1, 60, 15"},
      {"LAYERLOOPANGLEPASS", "LAYERLOOPANGLEPASS 10, 1, 30, 5, 30, -5"},
      {"LAYERALPHAPASS", "LAYERALPHAPASS 10, 1, 60, 0"},
      {"LAYERLOOPALPHAPASS", "LAYERLOOPALPHAPASS 10, 1, 30, 40, 30, 100"},
      {"LAYER_LOAD", "LAYER_LOAD 20, \"chara\\hero_base.png\""},
      {"LAYER_LOAD_OVERLAP", "LAYER_LOAD_OVERLAP 20, \"chara\\hero_base.png\""},
      {"LAYER_LOAD_PASTE", "LAYER_LOAD_PASTE 20, \"chara\\hero_ribbon.png\", 40, 20"},
      {"LAYER_LOAD_PASTE_MUL", "LAYER_LOAD_PASTE_MUL 20, \"chara\\hero_shade.png\", 0, 0"},
      {"LAYER_LOAD_PARTS", "LAYER_LOAD_PARTS 20, 1, \"chara\\hero_eyes_closed.png\""},
      {"LAYER_FADEOUT", "LAYER_FADEOUT 20"},
      {"LAYER_POSITION_SET", "LAYER_POSITION_SET 20, 100, 50"},
      {"LAYER_REFERENCE_SET", "LAYER_REFERENCE_SET 20, 10"},
      {"LAYER_LOCKMOUSE_SET", "LAYER_LOCKMOUSE_SET 20, 1"},
      {"LAYER_ALLPASS_SPEED", "LAYER_ALLPASS_SPEED 20, 150"},
      {"LAYER_MOVEPASS_PLAY", "LAYER_MOVEPASS_PLAY 20, 0, 1"},
      {"LAYER_MOVEPASS_PUSH", "LAYER_MOVEPASS_PUSH 20, 0, 1"},
      {"LAYER_MOVEPASS_ADD", "LAYER_MOVEPASS_ADD 20, 0, 1000, 100, 0"},
      {"LAYER_MOVEPASS_TYPE", "LAYER_MOVEPASS_TYPE 20, 0, 1"},
      {"LAYER_MOVEPASS_INIT", "LAYER_MOVEPASS_INIT 20, 0"},
      {"LAYER_MOVEPASS_CLEAR", "LAYER_MOVEPASS_CLEAR 20, 0"},
      {"LAYER_SCALEPASS_PLAY", "LAYER_SCALEPASS_PLAY 20, 0, 1"},
      {"LAYER_SCALEPASS_PUSH", "LAYER_SCALEPASS_PUSH 20, 0, 1"},
      {"LAYER_SCALEPASS_ADD", "LAYER_SCALEPASS_ADD 20, 0, 1000, 120, 120"},
      {"LAYER_SCALEPASS_TYPE", "LAYER_SCALEPASS_TYPE 20, 0, 1"},
      {"LAYER_SCALEPASS_INIT", "LAYER_SCALEPASS_INIT 20, 0"},
      {"LAYER_SCALEPASS_CLEAR", "LAYER_SCALEPASS_CLEAR 20, 0"},
      {"LAYER_ANIME_PLAY", "LAYER_ANIME_PLAY 20, 0, 2"},
      {"LAYER_ANIME_PUSH", "LAYER_ANIME_PUSH 20, 0, 1"},
      {"LAYER_ANIME_ADD", "LAYER_ANIME_ADD 20, 0, 150, 1"},
      {"LAYER_ANIME_INIT", "LAYER_ANIME_INIT 20, 0"},
      {"LAYER_ANIME_CLEAR", "LAYER_ANIME_CLEAR 20, 0"},
      {"LAYER_ANIME_LIPSYNC", "LAYER_ANIME_LIPSYNC 20, 0, 1"},
      {"CG", "CG \"cg\\ending.png\""},
      {"CGFAST", "CGFAST \"cg\\ending.png\""},
      {"SETCGEFFECTTIME", "SETCGEFFECTTIME 30"},
      {"SETCGWAITTIME", "SETCGWAITTIME 30"},
      {"SETCGLAYER", "SETCGLAYER 5"},
      {"BG", "BG \"bg\\room.png\""},
      {"BGFAST", "BGFAST \"bg\\street.png\""},
      {"SETBGEFFECTTIME", "SETBGEFFECTTIME 30"},
      {"SETBGWAITTIME", "SETBGWAITTIME 30"},
      {"SETBGLAYER", "SETBGLAYER 0"},
      {"MOVIE", "MOVIE \"movie\\opening.ogv\""},
      {"CHARA", "CHARA 10, \"chara\\hero.png\""},
      {"CHARAOFF", "CHARAOFF"},
      {"CHARA_FOLDER", "CHARA_FOLDER 10, \"chara\""},
      {"CHARA_NAME", "CHARA_NAME 10, \"hero\""},
      {"CHARA_SIZE", "CHARA_SIZE 10, \"\", -640, 20"},
      {"CHARA_CLOTHES", "CHARA_CLOTHES 10, \"summer\""},
      {"FACE", "FACE \"face\\hero_smile.png\""},
      {"FACELOAD", "FACELOAD \"face\\hero_smile.png\", 20, 0"},
      {"FACEANIMATION", "FACEANIMATION \"smile\""},
      {"FACEADDANIMATION", "FACEADDANIMATION \"blink\""},
      {"FACESKIN", "FACESKIN \"summer\""},
      {"WINDOWPARTSLOAD", "WINDOWPARTSLOAD \"system\\window\\parts.png\", 0, 0"},
      {"EFFECT", "EFFECT \"effect\\sparkle.png\""},
      {"SETEFFECTLAYER", "SETEFFECTLAYER 30"},
      {"SCREENFILTERMONO", "SCREENFILTERMONO 20, 0, 0"},
      {"SCREENFILTERGAUSS", "SCREENFILTERGAUSS 20, 4"},
      {"SCREENFILTERGAUSSFAST", "SCREENFILTERGAUSSFAST 20, 4, 50"},
      {"SCREENFILTERHSB", "SCREENFILTERHSB 20, 100, 100, 100, 50, 100"},
      {"SCREENFILTERRGB", "SCREENFILTERRGB 20, 100, 90, 70, 100, 100"},
      {"SCREENFILTERMOTIONBLUR", "SCREENFILTERMOTIONBLUR 20, 4, 50"},
      {"SCREENFILTERREMOVE", "SCREENFILTERREMOVE"},
      {"BLACK", "BLACK"},
      {"BLACKOUT", "BLACKOUT 5"},
      {"BLACKIN", "BLACKIN 5"},
      {"WHITEOUT", "WHITEOUT 5"},
      {"WHITEIN", "WHITEIN 5"},
      {"FLASH", "FLASH 10"},
      {"SCREENWHITEOUT", "SCREENWHITEOUT 30"},
      {"SCREENBLACKOUT", "SCREENBLACKOUT 30"},
      {"SCREENWHITEIN", "SCREENWHITEIN 30"},
      {"SCREENBLACKIN", "SCREENBLACKIN 30"},
      {"SCREENFLASH", "SCREENFLASH 30"},
      {"SCREENWHITEOUTMS", "SCREENWHITEOUTMS 500"},
      {"SCREENBLACKOUTMS", "SCREENBLACKOUTMS 500"},
      {"SCREENWHITEINMS", "SCREENWHITEINMS 500"},
      {"SCREENBLACKINMS", "SCREENBLACKINMS 500"},
      {"SCREENFLASHMS", "SCREENFLASHMS 500"},
      {"SCREENCOLOR", "SCREENCOLOR 100, 85, 60"},
      {"SCREENVIBRATION", "SCREENVIBRATION 40, 12"},
      {"SCREENVIBRATIONMS", "SCREENVIBRATIONMS 700, 12"},
      {"SHAKE", "SHAKE 30"},
      {"SCREENPOSITION", "SCREENPOSITION 0, 20"},
      {"SETCAMERACENTER", "SETCAMERACENTER 640, 360"},
      {"SCREENMOVEPASS", "SCREENMOVEPASS 1, 30, 0, 20, 30, 0, 0"},
      {"SCREENZOOMPASS", "SCREENZOOMPASS 1, 60, 120, 120"},
      {"CAMERAMOVEPASS", "CAMERAMOVEPASS 1, 60, 160, -40"},
      {"CAMERALOOPMOVEPASS", "CAMERALOOPMOVEPASS 1, 60, 20, 0, 60, 0, 0"},
      {"CAMERAZOOMPASS", "CAMERAZOOMPASS 1, 60, 140, 140"},
      {"CAMERALOOPZOOMPASS", "CAMERALOOPZOOMPASS 1, 60, 105, 105, 60, 100, 100"},
      {"CAMERASHAKE", "CAMERASHAKE 60, 5, 20, 10"},
      {"CAMERALOOPSHAKE", "CAMERALOOPSHAKE 60, 5, 4, 2"},
      {"BGM", "BGM \"bgm\\theme.ogg\""},
      {"BGMONCE", "BGMONCE \"bgm\\fanfare.ogg\""},
      {"SE", "SE \"se\\door.ogg\", 1"},
      {"HSE", "HSE \"se\\heartbeat.ogg\", 0, 0"},
      {"LOOPSE", "LOOPSE \"se\\rain.ogg\""},
      {"BGSE", "BGSE \"se\\crowd.ogg\""},
      {"BGHSE", "BGHSE \"se\\wind.ogg\""},
      {"VOICE", "VOICE \"hero001\""},
      {"BGVOICE", "BGVOICE \"hero_hum\""},
      {"VOICETABLE", "VOICETABLE DICE, \"hero_a\", \"hero_b\", \"hero_c\""},
      {"VIBEMOTION", "VIBEMOTION 1"},
      {"DVSOPEN", "DVSOPEN"},
      {"DVSCLOSE", "DVSCLOSE"},
      {"DVSENABLE", "DVSENABLE"},
      {"DVSDISABLE", "DVSDISABLE"},
      {"DVSON", "DVSON"},
      {"DVSOFF", "DVSOFF"},
      {"DVSLOW", "DVSLOW"},
      {"DVSMID", "DVSMID"},
      {"DVSHIGH", "DVSHIGH"},
      {"DVSGOTO", "DVSGOTO 0, SUNSET"},
      {"DVSGOSUB", "DVSGOSUB 1, SUNSET"},
      {"OTOKOGIOPEN", "OTOKOGIOPEN"},
      {"OTOKOGICLOSE", "OTOKOGICLOSE"},
      {"OTOKOGISHOW", "OTOKOGISHOW"},
      {"OTOKOGIHIDE", "OTOKOGIHIDE"},
      {"OTOKOGILEVEL", "OTOKOGILEVEL 75"},
      {"SSGSTART", "SSGSTART 10"},
      {"SSGEND", "SSGEND"},
      {"SSGCOLOR", "SSGCOLOR 255, 64, 64"},
      {"SSGALPHA", "SSGALPHA 50"},
      {"SSGITEMOPEN", "SSGITEMOPEN"},
      {"SSGITEMCLOSE", "SSGITEMCLOSE"},
      // SSGITEMADD "古い鍵"
      {"SSGITEMADD", "SSGITEMADD \"\xe5\x8f\xa4\xe3\x81\x84\xe9\x8d\xb5\""},
      // SSGITEMADD2 "地図"
      {"SSGITEMADD2", "SSGITEMADD2 \"\xe5\x9c\xb0\xe5\x9b\xb3\""},
      // SSGITEMREMOVE "地図"
      {"SSGITEMREMOVE", "SSGITEMREMOVE \"\xe5\x9c\xb0\xe5\x9b\xb3\""},
      {"SSGITEMRESET", "SSGITEMRESET"},
      // SSGITEMGOTO "古い鍵", "SUNSET"
      {"SSGITEMGOTO", "SSGITEMGOTO \"\xe5\x8f\xa4\xe3\x81\x84\xe9\x8d\xb5\", \"SUNSET\""},
      {"SSGDEFAULTITEMGOTO", "SSGDEFAULTITEMGOTO \"SUNSET\""},
      // SSGITEMENABLE "古い鍵"
      {"SSGITEMENABLE", "SSGITEMENABLE \"\xe5\x8f\xa4\xe3\x81\x84\xe9\x8d\xb5\""},
      // SSGITEMDISABLE "古い鍵"
      {"SSGITEMDISABLE", "SSGITEMDISABLE \"\xe5\x8f\xa4\xe3\x81\x84\xe9\x8d\xb5\""},
      {"MEDAL", "MEDAL 3"},
      // ADDSTAFFROLLNAME "シナリオ", "ゾルベ制作班"
      {"ADDSTAFFROLLNAME",
       "ADDSTAFFROLLNAME \"\xe3\x82\xb7\xe3\x83\x8a\xe3\x83\xaa\xe3\x82\xaa\", "
       "\"\xe3\x82\xbe\xe3\x83\xab\xe3\x83\x99\xe5\x88\xb6\xe4\xbd\x9c\xe7\x8f\xad\""},
      {"ADDSTAFFROLLCATEGORY", "ADDSTAFFROLLCATEGORY \"system\\staffroll\\cast.png\""},
      {"ADDSTAFFROLLSPACER", "ADDSTAFFROLLSPACER 30"},
      {"CLOSESTAFFROLLSYSTEM", "CLOSESTAFFROLLSYSTEM"},
  };
  return kExamples;
}

// Markdown table cells hold no line breaks and no bare bars.
std::string Cell(const std::string& text) {
  std::string out;
  for (char c : text) {
    if (c == '|')
      out += "\\|";
    else if (c == '\n')
      out += ' ';
    else
      out.push_back(c);
  }
  return out;
}

// Shift-JIS examples are written in UTF-8 in the reference.
constexpr char kMessageExample[] =
    "\xe3\x80\x8c\xe3\x81\x93\xe3\x82\x93\xe3\x81\xab\xe3\x81\xa1\xe3\x81\xaf\xe3\x80\x82\xe3\x80\x8d";  // 「こんにちは。」

}  // namespace

std::vector<std::string> CommandNames(int code) {
  std::vector<std::string> names;
  for (const ScriptKeyword& keyword : kScriptKeywords)
    if (keyword.code == code) names.emplace_back(keyword.name);
  return names;
}

std::string CommandExample(const std::string& keyword) {
  auto written = WrittenExamples().find(keyword);
  return written == WrittenExamples().end() ? std::string() : written->second;
}

std::string CommandReferenceMarkdown() {
  std::ostringstream out;
  out << "# Scenario commands\n\n"
         "This file is written by the `command_reference` tool from the interpreter's own command tables "
         "(`cmake --build build --target authoring_docs` rewrites it); do not edit it by hand. "
         "The test suite fails when it no longer matches the program.\n\n"
         "A statement is a command keyword followed by its arguments, separated by commas. "
         "Argument kinds: `int` a number truncated toward zero, `number` a number (both may be expressions "
         "such as `A * 2 + 1`), `string` a string in double quotes (Shift-JIS; file names are paths inside the "
         "data folder with backslashes), `text` a name or a string taken as written, `variable` a variable "
         "(array elements allowed: `A(1, 2)`), `label` a label name. `[...]` holds arguments that may be left "
         "out (with `=value` their default), `...` repeats the group before it. Keywords are not case-sensitive.\n\n"
         "A statement that stops the scenario with an error box names the file and line "
         "(`ERROR : scenario\\start.txt(5\xe8\xa1\x8c\xe7\x9b\xae)`), the message and the statement; the story "
         "then stops there while the menus go on (the player can still load or quit).\n\n"
         "Each example is written for what its command does and runs as it stands in a game that has the "
         "files it names (a test plays every one of them). Labels such as `SUNSET` and variables such as "
         "`VISITS` stand for the game's own. The otokogi meter and the item notices and screen draw pictures "
         "the game carries at fixed names: `updates\\bar\\otomebar_*.png` and `parts\\ssg\\*.png`.\n\n";

  std::vector<std::string> joiners;
  for (const CAdvScript::CommandFamily& family : CAdvScript::CommandFamilies()) {
    out << "## " << family.Name << "\n\n";
    out << "| Command | Arguments | Effect | Example |\n|---|---|---|---|\n";
    for (const CAdvScript::Command& command : family.Commands) {
      const std::string effect = command.Effect;
      std::vector<std::string> names = CommandNames(command.Token);
      if (command.Token == TK_NAME) names = {"*NAME* = value"};
      if (command.Token == TK_MESSAGE) names = {"*message text*"};
      if (names.empty()) continue;  // a resume code, never written
      if (effect == "No effect") {
        for (const std::string& n : names) joiners.push_back(n);
        continue;
      }
      std::string example;
      if (command.Token == TK_NAME)
        example = "VISITS = VISITS + 1";
      else if (command.Token == TK_MESSAGE)
        example = kMessageExample;
      else
        example = CommandExample(names[0]);
      std::string shown = names[0];
      if (command.Token != TK_NAME && command.Token != TK_MESSAGE) shown.insert(0, "`").append("`");
      for (size_t i = 1; i < names.size(); ++i) shown += " (also `" + names[i] + "`)";
      const std::string& what = effect;
      const std::string args = command.Args[0] ? "`" + Cell(command.Args) + "`" : "";
      out << "| " << shown << " | " << args << " | " << Cell(what) << " | `" << Cell(example) << "` |\n";
    }
    out << "\n";
  }
  out << "## Words that only join others\n\nThese keywords do nothing by themselves; what follows them on the line "
         "is read as statements of its own: ";
  for (size_t i = 0; i < joiners.size(); ++i) out << (i ? ", " : "") << "`" << joiners[i] << "`";
  out << ".\n";
  return out.str();
}
