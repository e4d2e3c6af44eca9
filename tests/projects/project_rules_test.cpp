/*
 * Checks three project rules with tables of cases. The deadline is a day number so many days after
 * the start, or 0 when there is no start or the result would leave the calendar. Customer fields
 * are copied into a project, each cut to the project field's size, and cleared again without
 * touching the project's own Status. The text that refuses a delete names the quotations and
 * invoices that carry the project's number.
 */
#include "projects/project_rules.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>

#include "platform/core/datetime.h"

namespace tarnuvo::projects {
namespace {

TEST(ProjectDeadline, DaysAfterTheStartOrNoDateOutsideTheCalendar) {
  const int32_t start = day_number(2025, 3, 1);
  // last_day_number() is the final valid day. Adding one day to it must give 0, while last - 5
  // plus 5 lands exactly on it.
  const int32_t last = last_day_number();
  struct Case {
    int32_t start, days, expected;
  } cases[] = {
      {start, 30, day_number(2025, 3, 31)},
      {start, 0, start},  // the setting missing from the settings file
      {start, -1, day_number(2025, 2, 28)},
      {last, 1, 0},  // past 31 December 9999
      {last - 5, 5, last},
      {start, INT32_MAX, 0},  // would overflow a plain sum
      {start, INT32_MIN, 0},
      {1, -1, 0},  // before the first date
      {0, 30, 0},  // no start date, no deadline
  };
  for (const Case& c : cases) {
    // The table has no case names, so the streamed start and days identify a failing row.
    EXPECT_EQ(project_deadline(c.start, c.days), c.expected) << c.start << " + " << c.days;
  }
}

TEST(CopyCustomer, EachFieldCutToTheProjectsSize) {
  Customers_Record customer{};
  customer.Name = "Acme";
  customer.Contact = "Ann";
  // Each source field is longer than its project field. For example, 600 a's in Address come back
  // as 511.
  customer.Address = std::string(600, 'a');
  customer.Email = std::string(60, 'e');
  customer.Site = std::string(70, 's');
  customer.Phone = std::string(25, '1');
  customer.Phone2 = std::string(25, '2');
  Projects_Record project{};
  project.Status = "Open";
  copy_customer(customer, project);
  EXPECT_EQ(project.Name.view(), "Acme");
  EXPECT_EQ(project.Contact.view(), "Ann");
  EXPECT_EQ(project.Address.view(), std::string(511, 'a'));
  EXPECT_EQ(project.Email.view(), std::string(49, 'e'));
  EXPECT_EQ(project.Site.view(), std::string(59, 's'));
  EXPECT_EQ(project.Phone.view(), std::string(19, '1'));
  EXPECT_EQ(project.Phone2.view(), std::string(19, '2'));
  EXPECT_EQ(project.Status.view(), "Open");

  // Status is not a customer field, so neither the copy nor the clear may change it.
  clear_customer(project);
  for (std::string_view f :
       {project.Name.view(), project.Contact.view(), project.Address.view(), project.Email.view(),
        project.Site.view(), project.Phone.view(), project.Phone2.view()})
    EXPECT_TRUE(f.empty());
  EXPECT_EQ(project.Status.view(), "Open");
}

TEST(DeleteRefusal, NamesTheCountsOfBothKinds) {
  struct Case {
    ProjectDocuments docs;
    const char* text;
  } cases[] = {
      {{0, 1}, "Project 7 cannot be deleted: 1 invoice carries its number."},
      {{2, 0}, "Project 7 cannot be deleted: 2 quotations carry its number."},
      {{1, 3}, "Project 7 cannot be deleted: 1 quotation and 3 invoices carry its number."},
  };
  // When one count is zero only the other kind is named, and a count of one takes the singular
  // noun and verb.
  for (const Case& c : cases) EXPECT_EQ(delete_refusal(7, c.docs), c.text);
}

}  // namespace
}  // namespace tarnuvo::projects
