#include "bridges/native.h"

#include "engine/android/android_side.h"

engine::android::JObjectRef Native::m_JavaActivity;

void Native::Init() { m_JavaActivity = engine::android::AndroidSide::Get().CurrentActivity(); }
