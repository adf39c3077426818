/*
 * Passes a view's message subscriptions on to the Controller singleton, which is not even fetched
 * when the name list is empty.
 */
#include "framework/core/base.h"

namespace framework {

void Base::RegisterMessage(IView* view, const std::vector<std::string>& names) {
  if (names.empty()) return;
  Controller::Instance().RegisterViewCommand(view, names);
}

void Base::RemoveMessage(IView* view, const std::vector<std::string>& names) {
  if (names.empty()) return;
  Controller::Instance().RemoveViewCommand(view, names);
}

}  // namespace framework
