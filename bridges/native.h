#pragma once
// Static device services over the host activity.

#include "engine/android/jvalue.h"

class Native {
 public:
  // The host activity, read by Init.
  static engine::android::JObjectRef m_JavaActivity;

  // Reads the host activity afresh and keeps it for every later call. A failure to read it
  // reaches the caller.
  static void Init();
};
