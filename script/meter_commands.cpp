// The meter, glass, item-screen, medal and staff-roll commands: the "dvs"
// meter (DVS…, VIBEMOTION), the otokogi gauge (OTOKOGI…), the glass mode
// (SSGSTART … SSGALPHA) with its item screen and items (SSGITEM…), MEDAL and
// the staff roll (ADDSTAFFROLL…, CLOSESTAFFROLLSYSTEM), and what a save
// and a load do with them.
#include <algorithm>
#include <cstring>
#include <span>
#include <string>

#include "engine/path_util.h"
#include "engine/task.h"
#include "script/adv_script.h"
#include "script/script_args.h"
#include "script/script_messages.h"

namespace {

// Reads at most size bytes, so a field filled to its last byte without a terminating zero still
// ends inside its array.
std::string Field(const char* text, size_t size) { return std::string(text, ::strnlen(text, size)); }

// The array length N is deduced from the field. The whole field is zeroed first and at most N - 1
// bytes are copied, so the last byte stays zero and no rest of an older, longer text remains. In a
// field of 8 bytes a text of 10 bytes keeps its first 7; the cut is made by bytes and is not
// reported.
template <size_t N>
void SetField(char (&field)[N], const std::string& text) {
  std::memset(field, 0, N);
  std::memcpy(field, text.data(), std::min(text.size(), N - 1));
}

// Compares names byte for byte and skips records that are not in use. The Used test matters
// because SSGITEMRESET clears that mark alone and leaves the old names standing. The result points
// into the game state block itself, so what a caller writes through it changes the saved state;
// null means no such item.
SsgItemRecord* FindItem(GameStateBlock& b, const std::string& name) {
  for (SsgItemRecord& r : b.SsgItems)
    if (r.Used && Field(r.Name, sizeof r.Name) == name) return &r;
  return nullptr;
}

bool HasItem(GameStateBlock& b, const std::string& name) {
  const SsgItemRecord* r = FindItem(b, name);
  return r && r->Count > 0;
}

// Items do not stack: adding one that has a record sets its count to 1 again and leaves its label
// and flag alone. A new item takes the first free record; when none is free the loop runs out and
// nothing is stored.
void AddItem(GameStateBlock& b, const std::string& name) {
  if (SsgItemRecord* r = FindItem(b, name)) {
    r->Count = 1;
    return;
  }
  for (SsgItemRecord& r : b.SsgItems) {
    if (r.Used) continue;
    // A record freed by SSGITEMREMOVE or SSGITEMRESET still holds its former label and count.
    // Without this clearing the new item would inherit the jump label of the old one.
    std::memset(&r, 0, sizeof r);
    r.Used = 1;
    // A new item can be picked until SSGITEMDISABLE sets the flag to 0.
    r.Flag = 1;
    SetField(r.Name, name);
    r.Count = 1;
    return;
  }
}

}  // namespace

// The look-up uses an upper-cased copy, so the same name in either case gives the same answer and
// the caller's string stays as it was.
float CAdvScript::ReadVariable(const std::string& name) {
  std::string upper = name;
  ToUpperSjis(upper);
  // A meter's look-up never reports: a missing variable reads 0.
  const ScriptSymbol* r = symbols_.Find(upper.c_str(), kSymbolMustExist, nullptr);
  return r ? r->Value : 0.0f;
}

// Clears the scene ahead of a jump. The transition is asked for while the layers still exist, so
// ClearLayers has to stay last. Without a presentation the transition is left out and the rest
// still happens.
void CAdvScript::PrepareMeterJump() {
  CloseMessageWindow();
  StopCurrentVoice();
  if (presentation_) presentation_->CreateTransition({.Frames = 60, .Range = 0});
  ClearLayers();
}

