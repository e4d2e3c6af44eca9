// The customer windows' rules without windows: the contact card, the mail link (never more than
// one address, never a header or a second argument smuggled in) and the shipping copy of an
// address.
#include "catalogs/customer_rules.h"

#include <gtest/gtest.h>

#include <string>

namespace tarnuvo::catalogs {
namespace {

Directory_Record contact(std::string_view name, std::string_view job) {
  Directory_Record r{};
  r.CONTACT = name;
  r.JOBTITLE = job;
  r.EMAIL = "ann@acme.example";
  r.SECONDARYEMAIL = "";
  r.PHONE = "111";
  r.PHONE2 = "222";
  r.MOBILE = "333";
  r.ASSISTANTSPHONE = "444";
  return r;
}

TEST(CustomerContactCard, SevenLinesInOrderWithoutTrailingBreak) {
  EXPECT_EQ(contact_card(contact("Ann", "Buyer"), "Acme"),
            "Ann Buyer at Acme\r\nEmail: ann@acme.example\r\nSecondary Email: \r\nPhone: 111\r\n"
            "Phone: 222\r\nMobile: 333\r\nAssist. Phone: 444");
}

TEST(CustomerContactCard, EmptyJobTitleLeavesTwoSpacesBeforeAt) {
  std::string card = contact_card(contact("Ann", ""), "Acme");
  EXPECT_EQ(card.substr(0, card.find('\r')), "Ann  at Acme");
}

TEST(CustomerMailLink, UnsafeOrMultipleAddressesOpenNothing) {
  for (std::string_view bad :
       {"", "   ", "ann", "@acme.example", "ann@", "ann@@acme.example", "a@b@c",
        "ann smith@acme.example", "ann\t@acme.example", "ann@acme.example\nBcc: x@y",
        "ann@acme.example?cc=eve@evil.example", "ann@acme.example&body=hi", "\"ann\"@acme.example",
        "ann'@acme.example", "<ann@acme.example>", "ann@acme.example,eve@evil.example",
        "ann@acme.example;eve@evil.example", "ann@acme.example\x7f"}) {
    EXPECT_FALSE(mail_link(bad).has_value()) << bad;
  }
}

TEST(CustomerMailLink, AddressIsPercentEncodedAndNeverCut) {
  EXPECT_EQ(mail_link("ann@acme.example"), "mailto:ann@acme.example");
  EXPECT_EQ(mail_link("ann@acme.example   "), "mailto:ann@acme.example");  // stored padding
  EXPECT_EQ(mail_link("a+b.c_d-e~f@acme.example"), "mailto:a+b.c_d-e~f@acme.example");
  EXPECT_EQ(mail_link("a%b#c/d@acme.example"), "mailto:a%25b%23c%2Fd@acme.example");
  EXPECT_EQ(mail_link("j\xC3\xBCrgen@acme.example"), "mailto:j%C3%BCrgen@acme.example");
  // Longer than the 254 characters a link once had room for.
  std::string local(300, 'x');
  EXPECT_EQ(mail_link(local + "@acme.example"), "mailto:" + local + "@acme.example");
}

TEST(CustomerShippingCopy, LongAddressIsCutTo511AtACharacterBoundary) {
  EXPECT_EQ(shipping_copy_of("1 Main St\r\nTown"), "1 Main St\r\nTown");
  EXPECT_EQ(shipping_copy_of(std::string(600, 'a')), std::string(511, 'a'));
  // A two-byte character straddling the end is left out whole.
  EXPECT_EQ(shipping_copy_of(std::string(510, 'a') + "\xC3\xA9" + "zz"), std::string(510, 'a'));
}

}  // namespace
}  // namespace tarnuvo::catalogs
