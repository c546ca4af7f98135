// The display's vertical blank as the presents of every renderer see it:
// a source of blanks opened once per device (DDraw_Create / DDraw_Release),
// the measurement of the refresh period from ten stable intervals
// (DDraw_MeasureVSyncPeriod), a paced wait for the start of the next blank
// (DDraw_WaitVerticalBlank) and a wait for a number of blanks by polling the
// blank status (DDraw_WaitVBlankCount).
//
// The pacing: a wait that comes less than the refresh period minus 3 ms
// after the previous one (4 ms before a measurement) first sleeps until
// that much time has passed, so two presents closer than one period do not
// both wait a whole blank.
//
// Everything runs on the platform clock (platform/clock.h). The source of
// blanks is replaceable (VBlank_SetSource) so tests can script the intervals
// between blanks; the default source puts the blanks at multiples of the
// display's refresh period (its refresh rate, 60 Hz when unknown) on the
// platform clock, each lasting a twentieth of the period.
#pragma once
#include <cstdint>

namespace DaDor {

class VBlankSource {
 public:
  virtual ~VBlankSource() = default;
  // Prepares the source; false when it cannot give blanks.
  virtual bool open() = 0;
  virtual void close() = 0;
  // Returns at the start of the next vertical blank.
  virtual void waitForBlankBegin() = 0;
  // Whether a vertical blank is in progress now.
  virtual bool inBlank() = 0;
  // How long, in microseconds, what inBlank says now will stay so: a
  // counted wait sleeps that long instead of polling again. -1 when the
  // source cannot tell (the wait polls on).
  virtual int64_t usUntilChange() { return -1; }
  // The period in microseconds of a source that makes its blanks itself
  // (and so knows it; the measurement takes it as it is); -1 when only
  // measuring the blanks finds it.
  virtual int64_t knownPeriodUs() { return -1; }
};

// Installs `source` (not owned) for the next DDraw_Create; null restores the
// default. Releases an open source first.
void VBlank_SetSource(VBlankSource* source);

// Opens the source of blanks (an open one is released first): 0, or -1
// with the reason logged.
int DDraw_Create();
// Closes the source; 0. The measured period stays.
int DDraw_Release();
// 1 while a source is open.
int DDraw_IsOpen();
// Waits for the start of the next blank, paced as above. Without an open
// source it returns at once.
void DDraw_WaitVerticalBlank();
// Measures the refresh period: the mean of ten consecutive intervals that
// differ from their predecessor by less than 1 ms, the first interval
// always discarded; -1 (not measured) when no such run comes within 60
// blanks or no source is open. Ends with a paced wait.
void DDraw_MeasureVSyncPeriod();
// Waits for `count` blanks by polling the blank status, pumping the
// program's messages before every poll (an end request stops the wait):
// count 0 waits until a blank is in progress. Between two polls it sleeps
// for as long as the source says the status will not change. 0, or -1 without a source or
// when the program is ending.
int DDraw_WaitVBlankCount(int count);

// The measured refresh period in microseconds, -1 when not measured; the
// clock's time right after the last paced wait.
int64_t DDraw_RefreshPeriodUs();
uint64_t DDraw_LastBlankUs();
// Tests: closes the source and forgets the period and the last blank.
void DDraw_ResetForTest();

}  // namespace DaDor
