#pragma once
// A text field of the interface: it keeps the text it shows.

#include <string>

#include "engine/core/behaviour.h"

namespace engine::ui {

class Text : public Behaviour {
 public:
  std::string text;
};

}  // namespace engine::ui
