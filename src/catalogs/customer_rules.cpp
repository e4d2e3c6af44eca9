/*
 * Text rules of the customer screens that need no window. They build a contact card, check a mail
 * address and percent-encode it into a mailto link, and cut a postal address to the size of the
 * shipping field.
 */
#include "catalogs/customer_rules.h"

#include <algorithm>

namespace tarnuvo::catalogs {

std::string contact_card(const Directory_Record& contact, std::string_view customer_name) {
  std::string card;
  card.append(contact.CONTACT.raw()).append(" ").append(contact.JOBTITLE.raw());
  card.append(" at ").append(customer_name);
  card.append("\r\nEmail: ").append(contact.EMAIL.raw());
  card.append("\r\nSecondary Email: ").append(contact.SECONDARYEMAIL.raw());
  card.append("\r\nPhone: ").append(contact.PHONE.raw());
  card.append("\r\nPhone: ").append(contact.PHONE2.raw());
  card.append("\r\nMobile: ").append(contact.MOBILE.raw());
  card.append("\r\nAssist. Phone: ").append(contact.ASSISTANTSPHONE.raw());
  return card;
}

namespace {

// Stored fields carry trailing blanks, and only those are dropped. A leading or inner space stays
// and is then refused by the control-character check.
std::string_view clip_trailing(std::string_view s) {
  while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
  return s;
}

}  // namespace

bool valid_mail_address(std::string_view address) {
  address = clip_trailing(address);
  if (address.empty()) return false;
  for (char ch : address) {
    auto c = static_cast<unsigned char>(ch);
    // 0x20 and below covers space, tab, CR and LF; 0x7F is DEL. Bytes above 0x7F pass, so UTF-8
    // text is accepted.
    if (c <= 0x20 || c == 0x7F) return false;
    if (std::string_view("?&\"'<>,;").find(ch) != std::string_view::npos) return false;
  }
  size_t at = address.find('@');
  // This refuses both a missing @ and a second one. For "a@b@c", the first @ is at 1 and the
  // search from 2 finds another at 3.
  if (at == std::string_view::npos || address.find('@', at + 1) != std::string_view::npos) {
    return false;
  }
  // "@b" (at is 0) and "a@" (at + 1 equals the size, 2) are both refused.
  return at > 0 && at + 1 < address.size();
}

std::optional<std::string> mail_link(std::string_view address) {
  if (!valid_mail_address(address)) return std::nullopt;
  // The blanks are clipped again because validation worked on its own copy of the view.
  address = clip_trailing(address);
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string link = "mailto:";
  for (char ch : address) {
    auto c = static_cast<unsigned char>(ch);
    bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                 std::string_view("-._~!$()*+=:@").find(ch) != std::string_view::npos;
    if (plain) {
      link.push_back(ch);
    } else {
      link.push_back('%');
      // High nibble first, then low. For example '%' (0x25) becomes %25, and each byte of a
      // multibyte UTF-8 character gets its own escape.
      link.push_back(kHex[c >> 4]);
      link.push_back(kHex[c & 0x0F]);
    }
  }
  return link;
}

std::string shipping_copy_of(std::string_view customer_address) {
  Shipping_Address_Record ship{};
  // The cut to the shipping field's size is done by the record field's set, not here; str()
  // returns what the field kept.
  ship.ADDRESS.set(customer_address);
  return ship.ADDRESS.str();
}

}  // namespace tarnuvo::catalogs
