/*
 * Test support for asserting callback order as plain text. Each Recorder appends lines of the form
 * id.Callback to the Journal it is given, so several Recorders on one Journal show how their
 * callbacks interleave. The Journal is held by plain pointer and not owned, so it must outlive its
 * Recorders.
 */
#pragma once
// A behaviour that writes each callback it gets into a shared journal, with optional actions,
// so tests can assert the exact order of callbacks frame by frame.

#include <functional>
#include <string>
#include <vector>

#include "engine/core/behaviour.h"
#include "engine/core/scene_object.h"

namespace engine::testing {

struct Journal {
  std::vector<std::string> lines;
  void Add(std::string s) { lines.push_back(std::move(s)); }
  // The lines so far, space separated, and a fresh start.
  std::string Take() {
    std::string out;
    for (auto& l : lines) out += (out.empty() ? "" : " ") + l;
    lines.clear();
    return out;
  }
};

// std::visit needs a callable overload for each alternative of MessageArg; without one this does
// not compile. Strings are quoted so that the text "42" differs from the number 42.
inline std::string ArgText(const MessageArg& a) {
  struct V {
    std::string operator()(std::monostate) const { return "none"; }
    std::string operator()(bool b) const { return b ? "true" : "false"; }
    std::string operator()(int64_t i) const { return std::to_string(i); }
    std::string operator()(double d) const { return std::to_string(d); }
    std::string operator()(const std::string& s) const { return "'" + s + "'"; }
    std::string operator()(Object* o) const { return o ? o->name() : "null"; }
  };
  return std::visit(V{}, a);
}

class Recorder : public Behaviour {
 public:
  // perFrame = false silences the Fixed, Update and Late lines, but onUpdate and onLateUpdate
  // still run.
  Recorder(Journal* j, std::string id, bool perFrame = true) : j_(j), id_(std::move(id)), per_frame_(perFrame) {}

  std::function<void()> onAwake, onStart, onUpdate, onLateUpdate, onDestroy;

  bool ReceiveMessage(std::string_view method, const MessageArg& arg) override {
    // Returning false tells the sender that this component did not take the message, which is how
    // tests get the no-receiver case.
    if (method != "Ping" && method != "Tick") return false;
    j_->Add(id_ + "." + std::string(method) + ":" + ArgText(arg));
    return true;
  }

 protected:
  void Awake() override { Note("Awake", onAwake); }
  void OnEnable() override { j_->Add(id_ + ".OnEnable"); }
  void Start() override { Note("Start", onStart); }
  void FixedUpdate() override {
    if (per_frame_) j_->Add(id_ + ".Fixed");
  }
  void Update() override {
    if (per_frame_) j_->Add(id_ + ".Update");
    if (onUpdate) onUpdate();
  }
  void LateUpdate() override {
    if (per_frame_) j_->Add(id_ + ".Late");
    if (onLateUpdate) onLateUpdate();
  }
  void OnDisable() override { j_->Add(id_ + ".OnDisable"); }
  void OnDestroy() override { Note("OnDestroy", onDestroy); }
  void OnApplicationQuit() override { j_->Add(id_ + ".Quit"); }
  void OnApplicationPause(bool p) override { j_->Add(id_ + (p ? ".Pause" : ".Resume")); }

 private:
  void Note(const char* what, const std::function<void()>& fn) {
    // Written before the action runs, so the line is kept if the action throws and comes ahead of
    // lines the action itself causes.
    j_->Add(id_ + "." + what);
    if (fn) fn();
  }
  Journal* j_;
  std::string id_;
  bool per_frame_;
};

}  // namespace engine::testing
