// Which input device is the remote's receiver: its stable identity, how
// the event nodes of the device are matched against the paired one, and
// its section of the key map file (the Windows program ignores it).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "lib/ini/IniFile.h"

namespace plat::evdev {

struct DeviceIdentity {
  std::string name;   // EVIOCGNAME
  std::uint16_t vendor = 0, product = 0;  // EVIOCGID
  std::string phys;   // EVIOCGPHYS: "usb-0000:00:14.0-2/input0"
  std::string byId;   // the node's link in by-id, where it has one
  bool operator==(const DeviceIdentity& o) const {
    return name == o.name && vendor == o.vendor && product == o.product && phys == o.phys && byId == o.byId;
  }
};

// True when `node` is an event node of the paired receiver. A receiver
// shows up as several nodes (keyboard, consumer control, system control)
// that share its vendor:product and its USB place, and each of them
// counts. Vendor and product must agree; then the node must sit at the
// same place (phys up to "/input"), or carry the same by-id link up to
// its interface, or, plugged into another port, have the paired name at
// the start of its own.
bool SameReceiver(const DeviceIdentity& paired, const DeviceIdentity& node);

// True when a by-id link (of a node that cannot be opened, so that its
// ids cannot be asked) belongs to the paired receiver.
bool ReceiverLink(const DeviceIdentity& paired, const std::string& link);

// "1d57:ad02".
std::string VendorProduct(const DeviceIdentity& id);
// «ZQ Receiver» (1d57:ad02, usb-0000:00:14.0-2/input0), as the user sees it.
std::string Describe(const DeviceIdentity& id);

// The section of the key map file, and reading and writing it.
extern const char kReceiverSection[];
// Nothing when the file has no paired receiver.
std::optional<DeviceIdentity> ReadReceiver(ini::IniFile& ini);
// Writes the section; the caller puts the file on disk (UpdateFile).
void WriteReceiver(ini::IniFile& ini, const DeviceIdentity& id);

}  // namespace plat::evdev

namespace plat::evdev {

// The identity as lines of NAME=, VENDOR=, PRODUCT=, PHYS=, BY_ID= (the
// pairing helper's answer), control characters shown as '?'; and back.
std::string IdentityLines(const DeviceIdentity& id);
std::optional<DeviceIdentity> ParseIdentityLines(const std::string& text);

// The udev rule that lets the user at the seat read the receiver's event
// nodes, and no other device: its vendor and product, four hex digits each.
// Nothing for ids that are not such.
std::optional<std::string> ReceiverRule(const std::string& vendor, const std::string& product);
// The pairing helper's arguments that write the rule for this receiver.
std::vector<std::string> AllowArguments(const DeviceIdentity& id);
extern const char kReceiverRulePath[];

}  // namespace plat::evdev