// Ties a task to this script so that the script's pointer to it is cleared when the task goes away
// by itself. A null task is accepted, which lets callers pass on the result of a Create call
// unchecked.
void CAdvScript::Keep(AdvKeptTask* task) {
  if (!task) return;
  task->Keeper = this;
  // The function captures nothing and finds the script through Keeper, so Keeper must be set for
  // as long as Forget is.
  task->Forget = [](AdvKeptTask* gone) {
    auto* self = static_cast<CAdvScript*>(gone->Keeper);
    // The pointer is cleared only if it still names the task that goes. After DVSCLOSE and a new
    // DVSOPEN it names the new meter, and the end of the old one must not wipe that out.
    if (self->VibeMeter == gone) self->VibeMeter = nullptr;
    if (self->OtokogiMeter == gone) self->OtokogiMeter = nullptr;
    if (self->StaffRoll == gone) self->StaffRoll = nullptr;
    if (self->Glass == gone) self->Glass = nullptr;
    if (self->ItemScreen == gone) self->ItemScreen = nullptr;
  };
}

// Lets the kept tasks go on without the script. Forget and Keeper are cleared before Detach, so
// that nothing a task does from then on can call back into this object.
void CAdvScript::DetachKeptObjects() {
  for (Task* t : std::initializer_list<Task*>{VibeMeter, OtokogiMeter, StaffRoll, Glass, ItemScreen}) {
    if (!t) continue;
    // The cast holds because these five pointers are set from tasks that also went through Keep,
    // which takes an AdvKeptTask. A new kept pointer has to be added both to this list and to
    // Forget.
    auto* kept = static_cast<AdvKeptTask*>(t);
    kept->Forget = nullptr;
    kept->Keeper = nullptr;
    kept->Detach();
  }
}

// Deletes the two meters at once, unlike DVSCLOSE and OTOKOGICLOSE, which ask the meter to close.
// The glass, the item screen and the staff roll are not touched.
void CAdvScript::ClearMeterObjects() {
  if (VibeMeter) DeleteTask(VibeMeter);
  if (OtokogiMeter) DeleteTask(OtokogiMeter);
  VibeMeter = nullptr;
  OtokogiMeter = nullptr;
}

// Writes the live objects into the game state block for RestoreMeterObjects to read back. A
// missing meter is stored as 0 for the vibe meter but as 2 for the otokogi meter, the very values
// for which the restore makes nothing. Without an otokogi meter the stored level keeps its last
// value.
void CAdvScript::StoreMeterState() {
  block_->DvsState = VibeMeter ? VibeMeter->GetSaveState() : 0;
  block_->OtokogiState = OtokogiMeter ? OtokogiMeter->State() : 2;
  if (OtokogiMeter) block_->OtokogiLevel = OtokogiMeter->Level();
  if (Glass) static_cast<AdvGlass*>(Glass)->StoreState();
}

// Rebuilds the objects from the game state block. A meter that already exists is kept as it is,
// while the glass and the item screen are deleted and made anew. Saved values are copied to locals
// before the Create calls, so that nothing written to the block meanwhile can change them.
void CAdvScript::RestoreMeterObjects() {
  if (!presentation_) return;
  GameStateBlock& b = *block_;
  const int32_t dvs = b.DvsState;
  if (dvs != 0 && !VibeMeter) {
    VibeMeter = presentation_->CreateVibeMeter(*this);
    Keep(VibeMeter);
    if (VibeMeter) {
      // The meter appears as after DVSOPEN, and the saved state is then laid over that; the other
      // order would let Appear act on a restored meter.
      VibeMeter->Appear();
      VibeMeter->RestoreState(dvs);
    }
  }
  const int32_t otokogi = b.OtokogiState;
  const float level = b.OtokogiLevel;
  if (otokogi != 2 && !OtokogiMeter) {
    OtokogiMeter = presentation_->CreateOtokogiMeter(*this);
    Keep(OtokogiMeter);
    if (OtokogiMeter) {
      // States 1, 3 and 6 show the meter and 5 restores it hidden. In any other state except 2 the
      // meter is made and gets its level, but is neither shown nor hidden here.
      if (otokogi == 1 || otokogi == 3 || otokogi == 6) OtokogiMeter->Show();
      // A meter saved hidden stays out of sight until it is shown again.
      if (otokogi == 5) OtokogiMeter->RestoreHidden();
      // The level goes back as Level() gave it at the save, without the division by 100 that
      // OTOKOGILEVEL needs.
      OtokogiMeter->RestoreLevel(level);
    }
  }
  if (b.GlassActive) {
    const float alpha = b.GlassAlpha, priority = GlassPriorityFromField(b.GlassPriority);
    // The block holds the colour as red, blue, green, while SetColor takes red, green, blue. A
    // stored 10, 20, 30 therefore becomes SetColor(10, 30, 20).
    const int32_t red = b.GlassColor[0], blue = b.GlassColor[1], green = b.GlassColor[2];
    if (Glass) DeleteTask(Glass);
    Glass = nullptr;
    AdvGlass* glass = presentation_->CreateGlass(b);
    Keep(glass);
    Glass = glass;
    if (glass) {
      glass->SetAlpha(alpha);
      glass->SetColor(red, green, blue);
      glass->SetPriority(priority);
    }
  }
  if (b.SsgItemOpen) {
    if (ItemScreen) DeleteTask(ItemScreen);
    ItemScreen = nullptr;
    AdvItemScreen* screen = presentation_->CreateItemScreen(*this);
    Keep(screen);
    ItemScreen = screen;
  }
}

