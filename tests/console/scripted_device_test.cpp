// The scripted device: steps delivered one per wait, keys left unread, and the end of a script.
#include "console/testing/scripted_device.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "console/model.h"
#include "tests/console/printers.h"

namespace {

using console::Model;
using console::MouseReport;
using console::MouseState;
using console::ScriptedDevice;

// Empties the model's key queue, so a later call returns only what was delivered since. An
// extended key comes out as two entries, 0 and then its code.
std::vector<std::uint8_t> TakeKeys(Model& model) {
  std::vector<std::uint8_t> keys;
  while (model.HasKey()) keys.push_back(model.PopKey());
  return keys;
}

// Reads the driver until it is idle and returns every distinct state in the order seen.
std::vector<MouseState> Drain(Model& model) {
  std::vector<MouseState> seen;
  while (!model.MouseIdle()) {
    const MouseState state = model.ReadMouse();
    // Compares with the last kept state only: repeated reads of one state collapse, but a state
    // that comes back later is kept. A click therefore gives three entries, of which the first and
    // the third are equal.
    if (seen.empty() || !(seen.back() == state)) seen.push_back(state);
  }
  return seen;
}

TEST(ScriptedDevice, EachWaitDeliversOneStep) {
  ScriptedDevice device;
  device.Keys("ab").Text("ä ß").ExtendedKey(80);
  EXPECT_EQ(device.StepsLeft(), 3u);
  Model model(25);
  // In code page 437 ä is 132 and ß is 225, so each is one key here although it takes two bytes in
  // UTF-8.
  const std::vector<std::vector<std::uint8_t>> expected = {{'a', 'b'}, {132, ' ', 225}, {0, 80}};
  for (const auto& keys : expected) {
    device.Wait(model, console::InputWanted::kAny);
    // The keys are taken after every wait; left in the queue, they would be compared again with
    // the next step.
    EXPECT_EQ(TakeKeys(model), keys);
  }
  EXPECT_EQ(device.StepsLeft(), 0u);
  EXPECT_EQ(device.Waits(), 3);
}

TEST(ScriptedDevice, InputStepDeliversKeysAndMouseTogether) {
  ScriptedDevice device;
  device.Input({{'x', false}, {72, true}}, {MouseReport{MouseReport::Kind::kPress, 0, 3, 2}});
  Model model(25);
  device.Wait(model, console::InputWanted::kAny);
  EXPECT_EQ(TakeKeys(model), (std::vector<std::uint8_t>{'x', 0, 72}));
  // The driver counts in pixels from 0, eight to a cell: column 3, row 2 becomes (3 - 1) * 8 = 16
  // and (2 - 1) * 8 = 8. Button bit 1 is the left button.
  EXPECT_EQ(Drain(model).back(), (MouseState{16, 8, 1}));
  EXPECT_EQ(device.StepsLeft(), 0u);
}

TEST(ScriptedDevice, TextDropsCharactersWithoutACodePage437Form) {
  ScriptedDevice device;
  device.Text("a€b");
  Model model(25);
  device.Wait(model, console::InputWanted::kAny);
  // The euro sign is left out with nothing in its place, and the rest of the text still arrives.
  EXPECT_EQ(TakeKeys(model), (std::vector<std::uint8_t>{'a', 'b'}));
}

TEST(ScriptedDevice, MouseStepsQueueDriverStates) {
  struct Case {
    const char* name;
    void (*script)(ScriptedDevice&);
    std::vector<MouseState> seen;
  };
  // A press on another cell is seen as a move first and then the button, while a press at cell
  // 1,1, where the pointer already is, shows the button at once. Buttons 0, 1 and 2 of the script
  // are left, middle and right, which the driver reports as bits 1, 4 and 2.
  const Case cases[] = {
      {"move", [](ScriptedDevice& d) { d.MoveTo(11, 4); }, {{80, 24, 0}}},
      {"press left", [](ScriptedDevice& d) { d.Press(2, 1); }, {{8, 0, 0}, {8, 0, 1}}},
      {"press middle", [](ScriptedDevice& d) { d.Press(2, 1, 1); }, {{8, 0, 0}, {8, 0, 4}}},
      {"press right", [](ScriptedDevice& d) { d.Press(2, 1, 2); }, {{8, 0, 0}, {8, 0, 2}}},
      {"press at the pointer's cell", [](ScriptedDevice& d) { d.Press(1, 1); }, {{0, 0, 1}}},
      {"click",
       [](ScriptedDevice& d) { d.Click(34, 25); },
       {{264, 192, 0}, {264, 192, 1}, {264, 192, 0}}},
      {"right click",
       [](ScriptedDevice& d) { d.Click(5, 5, 2); },
       {{32, 32, 0}, {32, 32, 2}, {32, 32, 0}}},
      {"wheel",
       [](ScriptedDevice& d) {
         // The wheel changes neither position nor buttons, yet its report has to be read before
         // the driver is idle, so one default state is seen instead of none.
         d.Report({MouseReport::Kind::kWheel, 64, 9, 9});
       },
       {MouseState{}}},
      {"reports together",
       [](ScriptedDevice& d) {
         d.Reports({{MouseReport::Kind::kPress, 0, 1, 2},
                    {MouseReport::Kind::kMotion, 0, 2, 2},
                    {MouseReport::Kind::kRelease, -1, 2, 2}});
       },
       {{0, 8, 0}, {0, 8, 1}, {8, 8, 1}, {8, 8, 0}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScriptedDevice device;
    c.script(device);
    // Several reports of one call, such as the press and release of a click, make up a single
    // step, so one wait below delivers them all.
    EXPECT_EQ(device.StepsLeft(), 1u);
    Model model(25);
    device.Wait(model, console::InputWanted::kAny);
    EXPECT_EQ(Drain(model), c.seen);
    EXPECT_FALSE(model.HasKey());
  }
}

TEST(ScriptedDevice, WaitPresentsFirst) {
  ScriptedDevice device;
  device.Keys("x");
  Model model(25);
  device.Present(model);
  device.Wait(model, console::InputWanted::kAny);
  // One from the explicit call and one made by the wait itself.
  EXPECT_EQ(device.Presents(), 2);
  EXPECT_THROW(device.Wait(model, console::InputWanted::kAny), console::ScriptExhausted);
  EXPECT_EQ(device.Presents(), 3);  // the screen at the failed wait was rendered as well
}

TEST(ScriptedDevice, ExhaustedMessageSaysWhatTheProgramWaitsFor) {
  struct Case {
    console::InputWanted wanted;
    std::string text;
  };
  const Case cases[] = {{console::InputWanted::kKey, "program waits for input (key)"},
                        {console::InputWanted::kMouse, "program waits for input (mouse)"},
                        {console::InputWanted::kAny, "program waits for input"}};
  for (const Case& c : cases) {
    ScriptedDevice device;
    Model model(25);
    // The cursor is not moved after this, so the message has to name the window's first cell, in
    // screen coordinates and not as 1,1 of the window.
    model.SetWindow(63, 25, 75, 25);
    try {
      device.Wait(model, c.wanted);
      ADD_FAILURE() << "no exception";
    } catch (const console::ScriptExhausted& exhausted) {
      const std::string message = exhausted.what();
      EXPECT_EQ(message.find(c.text), 0u) << message;
      EXPECT_NE(message.find("script is empty"), std::string::npos) << message;
      EXPECT_NE(message.find("column 63, row 25"), std::string::npos) << message;
    }
  }
}

TEST(ScriptedDevice, InputPendingWhenTheNextStepHoldsKeys) {
  ScriptedDevice device;
  EXPECT_FALSE(device.InputPending());
  // Four steps, the last a key step without any keys: it uses up a wait but is not pending input.
  device.MoveTo(3, 3).Keys("k").ExtendedKey(59).Keys("");
  Model model(25);
  const bool expected[] = {false, true, true, false};
  for (const bool pending : expected) {
    // Asked before the wait, since the answer concerns the step that comes next. The keys of
    // earlier steps, still unread in the model, do not count.
    EXPECT_EQ(device.InputPending(), pending);
    device.Wait(model, console::InputWanted::kAny);
  }
  EXPECT_FALSE(device.InputPending());
}

TEST(ScriptedDevice, WaitUnreadLeavesTheKeysAtTheDevice) {
  ScriptedDevice device;
  device.MoveTo(3, 3).Press(4, 4).Keys("k");
  Model model(25);
  device.WaitUnread(model);
  EXPECT_EQ(device.StepsLeft(), 1u);  // the mouse steps before the key arrived
  EXPECT_TRUE(device.InputPending());
  EXPECT_FALSE(model.HasKey());
  // The move and the press were both delivered on the way to the key; (4 - 1) * 8 = 24.
  EXPECT_EQ(Drain(model).back(), (MouseState{24, 24, 1}));
  device.WaitUnread(model);  // the key is still there: returns at once
  EXPECT_EQ(device.StepsLeft(), 1u);
  EXPECT_EQ(device.UnreadWaits(), 2);
}

TEST(ScriptedDevice, WaitUnreadThrowsWhenNoKeyWillCome) {
  ScriptedDevice device;
  device.MoveTo(3, 3);
  Model model(25);
  EXPECT_FALSE(device.LastWaitUnread());
  try {
    device.WaitUnread(model);
    ADD_FAILURE() << "no exception";
  } catch (const console::ScriptExhausted& exhausted) {
    const std::string message = exhausted.what();
    EXPECT_EQ(message.find("program waits for a key (without reading it)"), 0u) << message;
  }
  // The flag is set although the wait ended in an exception.
  EXPECT_TRUE(device.LastWaitUnread());
  EXPECT_EQ(device.StepsLeft(), 0u);
  // The move was delivered before the script ran out, so its position is there to read: (3 - 1) *
  // 8 = 16.
  EXPECT_EQ(model.ReadMouse(), (MouseState{16, 16, 0}));
}

}  // namespace
