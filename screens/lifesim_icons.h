// The icon picker (CIconSelect): up to 16 icon buttons laid out in rows from
// the top-left corner, reporting the one clicked; and the click map
// (CClickMap): a picture kept in memory, never drawn, whose dot under the
// mouse names the clicked region by its red.
#pragma once
#include <array>
#include <string>

#include "screens/lifesim_button.h"
#include "screens/plain_button.h"
#include "script/lifesim_interfaces.h"

struct IconPlace {
  int X = 0, Y = 0;
};
// Where icon i of `widths`/`heights` (unused icons: width < 0) goes: rows
// from (0, 0); a row ends once x passes screenWidth − 384.
std::array<IconPlace, 16> LayoutIcons(const std::array<int, 16>& widths, const std::array<int, 16>& heights,
                                      int screenWidth);

class CIconSelect : public AdvIconPicker {
 public:
  static constexpr int kTaskKey = 56;
  static constexpr float kPriority = 3190;
  explicit CIconSelect(GameStateBlock& block);
  void Clear() override;
  bool AddIcon(int n, const std::string& picture, const std::string& name) override;
  int Selection() const override { return selection_; }
  void Update() override;
  void Draw() override;
  std::array<IconPlace, 16> Places() const;

 private:
  GameStateBlock& block_;
  std::array<CPlainButton, 16> buttons_;
  int selection_ = -1;
};

class CClickMap : public AdvClickMap {
 public:
  ~CClickMap() override;
  bool Load(int x, int y, const std::string& file) override;
  int RedAt(int x, int y) const override;

 private:
  int image_ = -1;
  int x_ = 0, y_ = 0;
};