// Each row joins a token to its handler, its argument pattern and its help text. The table is
// static, so the returned span stays valid after the call. A new row also needs a case in its
// handler, whose default branch merely goes on to the next token, and argument names that match
// those the handler reads.
std::span<const CAdvScript::Command> CAdvScript::MeterCommands() {
  static constexpr Command kTable[] = {
      // ---- The vibe (dvs) meter ----
      {TK_VIBEMOTION, &CAdvScript::StmtMeter, "motion:int", "Sets the vibe meter's motion"},
      {TK_DVSOPEN, &CAdvScript::StmtMeter, "", "Shows the vibe meter"},
      {TK_DVSCLOSE, &CAdvScript::StmtMeter, "", "Takes the vibe meter away"},
      {TK_DVSENABLE, &CAdvScript::StmtMeter, "", "Lets the player use the vibe meter"},
      {TK_DVSDISABLE, &CAdvScript::StmtMeter, "", "Keeps the player off the vibe meter"},
      {TK_DVSON, &CAdvScript::StmtMeter, "", "Turns the vibe meter on"},
      {TK_DVSOFF, &CAdvScript::StmtMeter, "", "Turns the vibe meter off"},
      {TK_DVSLOW, &CAdvScript::StmtMeter, "", "Sets the vibe meter's level low"},
      {TK_DVSMID, &CAdvScript::StmtMeter, "", "Sets the vibe meter's level middle"},
      {TK_DVSHIGH, &CAdvScript::StmtMeter, "", "Sets the vibe meter's level high"},
      {TK_DVSGOTO, &CAdvScript::StmtMeter, "slot:int, label:text",
       "Makes a click on the vibe meter's text slot 0 or 1 jump to a label"},
      {TK_DVSGOSUB, &CAdvScript::StmtMeter, "slot:int, label:text",
       "Makes a click on the vibe meter's text slot 0 or 1 call a label"},
      {TK_VIBEOPEN, &CAdvScript::StmtPassOver, "", "No effect"},
      {TK_VIBECLOSE, &CAdvScript::StmtPassOver, "", "No effect"},
      {TK_VIBEENABLE, &CAdvScript::StmtPassOver, "", "No effect"},
      {TK_VIBEDISABLE, &CAdvScript::StmtPassOver, "", "No effect"},
      {TK_VIBEON, &CAdvScript::StmtPassOver, "", "No effect"},
      {TK_VIBEOFF, &CAdvScript::StmtPassOver, "", "No effect"},
      {TK_DVSRETURN, &CAdvScript::StmtPassOver, "", "No effect"},
      // ---- The otokogi meter ----
      {TK_OTOKOGIOPEN, &CAdvScript::StmtMeter, "", "Shows the otokogi meter"},
      {TK_OTOKOGICLOSE, &CAdvScript::StmtMeter, "", "Takes the otokogi meter away"},
      {TK_OTOKOGISHOW, &CAdvScript::StmtMeter, "", "Shows the otokogi meter again (made when missing)"},
      {TK_OTOKOGIHIDE, &CAdvScript::StmtMeter, "", "Hides the otokogi meter"},
      {TK_OTOKOGILEVEL, &CAdvScript::StmtMeter, "level:number", "Sets the otokogi meter's level in percent"},
      {TK_OTOKOGIENABLE, &CAdvScript::StmtPassOver, "", "No effect"},
      {TK_OTOKOGIDISABLE, &CAdvScript::StmtPassOver, "", "No effect"},
      {TK_OTOKOGION, &CAdvScript::StmtPassOver, "", "No effect"},
      {TK_OTOKOGIOFF, &CAdvScript::StmtPassOver, "", "No effect"},
      {TK_OTOKOGILOW, &CAdvScript::StmtPassOver, "", "No effect"},
      {TK_OTOKOGIMID, &CAdvScript::StmtPassOver, "", "No effect"},
      {TK_OTOKOGIHIGH, &CAdvScript::StmtPassOver, "", "No effect"},
      {TK_OTOKOGIGOTO, &CAdvScript::StmtPassOver, "", "No effect"},
      {TK_OTOKOGIGOSUB, &CAdvScript::StmtPassOver, "", "No effect"},
      {TK_OTOKOGIRETURN, &CAdvScript::StmtPassOver, "", "No effect"},
      // ---- The glass and the item screen ----
      {TK_SSGSTART, &CAdvScript::StmtGlass, "priority:number, [value:number]...",
       "Lays the coloured glass over the scene"},
      {TK_SSGEND, &CAdvScript::StmtGlass, "", "Takes the glass away"},
      {TK_SSGCOLOR, &CAdvScript::StmtGlass, "red:int, [green:int, [blue:int]]", "Sets the glass's colour"},
      {TK_SSGALPHA, &CAdvScript::StmtGlass, "alpha:number, [value:number]...", "Sets the glass's opacity in percent"},
      {TK_SSGITEMOPEN, &CAdvScript::StmtGlass, "", "Opens the item screen"},
      {TK_SSGITEMCLOSE, &CAdvScript::StmtGlass, "", "Closes the item screen"},
      {TK_SSGITEMADD, &CAdvScript::StmtGlass, "item:text", "Gives an item, with a notice"},
      {TK_SSGITEMADD2, &CAdvScript::StmtGlass, "item:text", "Gives an item, with the second notice"},
      {TK_SSGITEMREMOVE, &CAdvScript::StmtGlass, "item:text", "Takes an item away"},
      {TK_SSGITEMRESET, &CAdvScript::StmtGlass, "", "Takes every item away"},
      {TK_SSGITEMGOTO, &CAdvScript::StmtGlass, "item:text, label:text",
       "Makes picking an item on the item screen jump to a label"},
      {TK_SSGDEFAULTITEMGOTO, &CAdvScript::StmtGlass, "label:text",
       "The label the item screen jumps to for an item without one"},
      {TK_SSGITEMENABLE, &CAdvScript::StmtGlass, "item:text", "Lets an item be picked"},
      {TK_SSGITEMDISABLE, &CAdvScript::StmtGlass, "item:text", "Keeps an item from being picked"},
      {TK_SSGITEMREFRESH, &CAdvScript::StmtPassOver, "", "No effect"},
      // ---- Medals and the staff roll ----
      {TK_MEDAL, &CAdvScript::StmtMedalAndStaffRoll, "medal:int", "Wins a medal (0..99), with its banner"},
      {TK_STAFFROLLSYSTEM, &CAdvScript::StmtPassOver, "", "No effect"},
      {TK_ADDSTAFFROLLNAME, &CAdvScript::StmtMedalAndStaffRoll, "first:text, [name:text]",
       "Adds a line to the staff roll: one text is a name; with two, the first is the role and the second the name "
       "(the roll is made when missing)"},
      {TK_ADDSTAFFROLLCATEGORY, &CAdvScript::StmtMedalAndStaffRoll, "file:text",
       "Adds a heading picture to the staff roll, centred"},
      {TK_ADDSTAFFROLLIMAGE, &CAdvScript::StmtPassOver, "", "No effect"},
      {TK_ADDSTAFFROLLSPACER, &CAdvScript::StmtMedalAndStaffRoll, "frames:int", "Adds a gap to the staff roll"},
      {TK_CLOSESTAFFROLLSYSTEM, &CAdvScript::StmtMedalAndStaffRoll, "", "Takes the staff roll away"},
  };
  return kTable;
}

