/*
 * Checks how the process-wide Controller routes a message: to a command if one is registered under
 * the message's name, otherwise to the views whose lists hold that name. The helper types record
 * who was called. The views live on each test's stack and are registered by raw pointer, so a test
 * must remove their names before it returns. The last test covers the text form of a message.
 */
#include "framework/core/controller.h"

#include <gtest/gtest.h>

using namespace framework;

namespace {

struct RecordingView : IView {
  std::vector<std::string> seen;
  void OnMessage(IMessage& m) override { seen.push_back(*m.Name()); }
};

struct CountingCommand : ICommand {
  // Static because the controller makes the command objects itself and the test never holds one.
  static inline int made = 0, executed = 0;
  CountingCommand() { ++made; }
  void Execute(IMessage&) override { ++executed; }
};

// Does not derive from ICommand, so it can be made but has no Execute to call.
struct NotACommand {
  static inline int made = 0;
  NotACommand() { ++made; }
};

TEST(Controller, ViewNameLists) {
  Controller& c = Controller::Instance();
  RecordingView v;
  c.RegisterViewCommand(&v, {"A", "B", "A"});  // a new view keeps what its array holds
  EXPECT_EQ(c.ViewNames(&v), (std::vector<std::string>{"A", "B", "A"}));
  c.RegisterViewCommand(&v, {"B", "C", "C"});  // a known view appends only new names
  EXPECT_EQ(c.ViewNames(&v), (std::vector<std::string>{"A", "B", "A", "C"}));
  // Each name given removes one occurrence, the first: A, B, A, C loses its leading A and then C,
  // which leaves B, A. The unknown Z is ignored.
  c.RemoveViewCommand(&v, {"A", "C", "Z"});
  EXPECT_EQ(c.ViewNames(&v), (std::vector<std::string>{"B", "A"}));
  c.RemoveViewCommand(&v, {"A", "B"});
  c.RegisterViewCommand(&v, {"D", "D"});  // still known, though empty: no duplicates now
  EXPECT_EQ(c.ViewNames(&v), (std::vector<std::string>{"D"}));
  c.RemoveViewCommand(&v, {"D"});
}

TEST(Controller, CommandBeatsViewsAndIsMadePerMessage) {
  Controller& c = Controller::Instance();
  RecordingView first, second;
  c.RegisterViewCommand(&first, {"Cmd", "Ev"});
  c.RegisterViewCommand(&second, {"Ev"});
  c.RegisterCommand("Cmd", CommandType::Of<CountingCommand>("CountingCommand"));
  Message cmd("Cmd"), ev("Ev");
  // The first view also lists Cmd but must not hear it while the command exists. Two messages make
  // two command objects.
  c.ExecuteCommand(cmd);
  c.ExecuteCommand(cmd);
  c.ExecuteCommand(ev);
  EXPECT_EQ(CountingCommand::made, 2);
  EXPECT_EQ(CountingCommand::executed, 2);
  EXPECT_EQ(first.seen, std::vector<std::string>{"Ev"});
  EXPECT_EQ(second.seen, std::vector<std::string>{"Ev"});

  c.RemoveCommand("Cmd");
  EXPECT_FALSE(c.HasCommand("Cmd"));
  c.ExecuteCommand(cmd);  // now only views hear it
  EXPECT_EQ(first.seen, (std::vector<std::string>{"Ev", "Cmd"}));

  c.RegisterCommand("Odd", CommandType::Of<NotACommand>("NotACommand"));
  Message odd("Odd");
  // The object is made, then the message ends quietly without an exception.
  c.ExecuteCommand(odd);
  EXPECT_EQ(NotACommand::made, 1);
  c.RemoveCommand("Odd");
  c.RemoveViewCommand(&first, {"Cmd", "Ev"});
  c.RemoveViewCommand(&second, {"Ev"});
}

TEST(Controller, MessageText) {
  // A missing body or type prints as null.
  EXPECT_EQ(Message("n").ToString(), "Notification Name: n\nBody:null\nType:null");
  EXPECT_EQ(Message("n", engine::lua::Value("b"), std::string("t")).ToString(),
            "Notification Name: n\nBody:b\nType:t");
  EXPECT_EQ(Message("n", engine::lua::Value(12)).ToString(),
            "Notification Name: n\nBody:12\nType:null");
}

}  // namespace
