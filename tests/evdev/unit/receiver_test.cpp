// Which device is the remote, its section of the key map file, and the
// start-up choice.
#include <gtest/gtest.h>

#include "lib/ini/IniFile.h"
#include "platform/evdev/Receiver.h"
#include "platform/evdev/StartChoice.h"
#include "platform/sim/SimFiles.h"

namespace {

using namespace plat::evdev;

const DeviceIdentity kPaired{"ZQ Receiver", 0x1d57, 0xad02, "usb-0000:00:14.0-2/input0", "usb-ZQ_Receiver-event-kbd"};

TEST(Receiver, WhichNodesAreTheReceiver) {
  const struct {
    const char* what;
    DeviceIdentity node;
    bool same;
  } cases[] = {
      {"the paired node", kPaired, true},
      {"its consumer control node",
       {"ZQ Receiver Consumer Control", 0x1d57, 0xad02, "usb-0000:00:14.0-2/input1", ""}, true},
      {"its system control node, another interface's link",
       {"ZQ Receiver System Control", 0x1d57, 0xad02, "usb-0000:00:14.0-2/input1", "usb-ZQ_Receiver-if01-event-kbd"}, true},
      {"plugged into another port", {"ZQ Receiver", 0x1d57, 0xad02, "usb-0000:00:14.0-4/input0", ""}, true},
      {"the laptop's keyboard", {"AT Translated Set 2 keyboard", 0x0001, 0x0001, "isa0060/serio0/input0", ""}, false},
      {"another device of the same maker at another place",
       {"ZQ Keyboard", 0x1d57, 0xad03, "usb-0000:00:14.0-2/input0", ""}, false},
      {"same ids, another port, another name", {"Other Thing", 0x1d57, 0xad02, "usb-0000:00:14.0-4/input0", ""}, false},
  };
  for (const auto& c : cases) EXPECT_EQ(SameReceiver(kPaired, c.node), c.same) << c.what;
  // A node that cannot be opened is known by its link alone.
  EXPECT_TRUE(ReceiverLink(kPaired, "usb-ZQ_Receiver-if01-event-kbd"));
  EXPECT_FALSE(ReceiverLink(kPaired, "usb-Logitech_USB_Keyboard-event-kbd"));
  EXPECT_FALSE(ReceiverLink(kPaired, "")) << "no link, no verdict";
  EXPECT_EQ(VendorProduct(kPaired), "1d57:ad02");
}

TEST(Receiver, SectionOfItsOwnInTheKeyMap) {
  sim::SimFiles files;
  const std::string path = "/home/u/.config/zemro2/ZEMRO2.ini";
  const std::string slots = "[KEY_1]\r\nCOMMENT=x\r\nKEY=65\r\n\r\n[KEY_2]\r\nKEY=66\r\n";
  files.files[path] = slots;
  {
    ini::IniFile ini(files, path);
    EXPECT_FALSE(ReadReceiver(ini));
    WriteReceiver(ini, kPaired);
    ini.UpdateFile();
  }
  EXPECT_EQ(files.At(path).compare(0, slots.size(), slots), 0) << "the slots stay as they were:\n" << files.At(path);
  ini::IniFile ini(files, path);
  EXPECT_EQ(ReadReceiver(ini), std::optional<DeviceIdentity>(kPaired));
  EXPECT_EQ(ini.ReadInteger("KEY_2", "KEY", 0), 66);

  files.files[path] = "[LINUX_RECEIVER]\r\nNAME=x\r\nVENDOR=zz\r\nPRODUCT=1\r\n";
  ini::IniFile broken(files, path);
  EXPECT_FALSE(ReadReceiver(broken)) << "a vendor that is no number pairs nothing";
}

TEST(Receiver, HelperAnswerAndRule) {
  DeviceIdentity odd = kPaired;
  odd.name = "Evil\nVENDOR=0001";
  const auto back = ParseIdentityLines(IdentityLines(odd));
  ASSERT_TRUE(back);
  EXPECT_EQ(back->name, "Evil?VENDOR=0001") << "a name cannot add a line of its own";
  EXPECT_EQ(back->vendor, 0x1d57);
  EXPECT_EQ(ParseIdentityLines(IdentityLines(kPaired)), std::optional<DeviceIdentity>(kPaired));
  EXPECT_FALSE(ParseIdentityLines("NAME=x\n")) << "no ids, no device";

  const auto rule = ReceiverRule("1d57", "ad02");
  ASSERT_TRUE(rule);
  EXPECT_NE(rule->find("ATTRS{id/vendor}==\"1d57\", ATTRS{id/product}==\"ad02\", TAG+=\"uaccess\"\n"),
            std::string::npos) << *rule;
  EXPECT_EQ(AllowArguments(kPaired), (std::vector<std::string>{"allow", "1d57", "ad02"}));
  for (const char* bad : {"", "1d5", "1d577", "1D57", "1d5\"", "*", "../x"})
    EXPECT_FALSE(ReceiverRule(bad, "ad02")) << "vendor " << bad;
  EXPECT_FALSE(ReceiverRule("1d57", "ad02\", RUN+=\"/bin/sh"));
}

TEST(StartChoice, Table) {
  const Access O = Access::Opens, A = Access::Absent, D = Access::Denied;
  const struct {
    StartFacts facts;
    StartChoice choice;
  } cases[] = {
      // paired, receiver, uinput, x11, wayland
      {{true, O, O, false, true}, {KeysBy::Device, Notice::None}},
      {{true, O, O, true, false}, {KeysBy::Device, Notice::None}},
      {{true, O, O, false, false}, {KeysBy::Device, Notice::None}},  // a text console
      {{true, A, O, false, true}, {KeysBy::Device, Notice::None}},   // taken when plugged in
      {{true, D, O, true, true}, {KeysBy::X11, Notice::Pair}},
      {{true, O, D, false, true}, {KeysBy::None, Notice::Uinput}},
      {{true, O, A, true, false}, {KeysBy::X11, Notice::Uinput}},
      {{false, A, O, true, false}, {KeysBy::X11, Notice::None}},     // X11 as before
      {{false, A, D, true, true}, {KeysBy::X11, Notice::Pair}},      // XWayland windows only
      {{false, A, O, false, true}, {KeysBy::None, Notice::Pair}},
      {{false, A, A, false, false}, {KeysBy::None, Notice::Pair}},
  };
  int row = 0;
  for (const auto& c : cases) EXPECT_EQ(ChooseStart(c.facts), c.choice) << "row " << row++;
}

// The device level was chosen, and then its virtual keyboard would not open.
TEST(StartChoice, WithoutUinputTable) {
  const Access O = Access::Opens, A = Access::Absent;
  const struct {
    StartFacts facts;
    StartChoice choice;
  } cases[] = {
      // paired, receiver, uinput, x11, wayland
      {{true, O, O, true, false}, {KeysBy::X11, Notice::Uinput}},
      {{true, A, O, true, true}, {KeysBy::X11, Notice::Uinput}},   // XWayland windows only
      {{true, O, O, false, true}, {KeysBy::None, Notice::Uinput}},
      {{true, O, O, false, false}, {KeysBy::None, Notice::Uinput}},  // a text console
  };
  int row = 0;
  for (const auto& c : cases) EXPECT_EQ(ChooseWithoutUinput(c.facts), c.choice) << "row " << row++;
}

}  // namespace