CAdvScript::Exit CAdvScript::StmtMeter(int32_t token) {
  switch (token) {
    case TK_VIBEMOTION: {
      // The argument is read even when there is no meter, so that the script's position does not
      // depend on what is on the screen.
      const int motion = ScriptArgs(*this, ArgSeparator::Skipped).Int("motion");
      if (VibeMeter) VibeMeter->SetMotion(motion);
      return NextTokenExit();
    }
    case TK_DVSOPEN:
      // With a meter already open the command changes nothing; its state and labels stay.
      if (!VibeMeter && presentation_) {
        VibeMeter = presentation_->CreateVibeMeter(*this);
        Keep(VibeMeter);
        if (VibeMeter) VibeMeter->Appear();
      }
      return NextTokenExit();
    case TK_DVSCLOSE:
      // The pointer is dropped at once and the meter is left to finish its closing, so a DVSOPEN
      // right after this makes a new meter.
      if (VibeMeter) VibeMeter->Close();
      VibeMeter = nullptr;
      return NextTokenExit();
    case TK_DVSENABLE:
    case TK_DVSDISABLE:
    case TK_DVSON:
    case TK_DVSOFF:
    case TK_DVSLOW:
    case TK_DVSMID:
    case TK_DVSHIGH:
      if (VibeMeter) {
        // The inner default stands for DVSHIGH. A token added to the outer group without a case
        // here would set the level high.
        switch (token) {
          case TK_DVSENABLE: VibeMeter->Enable(); break;
          case TK_DVSDISABLE: VibeMeter->Disable(); break;
          case TK_DVSON: VibeMeter->TurnOn(); break;
          case TK_DVSOFF: VibeMeter->TurnOff(); break;
          case TK_DVSLOW: VibeMeter->SetLevelLow(); break;
          case TK_DVSMID: VibeMeter->SetLevelMid(); break;
          default: VibeMeter->SetLevelHigh(); break;
        }
      }
      return NextTokenExit();
    case TK_DVSGOTO:
    case TK_DVSGOSUB: {
      ScriptArgs a(*this, ArgSeparator::RequiredOrStop);
      const int slot = a.Int("slot");
      const std::string label = a.Text("label");
      // A missing separator ends the statement here, before the autosave and before any label
      // changes.
      if (!a.Ok()) return Exit::Poll;
      // The autosave and the end of skipping happen for each well-formed command, also when there
      // is no meter or the slot is refused below.
      AutoSave();
      SkipMode = false;
      // Only the meter's two text slots exist: another slot is refused here
      // and changes nothing.
      if (VibeMeter && (slot == 0 || slot == 1)) {
        if (token == TK_DVSGOTO)
          VibeMeter->SetGotoLabel(slot, label);
        else
          VibeMeter->SetGosubLabel(slot, label);
      }
      return Exit::Poll;
    }
    case TK_OTOKOGIOPEN:
    case TK_OTOKOGISHOW:
    case TK_OTOKOGILEVEL: {
      float level = 0;
      if (token == TK_OTOKOGILEVEL) level = ScriptArgs(*this, ArgSeparator::Skipped).Number("level");
      // All three commands make a missing meter. OTOKOGIOPEN and OTOKOGILEVEL let a new one
      // appear, while OTOKOGISHOW uses Show for new and old alike. OTOKOGIOPEN leaves an existing
      // meter alone.
      if (!OtokogiMeter && presentation_) {
        OtokogiMeter = presentation_->CreateOtokogiMeter(*this);
        Keep(OtokogiMeter);
        if (OtokogiMeter && token != TK_OTOKOGISHOW) OtokogiMeter->Appear();
      }
      if (OtokogiMeter) {
        if (token == TK_OTOKOGISHOW) OtokogiMeter->Show();
        // Percent becomes a fraction, 75 giving 0.75; the value is not clamped here.
        if (token == TK_OTOKOGILEVEL) OtokogiMeter->SetLevel(level / 100.0f);
      }
      // Reading the level has already moved past the argument, whereas the other two commands
      // still stand on their own token and must step on.
      return token == TK_OTOKOGILEVEL ? Exit::Poll : NextTokenExit();
    }
    case TK_OTOKOGICLOSE:
      if (OtokogiMeter) OtokogiMeter->Close();
      OtokogiMeter = nullptr;
      return NextTokenExit();
    case TK_OTOKOGIHIDE:
      // The pointer is kept, so OTOKOGISHOW brings back this same meter.
      if (OtokogiMeter) OtokogiMeter->Hide();
      return NextTokenExit();

    default: return NextTokenExit();
  }
}

