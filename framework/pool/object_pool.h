#pragma once
// A stack of released elements with optional actions on get and release. The pool makes no
// elements: its owner counts them in countAll.

#include <algorithm>
#include <functional>
#include <stdexcept>
#include <vector>

#include "engine/io/log.h"

namespace framework {

template <class T>
class ObjectPool {
 public:
  using Action = std::function<void(T&)>;
  ObjectPool(Action actionOnGet, Action actionOnRelease)
      : m_ActionOnGet(std::move(actionOnGet)), m_ActionOnRelease(std::move(actionOnRelease)) {}

  int countAll = 0;
  int countInactive() const { return static_cast<int>(m_Stack.size()); }
  int countActive() const { return countAll - countInactive(); }

  // The element released last. An empty pool is the caller's error and throws.
  T Get() {
    if (m_Stack.empty()) throw std::logic_error("ObjectPool: empty");
    T element = std::move(m_Stack.back());
    m_Stack.pop_back();
    if (m_ActionOnGet) m_ActionOnGet(element);
    return element;
  }

  // An element already in the pool is refused with the error line, so none is handed out twice.
  void Release(T element) {
    if (std::find(m_Stack.begin(), m_Stack.end(), element) != m_Stack.end()) {
      engine::Log::Error("Internal error. Trying to destroy object that is already released to pool.");
      return;
    }
    if (m_ActionOnRelease) m_ActionOnRelease(element);
    m_Stack.push_back(std::move(element));
  }

 private:
  std::vector<T> m_Stack;
  Action m_ActionOnGet;
  Action m_ActionOnRelease;
};

}  // namespace framework
