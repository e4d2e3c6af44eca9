// Rules of the customer windows that need no window: the contact card, the mail link of a
// contact, and the copy of the customer's postal address into a shipping address.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "dictionary/records.h"

namespace tarnuvo::catalogs {

// The contact card of `contact` at customer `customer_name`: seven lines separated by CR LF, no
// line break after the last. Values are the stored texts as they are; an empty value leaves its
// label alone on its line.
std::string contact_card(const Directory_Record& contact, std::string_view customer_name);

// One e-mail address usable in a link: not empty, no white space or control characters, none of
// ?&"'<> (they would add headers or break out of the link), no , or ; (a second address), and
// exactly one @ with text on both sides. Trailing blanks of a stored field do not count.
bool valid_mail_address(std::string_view address);

// "mailto:" and the address percent-encoded (every byte but letters, digits, -._~ and
// !$()*+=:@), whatever its length; nullopt when the address is not valid.
std::optional<std::string> mail_link(std::string_view address);

// The customer's postal address as a shipping address holds it: cut to the shipping field at a
// character boundary (511 bytes).
std::string shipping_copy_of(std::string_view customer_address);

}  // namespace tarnuvo::catalogs