CAdvScript::Exit CAdvScript::StmtGlass(int32_t token) {
  GameStateBlock& b = *block_;
  ScriptArgs a(*this, ArgSeparator::Skipped);
  AdvGlass* glass = static_cast<AdvGlass*>(Glass);
  switch (token) {
    case TK_SSGSTART: {
      // The script's priority counts from 3000, so 5 puts the glass at 3005. Further values are
      // read and dropped to bring the script to the end of the statement.
      const float priority = a.Number("priority");
      a.SkipRest("value");
      if (Glass) DeleteTask(Glass);
      Glass = nullptr;
      if (presentation_) {
        AdvGlass* made = presentation_->CreateGlass(b);
        Keep(made);
        Glass = made;
        if (made) made->SetPriority(priority + 3000.0f);
      }
      return Exit::Poll;
    }
    case TK_SSGEND:
      if (Glass) DeleteTask(Glass);
      Glass = nullptr;
      return NextTokenExit();
    case TK_SSGCOLOR: {
      // Missing components keep the target the glass has.
      int32_t rgb[3] = {b.GlassColor[0], b.GlassColor[2], b.GlassColor[1]};
      rgb[0] = a.Int("red");
      // The default for green comes from GlassColor[2], because the block stores blue before
      // green. With 10, 20, 30 in the block, a lone red of 50 gives SetColor(50, 30, 20).
      rgb[1] = a.OptionalInt("green", rgb[1]);
      rgb[2] = a.OptionalInt("blue", rgb[2]);
      if (glass) glass->SetColor(rgb[0], rgb[1], rgb[2]);
      return Exit::Poll;
    }
    case TK_SSGALPHA: {
      const float alpha = a.Number("alpha") / 100.0f;
      a.SkipRest("value");
      if (glass) {
        glass->SetAlpha(alpha);
        // The block is kept in step with the glass, since RestoreMeterObjects takes the opacity
        // from there. Without a glass neither changes.
        b.GlassAlpha = alpha;
      }
      return Exit::Poll;
    }
    case TK_SSGITEMOPEN:
      if (presentation_) {
        if (ItemScreen) DeleteTask(ItemScreen);
        AdvItemScreen* screen = presentation_->CreateItemScreen(*this);
        Keep(screen);
        ItemScreen = screen;
      }
      return NextTokenExit();
    case TK_SSGITEMCLOSE:
      // The pointer is null once the screen has gone by itself.
      if (ItemScreen) static_cast<AdvItemScreen*>(ItemScreen)->Close();
      ItemScreen = nullptr;
      return NextTokenExit();
    case TK_SSGITEMADD:
    case TK_SSGITEMADD2: {
      const std::string name = a.Text("item");
      // An item already held brings no second notice.
      if (!HasItem(b, name)) {
        AddItem(b, name);
        if (presentation_) presentation_->CreateItemNotice(token == TK_SSGITEMADD2 ? 2 : 1, CountKey64Tasks(), name);
      }
      return Exit::Poll;
    }
    case TK_SSGITEMREMOVE: {
      const std::string name = a.Text("item");
      if (SsgItemRecord* r = FindItem(b, name)) {
        // Removing an unknown item is no error. Label, flag and count stay in the freed record
        // until AddItem clears it for its next use.
        r->Used = 0;
        std::memset(r->Name, 0, sizeof r->Name);
      }
      return Exit::Poll;
    }
    case TK_SSGITEMRESET:
      for (SsgItemRecord& r : b.SsgItems) r.Used = 0;
      return NextTokenExit();
    case TK_SSGITEMGOTO: {
      const std::string name = a.Text("item");
      const std::string label = a.Text("label");  // the token between the two is passed over unread
      // The label lives in the item's record, so the item must have been added first; otherwise
      // the label is dropped. Removing the item and adding it again loses the label too.
      if (SsgItemRecord* r = FindItem(b, name)) SetField(r->Label, label);
      return Exit::Poll;
    }
    case TK_SSGDEFAULTITEMGOTO: {
      // SsgTitle holds the default jump label here, not a heading.
      SetField(b.SsgTitle, a.Text("label"));
      return Exit::Poll;
    }
    case TK_SSGITEMENABLE:
    case TK_SSGITEMDISABLE: {
      const std::string name = a.Text("item");
      if (SsgItemRecord* r = FindItem(b, name)) r->Flag = token == TK_SSGITEMENABLE ? 1 : 0;
      return Exit::Poll;
    }

    default: return NextTokenExit();
  }
}

