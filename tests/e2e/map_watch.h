// A stand-in window manager on a private display, to see what a window shows
// at the very moment it is mapped. It takes the display's map requests (as
// a window manager does), and for a request it holds the server (no other
// client's request is carried out meanwhile), maps the window and reads its
// contents, then lets go: what it reads is what anyone could first see of
// the window, whatever the timing of the program that made it. The root
// window is painted one colour first, so that a window mapped with nothing
// in it reads as that one colour. libX11 is loaded at run time.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace e2e {

class MapWatch {
 public:
  MapWatch();
  ~MapWatch();
  MapWatch(const MapWatch&) = delete;
  MapWatch& operator=(const MapWatch&) = delete;

  // Connects to `display`, paints the root `rootRgb` and takes the map
  // requests. False when the library or the display is not there, or
  // another client manages the display.
  bool Open(const std::string& display, uint32_t rootRgb);
  // Serves the display's requests (maps, moves and sizes as asked) until a
  // top-level window was mapped, reading its contents at the map; false
  // when `giveUp` says so first (it is asked between events).
  bool ServeUntilMapped(const std::function<bool()>& giveUp);
  // Lets go of the display: later requests are carried out by the server.
  void Close();

  // The mapped window's contents at its map (0xRRGGBB row by row).
  int width = 0, height = 0;
  std::vector<uint32_t> dots;
  // The number of different colours among them.
  int Colours() const;

 private:
  struct Library;
  Library* x_;
  void* display_ = nullptr;
};

}  // namespace e2e
