/*
 * Shows the copy's progress as text. Start writes the start text, then each Update turns
 * GameManager's two file counts into a whole per cent and rewrites the text only when that number
 * changes.
 */
#include "framework/startup/unpack_view.h"

#include "engine/io/log.h"
#include "framework/core/lua_helper.h"
#include "framework/startup/game_manager.h"

namespace framework {

GameManager* UnpackView::gameManager() {
  // Looked up again on each call until it is found, then kept.
  if (!_gameManager) _gameManager = engine::Ref<engine::Object>(LuaHelper::GetGameManager());
  return dynamic_cast<GameManager*>(_gameManager.get());
}

int32_t UnpackView::percent() {
  GameManager* gm = gameManager();
  if (!gm || gm->maxFileNumber() <= 0) return 0;
  // Cut, not rounded: 3 of 8 files is 37.5 and gives 37.
  return static_cast<int32_t>(static_cast<double>(gm->fileNumber()) / gm->maxFileNumber() * 100.0);
}

void UnpackView::Show(const std::string& s) {
  if (engine::ui::Text* t = ProgressText.get()) t->text = s;
  engine::Log::Info(s);  // the loading view is the log's too, so a headless run shows progress
}

void UnpackView::set_numberValue(int32_t value) {
  // The number starts at 0, so the start text stays until the first full per cent.
  if (value == _numberValue) return;
  _numberValue = value;
  if (value == 100) {
    Show(textEnd);
    return;
  }
  std::string s = text;
  if (size_t at = s.find("{0}"); at != std::string::npos) s.replace(at, 3, std::to_string(value));
  Show(s);
}

void UnpackView::Start() { Show(textStart); }

void UnpackView::Update() {
  if (isGameManager()) set_numberValue(percent());
}

}  // namespace framework