CAdvScript::Exit CAdvScript::StmtMedalAndStaffRoll(int32_t token) {
  ScriptArgs a(*this, ArgSeparator::Skipped);
  switch (token) {
    case TK_MEDAL: {
      const int medal = a.Int("medal");
      // The check comes before the number is used as an index, and refuses negative numbers as
      // well.
      if (medal < 0 || medal >= kMedalHolderCount) {
        ReportError(kMsgOutOfRange);
        return Exit::Poll;
      }
      // The banner marks the medal won as it shows; without a banner (a
      // presentation that makes none) the medal is won at once when its
      // holder entry exists.
      if (!(presentation_ && presentation_->CreateMedalBanner(medal)) &&
          MedalHolders[static_cast<size_t>(medal)].Present)
        if (CGlobalFlag* flags = host_->GlobalFlags()) flags->Data.Medals[medal] = 1;
      return Exit::Poll;
    }
    case TK_ADDSTAFFROLLNAME:
    case TK_ADDSTAFFROLLCATEGORY:
    case TK_ADDSTAFFROLLSPACER: {
      // The first of the three adding commands makes the roll. Without a presentation there is
      // none, but the arguments below are still read.
      if (!StaffRoll && presentation_) {
        StaffRoll = presentation_->CreateStaffRoll();
        Keep(StaffRoll);
      }
      if (token == TK_ADDSTAFFROLLSPACER) {
        const int frames = a.Int("frames");
        if (StaffRoll) StaffRoll->AddSpacer(frames);
        return Exit::Poll;
      }
      const std::string first = a.Text(token == TK_ADDSTAFFROLLCATEGORY ? "file" : "first");
      if (token == TK_ADDSTAFFROLLCATEGORY) {
        if (StaffRoll) StaffRoll->AddCategory(first);
        return Exit::Poll;
      }
      if (a.More()) {
        const std::string second = a.Text("name");
        // With two texts the order is turned round: "Music", "Band" calls AddName("Band",
        // "Music"), the name before the role. A single text is passed as the name with an empty
        // role.
        if (StaffRoll) StaffRoll->AddName(second, first);
      } else if (StaffRoll) {
        StaffRoll->AddName(first, "");
      }
      return Exit::Poll;
    }
    case TK_CLOSESTAFFROLLSYSTEM:
      // The roll is deleted at once, so the next adding command begins an empty one.
      if (StaffRoll) DeleteTask(StaffRoll);
      StaffRoll = nullptr;
      return NextTokenExit();
    default: return NextTokenExit();
  }
}
