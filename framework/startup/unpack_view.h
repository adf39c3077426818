#pragma once
// The loading view's text: the start text, the copy's progress in per cent, the end text.

#include <cstdint>
#include <string>

#include "engine/core/behaviour.h"
#include "engine/ui/text.h"

namespace framework {

class GameManager;

class UnpackView : public engine::Behaviour {
 public:
  engine::Ref<engine::ui::Text> ProgressText;
  std::string textStart = "首次运行，准备解压文件。";
  std::string textEnd = "解压完成，准备进入游戏。";
  std::string text = "首次运行，正在解压文件{0}%";

  GameManager* gameManager();
  bool isGameManager() { return gameManager() != nullptr; }
  int32_t percent();
  int32_t numberValue() const { return _numberValue; }
  void set_numberValue(int32_t value);

 protected:
  void Start() override;
  void Update() override;

 private:
  void Show(const std::string& s);
  engine::Ref<engine::Object> _gameManager;
  int32_t _numberValue = 0;
};

}  // namespace framework
