#include "platform/evdev/Receiver.h"

#include <cstdio>
#include <cstdlib>

namespace plat::evdev {
namespace {

// The USB place of a node: its phys without the interface's "/inputN".
std::string Place(const std::string& phys) { return phys.substr(0, phys.rfind("/input")); }

// A by-id link without the interface and the kind of node:
// "usb-ZQ_Receiver-if01-event-kbd" and "usb-ZQ_Receiver-event-kbd" are one
// device.
std::string LinkStem(std::string link) {
  for (const char* tail : {"-event-", "-if"}) {
    const auto at = link.rfind(tail);
    if (at != std::string::npos) link.erase(at);
  }
  return link;
}

std::optional<std::uint16_t> Hex16(const std::string& text) {
  if (text.empty() || text.size() > 4) return std::nullopt;
  char* end = nullptr;
  const unsigned long v = std::strtoul(text.c_str(), &end, 16);
  if (*end != '\0') return std::nullopt;
  return static_cast<std::uint16_t>(v);
}

std::string Hex4(std::uint16_t v) {
  char buffer[8];
  std::snprintf(buffer, sizeof buffer, "%04x", v);
  return buffer;
}

}  // namespace

const char kReceiverSection[] = "LINUX_RECEIVER";

bool SameReceiver(const DeviceIdentity& paired, const DeviceIdentity& node) {
  if (paired.vendor != node.vendor || paired.product != node.product) return false;
  if (!paired.phys.empty() && Place(paired.phys) == Place(node.phys)) return true;
  if (!paired.byId.empty() && !node.byId.empty() && LinkStem(paired.byId) == LinkStem(node.byId)) return true;
  return !paired.name.empty() && node.name.compare(0, paired.name.size(), paired.name) == 0;
}

std::string VendorProduct(const DeviceIdentity& id) { return Hex4(id.vendor) + ":" + Hex4(id.product); }

std::optional<DeviceIdentity> ReadReceiver(ini::IniFile& ini) {
  DeviceIdentity id;
  const auto vendor = Hex16(ini.ReadString(kReceiverSection, "VENDOR", ""));
  const auto product = Hex16(ini.ReadString(kReceiverSection, "PRODUCT", ""));
  if (!vendor || !product) return std::nullopt;
  id.vendor = *vendor;
  id.product = *product;
  id.name = ini.ReadString(kReceiverSection, "NAME", "");
  id.phys = ini.ReadString(kReceiverSection, "PHYS", "");
  id.byId = ini.ReadString(kReceiverSection, "BY_ID", "");
  return id;
}

void WriteReceiver(ini::IniFile& ini, const DeviceIdentity& id) {
  ini.WriteString(kReceiverSection, "NAME", id.name);
  ini.WriteString(kReceiverSection, "VENDOR", Hex4(id.vendor));
  ini.WriteString(kReceiverSection, "PRODUCT", Hex4(id.product));
  ini.WriteString(kReceiverSection, "PHYS", id.phys);
  ini.WriteString(kReceiverSection, "BY_ID", id.byId);
}

}  // namespace plat::evdev
