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
  if (ReceiverLink(paired, node.byId)) return true;
  return !paired.name.empty() && node.name.compare(0, paired.name.size(), paired.name) == 0;
}

bool ReceiverLink(const DeviceIdentity& paired, const std::string& link) {
  return !paired.byId.empty() && !link.empty() && LinkStem(paired.byId) == LinkStem(link);
}

std::string VendorProduct(const DeviceIdentity& id) { return Hex4(id.vendor) + ":" + Hex4(id.product); }

std::string Describe(const DeviceIdentity& id) {
  return "«" + id.name + "» (" + VendorProduct(id) + (id.phys.empty() ? "" : ", " + id.phys) + ")";
}

std::vector<std::string> AllowArguments(const DeviceIdentity& id) { return {"allow", Hex4(id.vendor), Hex4(id.product)}; }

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

namespace plat::evdev {
namespace {

std::string Printable(std::string s) {
  for (char& c : s)
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) c = '?';
  return s;
}

bool FourHex(const std::string& s) {
  if (s.size() != 4) return false;
  for (char c : s)
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  return true;
}

}  // namespace

const char kReceiverRulePath[] = "/etc/udev/rules.d/70-zemro2-receiver.rules";

std::string IdentityLines(const DeviceIdentity& id) {
  return "NAME=" + Printable(id.name) + "\nVENDOR=" + Hex4(id.vendor) + "\nPRODUCT=" + Hex4(id.product) +
         "\nPHYS=" + Printable(id.phys) + "\nBY_ID=" + Printable(id.byId) + "\n";
}

std::optional<DeviceIdentity> ParseIdentityLines(const std::string& text) {
  DeviceIdentity id;
  std::optional<std::uint16_t> vendor, product;
  std::size_t at = 0;
  while (at < text.size()) {
    auto end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    const std::string line = text.substr(at, end - at);
    at = end + 1;
    const auto eq = line.find('=');
    if (eq == std::string::npos) continue;
    const std::string key = line.substr(0, eq), value = line.substr(eq + 1);
    if (key == "NAME") id.name = value;
    else if (key == "VENDOR") vendor = Hex16(value);
    else if (key == "PRODUCT") product = Hex16(value);
    else if (key == "PHYS") id.phys = value;
    else if (key == "BY_ID") id.byId = value;
  }
  if (!vendor || !product) return std::nullopt;
  id.vendor = *vendor;
  id.product = *product;
  return id;
}

std::optional<std::string> ReceiverRule(const std::string& vendor, const std::string& product) {
  if (!FourHex(vendor) || !FourHex(product)) return std::nullopt;
  return "# Written by zemro2 --pair: the user at the seat may read the remote's receiver\n"
         "# (" + vendor + ":" + product + ") and no other input device. To take the access back:\n"
         "#   sudo rm " + std::string(kReceiverRulePath) + " && sudo udevadm control --reload\n"
         "SUBSYSTEM==\"input\", KERNEL==\"event*\", ATTRS{id/vendor}==\"" + vendor + "\", ATTRS{id/product}==\"" +
         product + "\", TAG+=\"uaccess\"\n";
}

}  // namespace plat::evdev
